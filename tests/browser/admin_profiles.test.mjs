// Client profiles and the export layout in Chromium: a manager adds a profile through the form
// and its script, an employee of the profile layout picks it on a timesheet, and the
// administrator reorders the timesheet export, whose next file follows the new order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSite, shot, adminPassword, type, click } from './site.mjs';

let site;
before(async () => { site = await startSite(); });
after(async () => { await site?.stop(); });

async function logIn(username, password) {
  const page = await site.browser.newPage({ acceptDownloads: true });
  await page.goto(`${site.base}/`);
  await page.fill('input[name="Username"]', username);
  await page.fill('input[name="Password"]', password);
  await Promise.all([page.waitForNavigation(), page.click('input[value="LOGIN"]')]);
  return page;
}

// Clicks the form's button and returns the alert it raises, or null when the form is sent.
async function submitForm(page, button) {
  let message = null;
  const onDialog = async (dialog) => { message = dialog.message(); await dialog.accept(); };
  page.on('dialog', onDialog);
  const navigation = page.waitForNavigation({ timeout: 3000 }).catch(() => null);
  await page.click(`input[type="button"][value="${button}"]`);
  await navigation;
  page.off('dialog', onDialog);
  return message;
}

test('a new profile is picked on a timesheet and exported in the new order', async () => {
  // The manager adds a profile; the script wants a rate first.
  const manager = await logIn('mreyes', site.demoPassword);
  await click(manager, 'a:has-text("Administration")');
  await click(manager, 'text=Add Client Profile');
  assert.equal(await manager.title(), 'Quorvane Tallimo: Add Client Profile');
  await manager.fill('[name="Client"]', 'Orbit Labs');
  await manager.fill('[name="Engagement"]', 'OL1');
  await manager.check('[name="Bill"]');
  await manager.fill('[name="Rate"]', '0.00');
  assert.equal(await submitForm(manager, 'Add Client Profile'), 'Rate is a required field!');
  await manager.fill('[name="Rate"]', '42.346');
  await shot(manager, 'add-client-profile');
  assert.equal(await submitForm(manager, 'Add Client Profile'), null);
  assert.equal(await manager.textContent('h2'), 'Client Orbit Labs added successfully.');
  await click(manager, 'img[src="/zel/nav3.gif"]');
  await click(manager, 'text=List Client Profiles');
  const row = await manager.$$eval('tr', (rows) => rows.map((r) => r.textContent).filter((t) => t.includes('Orbit')));
  assert.deepEqual(row, ['Orbit LabsOL1Hourly$42.35']);
  await shot(manager, 'client-profile-list');

  // An employee of the profile layout picks it.
  const employee = await logIn('jchen', site.demoPassword);
  await click(employee, 'text=Create New Timesheet');
  await employee.selectOption('[name="ProfileID_1"]', { label: 'Orbit Labs (OL1)' });
  await type(employee, 'client1_WorkCode', 'DEV');
  await type(employee, 'client1_mon', '8');
  await shot(employee, 'timesheet-with-new-profile');
  await click(employee, 'input[value="Submit Timesheet"]');
  assert.equal(await employee.title(), 'Quorvane Tallimo: Modify Timesheet');
  await employee.close();

  // The manager approves it.
  await click(manager, 'img[src="/zel/nav2.gif"]');
  await click(manager, 'text=Approve Timesheets');
  await manager.selectOption('select[name="EmployeeID"]', { label: 'Chen, Jamie (User)' });
  await click(manager, 'input[value="Retrieve Timesheet"]');
  await manager.click('input[value="Select All Timesheets"]');
  await click(manager, 'input[value="Submit for Approval"]');
  await manager.close();

  // The administrator puts the client profile first and the amount second, nothing else.
  const admin = await logIn('admin', adminPassword);
  await click(admin, 'a:has-text("Administration")');
  await click(admin, 'text=Modify Timesheet Export File Format');
  assert.equal(await admin.title(), 'Quorvane Tallimo: Modify Timesheet Export File Format');
  for (let n = 1; n <= 13; ++n) await admin.selectOption(`select[name="${n}"]`, '0');
  await admin.selectOption('select[name="12"]', '1');
  await admin.selectOption('select[name="13"]', '1');
  await click(admin, 'input[value="Modify Format"]');
  assert.equal(await admin.title(), 'Quorvane Tallimo: Error!');
  assert.match(await admin.textContent('h2'), /These two fields have the same order number:.*Client Profile.*Amount/s);
  await admin.goBack();
  await admin.selectOption('select[name="13"]', '2');
  await click(admin, 'input[value="Modify Format"]');
  assert.equal(await admin.textContent('h2'), 'Timesheet Export File Format modified successfully.');
  await shot(admin, 'export-format-modified');

  await click(admin, 'img[src="/zel/nav2.gif"]');
  await click(admin, 'text=Interface Timesheets');
  await click(admin, 'input[value="YES"]');
  assert.equal(await admin.textContent('h2'), 'Timesheet(s) interfaced successfully!');
  const [download] = await Promise.all([admin.waitForEvent('download'), admin.click('b a')]);
  const text = (await (await download.createReadStream()).toArray()).join('');
  const lines = text.split('\r\n').filter((line) => line !== '');
  assert.equal(lines.length, 1, text);
  assert.match(lines[0], /^Orbit Labs,OL1,DEV,338\.80,?$/, text);
  await admin.close();
});

test('the administrator compacts the database and an employee changes the password', async () => {
  const admin = await logIn('admin', adminPassword);
  await click(admin, 'a:has-text("Administration")');
  for (let round = 0; round < 2; ++round) {
    await click(admin, 'text=Compact Database');
    assert.equal(await admin.textContent('h2'), 'Quorvane Tallimo database compacted successfully.');
    await click(admin, 'img[src="/zel/nav3.gif"]');
  }
  await admin.close();

  const employee = await logIn('anovak', site.demoPassword);
  await click(employee, 'a:has-text("Administration")');
  assert.equal(await employee.title(), 'Quorvane Tallimo: Change Password');
  await employee.fill('[name="OldPassword"]', site.demoPassword);
  await employee.fill('[name="NewPassword"]', 'Fresh-Pass-7');
  await employee.fill('[name="VerPassword"]', 'Fresh-Pass-7');
  await Promise.all([employee.waitForNavigation(), employee.click('input[value="Change Password"]')]);
  assert.equal(await employee.textContent('h2'), 'Password changed successfully.');
  await employee.close();
  const again = await logIn('anovak', 'Fresh-Pass-7');
  assert.match(await again.title(), /Main Menu/);
  await again.close();
});
