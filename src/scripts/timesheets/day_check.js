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

