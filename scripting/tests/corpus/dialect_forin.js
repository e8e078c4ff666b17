// for-in over an array gives its elements, and assigning to the loop variable writes
// the element (or, over an object, the current property's value).
var list = ["a", "b", "c"];
var seen = "";

for (v in list)
    seen += v;

print(seen);

for (v in list)
    v = v + v;

print(list[0], list[2]);

var o = { x: 1, y: 2 };

for (k in o)
    k = 10;

print(o.x, o.y);
