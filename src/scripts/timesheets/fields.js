// Field checks, dates and totals of the timesheet form, shared by both layouts.

// Two-digit years: a year written with two digits is the year ending in those digits that
// lies within 50 years before and 49 years after this year; the server reads typed dates
// by the same rule. Years of more than two digits stand as they are.
var full_Year = function (year) {
     var thisYear = new Date().getFullYear();
     if (year < 0 || year > 99) return year;
     var full = thisYear - thisYear % 100 + year;
     if (full > thisYear + 49) full = full - 100;
     if (full < thisYear - 50) full = full + 100;
     return full;
}
var monthNames = new Array("January", "February", "March", "April", "May", "June", "July",
                           "August", "September", "October", "November", "December");
var dayParts = new Array("sun", "mon", "tue", "wed", "thu", "fri", "sat");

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

function checkDate(input) {
     if (valid_Date_form(input)) {
          var str = input.value;
          var year = full_Year(parseInt(Year_form(str), 10));
          var when = new Date(monthNames[parseInt(Month_form(str), 10) - 1] + " " + Day_form(str) + " " + year);
          if (when.getDay() != 0) {
               alert("This is not a Sunday");
          }
          add_days(input.form);
     }
}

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

function Month_form(str) {
     return str.substring(0, slash_one(str));
}

function Day_form(str) {
     var first = slash_one(str);
     return str.substring(first + 1, slash_two(str, first));
}

function Year_form(str) {
     var first = slash_one(str);
     return str.substring(slash_two(str, first) + 1, str.length);
}

function check_Month(m) {
     if (m < 1 || m > 12) alert("Month is out of range");
}

function check_Year(y) {
     if (y < 0 || y > 99) alert("Year is out of range");
}

function check_Day(m, d, y) {
     if (d < 1 || d > 31) {
          alert("The day is out of range");
     } else if ((m == 4 || m == 6 || m == 9 || m == 11) && d > 30) {
          alert("The day is out of range");
     } else if (m == 2 && y % 4 == 0 && d > 29) {
          alert("Day is out of range");
     } else if (m == 2 && y % 4 != 0 && d > 28) {
          alert("Day is out of range");
     }
}

function slash_one(str) {
     var at = str.indexOf("/");
     return at < 0 ? 0 : at;
}

function slash_two(str, first) {
     var at = str.indexOf("/", first + 1);
     return at < 0 ? 0 : at;
}

function add_days(form) {
     form.Sun_date.value = form.Sunday_Date.value;
     form.Mon_date.value = add_Day(form.Sun_date.value);
     form.Tue_date.value = add_Day(form.Mon_date.value);
     form.Wed_date.value = add_Day(form.Tue_date.value);
     form.Thu_date.value = add_Day(form.Wed_date.value);
     form.Fri_date.value = add_Day(form.Thu_date.value);
     form.Sat_date.value = add_Day(form.Fri_date.value);
}

function add_Day(str) {
     var month = parseInt(Month_form(str), 10);
     var day = parseInt(Day_form(str), 10) + 1;
     var year = parseInt(Year_form(str), 10);
     var longMonth = month == 1 || month == 3 || month == 5 || month == 7 || month == 8 ||
                     month == 10 || month == 12;
     var shortMonth = month == 4 || month == 6 || month == 9 || month == 11;
     if ((longMonth && day > 31) || (shortMonth && day > 30) ||
         (month == 2 && year % 4 == 0 && day == 30) || (month == 2 && year % 4 != 0 && day == 29)) {
          day = 1;
          month = month + 1;
     }
     if (month == 13) {
          month = 1;
          year = year + 1;
     }
     return month + "/" + day + "/" + year;
}

function trunk(x) {
     var num = x * 1;
     if (num == 0) return 0;
     var str = "" + (num + 0.0000001);
     return str.substring(0, str.lastIndexOf(".") + 3);
}
