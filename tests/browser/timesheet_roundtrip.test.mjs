// A week's timesheet from the form to the list and back in Chromium, in both layouts: stored,
// listed, reopened, an hour changed to 7.5, re-submitted; and a second sheet of the same week
// with "Submit Timesheet and Log Another".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSite, shot, type, click, logIn } from './site.mjs';

let site;
before(async () => { site = await startSite(); });
after(async () => { await site?.stop(); });

const layouts = [
  { username: 'anovak', name: 'rate', fill: async (page, client) => {
    await type(page, 'client1_ClientName', client);
    await type(page, 'client1_Engagement', 'E1');
    await type(page, 'client1_WorkCode', 'DEV');
    await type(page, 'client1_rate', '50');
  } },
  { username: 'jchen', name: 'profile', fill: async (page, client) => {
    await page.selectOption('[name="ProfileID_1"]', { label: client === 'Acme Freight' ? 'Acme Freight (AF01)' : 'Internal (INT)' });
    await type(page, 'client1_WorkCode', 'DEV');
  } },
];

for (const layout of layouts) {
  test(`the ${layout.name} layout: stored, listed, reopened, changed and stored again`, async () => {
    const page = await logIn(site, layout.username, site.demoPassword);
    await click(page, 'text=Create New Timesheet');
    const sunday = await page.inputValue('[name="Sunday_Date"]');
    await layout.fill(page, 'Acme Freight');
    await type(page, 'client1_mon', '8');
    await click(page, 'input[value="Submit Timesheet"]');

    assert.equal(await page.title(), 'Quorvane Tallimo: Modify Timesheet');
    assert.match(await page.textContent('body'), /Total Hours: 8\b/);
    await shot(page, `timesheet-list-${layout.name}`);

    await click(page, `a:text("${sunday}")`);
    assert.equal(await page.title(), 'Quorvane Tallimo: Review Timesheet');
    assert.equal(await page.inputValue('[name="client1_mon"]'), '8');
    assert.equal(await page.inputValue('[name="client1_total"]'), '8.00');
    await type(page, 'client1_mon', '7.5');
    await click(page, 'input[value="Re-Submit Timesheet"]');
    assert.match(await page.textContent('body'), /Total Hours: 7\.5\b/);

    await click(page, `a:text("${sunday}")`);
    assert.equal(await page.inputValue('[name="client1_mon"]'), '7.5');
    assert.equal(await page.inputValue('[name="client1_WorkCode"]'), 'DEV');
    await shot(page, `timesheet-reopened-${layout.name}`);

    // A second sheet of the same week, logged right after another.
    await click(page, 'img[src="/zel/nav2.gif"]');
    await click(page, 'text=Create New Timesheet');
    await layout.fill(page, 'Internal');
    await type(page, 'client1_wed', '4');
    await click(page, 'input[value="Submit Timesheet and Log Another"]');
    assert.equal(await page.title(), 'Quorvane Tallimo: Create Timesheet');
    assert.equal(await page.inputValue('[name="Sunday_Date"]'), sunday);
    assert.equal(await page.isVisible('input[type="text"][name="Sunday_Date"]'), false);  // fixed
    await layout.fill(page, 'Acme Freight');
    await type(page, 'client1_thu', '2');
    await click(page, 'input[value="Submit Timesheet"]');
    const links = await page.$$eval('a', (as) => as.map((a) => a.textContent));
    assert.equal(links.filter((text) => text === sunday).length, 3);
    assert.match(await page.textContent('body'), /Total Hours: 13\.5\b/);
    await shot(page, `timesheet-series-${layout.name}`);
    await page.close();
  });
}
