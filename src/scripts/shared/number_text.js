// A number as the forms take it: digits with at most one decimal point, no sign and no
// separator; an empty field stands for 0.
function isNumberText(str) {
     var digits = 0;
     var points = 0;
     for (var i = 0; i < str.length; i++) {
          var ch = str.substring(i, i + 1);
          if (ch == ".") {
               points++;
          } else if (ch >= "0" && ch <= "9") {
               digits++;
          } else {
               return false;
          }
     }
     return points <= 1 && (digits > 0 || str.length == 0);
}

