// The administrator runs the employee side: adds a manager and an employee through the forms,
// whose script refuses a short password and a half-typed postal code first, and the new
// employee logs in. Passwords of up to 64 characters are set and used whole.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSite, shot, adminPassword } from './site.mjs';

let site;
before(async () => { site = await startSite(); });
after(async () => { await site?.stop(); });

async function logIn(page, username, password) {
  await page.goto(`${site.base}/`);
  await page.fill('input[name="Username"]', username);
  await page.fill('input[name="Password"]', password);
  await Promise.all([page.waitForNavigation(), page.click('input[type="submit"][value="LOGIN"]')]);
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

// A new page on which the administrator has opened the Add Employee form.
async function openAddEmployee() {
  const page = await site.browser.newPage();
  await logIn(page, 'admin', adminPassword);
  await Promise.all([page.waitForNavigation(), page.click('a:has-text("Administration")')]);
  await Promise.all([page.waitForNavigation(), page.click('text=Add Employee')]);
  return page;
}

async function fillPerson(page, values) {
  for (const [name, value] of Object.entries(values)) await page.fill(`[name="${name}"]`, value);
}

test('the administrator adds a manager and an employee who then logs in', async () => {
  const page = await site.browser.newPage();
  await logIn(page, 'admin', adminPassword);
  await Promise.all([page.waitForNavigation(), page.click('a:has-text("Administration")')]);
  assert.equal(await page.title(), 'Quorvane Tallimo: Administration');
  await shot(page, 'admin-page');

  await Promise.all([page.waitForNavigation(), page.click('text=Add Manager')]);
  assert.equal(await page.title(), 'Quorvane Tallimo: Add Manager');
  await fillPerson(page, {
    FirstName: 'Rosa', LastName: 'Quill "RQ"', EmployeeNumber: 'M-9', Username: 'rquill',
    Password: 'short', Corporation: 'QT', CostCenter: 'C1', ZipA: '123',
  });
  assert.equal(await submitForm(page, 'Add Manager'),
               'If you start filling out the Postal Code, you must finish it');
  await page.fill('[name="ZipA"]', '12345');
  assert.equal(await submitForm(page, 'Add Manager'), 'Password must be between 8 and 64 characters');
  await page.fill('[name="Password"]', 'Rosa-Pass-1');
  await shot(page, 'add-manager-form');
  assert.equal(await submitForm(page, 'Add Manager'), null);
  assert.equal(await page.textContent('h2'), 'Manager Rosa Quill "RQ" added successfully.');
  await shot(page, 'manager-added');

  await Promise.all([page.waitForNavigation(), page.click('img[src="/zel/nav3.gif"]')]);
  await Promise.all([page.waitForNavigation(), page.click('text=Add Employee')]);
  const managers = await page.$$eval('select[name="ManagerID"] option', (o) => o.map((x) => x.textContent.trim()));
  assert.ok(managers.includes('Quill "RQ", Rosa'), managers.join('|'));
  await page.selectOption('select[name="ManagerID"]', { label: 'Quill "RQ", Rosa' });
  await fillPerson(page, {
    FirstName: 'Ivo', LastName: 'Lenz', EmployeeNumber: 'E-31', Username: 'ilenz',
    Password: 'Ivo-Pass-77', Corporation: 'QT', CostCenter: 'C2', WPA: '555',
  });
  assert.equal(await submitForm(page, 'Add Employee'),
               'If you start filling out the Work Phone Number, you must finish it');
  await page.fill('[name="WPA"]', '');
  await page.check('[name="RateAccess"]');
  assert.equal(await submitForm(page, 'Add Employee'), null);
  assert.equal(await page.textContent('h2'), 'Employee Ivo Lenz added successfully.');

  // The list shows both.
  await Promise.all([page.waitForNavigation(), page.click('img[src="/zel/nav3.gif"]')]);
  await Promise.all([page.waitForNavigation(), page.click('text=List Employees')]);
  const rows = await page.$$eval('tr', (r) => r.map((x) => x.textContent));
  assert.ok(rows.includes('Quill "RQ", RosarquillManager'), rows.join('|'));
  assert.ok(rows.includes('Lenz, IvoilenzUser'), rows.join('|'));
  await shot(page, 'employee-list');
  await page.close();

  const employee = await site.browser.newPage();
  await logIn(employee, 'ilenz', 'Ivo-Pass-77');
  assert.equal(await employee.title(), 'Quorvane Tallimo: Main Menu');
  await shot(employee, 'new-employee-menu');
  await employee.close();
});

test('a taken user name comes back, and the modify form keeps the stored password', async () => {
  const page = await openAddEmployee();
  await fillPerson(page, {
    FirstName: 'Kai', LastName: 'Berg', EmployeeNumber: 'E-40', Username: 'ILENZ',
    Password: 'Kai-Pass-40', Corporation: 'QT', CostCenter: 'C3',
  });
  assert.equal(await submitForm(page, 'Add Employee'), null);
  assert.match(await page.textContent('b'), /The Username ILENZ is already in use/);
  await shot(page, 'username-conflict');
  await page.fill('[name="Username"]', 'kberg');
  assert.equal(await submitForm(page, 'Add Employee'), null);
  assert.equal(await page.textContent('h2'), 'Employee Kai Berg added successfully.');

  await Promise.all([page.waitForNavigation(), page.click('img[src="/zel/nav3.gif"]')]);
  await Promise.all([page.waitForNavigation(), page.click('text=Modify Employee')]);
  await page.selectOption('select[name="EmployeeID"]', { label: 'Berg, Kai (User)' });
  await Promise.all([page.waitForNavigation(), page.click('input[type="submit"][value="Select"]')]);
  assert.equal(await page.inputValue('[name="Password"]'), '');
  assert.equal(await page.inputValue('[name="FirstName"]'), 'Kai');
  await page.fill('[name="Title"]', 'Analyst');
  await shot(page, 'modify-employee-form');
  assert.equal(await submitForm(page, 'Modify Employee'), null);
  assert.equal(await page.textContent('h2'), 'Modify Employee Information');
  await page.close();

  const employee = await site.browser.newPage();
  await logIn(employee, 'kberg', 'Kai-Pass-40');
  assert.equal(await employee.title(), 'Quorvane Tallimo: Main Menu');
  await employee.close();
});

test('a 17-character and a 64-character password are set on the web and log in', async () => {
  const seventeen = 'Seventeen-chars-1';
  const sixtyFour = 'Sixty-four-characters-'.padEnd(64, 'x');
  const page = await openAddEmployee();
  await fillPerson(page, {
    FirstName: 'Lena', LastName: 'Long', EmployeeNumber: 'E-64', Username: 'llong',
    Password: seventeen, Corporation: 'QT', CostCenter: 'C4',
  });
  assert.equal(await page.inputValue('[name="Password"]'), seventeen);
  assert.equal(await submitForm(page, 'Add Employee'), null);
  assert.equal(await page.textContent('h2'), 'Employee Lena Long added successfully.');
  await page.close();

  // The employee logs in with all seventeen characters and changes to sixty-four.
  const employee = await site.browser.newPage();
  await logIn(employee, 'llong', seventeen);
  assert.equal(await employee.title(), 'Quorvane Tallimo: Main Menu');
  await Promise.all([employee.waitForNavigation(), employee.click('a:has-text("Administration")')]);
  assert.equal(await employee.title(), 'Quorvane Tallimo: Change Password');
  await fillPerson(employee, { OldPassword: seventeen, NewPassword: `${sixtyFour}y`, VerPassword: `${sixtyFour}y` });
  assert.equal(await employee.inputValue('[name="NewPassword"]'), `${sixtyFour}y`);  // not cut
  assert.equal(await submitForm(employee, 'Change Password'), 'New Password must be between 8 and 64 characters');
  await fillPerson(employee, { NewPassword: sixtyFour, VerPassword: sixtyFour });
  assert.equal(await submitForm(employee, 'Change Password'), null);
  assert.equal(await employee.textContent('h2'), 'Password changed successfully.');
  await shot(employee, 'long-password-changed');

  await logIn(employee, 'llong', sixtyFour);
  assert.equal(await employee.title(), 'Quorvane Tallimo: Main Menu');
  await logIn(employee, 'llong', seventeen);
  assert.equal(await employee.textContent('h2'), 'Invalid Password!');
  await employee.close();
});
