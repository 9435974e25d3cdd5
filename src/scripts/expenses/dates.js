function check_Day(Month, Day, Year) {
     if (Day < 1 || Day > 31) {
          alert("Day is out of range");
     } else if ((Month == 4 || Month == 6 || Month == 9 || Month == 11) && Day > 30) {
          alert("Day is out of range");
     } else if (Month == 2 && Year % 4 == 0 && Day > 29) {
          alert("Day is out of range");
     } else if (Month == 2 && Year % 4 != 0 && Day > 28) {
          alert("Day is out of range");
     }
}

// The next calendar day of a month/day/year text; the two-digit year 99 is followed by 0.
function add_Day(str) {
     var month = parseInt(Month_form(str), 10);
     var day = parseInt(Day_form(str), 10) + 1;
     var year = parseInt(Year_form(str), 10);
     var longMonth = month == 1 || month == 3 || month == 5 || month == 7 || month == 8 ||
                     month == 10 || month == 12;
     var shortMonth = month == 4 || month == 6 || month == 9 || month == 11;
     if ((longMonth && day > 31) || (shortMonth && day > 30) ||
         (month == 2 && year % 4 == 0 && day > 29) || (month == 2 && year % 4 != 0 && day > 28)) {
          day = 1;
          month = month + 1;
     }
     if (month == 13) {
          month = 1;
          year = year + 1;
          if (year == 100) year = 0;
     }
     return month + "/" + day + "/" + year;
}

// A date's form; the range checks only warn.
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
          alert("Bad input form for date");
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

// A month/day/year text as a number in the order of the calendar (year, month, day), two-digit
// years read by full_Year.
function date_Order(str) {
     return full_Year(parseInt(Year_form(str), 10)) * 10000 +
            parseInt(Month_form(str), 10) * 100 + parseInt(Day_form(str), 10);
}

// A justification date: its form, and a warning when it lies outside the week.
function valid_date_form(input, form) {
     if (!valid_Date_form(input)) return false;
     var day = date_Order(input.value);
     if (day < date_Order(form.Sun_date.value) || day > date_Order(form.Sat_date.value)) {
          alert("Date entered is not within the scope of the week");
     }
     return true;
}

// Both rows of day dates follow the Sunday.
function add_days(form) {
     form.Sun_date.value = form.Sunday_Date.value;
     form.Sunday_date.value = form.Sunday_Date.value;
     form.Monday_date.value = add_Day(form.Sunday_date.value);
     form.Mon_date.value = form.Monday_date.value;
     form.Tuesday_date.value = add_Day(form.Monday_date.value);
     form.Tue_date.value = form.Tuesday_date.value;
     form.Wendsday_date.value = add_Day(form.Tuesday_date.value);
     form.Wed_date.value = form.Wendsday_date.value;
     form.Thursday_date.value = add_Day(form.Wendsday_date.value);
     form.Thu_date.value = form.Thursday_date.value;
     form.Friday_date.value = add_Day(form.Thursday_date.value);
     form.Fri_date.value = form.Friday_date.value;
     form.Saturday_date.value = add_Day(form.Friday_date.value);
     form.Sat_date.value = form.Saturday_date.value;
     compute_grid_value(form);
     compute_total(form);
}

