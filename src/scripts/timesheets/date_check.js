function valid_Date_form(input) {
     var str = input.value;
     var slashes = 0;
     for (var i = 0; i < str.length; i++) {
          var ch = str.substring(i, i + 1);
          if ((ch < "0" || ch > "9") && ch != "/") {
               alert("Input only allows numerics and /");
               return false;
          }
          if (ch == "/") slashes++;
     }
     if (slashes != 2) {
          alert("bad input form for date");
          return false;
     }
     var month = parseInt(Month_form(str), 10);
     var day = parseInt(Day_form(str), 10);
     var year = parseInt(Year_form(str), 10);
     check_Month(month);
     check_Year(year);
     check_Day(month, day, year);
     return true;
}

