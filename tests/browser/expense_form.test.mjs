// The expense report form in Chromium: amounts, miles and every total while typing, the report's
// checks, and how it is sent with its lists.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSite, shot, type } from './site.mjs';

let site;
before(async () => { site = await startSite(); });
after(async () => { await site?.stop(); });

// Logs in, opens "Create New Expense Report" from the menu; collects the alerts the page shows.
async function openForm(username) {
  const page = await site.browser.newPage();
  const alerts = [];
  page.on('dialog', async (dialog) => { alerts.push(dialog.message()); await dialog.accept(); });
  await page.goto(`${site.base}/`);
  await page.fill('input[name="Username"]', username);
  await page.fill('input[name="Password"]', site.demoPassword);
  await Promise.all([page.waitForNavigation(), page.click('input[value="LOGIN"]')]);
  await Promise.all([page.waitForNavigation(), page.click('text=Create New Expense Report')]);
  assert.equal(await page.title(), 'Quorvane Tallimo: Create Expense Report');
  return { page, alerts };
}

const value = (page, name) => page.inputValue(`[name="${name}"]`);
async function values(page, names) {
  const found = {};
  for (const name of names) found[name] = await value(page, name);
  return found;
}

test('12.5 becomes 12.50 and every total follows', async () => {
  const { page, alerts } = await openForm('jchen');
  assert.deepEqual(await values(page, ['Mon_7_2', 'Total_Lunch', 'Mon_Total', 'Total_Total', 'TOTAL']),
                   { Mon_7_2: '0', Total_Lunch: '0', Mon_Total: '0', Total_Total: '0', TOTAL: '0' });
  await type(page, 'Mon_7_2', '12.5');
  assert.deepEqual(await values(page, ['Mon_7_2', 'Total_Lunch', 'Mon_Total', 'Total_Total', 'TOTAL']),
                   { Mon_7_2: '12.50', Total_Lunch: '12.50', Mon_Total: '12.50', Total_Total: '12.50',
                     TOTAL: '12.50' });
  await type(page, 'Adv_Plane', '5');
  assert.deepEqual(await values(page, ['Adv_Plane', 'Adv_Total', 'adjustments', 'TOTAL']),
                   { Adv_Plane: '5.00', Adv_Total: '5.00', adjustments: '5.00', TOTAL: '7.50' });
  await type(page, 'Adv_Hotel', '10');
  assert.equal(await value(page, 'TOTAL'), '-2.50');  // advances above the expenses
  assert.deepEqual(alerts, []);
  await page.close();
});

test('100 miles at 0.28 fill 28.00 into the Auto-Mileage cell', async () => {
  const { page, alerts } = await openForm('jchen');
  await type(page, 'Wendsday_miles', '100');
  await type(page, 'Wendsday_dest', 'Boston');
  assert.deepEqual(await values(page, ['Wendsday_expense', 'Wed_10_4', 'Total_Auto', 'Wed_Total',
                                       'Total_miles', 'Total_expense', 'Total_Total', 'TOTAL']),
                   { Wendsday_expense: '28.00', Wed_10_4: '28.00', Total_Auto: '28.00', Wed_Total: '28.00',
                     Total_miles: '100.00', Total_expense: '28.00', Total_Total: '28.00', TOTAL: '28.00' });
  assert.equal(await value(page, 'GRID_VALUES_10'), '28.00,');
  assert.equal(await value(page, 'GRID_CELLS_10'), 'Wed_10_4,');
  await type(page, 'Monday_miles', '2.5');
  assert.deepEqual(alerts, ['Input must be an integer']);
  assert.equal(await value(page, 'Monday_expense'), '0');
  await page.close();
});

test('a report without amounts is not sent', async () => {
  const { page, alerts } = await openForm('anovak');
  let posted = false;
  page.on('request', (request) => { if (request.method() === 'POST') posted = true; });
  await page.click('input[value="Submit Expense Report"]');
  assert.deepEqual(alerts, ['Purpose is a required field!']);
  assert.equal(await page.evaluate(() => document.activeElement.name), 'purpose');
  await type(page, 'purpose', 'Site visit');
  await type(page, 'customer', 'Birchwood Clinic');
  await type(page, 'Adv_Plane', '250');
  await type(page, 'Misc_Amt1', '5');
  await page.click('input[value="Submit Expense Report"]');
  assert.deepEqual(alerts, ['Purpose is a required field!', 'No expenses to process!']);
  assert.equal(posted, false);
  await page.close();
});

// The post is caught before it reaches the program: what the browser sends is what counts.
async function catchPost(page) {
  return new Promise((resolve) => {
    page.route('**/Tallibox.exe/newexpense', async (route) => {
      resolve(new URLSearchParams(route.request().postData()));
      await route.fulfill({ status: 200, contentType: 'text/html', body: '<p>caught</p>' });
    });
  });
}

test('a week of expenses: every total, then the report sent with MSIE 1 and its lists', async () => {
  const { page, alerts } = await openForm('jchen');
  const post = catchPost(page);
  await type(page, 'purpose', 'Customer workshop');
  await type(page, 'customer', 'Acme "East", Inc.');
  await type(page, 'Mon_city', 'Boston, MA');
  await type(page, 'Tue_city', 'Boston, MA');
  await type(page, 'Mon_1_2', '450');     // plane
  await type(page, 'Mon_2_2', '38.75');   // taxi
  await type(page, 'Mon_5_2', '189');     // hotel
  await type(page, 'Tue_5_3', '189');
  await type(page, 'Mon_7_2', '12.5');    // lunch
  await type(page, 'Tue_7_3', '8');
  await type(page, 'Tue_8_3', '42.15');   // dinner
  await type(page, 'Wed_11_4', '3.99');   // phone
  await type(page, 'Sunday_miles', '35');
  await type(page, 'Sunday_dest', 'Logan Airport');
  await type(page, 'Wendsday_miles', '100');
  await type(page, 'Wendsday_dest', 'Boston, back home');
  await type(page, 'Thursday_dest', 'no miles this day');
  await type(page, 'Adv_Plane', '450');
  await type(page, 'Adv_Hotel', '200');
  assert.deepEqual(alerts, []);
  assert.deepEqual(await values(page, [
    'Total_Plane', 'Total_Taxi', 'Total_Hotel', 'Total_Lunch', 'Total_Dinner', 'Total_Phone', 'Total_Auto',
    'Sun_Total', 'Mon_Total', 'Tue_Total', 'Wed_Total', 'Thu_Total', 'Total_Total',
    'Sun_10_1', 'Wed_10_4', 'Total_miles', 'Total_expense', 'Adv_Total', 'adjustments', 'TOTAL']), {
    Total_Plane: '450.00', Total_Taxi: '38.75', Total_Hotel: '378.00', Total_Lunch: '20.50',
    Total_Dinner: '42.15', Total_Phone: '3.99', Total_Auto: '37.80',
    Sun_Total: '9.80', Mon_Total: '690.25', Tue_Total: '239.15', Wed_Total: '31.99', Thu_Total: '0',
    Total_Total: '971.19', Sun_10_1: '9.80', Wed_10_4: '28.00', Total_miles: '135.00',
    Total_expense: '37.80', Adv_Total: '650.00', adjustments: '650.00', TOTAL: '321.19' });
  await shot(page, 'expense-form-week');

  await page.click('input[value="Submit Expense Report"]');
  const form = await post;
  assert.deepEqual(alerts, []);
  const sent = {};
  for (const name of ['MSIE', 'CALLFUNC', 'ExpenseReportID', 'purpose', 'customer', 'GRID_COUNTER',
                      'GRID_VALUES_1', 'GRID_CELLS_1', 'GRID_VALUES_5', 'GRID_CELLS_5', 'GRID_VALUES_7',
                      'GRID_CELLS_7', 'GRID_VALUES_10', 'GRID_CELLS_10', 'GRID_DEST', 'GRID_VALUES_12',
                      'City', 'ADJ_VALUE1', 'ADJ_VALUE2', 'ADJ_VALUE3', 'GasPrice2', 'MiscAmt']) {
    sent[name] = form.get(name);
  }
  assert.deepEqual(sent, {
    MSIE: '1', CALLFUNC: '0', ExpenseReportID: '0', purpose: 'Customer workshop',
    customer: 'Acme "East", Inc.', GRID_COUNTER: '10',
    GRID_VALUES_1: '450.00,', GRID_CELLS_1: 'Mon_1_2,',
    GRID_VALUES_5: '189.00,189.00,', GRID_CELLS_5: 'Mon_5_2,Tue_5_3,',
    GRID_VALUES_7: '12.50,8.00,', GRID_CELLS_7: 'Mon_7_2,Tue_7_3,',
    GRID_VALUES_10: '9.80,28.00,', GRID_CELLS_10: 'Sun_10_1,Wed_10_4,',
    GRID_DEST: 'Logan Airport,Boston%2C back home,', GRID_VALUES_12: '',
    City: ',Boston%2C MA,Boston%2C MA,,,,,', ADJ_VALUE1: '450.00', ADJ_VALUE2: '200.00', ADJ_VALUE3: '0',
    GasPrice2: '0.28', MiscAmt: '0,0,0,' });
  assert.match(form.get('EmployeeID'), /^Chen, Jamie-\d+$/);
  await page.close();
});
