print("start");
var t = "text" - 1;
