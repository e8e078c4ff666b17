// Objects used as maps: thousands of names set, read and set again, through subscripts
// and dots, on an object made by a literal and on one that grows past any small size.
var m = {};

for (var i = 0; i < 3000; ++i)
    m["k" + i] = i;

for (var i = 0; i < 3000; i += 3)
    m["k" + i] = i * 2;

var sum = 0;

for (var i = 0; i < 3000; ++i)
    sum += m["k" + i];

print(sum, m.k2999, m.k3, m["k1000"], m.k0);

var literal = { a0: 0, a1: 1, a2: 2, a3: 3, a4: 4, a5: 5, a6: 6, a7: 7, a8: 8, a9: 9,
                a10: 10, a11: 11, a12: 12, a13: 13, a14: 14, a15: 15, a16: 16, a17: 17,
                a18: 18, a19: 19, a20: 20, a21: 21, a22: 22, a23: 23, a24: 24, a25: 25,
                a26: 26, a27: 27, a28: 28, a29: 29, a30: 30, a31: 31, a32: 32, a33: 33,
                a34: 34, a35: 35, a36: 36, a37: 37, a38: 38, a39: 39 };

literal.a35 = literal.a34 + literal.a0;
literal["a40"] = literal["a39"] * 2;
literal.late = "late";

var total = 0;

for (var i = 0; i <= 40; ++i)
    total += literal["a" + i];

print(total, literal.a35, literal.a40, literal.late);

var nested = { inner: m };
nested.inner.k5 = "five";
print(m.k5, nested.inner["k2998"]);

function countTo(o, n) { var c = 0; for (var i = 0; i < n; ++i) { if (o["k" + i] == i) c++; } return c; }
print(countTo(m, 3000));
