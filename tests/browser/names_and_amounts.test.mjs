// What an employee types reaches the database, the lists and the export file as typed: names in
// any script ("Ł", "ë", "李") round-trip in UTF-8, and an amount that is not a number the report
// can store stops the form with its alert instead of being left out unseen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { startSite, shot, adminPassword, type, click } from './site.mjs';

let site;
before(async () => { site = await startSite(); });
after(async () => { await site?.stop(); });

// A logged-in page whose alerts are kept, in order, and accepted.
async function logIn(username, password) {
  const page = await site.browser.newPage({ acceptDownloads: true });
  page.alerts = [];
  page.on('dialog', async (dialog) => {
    page.alerts.push(dialog.message());
    await dialog.accept();
  });
  await page.goto(`${site.base}/`);
  await page.fill('input[name="Username"]', username);
  await page.fill('input[name="Password"]', password);
  await Promise.all([page.waitForNavigation(), page.click('input[value="LOGIN"]')]);
  return page;
}

const purpose = 'Łukasiewicz & Zoë 李, "east"';
const customer = 'Zoë Łódź 李明';

test('names in any script are stored, listed, reopened and exported as typed', async () => {
  const employee = await logIn('anovak', site.demoPassword);
  await click(employee, 'text=Create New Expense Report');
  const sunday = await employee.inputValue('[name="Sunday_Date"]');
  await type(employee, 'purpose', purpose);
  await type(employee, 'customer', customer);
  await type(employee, 'Mon_7_2', '12.50');

  // An amount that is not a number for the report: told as typed, and the report is not sent.
  for (const typed of ['-50', '12,50']) {
    employee.alerts.length = 0;
    await type(employee, 'Tue_7_3', typed);
    assert.equal(await employee.inputValue('[name="Tue_7_3"]'), typed);
    await employee.click('input[value="Submit Expense Report"]');
    assert.deepEqual(employee.alerts.slice(-1),
                     [`Amounts must be numbers from 0 to 1000000: "${typed}" cannot be stored!`]);
    assert.equal(await employee.title(), 'Quorvane Tallimo: Create Expense Report');
  }
  employee.alerts.length = 0;
  await type(employee, 'Tue_7_3', '8');
  assert.equal(await employee.inputValue('[name="Total_Total"]'), '20.50');
  await click(employee, 'input[value="Submit Expense Report"]');
  assert.deepEqual(employee.alerts, []);

  assert.equal(await employee.title(), 'Quorvane Tallimo: Modify Expense Report');
  assert.match(await employee.textContent('body'), /Total Expenses: \$20\.50/);
  assert.ok((await employee.textContent('body')).includes(customer));
  await shot(employee, 'utf8-list');
  await click(employee, `a:text("${sunday}")`);
  assert.equal(await employee.inputValue('[name="purpose"]'), purpose);
  assert.equal(await employee.inputValue('[name="customer"]'), customer);
  await employee.close();

  const database = join(site.sitePath, 'db', 'Tallibox.mdb');
  const stored = execFileSync('sqlite3', [database,
    'SELECT BusinessPurpose || char(10) || ExpenseRptName FROM "Expense Reports" ORDER BY ExpenseReportID DESC LIMIT 1'],
  { encoding: 'utf8' });
  assert.equal(stored, `${purpose}\n${customer}\n`);

  const manager = await logIn('mreyes', site.demoPassword);
  await click(manager, 'text=Approve Expense Reports');
  await manager.selectOption('select[name="EmployeeID"]', { label: 'Novak, Alex (User)' });
  await click(manager, 'input[value="Retrieve Expense"]');
  assert.ok((await manager.textContent('body')).includes(customer));
  await manager.click('input[value="Select All Expenses"]');
  await click(manager, 'input[value="Submit for Approval"]');
  await manager.close();

  // The report's number, then its purpose.
  execFileSync('sqlite3', [database,
    'UPDATE "Interface Export Spec" SET OrderNum = CASE SpecID WHEN 1 THEN 1 WHEN 12 THEN 2 ELSE 0 END']);
  const admin = await logIn('admin', adminPassword);
  await click(admin, 'text=Interface Expense Reports');
  await click(admin, 'input[value="YES"]');
  assert.equal(await admin.textContent('h2'), 'Expense report(s) interfaced successfully!');
  const [download] = await Promise.all([admin.waitForEvent('download'), admin.click('b a')]);
  const bytes = Buffer.concat(await (await download.createReadStream()).toArray());
  assert.notDeepEqual([...bytes.subarray(0, 3)], [0xEF, 0xBB, 0xBF]);  // no byte-order mark
  const lines = bytes.toString('utf8').split('\r\n').filter((line) => line !== '');
  assert.equal(lines.length, 1);
  // Quoted, as a value with a comma or a quote is.
  assert.ok(lines[0].endsWith(`,"${purpose.replaceAll('"', '""')}",`), lines[0]);
  await admin.close();
});
