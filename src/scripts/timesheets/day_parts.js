var dayParts = new Array("sun", "mon", "tue", "wed", "thu", "fri", "sat");

