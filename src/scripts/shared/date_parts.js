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

