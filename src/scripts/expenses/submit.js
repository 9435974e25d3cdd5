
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

// Every amount, advance, mile count and the rate per mile must be a number the report can store,
// so that the totals shown are the ones stored.
function testAmounts(form) {
     var days = new Array("Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat");
     var words = new Array("Sunday", "Monday", "Tuesday", "Wendsday", "Thursday", "Friday", "Saturday");
     var fields = new Array(form.Adv_Plane, form.Adv_Hotel, form.Adv_Other, form.Misc_Amt1,
                            form.Misc_Amt2, form.Misc_Amt3, form.GasPrice);
     var i, j;
     for (i = 1; i <= 7; i++) {
          fields[fields.length] = form.elements[words[i - 1] + "_miles"];
          for (j = 1; j <= 12; j++) fields[fields.length] = form.elements[days[i - 1] + "_" + j + "_" + i];
     }
     for (i = 0; i < fields.length; i++) {
          if (!isNumberText(fields[i].value) || fields[i].value * 1 > 1000000) {
               validatePrompt(fields[i], "Amounts must be numbers from 0 to 1000000: \"" + fields[i].value +
                                         "\" cannot be stored!");
               return false;
          }
     }
     return true;
}

function runSubmit(form) {
     if (!testPurpose(form)) return;
     if (!testCustomer(form)) return;
     if (!testSundayDate(form)) return;
     if (!testAmounts(form)) return;
     computeForm2(form);
     if (!testGridCount(form)) return;
     if (!testJustifications(form)) return;
     form.MSIE.value = 1;
     document.input_form.submit();
}

