// Amounts, miles and texts of the expense report form while the user types.

function checkNumber(input, min, max, msg) {
     var str = input.value;
     for (var i = 0; i < str.length; i++) {
          var ch = str.substring(i, i + 1);
          if ((ch < "0" || ch > "9") && ch != ".") {
               alert(msg + " field has invalid data: " + str);
               return 1;
          }
     }
     var num = parseFloat(str);
     if (num < min || num > max) {
          alert(msg + " field has invalid data: " + num + " not in range [" + min + ".." + max + "]");
          return 2;
     }
     return 0;
}

// An amount: a good one recomputes the form; one out of range is only cut to cents.
function computeField(input) {
     var result = checkNumber(input, 0, 10000, "Input must be a positive numeric.");
     if (result == 0) {
          computeForm2(input.form);
          input.value = trunk(input.value);
     } else if (result == 2) {
          input.value = trunk(input.value);
     }
}

// The rate per mile: four decimals, as published mileage rates have (0.655).
function computeRate(input) {
     if (checkNumber(input, 0, 10000, "Input must be a positive numeric.") == 0) {
          var num = input.value * 1;
          var str = "" + (num + 0.000000001);
          input.value = num == 0 ? 0 : str.substring(0, str.lastIndexOf(".") + 5) * 1;
          computeForm2(input.form);
     }
}

// Whole miles (and the totals' fields): digits only, read as a decimal number.
function computeField2(input) {
     if (checkInt(input)) {
          if (input.value != "") input.value = parseInt(input.value, 10);
          computeForm2(input.form);
     }
}

function computeField3(input) {
     computeForm2(input.form);
}

