// Logging in as a person does: the login page's script, a wrong password, the administrator's
// menu, the navigation bar, and a typed URL.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSite, shot, adminPassword } from './site.mjs';

let site;
before(async () => { site = await startSite(); });
after(async () => { await site?.stop(); });

async function openLogin() {
  const page = await site.browser.newPage();
  await page.goto(`${site.base}/`);
  return page;
}

async function logIn(page, username, password) {
  await page.fill('input[name="Username"]', username);
  await page.fill('input[name="Password"]', password);
  await Promise.all([page.waitForNavigation(), page.click('input[type="submit"][value="LOGIN"]')]);
}

test('the login page script writes its form', async () => {
  const page = await openLogin();
  assert.equal(await page.title(), 'Quorvane Tallimo: Login');
  assert.equal(await page.textContent('h2'), 'Username and Password Required');
  assert.ok(await page.isVisible('input[name="Username"]'));
  assert.ok(await page.isVisible('input[name="Password"]'));
  const banner = await page.$eval('img[src="/zel/title.jpg"]', (img) => img.naturalWidth);
  assert.equal(banner, 462);
  await shot(page, 'login');
  await page.close();
});

test('a wrong password shows Invalid Password!', async () => {
  const page = await openLogin();
  await logIn(page, 'admin', 'not-the-password');
  assert.equal(await page.textContent('h2'), 'Invalid Password!');
  await shot(page, 'invalid-password');
  await page.close();
});

test('the administrator logs in, sees the menu, and comes back to it', async () => {
  const page = await openLogin();
  await logIn(page, 'admin', adminPassword);
  assert.equal(await page.title(), 'Quorvane Tallimo: Main Menu');
  assert.equal(await page.textContent('h1'), 'Welcome, Administrator!');
  const entries = await page.$$eval('td a b', (items) => items.map((b) => b.textContent));
  assert.deepEqual(entries, [
    'Create New Timesheet', 'Review Timesheets', 'Approve Timesheets', 'Delete Timesheets',
    'Interface Timesheets', 'Create New Expense Report', 'Review Expense Reports',
    'Approve Expense Reports', 'Delete Expense Reports', 'Interface Expense Reports',
    'Administration']);
  await shot(page, 'menu-after-login');

  // The navigation bar's Main Menu button. From the page the login produced the menu still
  // welcomes; from any other page it does not.
  await Promise.all([page.waitForNavigation(), page.click('img[src="/zel/nav2.gif"]')]);
  assert.match(page.url(), /\/menu\/1$/);
  assert.equal(await page.textContent('h1'), 'Welcome, Administrator!');
  await Promise.all([page.waitForNavigation(), page.click('img[src="/zel/nav2.gif"]')]);
  assert.equal(await page.title(), 'Quorvane Tallimo: Main Menu');
  assert.equal(await page.$('h1'), null);
  assert.equal(await page.textContent('h2'), 'Main Menu');
  await shot(page, 'menu-from-navigation');
  await page.close();
});

test('a typed URL shows Unauthorized Access!!!!', async () => {
  const page = await openLogin();
  await logIn(page, 'admin', adminPassword);
  const menuUrl = page.url().replace(/checkpassword$/, 'menu/1');
  await page.goto(menuUrl);  // typed: no Referer
  assert.equal(await page.textContent('h2'), 'Unauthorized Access!!!!');
  await shot(page, 'unauthorized');
  await page.close();
});
