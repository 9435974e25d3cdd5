// An expense report from stored to approved to exported in Chromium: the manager approves it,
// the administrator interfaces it and downloads the file by the page's link.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { startSite, shot, adminPassword, click, logIn } from './site.mjs';

let site;
before(async () => { site = await startSite(); });
after(async () => { await site?.stop(); });

test('an expense report approved, interfaced and downloaded', async () => {
  // A stored report of the week of 3/2/97: lunches of 20.50 against an advance of 50.
  execFileSync('sqlite3', [join(site.sitePath, 'db', 'Tallibox.mdb'), `
    INSERT INTO "Expense Reports" (EmployeeID, ExpenseRptName, DateSubmitted, AdvancePlane,
      BusinessPurpose, Account7Total)
      SELECT EmployeeID, 'Boston trip', '1997-03-02', 500000, 'Sales visit', 205000
      FROM Employees WHERE Username = 'anovak';
    INSERT INTO "Expense Details" (ExpenseReportID, ExpenseCategoryID, ExpenseDate, ExpenseItemAmount)
      VALUES (last_insert_rowid(), 7, '1997-03-03', 205000);`]);

  const manager = await logIn(site, 'mreyes', site.demoPassword);
  await click(manager, 'text=Approve Expense Reports');
  await manager.selectOption('select[name="EmployeeID"]', { label: 'Novak, Alex (User)' });
  await click(manager, 'input[value="Retrieve Expense"]');
  assert.equal(await manager.title(), 'Quorvane Tallimo: Approve Expense Report');
  assert.match(await manager.textContent('body'), /-\$29\.50/);
  await manager.click('input[value="Select All Expenses"]');
  await shot(manager, 'expense-approval-list');
  await click(manager, 'input[value="Submit for Approval"]');
  assert.equal(await manager.$$eval('input[type="checkbox"]', (boxes) => boxes.length), 0);
  await manager.close();

  const admin = await logIn(site, 'admin', adminPassword);
  await click(admin, 'text=Interface Expense Reports');
  assert.match(await admin.textContent('body'), /There is 1 approved expense report for \$20\.50/);
  await click(admin, 'input[value="YES"]');
  assert.equal(await admin.textContent('h2'), 'Expense report(s) interfaced successfully!');
  const [download] = await Promise.all([admin.waitForEvent('download'), admin.click('b a')]);
  const text = (await (await download.createReadStream()).toArray()).join('');
  const lines = text.split('\r\n').filter((line) => line !== '');
  assert.equal(lines.length, 1, text);
  assert.match(lines[0], /,030297,/);
  assert.match(lines[0], /,$/);
  await shot(admin, 'expense-interfaced');
  await admin.close();
});
