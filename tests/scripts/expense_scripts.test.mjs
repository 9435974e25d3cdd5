// The expense report form's scripts, function by function, with tables of cases.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { days, words, loadExpenseScript, makeExpenseForm, valuesOf } from './expense_form.mjs';

const gridFields = [];
for (let n = 1; n <= 12; n++) gridFields.push(`GRID_VALUES_${n}`, `GRID_CELLS_${n}`);
const hiddenFields = [...gridFields, 'GRID_DEST', 'GRID_COUNTER', 'ADJ_VALUE1', 'ADJ_VALUE2',
  'ADJ_VALUE3', 'GasPrice2', 'City', 'MiscDate', 'MiscRea', 'MiscAmt'];

// The hidden fields of a new report with nothing typed, then `changes`.
function encoded(changes) {
  const fields = Object.fromEntries(hiddenFields.map((name) => [name, '']));
  Object.assign(fields, { GRID_COUNTER: '0', ADJ_VALUE1: '0', ADJ_VALUE2: '0', ADJ_VALUE3: '0',
    GasPrice2: '0.28', City: ',,,,,,,', MiscDate: ',,,', MiscRea: ',,,', MiscAmt: '0,0,0,' });
  return { ...fields, ...changes };
}

test('trunk cuts to two decimals without rounding; only zero comes back as 0', () => {
  const { page } = loadExpenseScript();
  const cases = [[12.5, '12.50'], ['12.5', '12.50'], [8, '8.00'], [0.29 * 3, '0.87'],
    [28.000000000000004, '28.00'], [1 / 3, '0.33'], [10000.999, '10000.99'], [0, 0], ['', 0]];
  for (const [x, expected] of cases) assert.strictEqual(page.trunk(x), expected, String(x));
});

test('add_Day: the next day across months, leap Februaries and years, 99 followed by 0', () => {
  const { page } = loadExpenseScript();
  const cases = [['12/31/97', '1/1/98'], ['3/2/97', '3/3/97'], ['03/08/97', '3/9/97'],
    ['2/28/97', '3/1/97'], ['2/28/96', '2/29/96'], ['2/29/96', '3/1/96'], ['2/28/00', '2/29/0'],
    ['4/30/97', '5/1/97'], ['5/31/97', '6/1/97'], ['12/31/99', '1/1/0'], ['1/1/2026', '1/2/2026']];
  for (const [day, next] of cases) assert.equal(page.add_Day(day), next, day);
});

test('valid_Date_form: the form is checked, the ranges only warn', () => {
  const cases = [
    ['3/2/97', true, []], ['03/02/97', true, []], ['2/29/96', true, []],
    ['2/30/97', true, ['Day is out of range']], ['2/29/97', true, ['Day is out of range']],
    ['4/31/97', true, ['Day is out of range']], ['1/32/97', true, ['Day is out of range']],
    ['0/5/97', true, ['Month is out of range']],
    ['13/40/97', true, ['Month is out of range', 'Day is out of range']],
    ['1/1/2026', true, ['Year is out of range']],
    ['3-2-97', false, ['Input only allows numerics and /']],
    ['3/2', false, ['Bad input form for date']], ['', false, ['Bad input form for date']],
    ['1/2/3/4', false, ['Bad input form for date']],
  ];
  for (const [value, valid, messages] of cases) {
    const { page, alerts } = loadExpenseScript();
    assert.equal(page.valid_Date_form({ value }), valid, value);
    assert.deepEqual(alerts, messages, value);
  }
});

test('valid_date_form: a justification date is also compared, as a date, with the week', () => {
  const scope = 'Date entered is not within the scope of the week';
  const cases = [
    // [week's Sunday, its Saturday, typed date, valid, alerts]
    ['3/2/97', '3/8/97', '3/5/97', true, []], ['3/2/97', '3/8/97', '3/2/97', true, []],
    ['3/2/97', '3/8/97', '3/8/97', true, []], ['3/2/97', '3/8/97', '03/05/1997', true, ['Year is out of range']],
    ['3/2/97', '3/8/97', '3/9/97', true, [scope]], ['3/2/97', '3/8/97', '2/28/97', true, [scope]],
    ['3/2/97', '3/8/97', '3/10/97', true, [scope]],
    ['3/2/97', '3/8/97', '3/5/98', true, [scope]],
    // Texts that sort apart from their dates: a one-digit day, a week across the new year.
    ['12/06/26', '12/12/26', '12/9/26', true, []],
    ['12/27/26', '1/2/27', '01/01/27', true, []], ['12/27/26', '1/2/27', '12/31/26', true, []],
    ['12/27/26', '1/2/27', '1/3/27', true, [scope]], ['12/27/26', '1/2/27', '12/26/26', true, [scope]],
    ['3/2/97', '3/8/97', '3/5', false, ['Bad input form for date']],
    ['3/2/97', '3/8/97', 'March 5', false, ['Input only allows numerics and /']],
  ];
  for (const [sunday, saturday, value, result, messages] of cases) {
    const { page, alerts } = loadExpenseScript();
    const form = makeExpenseForm(page, { Sun_date: sunday, Sat_date: saturday, Misc_Date1: value });
    assert.equal(page.valid_date_form(form.Misc_Date1, form), result, value);
    assert.deepEqual(alerts, messages, value);
    assert.equal(form.Misc_Date1.value, value);  // the date stays as typed
  }
});

test('the Sunday: both rows of day dates follow it, a Monday is told', () => {
  const rows = (form) => [days.map((d) => form[`${d}_date`].value), words.map((w) => form[`${w}_date`].value)];
  const week = ['3/2/97', '3/3/97', '3/4/97', '3/5/97', '3/6/97', '3/7/97', '3/8/97'];
  // Leaving the field: a warning, and the dates follow either way.
  const cases = [['3/2/97', [], week],
    ['3/3/97', ['This is not a Sunday'], ['3/3/97', '3/4/97', '3/5/97', '3/6/97', '3/7/97', '3/8/97', '3/9/97']]];
  for (const [sunday, messages, dates] of cases) {
    const { page, alerts } = loadExpenseScript();
    const form = makeExpenseForm(page, { Sunday_Date: sunday, Tue_date: 'x', Monday_date: 'y' });
    page.checkDate(form.Sunday_Date);
    assert.deepEqual(alerts, messages, sunday);
    assert.deepEqual(rows(form), [dates, dates], sunday);
  }
  // Before sending: a Sunday passes and sets the dates; another day is refused.
  let { page, alerts } = loadExpenseScript();
  let form = makeExpenseForm(page, { Sunday_Date: '3/2/97', Mon_date: 'x', Wendsday_date: 'y' });
  assert.equal(page.testSundayDate(form), true);
  assert.deepEqual(alerts, []);
  assert.deepEqual(rows(form), [week, week]);
  ({ page, alerts } = loadExpenseScript());
  form = makeExpenseForm(page, { Sunday_Date: '3/3/97' });
  assert.equal(page.testSundayDate(form), false);
  assert.deepEqual(alerts, ['This is not a Sunday!']);
  assert.equal(form.focused, 'Sunday_Date');
  assert.equal(form.Sun_date.value, '03/02/97');  // unchanged
  // A two-digit year after 2029 is read in this century, as the server reads it.
  ({ page, alerts } = loadExpenseScript());
  form = makeExpenseForm(page, { Sunday_Date: '12/1/30' });
  assert.equal(page.testSundayDate(form), true);
  assert.equal(form.Saturday_date.value, '12/7/30');
});

test('compute_grid_value: amounts above 0 day by day, each destination on its day, escaped lists', () => {
  const cases = [
    ['the worked example',
      { Mon_7_2: '12.50', Tue_7_3: '8.00', Wendsday_miles: '100', Wendsday_dest: 'Boston' },
      { GRID_VALUES_7: '12.50,8.00,', GRID_CELLS_7: 'Mon_7_2,Tue_7_3,', GRID_VALUES_10: '28.00,',
        GRID_CELLS_10: 'Wed_10_4,', GRID_DEST: 'Boston,', GRID_COUNTER: '3' }],
    ['a comma in a city and a destination',
      { Sun_city: 'Boston, MA', Tue_city: 'Albany', Wendsday_miles: '100', Wendsday_dest: 'Logan, Boston' },
      { GRID_VALUES_10: '28.00,', GRID_CELLS_10: 'Wed_10_4,', GRID_DEST: 'Logan%2C Boston,',
        GRID_COUNTER: '1', City: 'Boston%2C MA,,Albany,,,,,' }],
    ['a destination on a day without miles',
      { Monday_dest: 'Albany', Wendsday_miles: '100', Wendsday_dest: 'Boston' },
      { GRID_VALUES_10: '28.00,', GRID_CELLS_10: 'Wed_10_4,', GRID_DEST: 'Boston,', GRID_COUNTER: '1' }],
    ['miles on two days with one destination',
      { Monday_miles: '10', Wendsday_miles: '100', Wendsday_dest: 'Boston' },
      { GRID_VALUES_10: '2.80,28.00,', GRID_CELLS_10: 'Mon_10_2,Wed_10_4,', GRID_DEST: ',Boston,',
        GRID_COUNTER: '2' }],
    ['the destination on the first of them',
      { Monday_miles: '10', Monday_dest: 'Albany', Wendsday_miles: '100' },
      { GRID_VALUES_10: '2.80,28.00,', GRID_CELLS_10: 'Mon_10_2,Wed_10_4,', GRID_DEST: 'Albany,,',
        GRID_COUNTER: '2' }],
    ['Saturday first by category, in day order', { Sat_1_7: '450', Sun_12_1: '3', Sun_1_1: '99.99' },
      { GRID_VALUES_1: '99.99,450,', GRID_CELLS_1: 'Sun_1_1,Sat_1_7,', GRID_VALUES_12: '3,',
        GRID_CELLS_12: 'Sun_12_1,', GRID_COUNTER: '3' }],
    ['texts that are not amounts above 0 are not sent',
      { Sun_2_1: '1,5', Mon_2_2: '-3', Tue_2_3: 'abc', Wed_2_4: '0', Thu_2_5: '', Fri_2_6: '0.01' },
      { GRID_VALUES_2: '0.01,', GRID_CELLS_2: 'Fri_2_6,', GRID_COUNTER: '1' }],
    ['advances, the gas price and the justification lines',
      { Adv_Plane: '200', Adv_Other: '', GasPrice: '0.3', Misc_Date1: '3/4/97',
        Misc_Rea1: '50% off, twice', Misc_Amt1: '12.5', Misc_Date3: '3/5/97', Misc_Amt3: '' },
      { ADJ_VALUE1: '200', ADJ_VALUE3: '', GasPrice2: '0.3', MiscDate: '3/4/97,,3/5/97,',
        MiscRea: '50%25 off%2C twice,,,', MiscAmt: '12.5,0,,' }],
  ];
  for (const [what, values, changes] of cases) {
    const { page } = loadExpenseScript();
    const form = makeExpenseForm(page, values);
    page.computeForm2(form);  // fills the mileage cells, then encodes
    assert.deepEqual(valuesOf(form, hiddenFields), encoded(changes), what);
  }
});

test('the lists as the server reads them: the same table of cases', () => {
  const { page } = loadExpenseScript();
  const table = readFileSync(new URL('../data/expense_lists.txt', import.meta.url), 'utf8');
  let cases = 0;
  for (const line of table.split('\n')) {
    const [kind, list, ...entries] = line.split('\t');
    if (kind !== 'case') continue;
    assert.equal(entries.map((entry) => page.list_Entry(entry)).join(''), list, list);
    cases++;
  }
  assert.ok(cases > 0);
});

test('computeField: a good amount is cut to cents and updates every total', () => {
  const { page, alerts } = loadExpenseScript();
  const form = makeExpenseForm(page, { Mon_7_2: '12.5', Mon_1_2: '100', Tue_7_3: '8' });
  page.computeField(form.Mon_7_2);
  assert.deepEqual(alerts, []);
  assert.deepEqual(valuesOf(form, ['Mon_7_2', 'Total_Lunch', 'Total_Plane', 'Mon_Total', 'Tue_Total',
                                   'Total_Total', 'Adv_Total', 'adjustments', 'TOTAL']),
                   { Mon_7_2: '12.50', Total_Lunch: '20.50', Total_Plane: '100.00', Mon_Total: '112.50',
                     Tue_Total: '8.00', Total_Total: '120.50', Adv_Total: '0', adjustments: '0',
                     TOTAL: '120.50' });
  assert.equal(form.GRID_VALUES_7.value, '12.5,8,');  // the text before it was cut
});

test('computeField: a value out of range is only cut; a bad one is left as typed', () => {
  const cases = [
    ['10001', '10001.00', '0', ['Input must be a positive numeric. field has invalid data: 10001 not in range [0..10000]']],
    ['-1', '-1', '0', ['Input must be a positive numeric. field has invalid data: -1']],
    ['1,5', '1,5', '0', ['Input must be a positive numeric. field has invalid data: 1,5']],
    ['', '0', '0', []],
  ];
  for (const [typed, shown, total, messages] of cases) {
    const { page, alerts } = loadExpenseScript();
    const form = makeExpenseForm(page, { Thu_5_5: typed });
    page.computeField(form.Thu_5_5);
    assert.equal(form.Thu_5_5.value, shown, typed);
    assert.equal(form.Total_Hotel.value, total, typed);
    assert.deepEqual(alerts, messages, typed);
  }
  // The value out of range is sent all the same, at the next recomputation.
  const { page } = loadExpenseScript();
  const form = makeExpenseForm(page, { Thu_5_5: '10001' });
  page.computeField(form.Thu_5_5);
  page.computeForm2(form);
  assert.equal(form.GRID_VALUES_5.value, '10001.00,');
  assert.equal(form.Total_Hotel.value, '10001.00');
});

test('miles: the expense at the gas price in the Auto-Mileage cells and every total', () => {
  const { page, alerts } = loadExpenseScript();
  const form = makeExpenseForm(page, { Wendsday_miles: '0100', Saturday_miles: '10', Sun_7_1: '5' });
  page.computeField2(form.Wendsday_miles);
  assert.deepEqual(alerts, []);
  assert.deepEqual(valuesOf(form, ['Wendsday_miles', 'Wendsday_expense', 'Wed_10_4', 'Saturday_expense',
                                   'Sat_10_7', 'Total_miles', 'Total_expense', 'Total_Auto', 'Wed_Total',
                                   'Total_Total', 'TOTAL']),
                   { Wendsday_miles: '100', Wendsday_expense: '28.00', Wed_10_4: '28.00',
                     Saturday_expense: '2.80', Sat_10_7: '2.8', Total_miles: '110.00',
                     Total_expense: '30.80', Total_Auto: '30.80', Wed_Total: '28.00',
                     Total_Total: '35.80', TOTAL: '35.80' });
  // Miles must be whole: anything else is told and changes nothing.
  form.Monday_miles.value = '12.5';
  page.computeField2(form.Monday_miles);
  assert.deepEqual(alerts, ['Input must be an integer']);
  assert.equal(form.Monday_expense.value, '0');
});

test('computeRate: the rate per mile keeps four decimals and prices the miles', () => {
  const cases = [['0.655', '0.655', '65.50'], ['0.65512', '0.6551', '65.51'], ['0.28', '0.28', '28.00'],
    ['1', '1', '100.00'], ['0', '0', '0']];
  for (const [typed, shown, expense] of cases) {
    const { page, alerts } = loadExpenseScript();
    const form = makeExpenseForm(page, { Monday_miles: '100', GasPrice: typed });
    page.computeRate(form.GasPrice);
    assert.deepEqual(alerts, [], typed);
    assert.equal(String(form.GasPrice.value), shown, typed);
    assert.equal(String(form.Monday_expense.value), expense, typed);
    assert.equal(String(form.GasPrice2.value), shown, typed);
  }
  const { page, alerts } = loadExpenseScript();
  const form = makeExpenseForm(page, { GasPrice: '-1' });
  page.computeRate(form.GasPrice);
  assert.deepEqual(alerts, ['Input must be a positive numeric. field has invalid data: -1']);
  assert.equal(form.GasPrice.value, '-1');
});

test('advances above the expenses leave a balance below 0, cut toward 0 like the others', () => {
  const cases = [[{ Mon_7_2: '420.50', Adv_Plane: '500' }, '500.00', '-79.50'],
    [{ Adv_Hotel: '0.29', Adv_Other: '0.58' }, '0.87', '-0.87'],
    [{ Mon_7_2: '420.50', Adv_Plane: '20', Adv_Hotel: '0.5' }, '20.50', '400.00'],
    [{ Mon_7_2: '10', Adv_Plane: '10' }, '10.00', '0']];
  for (const [values, advances, balance] of cases) {
    const { page } = loadExpenseScript();
    const form = makeExpenseForm(page, values);
    page.compute_total(form);
    assert.equal(form.Adv_Total.value, advances, JSON.stringify(values));
    assert.equal(form.adjustments.value, advances, JSON.stringify(values));
    assert.equal(form.TOTAL.value, balance, JSON.stringify(values));
  }
});

test('the justification amounts have their own total', () => {
  const { page } = loadExpenseScript();
  const form = makeExpenseForm(page, { Misc_Amt1: '12.5', Misc_Amt2: '', Misc_Amt3: '0.29' });
  page.computeForm2(form);
  assert.equal(form.Misc_Total.value, '12.79');
  assert.equal(form.Total_Total.value, '0');
});

test('a stored report is totalled and encoded when the page loads', () => {
  const { page } = loadExpenseScript();
  const form = makeExpenseForm(page, { Wed_10_4: '28', Wendsday_miles: '100', Wendsday_dest: 'Boston',
                                       Mon_7_2: '12.5', Adv_Plane: '20' });
  page.initialize_form();
  assert.deepEqual(valuesOf(form, ['Wed_10_4', 'Total_Auto', 'Total_Lunch', 'Total_Total', 'Adv_Total',
                                   'TOTAL', 'GRID_DEST', 'GRID_COUNTER']),
                   { Wed_10_4: '28.00', Total_Auto: '28.00', Total_Lunch: '12.50', Total_Total: '40.50',
                     Adv_Total: '20.00', TOTAL: '20.50', GRID_DEST: 'Boston,', GRID_COUNTER: '2' });
});

test('runSubmit sends only a complete report, encoded as it stands, with MSIE 1', () => {
  const named = { purpose: 'Sales visit', customer: 'Acme' };
  const cases = [
    [{}, ['Purpose is a required field!'], 'purpose'],
    [{ purpose: 'Sales visit' }, ['Customer/Report Name is a required field!'], 'customer'],
    [{ ...named, Sunday_Date: '3/3/97', Mon_7_2: '5' }, ['This is not a Sunday!'], 'Sunday_Date'],
    [{ ...named, Sunday_Date: '3/3', Mon_7_2: '5' }, ['Bad input form for date'], null],
    // Advances and justification lines alone are no expenses.
    [{ ...named, Adv_Plane: '100', Misc_Date1: '3/4/97', Misc_Rea1: 'Fees', Misc_Amt1: '5' },
      ['No expenses to process!'], null],
    // A justification line that would be dropped is named, with its empty field in focus.
    [{ ...named, Mon_7_2: '5', Misc_Amt2: '12.50', Misc_Date2: '3/4/97' },
      ['Justification line 2 needs a date, a reason and an amount above 0, or it will not be stored!'], 'Misc_Rea2'],
    [{ ...named, Mon_7_2: '5', Misc_Amt1: '12.50', Misc_Rea1: 'Fees' },
      ['Justification line 1 needs a date, a reason and an amount above 0, or it will not be stored!'], 'Misc_Date1'],
    [{ ...named, Mon_7_2: '5', Misc_Date3: '3/4/97', Misc_Rea3: 'Fees, again' },
      ['Justification line 3 needs a date, a reason and an amount above 0, or it will not be stored!'], 'Misc_Amt3'],
    // An amount that is not a number the report can store stops it: it would be left out.
    ...[['Mon_7_2', '-50'], ['Mon_7_2', '12,50'], ['Tue_1_3', '1000000.01'], ['Adv_Plane', '-5'],
        ['Misc_Amt2', '5 USD'], ['Monday_miles', '12a'], ['GasPrice', '0,655']].map(([name, typed]) =>
      [{ ...named, Sunday_Date: '3/2/97', Sun_7_1: '5', [name]: typed },
        [`Amounts must be numbers from 0 to 1000000: "${typed}" cannot be stored!`], name]),
  ];
  for (const [values, messages, focused] of cases) {
    const { page, alerts } = loadExpenseScript();
    const form = makeExpenseForm(page, values);
    page.runSubmit(form);
    assert.deepEqual(alerts, messages, JSON.stringify(values));
    assert.equal(form.focused, focused);
    assert.equal(form.submitted, false);
    assert.equal(form.MSIE.value, '0');
  }
  // Typed but never recomputed: the Sunday check encodes the report before it is sent.
  const { page, alerts } = loadExpenseScript();
  const form = makeExpenseForm(page, { ...named, Sunday_Date: '3/2/97', Mon_7_2: '12.50', Sun_city: 'Boston' });
  assert.equal(form.GRID_COUNTER.value, '0');
  page.runSubmit(form);
  assert.deepEqual(alerts, []);
  assert.equal(form.submitted, true);
  assert.equal(form.MSIE.value, '1');
  assert.deepEqual(valuesOf(form, ['GRID_COUNTER', 'GRID_VALUES_7', 'GRID_CELLS_7', 'City', 'Sat_date']),
                   { GRID_COUNTER: '1', GRID_VALUES_7: '12.50,', GRID_CELLS_7: 'Mon_7_2,',
                     City: 'Boston,,,,,,,', Sat_date: '3/8/97' });
});
