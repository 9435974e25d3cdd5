// A password's length in characters, as the server counts it: a character written with two
// UTF-16 units (most emoji) counts once. A password has 8 to 64 characters.
function passwordLength(value) {
     return value.replace(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g, "_").length;
}
