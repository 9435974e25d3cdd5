// A form is stored once: sent again after BACK, or from a second tab of the same record, it
// stores nothing and says why.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { startSite, shot, type, click, logIn } from './site.mjs';

let site;
before(async () => { site = await startSite(); });
after(async () => { await site?.stop(); });

function count(sql) {
  return Number(execFileSync('sqlite3', [join(site.sitePath, 'db', 'Tallibox.mdb'), sql], { encoding: 'utf8' }));
}

test('an expense report sent again after BACK is stored once', async () => {
  const context = await site.browser.newContext();
  const page = await logIn(site, 'anovak', site.demoPassword, context);
  const before = count('SELECT COUNT(*) FROM "Expense Reports"');
  await click(page, 'text=Create New Expense Report');
  await type(page, 'purpose', 'Once only');
  await type(page, 'customer', 'Back button');
  await type(page, 'Mon_7_2', '12.50');
  await click(page, 'input[value="Submit Expense Report"]');
  assert.equal(await page.title(), 'Quorvane Tallimo: Modify Expense Report');
  assert.equal(count('SELECT COUNT(*) FROM "Expense Reports"'), before + 1);

  await page.goBack();
  await page.waitForLoadState();
  assert.equal(await page.title(), 'Quorvane Tallimo: Create Expense Report');
  // Whatever the browser kept of the form, sending it again stores nothing more.
  if ((await page.inputValue('[name="purpose"]')) === '') {
    await type(page, 'purpose', 'Once only');
    await type(page, 'customer', 'Back button');
    await type(page, 'Mon_7_2', '12.50');
  }
  await click(page, 'input[value="Submit Expense Report"]');
  const title = await page.title();
  await shot(page, 'stored-once-back');
  assert.equal(count('SELECT COUNT(*) FROM "Expense Reports"'), before + 1, title);
  assert.equal(title, 'Quorvane Tallimo: Expense Report Already Stored');
  await context.close();
});

test('a timesheet sent from two tabs is stored once; the second tab is told', async () => {
  const context = await site.browser.newContext();
  const first = await logIn(site, 'anovak', site.demoPassword, context);
  await click(first, 'text=Create New Timesheet');
  const sunday = await first.inputValue('[name="Sunday_Date"]');
  const rate = await first.$('[name="client1_rate"]');
  if (rate) {
    await type(first, 'client1_ClientName', 'Acme');
    await type(first, 'client1_Engagement', 'E1');
    await type(first, 'client1_rate', '50');
  }
  await type(first, 'client1_WorkCode', 'W1');
  await type(first, 'client1_mon', '8');
  await click(first, 'input[value="Submit Timesheet"]');
  const sheets = count('SELECT COUNT(*) FROM Timesheets');

  // The stored sheet open in two tabs.
  const link = first.locator(`a:text("${sunday}")`).first();
  const href = await link.getAttribute('href');
  // The same link opened in a second tab of the same browser.
  const second = await context.newPage();
  second.on('dialog', (dialog) => { throw new Error(`unexpected alert: ${dialog.message()}`); });
  await second.goto(new URL(href, first.url()).href, { referer: first.url() });
  await click(first, `a[href="${href}"]`);
  await type(first, 'client1_mon', '7');
  await type(second, 'client1_mon', '6');
  await click(first, 'input[value="Re-Submit Timesheet"]');
  await click(second, 'input[value="Re-Submit Timesheet"]');
  await shot(second, 'stored-once-second-tab');
  assert.equal(await second.title(), 'Quorvane Tallimo: Timesheet Changed Meanwhile');
  assert.match(await second.textContent('h2'), /changed or deleted meanwhile/);
  assert.equal(count('SELECT COUNT(*) FROM Timesheets'), sheets);
  assert.equal(count('SELECT SUM(MonHours) FROM "Timesheet Details" d JOIN Timesheets t USING (TimesheetID) '
                     + 'WHERE t.TimesheetID = (SELECT MAX(TimesheetID) FROM Timesheets)'), 70000);
  await context.close();
});
