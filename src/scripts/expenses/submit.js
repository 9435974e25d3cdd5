
function testGridCount(form) {
     if (form.GRID_COUNTER.value * 1 <= 0) {
          alert("No expenses to process!");
          return false;
     }
     return true;
}

// A justification line is stored only with a date, a reason and an amount above 0: a line with
// only part of them is named before the report is sent, so that nothing is dropped unseen.
function testJustifications(form) {
     var k;
     for (k = 1; k <= 3; k++) {
          var date = form.elements["Misc_Date" + k];
          var reason = form.elements["Misc_Rea" + k];
          var amount = form.elements["Misc_Amt" + k];
          var positive = amount.value * 1 > 0;
          if (!positive && date.value == "" && reason.value == "") continue;
          if (positive && date.value != "" && reason.value != "") continue;
          var missing = date.value == "" ? date : (reason.value == "" ? reason : amount);
          validatePrompt(missing, "Justification line " + k +
                         " needs a date, a reason and an amount above 0, or it will not be stored!");
          return false;
     }
     return true;
}

function runSubmit(form) {
     if (!testPurpose(form)) return;
     if (!testCustomer(form)) return;
     if (!testSundayDate(form)) return;
     if (!testGridCount(form)) return;
     if (!testJustifications(form)) return;
     form.MSIE.value = 1;
     document.input_form.submit();
}

