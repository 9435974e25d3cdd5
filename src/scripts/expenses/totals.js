
// The day totals, the grand total, the advances and the balance due.
function compute_total(form) {
     var days = new Array("Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat");
     var total = 0;
     for (var i = 1; i <= 7; i++) {
          var sum = 0;
          for (var j = 1; j <= 12; j++) sum += form.elements[days[i - 1] + "_" + j + "_" + i].value * 1;
          form.elements[days[i - 1] + "_Total"].value = trunk(sum);
          total += form.elements[days[i - 1] + "_Total"].value * 1;
     }
     form.Total_Total.value = trunk(total);
     form.Adv_Total.value = trunk(form.Adv_Plane.value * 1 + form.Adv_Hotel.value * 1 +
                                  form.Adv_Other.value * 1);
     form.adjustments.value = form.Adv_Total.value;
     // Advances above the expenses leave a balance below 0: cut it toward 0 as well.
     var balance = form.Total_Total.value * 1 - form.adjustments.value * 1;
     form.TOTAL.value = balance < 0 ? "-" + trunk(-balance) : trunk(balance);
}

// Row totals, the mileage amounts from the miles, every total, and the hidden fields.
function computeForm2(form) {
     var rows = new Array("Plane", "Taxi", "Tolls", "Rental", "Hotel", "Break", "Lunch", "Dinner",
                          "Ent", "Auto", "Phone", "Misc");
     var days = new Array("Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat");
     var words = new Array("Sunday", "Monday", "Tuesday", "Wendsday", "Thursday", "Friday", "Saturday");
     var i, j, sum;
     for (j = 1; j <= 12; j++) {
          if (j == 10) continue;
          sum = 0;
          for (i = 1; i <= 7; i++) sum += form.elements[days[i - 1] + "_" + j + "_" + i].value * 1;
          form.elements["Total_" + rows[j - 1]].value = trunk(sum);
     }
     var miles = 0;
     var expenses = 0;
     for (i = 1; i <= 7; i++) {
          var expense = form.elements[words[i - 1] + "_expense"];
          expense.value = trunk(form.GasPrice.value * form.elements[words[i - 1] + "_miles"].value);
          if (i == 7) {
               form.elements["Sat_10_7"].value = expense.value * 1;
          } else {
               form.elements[days[i - 1] + "_10_" + i].value = expense.value;
          }
          miles += form.elements[words[i - 1] + "_miles"].value * 1;
          expenses += expense.value * 1;
     }
     form.Total_miles.value = trunk(miles);
     form.Total_expense.value = trunk(expenses);
     form.Total_Auto.value = trunk(form.Total_expense.value);
     compute_total(form);
     form.Misc_Total.value = trunk(form.Misc_Amt1.value * 1 + form.Misc_Amt2.value * 1 +
                                   form.Misc_Amt3.value * 1);
     compute_grid_value(form);
}

