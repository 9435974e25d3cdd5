function checkNumber(input, min, max, msg) {
     var str = input.value;
     for (var i = 0; i < str.length; i++) {
          var ch = str.substring(i, i + 1);
          if ((ch < "0" || ch > "9") && ch != ".") {
               alert(msg + " Invalid number of hours: " + str);
               return 1;
          }
     }
     var num = parseFloat(str);
     if (num < min || num > max) {
          alert(msg + " Invalid number of hours: " + num + " not in range [" + min + ".." + max + "]");
          return 2;
     }
     return 0;
}

function computefield(input) {
     var result = checkNumber(input, 0, 24, "Input must be a numeric value.");
     if (result == 0) {
          compute_total(input.form);
          input.value = parseFloat(input.value);
     } else if (result == 2) {
          input.value = parseFloat(input.value);
     }
}

