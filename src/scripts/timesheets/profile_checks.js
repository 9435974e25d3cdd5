function testHours(form) {
     var firsts = new Array(14, 24, 34);
     for (var r = 0; r < 3; r++) {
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

function testFields(form, row) {
     var workCode = form.elements["client" + row + "_WorkCode"];
     var total = form.elements["client" + row + "_total"];
     if (workCode.value == "" && total.value == 0) return 0;
     if (workCode.value == "") {
          validatePrompt(workCode, "Work Code is a required field!");
          return 1;
     }
     if (total.value == 0) {
          validatePrompt(form.elements["client" + row + "_sun"], "Hours are required fields!");
          return 1;
     }
     return 2;
}
