
function testGridCount(form) {
     if (form.GRID_COUNTER.value * 1 <= 0) {
          alert("No expenses to process!");
          return false;
     }
     return true;
}

function runSubmit(form) {
     if (!testPurpose(form)) return;
     if (!testCustomer(form)) return;
     if (!testSundayDate(form)) return;
     if (!testGridCount(form)) return;
     form.MSIE.value = 1;
     document.input_form.submit();
}

