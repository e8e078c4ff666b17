// Objects read from JSON text and used as maps: thousands of names read, a name given
// twice (the later value wins), names set and added after the reading, nested objects
// and arrays, and the same text read again inside an array.
var text = "{";

for (var i = 0; i < 3000; ++i)
    text += (i > 0 ? "," : "") + "\"k" + i + "\":" + i;

text += ",\"k7\":\"again\",\"inner\":{\"a\":1,\"b\":[1,2,{\"c\":3}]}}";

var m = text.parseAsJSON();
var sum = 0;

for (var i = 0; i < 3000; ++i)
{
    if (i != 7)
        sum += m["k" + i];
}

print(sum, m.k7, m.k2999, m.inner.a, m.inner.b[2].c, m.inner.b.length);

m.k2999 = m.k2998 + 1;
m["late"] = "late";
print(m.k2999, m.late, m["k1500"], m.k0);

var list = ("[" + text + "," + text + "]").parseAsJSON();
list[0].k5 = "five";
print(list.length, list[1].k2500, list[0].inner.b[0], list[0].k5, list[1].k5);

var small = "{\"x\":1,\"y\":{\"z\":[true,false,null]},\"x\":2}".parseAsJSON();
print(small.x, small.y.z.length, small.y.z[0] ? "yes" : "no", small.y.z[1] ? "yes" : "no");
