function runSubmit(form) {
     if (!testSundayDate(form)) return;
     if (!testHours(form)) return;
     var row1 = testFields(form, 1);
     var row2 = 0;
     var row3 = 0;
     if (row1 != 1) row2 = testFields(form, 2);
     if (row1 != 1 && row2 != 1) row3 = testFields(form, 3);
     if (row1 == 0 && row2 == 0 && row3 == 0) {
          // The first field of the first row: its client name in the rate layout, where the
          // client is typed in, and its work code in the profile layout.
          var first = form.client1_ClientName ? form.client1_ClientName : form.client1_WorkCode;
          validatePrompt(first, "At least one client is required!");
          return;
     }
     if (row1 == 1 || row2 == 1 || row3 == 1) return;
     keep_Form_Token(form);
     form.MSIE.value = 1;
     document.input_form.submit();
}

function runSubmit2(form) {
     form.Another.value = 1;
     runSubmit(form);
}

