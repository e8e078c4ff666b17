// Functions as values, recursion, arguments and return values.
function square(x)
{
    return x * x;
}

function fib(n)
{
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

function describe(name, value)
{
    return name + "=" + value;
}


var apply = function(f, v) { return f(v); };
var add = (p, q) => p + q;
var twice = v => { return v * 2; };

print(square(12), fib(20));
print(describe("k", 5), describe("missing"));
print(typeof square, typeof apply);
print(apply(square, 3), apply(twice, 21), add(2, 3));

function makeRecord(id)
{
    return { id: id, label: "item" + id };
}

var record = makeRecord(7);
print(record.id, record.label);

function gcd(a, b)
{
    while (b != 0)
    {
        var t = b;
        b = a % b;
        a = t;
    }

    return a;
}

print(gcd(1071, 462), gcd(17, 5));
