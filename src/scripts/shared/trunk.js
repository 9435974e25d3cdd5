function trunk(x) {
     var num = x * 1;
     if (num == 0) return 0;
     var str = "" + (num + 0.0000001);
     return str.substring(0, str.lastIndexOf(".") + 3);
}
