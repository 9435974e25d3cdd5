function checkInt(input) {
     var str = input.value;
     for (var i = 0; i < str.length; i++) {
          var ch = str.substring(i, i + 1);
          if (ch < "0" || ch > "9") {
               alert("Input must be an integer");
               return false;
          }
     }
     return true;
}

