function compute_total(form) {
     var r, d, field;
     for (r = 1; r <= 3; r++) {
          if (form.elements["client" + r + "_total"].value == "") form.elements["client" + r + "_total"].value = 0;
     }
     for (r = 1; r <= 3; r++) {
          for (d = 0; d < 7; d++) {
               field = form.elements["client" + r + "_" + dayParts[d]];
               if (field.value == "") field.value = 0;
          }
     }
     var hours = 0;
     for (r = 1; r <= 3; r++) {
          var sum = 0;
          for (d = 0; d < 7; d++) sum += parseFloat(form.elements["client" + r + "_" + dayParts[d]].value);
          form.elements["client" + r + "_total"].value = trunk(sum);
          hours += parseFloat(form.elements["client" + r + "_total"].value);
     }
     form.totalhours.value = trunk(hours);
}
