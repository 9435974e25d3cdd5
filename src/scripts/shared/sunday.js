function testSundayDate(form) {
     var input = form.Sunday_Date;
     if (!valid_Date_form(input)) return false;
     var str = input.value;
     var year = full_Year(parseInt(Year_form(str), 10));
     var when = new Date(monthNames[parseInt(Month_form(str), 10) - 1] + " " + Day_form(str) + " " + year);
     if (when.getDay() != 0) {
          validatePrompt(input, "This is not a Sunday!");
          return false;
     }
     add_days(form);
     return true;
}
