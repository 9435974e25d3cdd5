function testOldPassword(form) {
     if (form.OldPassword.value == "") {
          validatePrompt(form.OldPassword, "Old Password is a required field!");
          return false;
     }
     return true;
}

function testNewPassword(form) {
     if (form.NewPassword.value == "") {
          validatePrompt(form.NewPassword, "NewPassword is a required field!");
          return false;
     }
     var length = passwordLength(form.NewPassword.value);
     if (length < 8 || length > 64) {
          validatePrompt(form.NewPassword, "New Password must be between 8 and 64 characters");
          return false;
     }
     return true;
}

function testVerPassword(form) {
     if (form.VerPassword.value == "") {
          validatePrompt(form.VerPassword, "Verify Password is a required field!");
          return false;
     }
     return true;
}

function runSubmit(form, button) {
     if (!testOldPassword(form)) return;
     if (!testNewPassword(form)) return;
     if (!testVerPassword(form)) return;
    document.SUBMIT_PASS.submit();
}

function validatePrompt(Ctrl, PromptStr) {
     alert(PromptStr);
     Ctrl.focus();
}
