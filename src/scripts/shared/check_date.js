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

