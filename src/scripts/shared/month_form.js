function Month_form(str) {
     return str.substring(0, slash_one(str));
}

