function compute_total(form) {
     var r, d, field;
     for (r = 1; r <= 3; r++) {
          if (form.elements["client" + r + "_total"].value == "") form.elements["client" + r + "_total"].value = 0;
     }
     for (r = 1; r <= 3; r++) {
          if (form.elements["client" + r + "_rate"].value == "") form.elements["client" + r + "_rate"].value = 0;
     }
     for (r = 1; r <= 3; r++) {
          for (d = 0; d < 7; d++) {
               field = form.elements["client" + r + "_" + dayParts[d]];
               if (field.value == "") field.value = 0;
          }
     }
     var hours = 0;
     var due = 0;
     for (r = 1; r <= 3; r++) {
          var sum = 0;
          for (d = 0; d < 7; d++) sum += parseFloat(form.elements["client" + r + "_" + dayParts[d]].value);
          var total = form.elements["client" + r + "_total"];
          total.value = trunk(sum);
          var rate = parseFloat(form.elements["client" + r + "_rate"].value);
          var invoice = form.elements["client" + r + "_invoice"];
          if (form.elements["client" + r + "_charge"].selectedIndex == 0) {
               invoice.value = trunk(parseFloat(total.value) * rate);
          } else {
               invoice.value = trunk(rate);
          }
          form.elements["client" + r + r + "_ClientName"].value = form.elements["client" + r + "_ClientName"].value;
          hours += parseFloat(total.value);
          due += parseFloat(invoice.value);
     }
     form.totalhours.value = trunk(hours);
     form.totaldue.value = trunk(due);
}
