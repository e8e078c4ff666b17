// Texts grown with += and array elements read and written in place keep their value
// semantics: aliases keep the old text, operands run in order, indexes with effects run once.

var s = "ab";
var alias = s;
s += "cd";
s += 12;
s += 0.5;
print(s, alias);

var grow = "";
for (var i = 0; i < 3000; i++) grow += "x" + (i % 10);
print(grow.length, grow.substring(2990, 3000), grow.charAt(5999));

var kept = grow;
grow += "!";
print(kept.length, grow.length, kept.charAt(kept.length - 1), grow.charAt(grow.length - 1));

var t = "old";
t += (t = "new");
print(t);

var holder = { text: "a" };
holder.text += "b";
holder.text += holder.text;
print(holder.text);

var list = ["p", "q"];
list[1] += "r";
list[0] += list[1];
print(list[0], list[1]);

function localText() { var text = "f"; for (var k = 0; k < 4; k++) text += k; return text; }
print(localText(), localText());

var a = [5, 6, 7, 8];
var j = 0;
var firstTwo = a[j++] + a[j++] * 10;
print(firstTwo, j);
var b = a;
b[3] = 80;
a[j++] = 70;
print(a[3], a[(j = 1)], j, b[2]);
var n = 0;
function next() { n = n + 1; return n; }
var third = a[next()] + a[next()];
print(third, n);

var data = [];
for (var q = 0; q < 2000; ++q) data.push((q * 7919) % 2003);
function qs(v, lo, hi) { while (lo < hi) { var p = v[(lo + hi) >> 1]; var x = lo; var y = hi;
  while (x <= y) { while (v[x] < p) x = x + 1; while (v[y] > p) y = y - 1;
    if (x <= y) { var tmp = v[x]; v[x] = v[y]; v[y] = tmp; x = x + 1; y = y - 1; } }
  if (y - lo < hi - x) { qs(v, lo, y); lo = x; } else { qs(v, x, hi); hi = y; } } }
qs(data, 0, data.length - 1);
var unordered = 0;
var sum = 0;
for (var r = 0; r < data.length; ++r) { sum = sum + data[r]; if (r > 0 && data[r - 1] > data[r]) unordered = unordered + 1; }
print(unordered, sum, data[0], data[1999]);

var first = "", second = "\u00e9";
for (var m = 0; m < 500; m++) { first += "\u00fc" + (m % 7); second += ""; second += "a"; }
var earlier = first;
first += "end";
print(first.length, first.substring(0, 6), earlier.length, second.length, second.substring(0, 3), first.substring(1000, 1003));
