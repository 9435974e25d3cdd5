// A timesheet from stored to approved to exported in Chromium: the manager ticks "Select All
// Timesheets" and approves; the administrator interfaces and downloads the file by the page's
// link.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSite, shot, adminPassword, type, click, logIn } from './site.mjs';

let site;
before(async () => { site = await startSite(); });
after(async () => { await site?.stop(); });

test('stored, approved with Select All, interfaced and downloaded', async () => {
  // An employee stores two sheets.
  const employee = await logIn(site, 'anovak', site.demoPassword);
  for (const [client, hours] of [['Acme Freight', '8'], ['Birchwood', '4']]) {
    await click(employee, 'img[src="/zel/nav2.gif"]');
    await click(employee, 'text=Create New Timesheet');
    await type(employee, 'client1_ClientName', client);
    await type(employee, 'client1_Engagement', 'E1');
    await type(employee, 'client1_WorkCode', 'DEV');
    await type(employee, 'client1_rate', '50');
    await type(employee, 'client1_mon', hours);
    await click(employee, 'input[value="Submit Timesheet"]');
  }
  await employee.close();

  // The manager approves both.
  const manager = await logIn(site, 'mreyes', site.demoPassword);
  await click(manager, 'text=Approve Timesheets');
  await manager.selectOption('select[name="EmployeeID"]', { label: 'Novak, Alex (User)' });
  await click(manager, 'input[value="Retrieve Timesheet"]');
  assert.equal(await manager.title(), 'Quorvane Tallimo: Approve Timesheet');
  await manager.click('input[value="Select All Timesheets"]');
  assert.deepEqual(await manager.$$eval('input[type="checkbox"]', (boxes) => boxes.map((b) => b.checked)), [true, true]);
  await manager.click('input[value="Clear Selected Timesheets"]');
  assert.deepEqual(await manager.$$eval('input[type="checkbox"]', (boxes) => boxes.map((b) => b.checked)), [false, false]);
  await manager.click('input[value="Select All Timesheets"]');
  await shot(manager, 'timesheet-approval-list');
  await click(manager, 'input[value="Submit for Approval"]');
  assert.equal(await manager.$$eval('input[type="checkbox"]', (boxes) => boxes.length), 0);
  assert.equal(await manager.$$eval('img[src="/zel/checked.gif"]', (images) => images.length), 2);
  await manager.close();

  // The administrator interfaces them and downloads the file.
  const admin = await logIn(site, 'admin', adminPassword);
  await click(admin, 'text=Interface Timesheets');
  assert.match(await admin.textContent('body'), /There are 2 approved timesheets totalling \$600\.00/);
  await click(admin, 'input[value="YES"]');
  assert.equal(await admin.textContent('h2'), 'Timesheet(s) interfaced successfully!');
  await shot(admin, 'timesheet-interfaced');
  const [download] = await Promise.all([admin.waitForEvent('download'), admin.click('b a')]);
  const text = (await (await download.createReadStream()).toArray()).join('');
  // The default layout: series number, then the rest of the columns the format starts with.
  const lines = text.split('\r\n').filter((line) => line !== '');
  assert.equal(lines.length, 2, text);
  for (const line of lines) assert.match(line, /,$/);
  assert.match(text, /Acme Freight,E1,DEV,/);
  await admin.close();
});
