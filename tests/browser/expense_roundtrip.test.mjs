// A week's expense report from the form to the list and back in Chromium: entered with lunches,
// cities, mileage on two days (one without a destination) and a justification line, listed,
// reopened, a lunch changed, re-submitted, and reopened with every value on its own day.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSite, shot, type, click, logIn } from './site.mjs';

let site;
before(async () => { site = await startSite(); });
after(async () => { await site?.stop(); });

async function values(page, names) {
  const found = {};
  for (const name of names) found[name] = await page.inputValue(`[name="${name}"]`);
  return found;
}

// What the employee enters, field by field, in this order.
const entered = {
  purpose: 'Visit "Acme" HQ, East', customer: 'Spring trip, 50% billable',
  Sun_city: 'Washington, DC', Mon_city: 'Boston', Thu_city: 'Salem',
  Mon_7_2: '12.50', Tue_7_3: '8',
  Tuesday_miles: '100',  // no destination typed on Tuesday
  Thursday_miles: '50', Thursday_dest: 'Salem, MA',
  Misc_Rea1: 'Dinner, with the client', Misc_Amt1: '45',
};

// Every value as the reopened form shows it: stored amounts as plain decimals, the mileage cells
// as the page's script recomputes them from the miles.
const stored = (lunch) => ({
  purpose: 'Visit "Acme" HQ, East', customer: 'Spring trip, 50% billable',
  Sun_city: 'Washington, DC', Mon_city: 'Boston', Tue_city: '', Wed_city: '', Thu_city: 'Salem',
  Mon_7_2: lunch, Tue_7_3: '8', Wed_7_4: '0',
  Tue_10_3: '28.00', Thu_10_5: '14.00', Mon_10_2: '0', Wed_10_4: '0',
  Tuesday_miles: '100', Tuesday_dest: '', Thursday_miles: '50', Thursday_dest: 'Salem, MA',
  Monday_dest: '', Wendsday_dest: '', Total_Auto: '42.00',
  Misc_Rea1: 'Dinner, with the client', Misc_Amt1: '45', Misc_Rea2: '', Misc_Date2: '',
});

test('an expense report is stored, listed, reopened, changed and stored again', async () => {
  const page = await logIn(site, 'anovak', site.demoPassword);
  await click(page, 'text=Create New Expense Report');
  const sunday = await page.inputValue('[name="Sunday_Date"]');
  const monday = await page.inputValue('[name="Mon_date"]');
  for (const [name, value] of Object.entries(entered)) await type(page, name, value);
  await type(page, 'Misc_Date1', monday);
  await shot(page, 'expense-entered');
  await click(page, 'input[value="Submit Expense Report"]');

  assert.equal(await page.title(), 'Quorvane Tallimo: Modify Expense Report');
  let body = await page.textContent('body');
  assert.match(body, /Total Expenses: \$62\.50/);
  assert.match(body, /Spring trip, 50% billable/);
  await shot(page, 'expense-list');

  await click(page, `a:text("${sunday}")`);
  assert.equal(await page.title(), 'Quorvane Tallimo: Review Expense Report');
  const first = stored('12.5');
  assert.deepEqual(await values(page, Object.keys(first)), first);
  assert.equal(await page.inputValue('[name="Misc_Date1"]'), monday);

  await type(page, 'Mon_7_2', '15.25');
  await click(page, 'input[value="Re-Submit Expense Report"]');
  body = await page.textContent('body');
  assert.match(body, /Total Expenses: \$65\.25/);
  const links = await page.$$eval('a', (as) => as.map((a) => a.textContent));
  assert.equal(links.filter((text) => text === sunday).length, 1);  // the new version replaced the old

  await click(page, `a:text("${sunday}")`);
  const again = stored('15.25');
  assert.deepEqual(await values(page, Object.keys(again)), again);
  assert.equal(await page.inputValue('[name="Misc_Date1"]'), monday);
  await shot(page, 'expense-reopened');
  await page.close();
});
