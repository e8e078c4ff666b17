var a = "]"; var b = "["; for (i = 0; i < 18; i++) { a += a; b += b; }
var v = ("['" + a + "'," + b + a + "]").parseAsJSON();
