// One access site meets objects of different shapes, and objects change their shape while a
// loop reads and writes them: every read must still find the property by its name.
var shapes = [{ x: 1, y: 2 }, { y: 3, x: 4 }, { z: 5, w: 6, x: 7, y: 8 }];
var total = 0;

for (var i = 0; i < 30; i++)
{
    var o = shapes[i % 3];
    total = total * 3 % 1000003 + o.x;
    o.y = o.y + o.x;

    // The shape grows while the loop runs: a new property before the ones read above.
    if (i == 10)
        shapes[1] = { extra: i, y: o.y, x: o.x + 1 };

    if (i == 20)
        o.added = i;
}

print(total, shapes[0].y, shapes[1].y, shapes[2].y, shapes[1].extra, shapes[2].added);

// The same site reads a property that moves: the object is rebuilt with another order.
var point = { a: 1, b: 2, c: 3 };
var trail = "";

for (var j = 0; j < 6; j++)
{
    trail += point.c + ",";

    if (j % 2 == 0)
        point = { c: point.c + 10, a: point.a, b: point.b };
    else
        point = { a: point.a, b: point.b, d: j, c: point.c + 1 };
}

print(trail, point.a, point.b, point.c);

// Properties added one by one inside the loop, each read back at once through a subscript
// and through the dot.
var grown = {};
var sum = 0;

for (var k = 0; k < 12; k++)
{
    grown["p" + k] = k * k;
    grown.last = k;
    sum += grown["p" + k] + grown.last;
}

print(sum, grown.p11, grown.last);

// A variable that holds an integer, then a text, then a double, read by one site each time.
var values = [7, "7", 7.5, -2, "x"];
var kinds = "";

for (var m = 0; m < values.length; m++)
{
    var value = values[m];
    kinds += typeof value + ":" + (value + 1) + ";";
}

print(kinds);

// Arithmetic mixing integers, doubles and booleans through the same operator node.
var mixed = [3, 2.5, true, -4, 0.25];
var acc = 1;

for (var n = 0; n < mixed.length; n++)
    acc = acc * 2 + mixed[n] - (mixed[n] > 1) + (n < 2);

print(acc);

// A string grown by += in a loop while another variable holds it part of the time.
var text = "";
var copy = "";

for (var q = 0; q < 50; q++)
{
    text += q % 10;

    if (q == 20)
        copy = text;
}

print(text.length, copy.length, copy, text.substring(40, 50));
