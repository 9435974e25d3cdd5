// The expense report form's scripts loaded as the page loads them, with a stand-in for the form:
// its fields in the page's element order with a new report's values, reachable by position and
// by name.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { blockFiles } from './form.mjs';

const scripts = new URL('../../src/scripts/', import.meta.url);

export const expenseScript = blockFiles('expenses/form.block');

export function loadExpenseScript() {
  const alerts = [];
  const context = { alert: (message) => alerts.push(String(message)), document: {} };
  vm.createContext(context);
  for (const file of expenseScript) {
    vm.runInContext(readFileSync(new URL(file, scripts), 'utf8'), context, { filename: file });
  }
  return { page: context, alerts };
}

export const days = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
export const words = ['Sunday', 'Monday', 'Tuesday', 'Wendsday', 'Thursday', 'Friday', 'Saturday'];
const rowTotals = ['Plane', 'Taxi', 'Tolls', 'Rental', 'Hotel', 'Break', 'Lunch', 'Dinner', 'Ent',
  'Auto', 'Phone', 'Misc'].map((row) => `Total_${row}`);

// The page's fields with the values a new report has; the week's Sunday is 3/2/97.
function pageFields() {
  const sunday = new Date(1997, 2, 2);
  const date = (i) => {
    const d = new Date(sunday.getFullYear(), sunday.getMonth(), sunday.getDate() + i);
    return `${String(d.getMonth() + 1).padStart(2, '0')}/${String(d.getDate()).padStart(2, '0')}/97`;
  };
  const fields = [['CALLFUNC', '0'], ['UserID', '7'], ['ExpenseReportID', '0']];
  for (let n = 1; n <= 12; n++) fields.push([`GRID_VALUES_${n}`, ''], [`GRID_CELLS_${n}`, '']);
  fields.push(['GRID_DEST', ''], ['ADJ_VALUE1', '0'], ['ADJ_VALUE2', '0'], ['ADJ_VALUE3', '0'],
              ['GRID_COUNTER', '0'], ['GasPrice2', '0.28'], ['City', ''], ['MiscDate', ''],
              ['MiscRea', ''], ['MiscAmt', ''], ['MSIE', '0'], ['EmployeeID', 'Tester, Ed-7'],
              ['purpose', ''], ['customer', ''], ['Sunday_Date', date(0)]);
  days.forEach((d, i) => fields.push([`${d}_date`, date(i)]));
  days.forEach((d) => fields.push([`${d}_city`, '']));
  for (let c = 1; c <= 12; c++) {
    days.forEach((d, i) => fields.push([`${d}_${c}_${i + 1}`, '0']));
    fields.push([rowTotals[c - 1], '0']);
  }
  days.forEach((d) => fields.push([`${d}_Total`, '0']));
  fields.push(['Total_Total', '0'], ['adjustments', ''], ['TOTAL', ''], ['GasPrice', '0.28']);
  words.forEach((w, i) => fields.push([`${w}_date`, date(i)], [`${w}_dest`, ''], [`${w}_miles`, '0'],
                                      [`${w}_expense`, '0']));
  fields.push(['Total_miles', '0'], ['Total_expense', '0'], ['Adv_Plane', '0'], ['Adv_Hotel', '0'],
              ['Adv_Other', '0'], ['Adv_Total', '0']);
  for (let k = 1; k <= 3; k++) fields.push([`Misc_Date${k}`, ''], [`Misc_Rea${k}`, ''], [`Misc_Amt${k}`, '0']);
  fields.push(['Misc_Total', '0'], ['SUBMIT', 'Submit Expense Report']);
  return fields;
}

// A form with a new report's values, then `values` by field name; the page's only form.
export function makeExpenseForm(page, values = {}) {
  const form = { elements: [], focused: null, submitted: false };
  form.submit = () => { form.submitted = true; };
  for (const [name, initial] of pageFields()) {
    // A browser keeps a field's value as text, whatever a script assigns.
    let text = initial;
    const field = {
      name, form,
      get value() { return text; },
      set value(v) { text = String(v); },
      focus() { form.focused = name; },
    };
    form.elements.push(field);
    form.elements[name] = field;
    form[name] = field;
  }
  for (const [name, value] of Object.entries(values)) {
    if (!form[name]) throw new Error(`no field ${name}`);
    form[name].value = String(value);
  }
  page.document.forms = [form];
  page.document.input_form = form;
  return form;
}

// The value of each named field.
export function valuesOf(form, names) {
  return Object.fromEntries(names.map((name) => [name, form[name].value]));
}
