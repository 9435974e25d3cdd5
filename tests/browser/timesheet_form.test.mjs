// The timesheet form in Chromium, in both layouts: totals and amounts while typing, the
// date and range alerts, the sheet check, and how the form is sent.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSite, shot, type } from './site.mjs';

let site;
before(async () => { site = await startSite(); });
after(async () => { await site?.stop(); });

// Logs in, opens "Create New Timesheet" from the menu; collects the alerts the page shows.
async function openForm(username) {
  const page = await site.browser.newPage();
  const alerts = [];
  page.on('dialog', async (dialog) => { alerts.push(dialog.message()); await dialog.accept(); });
  await page.goto(`${site.base}/`);
  await page.fill('input[name="Username"]', username);
  await page.fill('input[name="Password"]', site.demoPassword);
  await Promise.all([page.waitForNavigation(), page.click('input[value="LOGIN"]')]);
  await Promise.all([page.waitForNavigation(), page.click('text=Create New Timesheet')]);
  assert.equal(await page.title(), 'Quorvane Tallimo: Create Timesheet');
  return { page, alerts };
}

const value = (page, name) => page.inputValue(`[name="${name}"]`);

test('the profile layout: row totals and the total follow the hours', async () => {
  const { page, alerts } = await openForm('jchen');
  assert.equal(await value(page, 'totalhours'), '0');
  await type(page, 'client1_WorkCode', 'DEV');
  await type(page, 'client1_mon', '8');
  await type(page, 'client1_tue', '7.5');
  await type(page, 'client2_wed', '1');
  await page.selectOption('[name="ProfileID_2"]', { label: 'Birchwood Clinic (BC22)' });
  await type(page, 'client2_WorkCode', 'QA');
  assert.equal(await value(page, 'client1_total'), '15.50');
  assert.equal(await value(page, 'client2_total'), '1.00');
  assert.equal(await value(page, 'totalhours'), '16.50');
  assert.equal(await value(page, 'client1_tue'), '7.5');

  await type(page, 'client3_thu', '25');
  assert.deepEqual(alerts, ['Input must be a numeric value. Invalid number of hours: 25 not in range [0..24]']);
  assert.equal(await value(page, 'client3_thu'), '25');
  assert.equal(await value(page, 'totalhours'), '16.50');
  await type(page, 'client3_thu', '0');
  await shot(page, 'timesheet-profile-layout');
  await page.close();
});

test('the rate layout: amounts by charge and the total due', async () => {
  const { page } = await openForm('anovak');
  await type(page, 'client1_ClientName', 'Acme Freight');
  await type(page, 'client1_Engagement', 'AF01');
  await type(page, 'client1_WorkCode', 'DEV');
  await type(page, 'client1_mon', '8');
  await type(page, 'client1_tue', '7.5');
  await type(page, 'client1_rate', '95.5');
  await type(page, 'client2_ClientName', 'Birchwood');
  await type(page, 'client2_wed', '3');
  await page.selectOption('[name="client2_charge"]', 'Flat');
  await type(page, 'client2_rate', '1500');
  assert.equal(await value(page, 'client1_total'), '15.50');
  assert.equal(await value(page, 'client1_invoice'), '1480.25');
  assert.equal(await value(page, 'client11_ClientName'), 'Acme Freight');
  assert.equal(await value(page, 'client2_invoice'), '1500.00');
  assert.equal(await value(page, 'totalhours'), '18.50');
  assert.equal(await value(page, 'totaldue'), '2980.25');
  await shot(page, 'timesheet-rate-layout');
  await page.close();
});

test('a Monday is not a Sunday, and still fills the day headers', async () => {
  const { page, alerts } = await openForm('jchen');
  await type(page, 'Sunday_Date', '12/14/26');
  assert.deepEqual(alerts, ['This is not a Sunday']);
  const headers = [];
  for (const day of ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat']) headers.push(await value(page, `${day}_date`));
  assert.deepEqual(headers, ['12/14/26', '12/15/26', '12/16/26', '12/17/26', '12/18/26', '12/19/26', '12/20/26']);
  await page.click('input[value="Submit Timesheet"]');
  assert.deepEqual(alerts, ['This is not a Sunday', 'This is not a Sunday!']);
  await page.close();
});

test('a sheet without a used row is not sent', async () => {
  const { page, alerts } = await openForm('anovak');
  let posted = false;
  page.on('request', (request) => { if (request.method() === 'POST') posted = true; });
  await page.click('input[value="Submit Timesheet"]');
  assert.deepEqual(alerts, ['At least one client is required!']);
  assert.equal(await page.evaluate(() => document.activeElement.name), 'client1_ClientName');
  assert.equal(posted, false);
  await page.close();
});

// The post is caught before it reaches the program: what the browser sends is what counts.
async function catchPost(page) {
  return new Promise((resolve) => {
    page.route('**/Tallibox.exe/newtimesheet', async (route) => {
      resolve(new URLSearchParams(route.request().postData()));
      await route.fulfill({ status: 200, contentType: 'text/html', body: '<p>caught</p>' });
    });
  });
}

test('a complete sheet is sent by its button with MSIE 1', async () => {
  const { page, alerts } = await openForm('jchen');
  const post = catchPost(page);
  await type(page, 'client1_WorkCode', 'DEV');
  await type(page, 'client1_mon', '8');
  await page.click('input[value="Submit Timesheet and Log Another"]');
  const form = await post;
  assert.deepEqual(alerts, []);
  assert.equal(form.get('MSIE'), '1');
  assert.equal(form.get('Another'), '1');
  assert.equal(form.get('client1_mon'), '8');
  assert.equal(form.get('client1_WorkCode'), 'DEV');
  assert.equal(form.get('ProfileID_1'), '1');
  assert.equal(form.get('CALLFUNC'), '0');
  assert.match(form.get('EmployeeID'), /^Chen, Jamie-\d+$/);
  await page.close();
});

// Chromium follows HTML's rule for ENTER: a form without a submit button and with several text
// fields is not sent by it. A browser that does send it on ENTER bypasses the script, as a
// plain submit does, and the form arrives with MSIE 0 for the server's ENTER guard to refuse.
test('ENTER sends nothing; a form sent around its script carries MSIE 0', async () => {
  const { page } = await openForm('jchen');
  const sent = [];
  await page.route('**/Tallibox.exe/newtimesheet', async (route) => {
    sent.push(new URLSearchParams(route.request().postData()));
    await route.fulfill({ status: 200, contentType: 'text/html', body: '<p>caught</p>' });
  });
  await page.fill('[name="client1_WorkCode"]', 'DEV');
  await page.press('[name="client1_WorkCode"]', 'Enter');
  await page.waitForTimeout(300);
  assert.equal(sent.length, 0);
  await Promise.all([page.waitForNavigation(), page.evaluate(() => document.forms[0].submit())]);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].get('MSIE'), '0');
  assert.equal(sent[0].get('client1_WorkCode'), 'DEV');
  await page.close();
});
