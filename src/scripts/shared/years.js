// Two-digit years: a year written with two digits is the year ending in those digits that
// lies within 50 years before and 49 years after this year; the server reads typed dates
// by the same rule. Years of more than two digits stand as they are.
var full_Year = function (year) {
     var thisYear = new Date().getFullYear();
     if (year < 0 || year > 99) return year;
     var full = thisYear - thisYear % 100 + year;
     if (full > thisYear + 49) full = full - 100;
     if (full < thisYear - 50) full = full + 100;
     return full;
}
var monthNames = new Array("January", "February", "March", "April", "May", "June", "July",
                           "August", "September", "October", "November", "December");
