function testFirstName(form) {
     if (form.FirstName.value == "") {
          validatePrompt(form.FirstName, "First Name is a required field!");
          return false;
     }
     return true;
}

function testLastName(form) {
     if (form.LastName.value == "") {
          validatePrompt(form.LastName, "Last Name is a required field!");
          return false;
     }
     return true;
}

function testUsername(form) {
     if (form.Username.value == "") {
          validatePrompt(form.Username, "Username is a required field!");
          return false;
     }
     return true;
}

function testEmployeeNumber(form) {
     if (form.EmployeeNumber.value == "") {
          validatePrompt(form.EmployeeNumber, "Employee Number is a required field!");
          return false;
     }
     return true;
}

// The modify form (it carries the employee's EmployeeID) never shows the stored password: left
// empty there, the stored one is kept. A password that is typed must have 8 to 64 characters.
function testPassword(form) {
     var length = passwordLength(form.Password.value);
     if (length == 0 && form.EmployeeID) return true;
     if (length == 0) {
          validatePrompt(form.Password, "Password is a required field!");
          return false;
     }
     if (length < 8 || length > 64) {
          validatePrompt(form.Password, "Password must be between 8 and 64 characters");
          return false;
     }
     return true;
}

function testZip(form) {
     var a = form.ZipA.value.length;
     var b = form.ZipB.value.length;
     if (a >= 1 && a <= 4) {
          validatePrompt(form.ZipA, "If you start filling out the Postal Code, you must finish it");
          return false;
     }
     if (b >= 1 && b <= 3) {
          validatePrompt(form.ZipB, "If you start filling out the Postal Code extension, you must finish it");
          return false;
     }
     if (a == 0 && b != 0) {
          validatePrompt(form.ZipA, "You cannot have a Postal Code extension without a Postal Code");
          return false;
     }
     return true;
}

// A phone number is either left empty or typed whole: its first part with 3 characters, its
// second with 3 and its third with 4.
function testPhoneParts(parts, started, message) {
     if (!started) return true;
     var lengths = [3, 3, 4];
     for (var i = 0; i < 3; i++) {
          if (parts[i].value.length < lengths[i]) {
               validatePrompt(parts[i], message);
               return false;
          }
     }
     return true;
}

function testHPhone(form) {
     var started = form.HPA.value != "" || form.HPB.value != "" || form.HPC.value != "";
     return testPhoneParts([form.HPA, form.HPB, form.HPC], started,
                           "If you start filling out the Home Phone Number, you must finish it");
}

function testWPhone(form) {
     var started = form.WPA.value != "" || form.WPB.value != "" || form.WPC.value != "" ||
                   form.Extension.value != "";
     return testPhoneParts([form.WPA, form.WPB, form.WPC], started,
                           "If you start filling out the Work Phone Number, you must finish it");
}

function testCorporation(form) {
     if (form.Corporation.value == "") {
          validatePrompt(form.Corporation, "Corporation is a required field!");
          return false;
     }
     return true;
}

function testCostCenter(form) {
     if (form.CostCenter.value == "") {
          validatePrompt(form.CostCenter, "Cost Center is a required field!");
          return false;
     }
     return true;
}

function runSubmit(form, button) {
     if (!testZip(form)) return;
     if (!testHPhone(form)) return;
     if (!testWPhone(form)) return;
     if (!testFirstName(form)) return;
     if (!testLastName(form)) return;
     if (!testEmployeeNumber(form)) return;
     if (!testUsername(form)) return;
     if (!testPassword(form)) return;
     if (!testCorporation(form)) return;
     if (!testCostCenter(form)) return;
     form.MSIE.value = 1;
     document.SUBMIT_EMP.submit();
}

function validatePrompt(Ctrl, PromptStr) {
     alert(PromptStr);
     Ctrl.focus();
}
