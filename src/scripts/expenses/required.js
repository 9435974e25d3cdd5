// The report's checks before it is sent; the form is sent by runSubmit only.

function testPurpose(form) {
     if (form.purpose.value == "") {
          validatePrompt(form.purpose, "Purpose is a required field!");
          return false;
     }
     return true;
}

function testCustomer(form) {
     if (form.customer.value == "") {
          validatePrompt(form.customer, "Customer/Report Name is a required field!");
          return false;
     }
     return true;
}

