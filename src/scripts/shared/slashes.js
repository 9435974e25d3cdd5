function slash_one(str) {
     var at = str.indexOf("/");
     return at < 0 ? 0 : at;
}

function slash_two(str, first) {
     var at = str.indexOf("/", first + 1);
     return at < 0 ? 0 : at;
}

