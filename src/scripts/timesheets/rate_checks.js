function testFields(form, row) {
     var client = form.elements["client" + row + "_ClientName"];
     var engagement = form.elements["client" + row + "_Engagement"];
     var workCode = form.elements["client" + row + "_WorkCode"];
     var total = form.elements["client" + row + "_total"];
     var rate = form.elements["client" + row + "_rate"];
     if (client.value == "" && engagement.value == "" && workCode.value == "" && total.value == 0 &&
         rate.value == 0) return 0;
     if (client.value == "") {
          validatePrompt(client, "Client is a required field!");
          return 1;
     }
     if (engagement.value == "") {
          validatePrompt(engagement, "Engagement is a required field!");
          return 1;
     }
     if (workCode.value == "") {
          validatePrompt(workCode, "Work Code is a required field!");
          return 1;
     }
     if (total.value == 0) {
          validatePrompt(form.elements["client" + row + "_sun"], "Hours are required fields!");
          return 1;
     }
     if (rate.value == 0) {
          validatePrompt(rate, "Rate is a required field!");
          return 1;
     }
     if (!isNumberText(rate.value) || rate.value * 1 > 1000000) {
          validatePrompt(rate, "Rate must be a number from 0 to 1000000!");
          return 1;
     }
     return 2;
}

function testHours(form) {
     var firsts = new Array(16, 27, 38);
     for (var r = 0; r < 3; r++) {
          if (form.elements["client" + (r + 1) + "_ClientName"].value == "") continue;
          for (var i = firsts[r]; i < firsts[r] + 7; i++) {
               var input = form.elements[i];
               if (!isNumberText(input.value)) {
                    validatePrompt(input, "Input must be a numeric value." + " Invalid number of hours: " +
                                          input.value);
                    return false;
               }
               if (input.value * 1 > 24) {
                    validatePrompt(input, "Input must be a numeric value." + " Invalid number of hours: " +
                                          input.value + " not in range [0..24]");
                    return false;
               }
          }
     }
     return true;
}
