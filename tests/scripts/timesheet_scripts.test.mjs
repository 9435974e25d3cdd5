// The timesheet form's scripts, function by function, with tables of cases.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadScript, makeForm, profileScript, rateScript } from './form.mjs';

test('checkNumber: digits and "." only, then the range', () => {
  const cases = [
    ['8', 0, []], ['7.5', 0, []], ['24', 0, []], ['0', 0, []], ['', 0, []],
    ['25', 2, ['m Invalid number of hours: 25 not in range [0..24]']],
    ['024.50', 2, ['m Invalid number of hours: 24.5 not in range [0..24]']],
    ['8h', 1, ['m Invalid number of hours: 8h']],
    ['-1', 1, ['m Invalid number of hours: -1']],
    ['1,5', 1, ['m Invalid number of hours: 1,5']],
  ];
  for (const [value, result, messages] of cases) {
    const { page, alerts } = loadScript(profileScript);
    assert.equal(page.checkNumber({ value }, 0, 24, 'm'), result, value);
    assert.deepEqual(alerts, messages, value);
  }
});

test('checkInt fails at the first character that is not a digit', () => {
  const { page, alerts } = loadScript(profileScript);
  assert.equal(page.checkInt({ value: '123' }), true);
  assert.equal(page.checkInt({ value: '12.5' }), false);
  assert.deepEqual(alerts, ['Input must be an integer']);
});

test('trunk cuts to two decimals without rounding; only zero comes back as 0', () => {
  const { page } = loadScript(profileScript);
  const cases = [[8, '8.00'], [7.5, '7.50'], [1 / 3, '0.33'], [0.999, '0.99'], [24, '24.00'],
    ['7.25', '7.25'], [40.5, '40.50'], [0, 0], ['0', 0], ['', 0]];
  for (const [x, expected] of cases) assert.strictEqual(page.trunk(x), expected, String(x));
});

test('add_Day: the day after, across months, leap Februaries and years', () => {
  const { page } = loadScript(profileScript);
  const cases = [['12/31/97', '1/1/98'], ['2/28/97', '3/1/97'], ['2/28/96', '2/29/96'],
    ['2/29/96', '3/1/96'], ['4/30/97', '5/1/97'], ['1/31/97', '2/1/97'], ['05/11/96', '5/12/96'],
    ['09/09/26', '9/10/26'], ['12/31/99', '1/1/100']];
  for (const [day, next] of cases) assert.equal(page.add_Day(day), next, day);
});

test('valid_Date_form: the form is checked, the ranges only warn', () => {
  const cases = [
    ['05/11/96', true, []], ['2/29/96', true, []], ['12/13/26', true, []],
    ['2/30/97', true, ['Day is out of range']],
    ['2/29/97', true, ['Day is out of range']],
    ['4/31/97', true, ['The day is out of range']],
    ['1/32/97', true, ['The day is out of range']],
    ['13/01/97', true, ['Month is out of range']],
    ['1/1/2026', true, ['Year is out of range']],
    ['5-11-96', false, ['Input only allows numerics and /']],
    ['5/11', false, ['bad input form for date']],
    ['', false, ['bad input form for date']],
    ['1/2/3/4', false, ['bad input form for date']],
  ];
  for (const [value, valid, messages] of cases) {
    const { page, alerts } = loadScript(profileScript);
    assert.equal(page.valid_Date_form({ value }), valid, value);
    assert.deepEqual(alerts, messages, value);
  }
});

test('two-digit years lie within 50 years before and 49 after this year', () => {
  const { page } = loadScript(profileScript);
  const now = new Date().getFullYear();
  for (const year of [now - 50, now - 1, now, now + 1, now + 49]) {
    assert.equal(page.full_Year(year % 100), year, String(year));
  }
  assert.equal(page.full_Year((now + 50) % 100), now - 50);
  assert.equal(page.full_Year(2026), 2026);
});

test('checkDate tells a day that is not a Sunday, and fills the day headers either way', () => {
  const cases = [
    ['05/11/96', ['This is not a Sunday'], ['05/11/96', '5/12/96', '5/13/96', '5/14/96', '5/15/96', '5/16/96', '5/17/96']],
    ['12/13/26', [], ['12/13/26', '12/14/26', '12/15/26', '12/16/26', '12/17/26', '12/18/26', '12/19/26']],
    // 12/1/30 is a Sunday in 2030 and a Monday in 1930.
    ['12/1/30', [], ['12/1/30', '12/2/30', '12/3/30', '12/4/30', '12/5/30', '12/6/30', '12/7/30']],
    ['6/2/31', ['This is not a Sunday'], ['6/2/31', '6/3/31', '6/4/31', '6/5/31', '6/6/31', '6/7/31', '6/8/31']],
  ];
  for (const [sunday, messages, headers] of cases) {
    const { page, alerts } = loadScript(profileScript);
    const form = makeForm(page, 'profile', { Sunday_Date: sunday });
    page.checkDate(form.Sunday_Date);
    assert.deepEqual(alerts, messages, sunday);
    assert.deepEqual(['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'].map((d) => form[`${d}_date`].value),
                     headers, sunday);
  }
  // A date that fails the form check changes nothing else.
  const { page } = loadScript(profileScript);
  const form = makeForm(page, 'profile', { Sunday_Date: '12-13-26', Sun_date: 'x' });
  page.checkDate(form.Sunday_Date);
  assert.equal(form.Sun_date.value, 'x');
});

test('compute_total in the profile layout: empty fields become 0, totals cut to cents', () => {
  const { page } = loadScript(profileScript);
  const form = makeForm(page, 'profile', {
    client1_mon: '8', client1_tue: '7.5', client1_wed: '', client2_sat: '0.333', client3_total: '',
  });
  page.compute_total(form);
  assert.equal(form.client1_wed.value, '0');
  assert.equal(form.client1_total.value, '15.50');
  assert.equal(form.client2_total.value, '0.33');
  assert.equal(form.client3_total.value, '0');
  assert.equal(form.totalhours.value, '15.83');
});

test('compute_total in the rate layout: amounts by charge, names copied, the total due', () => {
  const { page } = loadScript(rateScript);
  const form = makeForm(page, 'rate', {
    client1_ClientName: 'Acme', client1_mon: '8', client1_tue: '7.5', client1_rate: '95.5',
    client2_ClientName: 'Birch', client2_wed: '3', client2_charge: 'Flat', client2_rate: '1500',
    client3_rate: '',
  });
  page.compute_total(form);
  assert.equal(form.client1_total.value, '15.50');
  assert.equal(form.client1_invoice.value, '1480.25');
  assert.equal(form.client2_invoice.value, '1500.00');  // flat: the rate whatever the hours
  assert.equal(form.client3_rate.value, '0');
  assert.equal(form.client3_invoice.value, '0');
  assert.equal(form.client11_ClientName.value, 'Acme');
  assert.equal(form.client22_ClientName.value, 'Birch');
  assert.equal(form.totalhours.value, '18.50');
  assert.equal(form.totaldue.value, '2980.25');
});

test('computefield: a good value recomputes, an out-of-range one stays, a bad one is left', () => {
  const cases = [['7.50', '7.5', '7.50', []], ['', '0', '0', []],
    ['25', '25', '0', ['Input must be a numeric value. Invalid number of hours: 25 not in range [0..24]']],
    ['8h', '8h', '0', ['Input must be a numeric value. Invalid number of hours: 8h']]];
  for (const [typed, shown, total, messages] of cases) {
    const { page, alerts } = loadScript(profileScript);
    const form = makeForm(page, 'profile', { client1_sun: typed });
    page.computefield(form.client1_sun);
    assert.equal(form.client1_sun.value, shown, typed);
    assert.equal(form.client1_total.value, total, typed);
    assert.deepEqual(alerts, messages, typed);
  }
});

test('testFields in the profile layout', () => {
  const cases = [
    [{}, 0, [], null],
    [{ client1_WorkCode: 'W1', client1_total: '8.00' }, 2, [], null],
    [{ client1_total: '8.00' }, 1, ['Work Code is a required field!'], 'client1_WorkCode'],
    [{ client1_WorkCode: 'W1' }, 1, ['Hours are required fields!'], 'client1_sun'],
  ];
  for (const [values, result, messages, focused] of cases) {
    const { page, alerts } = loadScript(profileScript);
    const form = makeForm(page, 'profile', values);
    assert.equal(page.testFields(form, 1), result, JSON.stringify(values));
    assert.deepEqual(alerts, messages);
    assert.equal(form.focused, focused);
  }
});

test('testFields in the rate layout: the first missing field only', () => {
  const full = { client2_ClientName: 'Acme', client2_Engagement: 'E1', client2_WorkCode: 'W1',
    client2_total: '8.00', client2_rate: '95' };
  const without = (name, value = '') => ({ ...full, [name]: value });
  const cases = [
    [{}, 0, [], null],
    [full, 2, [], null],
    [without('client2_ClientName'), 1, ['Client is a required field!'], 'client2_ClientName'],
    [{ client2_rate: '95' }, 1, ['Client is a required field!'], 'client2_ClientName'],
    [without('client2_Engagement'), 1, ['Engagement is a required field!'], 'client2_Engagement'],
    [without('client2_WorkCode'), 1, ['Work Code is a required field!'], 'client2_WorkCode'],
    [without('client2_total', '0'), 1, ['Hours are required fields!'], 'client2_sun'],
    [without('client2_rate', '0'), 1, ['Rate is a required field!'], 'client2_rate'],
    // A rate the sheet cannot store: below 0, not a number, beyond the bound.
    ...['-100', '95,5', '12a', '1000000.01'].map((rate) =>
      [without('client2_rate', rate), 1, ['Rate must be a number from 0 to 1000000!'], 'client2_rate']),
    [without('client2_rate', '1000000'), 2, [], null],
  ];
  for (const [values, result, messages, focused] of cases) {
    const { page, alerts } = loadScript(rateScript);
    const form = makeForm(page, 'rate', values);
    assert.equal(page.testFields(form, 2), result, JSON.stringify(values));
    assert.deepEqual(alerts, messages);
    assert.equal(form.focused, focused);
  }
});

test('testHours finds hours out of range or not numbers by position; the rate layout only in named rows', () => {
  const message = (v) => `Input must be a numeric value. Invalid number of hours: ${v} not in range [0..24]`;
  const notNumber = (v) => `Input must be a numeric value. Invalid number of hours: ${v}`;
  let { page, alerts } = loadScript(profileScript);
  let form = makeForm(page, 'profile', { client3_sat: '25', client2_mon: '7' });
  assert.equal(page.testHours(form), false);
  assert.deepEqual(alerts, [message('25')]);
  assert.equal(form.focused, 'client3_sat');
  // Text that is not a number stops the sheet too: it would be stored as another number or as 0.
  for (const typed of ['-2', '8h', '1,5', '1.5.2', '.', ' 8']) {
    ({ page, alerts } = loadScript(profileScript));
    form = makeForm(page, 'profile', { client1_sun: '8', client2_mon: typed });
    assert.equal(page.testHours(form), false, typed);
    assert.deepEqual(alerts, [notNumber(typed)], typed);
    assert.equal(form.focused, 'client2_mon', typed);
  }
  ({ page, alerts } = loadScript(profileScript));
  form = makeForm(page, 'profile', { client1_sun: '7.5', client1_mon: '24', client1_tue: '.5', client1_wed: '' });
  assert.equal(page.testHours(form), true);

  ({ page, alerts } = loadScript(rateScript));
  form = makeForm(page, 'rate', { client1_tue: '30', client2_ClientName: 'Acme', client2_fri: '25' });
  assert.equal(page.testHours(form), false);
  assert.deepEqual(alerts, [message('25')]);
  assert.equal(form.focused, 'client2_fri');
});

test('runSubmit sends only a complete sheet, and sets MSIE to 1 when it does', () => {
  for (const [layout, script, firstField] of [['profile', profileScript, 'client1_WorkCode'],
                                              ['rate', rateScript, 'client1_ClientName']]) {
    let { page, alerts } = loadScript(script);
    let form = makeForm(page, layout, { Sunday_Date: '12/13/26' });
    page.runSubmit(form);
    assert.deepEqual(alerts, ['At least one client is required!'], layout);
    assert.equal(form.focused, firstField);
    assert.equal(form.submitted, false);
    assert.equal(form.Sat_date.value, '12/19/26');  // the Sunday check filled the headers

    ({ page, alerts } = loadScript(script));
    form = makeForm(page, layout, { Sunday_Date: '12/14/26', client1_WorkCode: 'W1' });
    page.runSubmit(form);
    assert.deepEqual(alerts, ['This is not a Sunday!'], layout);
    assert.equal(form.submitted, false);

    const row = layout === 'profile'
      ? { client1_WorkCode: 'W1', client1_mon: '8', client1_total: '8.00' }
      : { client1_ClientName: 'Acme', client1_Engagement: 'E1', client1_WorkCode: 'W1',
          client1_mon: '8', client1_total: '8.00', client1_rate: '95' };
    ({ page, alerts } = loadScript(script));
    form = makeForm(page, layout, { Sunday_Date: '12/13/26', ...row, client2_WorkCode: 'W2' });
    page.runSubmit(form);  // row 2 has a work code and no hours
    assert.equal(alerts.length, 1, layout);
    assert.equal(form.submitted, false);

    ({ page, alerts } = loadScript(script));
    form = makeForm(page, layout, { Sunday_Date: '12/13/26', ...row });
    page.runSubmit2(form);
    assert.deepEqual(alerts, [], layout);
    assert.equal(form.submitted, true);
    assert.equal(form.MSIE.value, '1');
    assert.equal(form.Another.value, '1');
  }
});
