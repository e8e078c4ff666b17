// Function values with a capture list: the captured values are taken each time the
// literal is evaluated, and every evaluation gives the same function object.
var base = 10;
var addBase = function [base](x) { return x + base; };
base = 20;
print(addBase(1));

var made = [];

for (i = 0; i < 3; i++)
{
    var k = i * 2;
    made.push(function [k]() { return k; });
}

print(made[0] == made[2], made[0]());

// A captured name hides a parameter of the same name.
var x = 5;
var shadow = function [x](x) { return x; };
print(shadow(99));

// The JSON text of a function is "function " followed by its source.
print(trace(function(a) { return a; }));

// A function without return gives void.
function noReturn() { var unused = 1; }
print(typeof(noReturn()));
