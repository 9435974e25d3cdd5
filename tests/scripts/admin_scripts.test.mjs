// The employee forms' script and the Change Password page's script, with tables of cases.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { blockFiles, loadScript } from './form.mjs';

// A page's script as its block emits it.
function load(block) {
  return loadScript(blockFiles(block));
}

// A form with the named fields, its values as text, reachable by name; `modify` adds the
// EmployeeID field that only the modify form and its conflict page carry.
function makeForm(page, formName, values, modify = false) {
  const form = { focused: null, submitted: false };
  form.submit = () => { form.submitted = true; };
  const field = (name, value) => ({ name, value, focus() { form.focused = name; } });
  for (const [name, value] of Object.entries(values)) form[name] = field(name, value);
  if (modify) form.EmployeeID = field('EmployeeID', '7');
  form.MSIE = field('MSIE', '0');
  page.document[formName] = form;
  return form;
}

const complete = {
  FirstName: 'Ann', LastName: 'Lee', EmployeeNumber: 'E1', Username: 'alee', Password: 'Secret-12',
  Corporation: 'QT', CostCenter: 'C1', ZipA: '', ZipB: '', HPA: '', HPB: '', HPC: '',
  WPA: '', WPB: '', WPC: '', Extension: '',
};

test('runSubmit: the first failing check in order, or the form sent with MSIE 1', () => {
  const cases = [
    [{}, false, null, null],
    [{ ZipA: '12345' }, false, null, null],
    [{ ZipA: '12345', ZipB: '6789' }, false, null, null],
    [{ ZipA: '123' }, false, 'ZipA', 'If you start filling out the Postal Code, you must finish it'],
    [{ ZipA: '12345', ZipB: '67' }, false, 'ZipB', 'If you start filling out the Postal Code extension, you must finish it'],
    [{ ZipB: '6789' }, false, 'ZipA', 'You cannot have a Postal Code extension without a Postal Code'],
    [{ HPA: '608', HPB: '555' }, false, 'HPC', 'If you start filling out the Home Phone Number, you must finish it'],
    [{ HPA: '608', HPB: '555', HPC: '1234' }, false, null, null],
    [{ Extension: '12' }, false, 'WPA', 'If you start filling out the Work Phone Number, you must finish it'],
    [{ WPA: '608', WPB: '55', WPC: '1234' }, false, 'WPB', 'If you start filling out the Work Phone Number, you must finish it'],
    [{ FirstName: '' }, false, 'FirstName', 'First Name is a required field!'],
    [{ LastName: '' }, false, 'LastName', 'Last Name is a required field!'],
    [{ EmployeeNumber: '' }, false, 'EmployeeNumber', 'Employee Number is a required field!'],
    [{ Username: '' }, false, 'Username', 'Username is a required field!'],
    [{ Password: '' }, false, 'Password', 'Password is a required field!'],
    [{ Password: 'short' }, false, 'Password', 'Password must be between 8 and 64 characters'],
    [{ Password: 'Seventeen-chars-1' }, false, null, null],
    [{ Password: 'x'.repeat(63) + 'y' }, false, null, null],
    [{ Password: 'x'.repeat(64) + 'y' }, false, 'Password', 'Password must be between 8 and 64 characters'],
    // Characters as the server counts them: an emoji is one, though two UTF-16 units.
    [{ Password: '\u{1F511}'.repeat(7) }, false, 'Password', 'Password must be between 8 and 64 characters'],
    [{ Password: '\u{1F511}'.repeat(64) }, false, null, null],
    [{ Corporation: '' }, false, 'Corporation', 'Corporation is a required field!'],
    [{ CostCenter: '' }, false, 'CostCenter', 'Cost Center is a required field!'],
    // Order: the postal code before the names.
    [{ FirstName: '', ZipA: '1' }, false, 'ZipA', 'If you start filling out the Postal Code, you must finish it'],
    // The modify form keeps the stored password when its field is left empty.
    [{ Password: '' }, true, null, null],
    [{ Password: 'short' }, true, 'Password', 'Password must be between 8 and 64 characters'],
    [{ Password: 'x'.repeat(64) + 'y' }, true, 'Password', 'Password must be between 8 and 64 characters'],
  ];
  for (const [change, modify, focused, message] of cases) {
    const { page, alerts } = load('admin/employee_form.block');
    const form = makeForm(page, 'SUBMIT_EMP', { ...complete, ...change }, modify);
    page.runSubmit(form, null);
    const label = JSON.stringify(change) + (modify ? ' modify' : '');
    assert.equal(form.submitted, message === null, label);
    assert.equal(form.MSIE.value, message === null ? 1 : '0', label);
    assert.equal(form.focused, focused, label);
    assert.deepEqual(alerts, message === null ? [] : [message], label);
  }
});

test('the Change Password script checks the three fields in order', () => {
  const cases = [
    [{}, null, null],
    [{ OldPassword: '' }, 'OldPassword', 'Old Password is a required field!'],
    [{ NewPassword: '' }, 'NewPassword', 'NewPassword is a required field!'],
    [{ NewPassword: 'short' }, 'NewPassword', 'New Password must be between 8 and 64 characters'],
    [{ NewPassword: 'Seventeen-chars-1' }, null, null],
    [{ NewPassword: 'x'.repeat(63) + 'y' }, null, null],
    [{ NewPassword: 'x'.repeat(64) + 'y' }, 'NewPassword', 'New Password must be between 8 and 64 characters'],
    [{ NewPassword: '\u{1F511}'.repeat(7) }, 'NewPassword', 'New Password must be between 8 and 64 characters'],
    [{ VerPassword: '' }, 'VerPassword', 'Verify Password is a required field!'],
    [{ VerPassword: 'different-1' }, null, null],  // the server compares the two
  ];
  for (const [change, focused, message] of cases) {
    const { page, alerts } = load('admin/change_password.block');
    const form = makeForm(page, 'SUBMIT_PASS',
                          { OldPassword: 'Old-Pass-1', NewPassword: 'New-Pass-1', VerPassword: 'New-Pass-1', ...change });
    page.runSubmit(form, null);
    assert.equal(form.submitted, message === null, JSON.stringify(change));
    assert.equal(form.focused, focused, JSON.stringify(change));
    assert.deepEqual(alerts, message === null ? [] : [message], JSON.stringify(change));
  }
});

test('client profile form: the first failing check in order, or the form sent with MSIE 1', () => {
  const required = 'Rate is a required field!';
  const numeric = 'Rate must have a positive numeric value!';
  const cases = [
    [{}, null, null],
    [{ Client: '' }, 'Client', 'Client is a required field!'],
    [{ Client: '', Engagement: '' }, 'Client', 'Client is a required field!'],
    [{ Engagement: '' }, 'Engagement', 'Engagement is a required field!'],
    [{ Rate: '' }, 'Rate', required],
    [{ Rate: '0' }, 'Rate', required],
    [{ Rate: '0.00' }, 'Rate', required],
    [{ Rate: '-5' }, 'Rate', numeric],
    [{ Rate: '12,5' }, 'Rate', numeric],
    [{ Rate: '$12' }, 'Rate', numeric],
    [{ Rate: '12.346' }, null, null],
    [{ Rate: '.5' }, null, null],
    [{ Rate: '1.2.3' }, null, null],  // the server refuses it
  ];
  for (const [change, focused, message] of cases) {
    const { page, alerts } = load('admin/client_profile.block');
    const form = makeForm(page, 'SUBMIT_PR', { Client: 'Acme', Engagement: 'AC1', Rate: '10', ...change });
    page.runSubmit(form, null);
    assert.equal(form.submitted, message === null, JSON.stringify(change));
    assert.equal(form.MSIE.value, message === null ? 1 : '0', JSON.stringify(change));
    assert.equal(form.focused, focused, JSON.stringify(change));
    assert.deepEqual(alerts, message === null ? [] : [message], JSON.stringify(change));
  }
});
