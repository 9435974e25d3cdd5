// The report as the server reads it: the amounts above 0, day by day, in the hidden fields.
function compute_grid_value(form) {
     var days = new Array("Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat");
     var words = new Array("Sunday", "Monday", "Tuesday", "Wendsday", "Thursday", "Friday", "Saturday");
     var values = new Array(13);
     var cells = new Array(13);
     var i, j;
     for (j = 1; j <= 12; j++) {
          values[j] = "";
          cells[j] = "";
          form.elements["GRID_VALUES_" + j].value = "";
          form.elements["GRID_CELLS_" + j].value = "";
     }
     form.GRID_DEST.value = "";
     form.ADJ_VALUE1.value = "";
     form.ADJ_VALUE2.value = "";
     form.ADJ_VALUE3.value = "";
     var counter = 0;
     var destinations = "";
     for (i = 1; i <= 7; i++) {
          for (j = 1; j <= 12; j++) {
               var name = days[i - 1] + "_" + j + "_" + i;
               var field = form.elements[name];
               if (field.value * 1 > 0) {
                    cells[j] += list_Entry(name);
                    values[j] += list_Entry(field.value);
                    counter++;
                    // Each mileage amount carries its own day's destination, empty or not.
                    if (j == 10) destinations += list_Entry(form.elements[words[i - 1] + "_dest"].value);
               }
          }
     }
     form.ADJ_VALUE1.value = form.Adv_Plane.value;
     form.ADJ_VALUE2.value = form.Adv_Hotel.value;
     form.ADJ_VALUE3.value = form.Adv_Other.value;
     for (j = 1; j <= 12; j++) {
          form.elements["GRID_VALUES_" + j].value = values[j];
          form.elements["GRID_CELLS_" + j].value = cells[j];
     }
     form.GRID_COUNTER.value = counter;
     form.GRID_DEST.value = destinations;
     form.GasPrice2.value = form.GasPrice.value;
     var cities = "";
     for (i = 1; i <= 7; i++) cities += list_Entry(form.elements[days[i - 1] + "_city"].value);
     form.City.value = cities;
     form.MiscDate.value = list_Entry(form.Misc_Date1.value) + list_Entry(form.Misc_Date2.value) +
                           list_Entry(form.Misc_Date3.value);
     form.MiscRea.value = list_Entry(form.Misc_Rea1.value) + list_Entry(form.Misc_Rea2.value) +
                          list_Entry(form.Misc_Rea3.value);
     form.MiscAmt.value = list_Entry(form.Misc_Amt1.value) + list_Entry(form.Misc_Amt2.value) +
                          list_Entry(form.Misc_Amt3.value);
}

function initialize_form() {
     compute_total(document.forms[0]);
     computeForm2(document.forms[0]);
}
