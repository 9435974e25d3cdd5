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

