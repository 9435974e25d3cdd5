// The timesheet form's scripts loaded as a page loads them, into a context of their own, with a
// stand-in for the browser's alert and for the form: its fields in the page's element order,
// reachable by position and by name.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const scripts = new URL('../../src/scripts/', import.meta.url);

// The .js files of a script block in the page's order: the lines of its .block file under
// src/scripts that name one (a line beginning with "#" is a note).
export function blockFiles(block) {
  return readFileSync(new URL(block, scripts), 'utf8').split('\n')
    .map((line) => line.replace(/\r$/, ''))
    .filter((line) => !line.startsWith('#') && line.endsWith('.js'));
}

export const profileScript = blockFiles('timesheets/profile_form.block');
export const rateScript = blockFiles('timesheets/rate_form.block');

export function loadScript(files) {
  const alerts = [];
  const context = { alert: (message) => alerts.push(String(message)), document: {} };
  vm.createContext(context);
  for (const file of files) {
    vm.runInContext(readFileSync(new URL(file, scripts), 'utf8'), context, { filename: file });
  }
  return { page: context, alerts };
}

const days = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'];
const heads = ['CALLFUNC', 'UserID', 'TimesheetID', 'EmployeeID', 'Sunday_Date',
  'Sun_date', 'Mon_date', 'Tue_date', 'Wed_date', 'Thu_date', 'Fri_date', 'Sat_date'];

export function fieldNames(layout) {
  const names = [...heads];
  for (let n = 1; n <= 3; n++) {
    if (layout === 'profile') {
      names.push(`ProfileID_${n}`, `client${n}_WorkCode`, ...days.map((d) => `client${n}_${d}`),
                 `client${n}_total`);
    } else {
      names.push(`client${n}_ClientName`, `client${n}_Engagement`, `client${n}_WorkCode`,
                 `client${n}_Billed`, ...days.map((d) => `client${n}_${d}`));
    }
  }
  if (layout === 'profile') {
    names.push('totalhours', 'Another', 'MSIE', 'PageID');
  } else {
    for (let n = 1; n <= 3; n++) {
      names.push(`client${n}${n}_ClientName`, `client${n}_total`, `client${n}_charge`,
                 `client${n}_rate`, `client${n}_invoice`);
    }
    names.push('totalhours', 'totaldue', 'Another', 'MSIE', 'ProfileID_1', 'ProfileID_2',
               'ProfileID_3', 'PageID');
  }
  return names;
}

// A form of the layout with the page's initial values, then `values` by field name.
export function makeForm(page, layout, values = {}) {
  const form = { elements: [], focused: null, submitted: false };
  form.submit = () => { form.submitted = true; };
  for (const name of fieldNames(layout)) {
    // A browser keeps a field's value as text, whatever a script assigns.
    let text = '0';
    const field = {
      name, form,
      get value() { return text; },
      set value(v) { text = String(v); },
      focus() { form.focused = name; },
    };
    if (/^(CALLFUNC|UserID|TimesheetID|EmployeeID|Sunday_Date|\w+_date|.*ClientName|.*Engagement|.*WorkCode|.*Billed|PageID)$/.test(name)) {
      field.value = '';
    }
    if (/_charge$/.test(name)) field.selectedIndex = 0;
    form.elements.push(field);
    form.elements[name] = field;
    form[name] = field;
  }
  for (const [name, value] of Object.entries(values)) {
    if (/_charge$/.test(name)) form[name].selectedIndex = value === 'Flat' ? 1 : 0;
    else form[name].value = String(value);
  }
  page.document.input_form = form;
  return form;
}
