// Math functions and constants that behave as in JavaScript.
print(Math.abs(-3), Math.abs(-2.5), Math.floor(2.7), Math.floor(-2.2), Math.ceil(2.1));
print(Math.round(2.4), Math.round(3.5), Math.round(-2.5), Math.round(7));
print(Math.min(3, 7), Math.max(3, 7), Math.min(1, 2.5), Math.max(-1.5, -2));
print(Math.sqrt(16), Math.sqrt(2), Math.pow(2, 10), Math.pow(9, 0.5));
print(Math.sign(-4), Math.sign(0), Math.sign(2.5));
print(Math.sin(0), Math.cos(0), Math.atan(1) * 4 == Math.PI);
print(Math.log(Math.E), Math.exp(0), Math.log10(1000));
print(Math.PI, Math.E, Math.SQRT2, Math.LN2, Math.LN10);
print(Math.tanh(0), Math.asin(1) * 2 == Math.PI);

var r = Math.random();
print(r >= 0 && r < 1);

function hypot(x, y)
{
    return Math.sqrt(x * x + y * y);
}

print(hypot(3, 4), hypot(5, 12));
