// Functions stored in objects, called as methods with this, and functions as values.
var counter = {
    count: 0,
    step: 2,
    increment: function() { this.count += this.step; return this.count; },
    reset: function() { this.count = 0; }
};

counter.increment();
counter.increment();
print(counter.count, counter.increment());
counter.reset();
print(counter.count);

function makeShape(w, h)
{
    return {
        w: w,
        h: h,
        area: function() { return this.w * this.h; },
        scaled: function(f) { return makeShape(this.w * f, this.h * f); }
    };
}

var shape = makeShape(2, 3);
print(shape.area(), shape.scaled(2).area());

var handlers = { add: function(a, b) { return a + b; }, mul: function(a, b) { return a * b; } };
var ops = ["add", "mul"];

for (i = 0; i < ops.length; i++)
    print(ops[i], handlers[ops[i]](6, 7));

function applyAll(list, f)
{
    var result = [];

    for (i = 0; i < list.length; i++)
        result.push(f(list[i]));

    return result;
}

print(applyAll([1, 2, 3], function(x) { return x * x; }));

function countArguments(a, b, c)
{
    var n = 0;

    if (a != undefined) n++;
    if (b != undefined) n++;
    if (c != undefined) n++;

    return n;
}

print(countArguments(1), countArguments(1, 2, 3));

var matrix = { rows: [[1, 2], [3, 4]], get: function(r, c) { return this.rows[r][c]; } };
print(matrix.get(1, 0), matrix.rows.length);
