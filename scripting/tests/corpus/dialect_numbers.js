// true and false are the numbers 1 and 0; integers are 64-bit; 0-prefixed literals are octal.
print(true, false, true + true);
print(typeof true);
print(010, 0777, 09.5);
print(9007199254740993 - 1);
// Division and modulo by zero give +Infinity; a double modulo rounds both operands to integers.
print(7 % 0, -7 / 0, 7.5 % 2);
// === compares the exact value kind: an int64 literal, a double and a 32-bit length differ.
print(5 === 5.0, [1, 2].length === 2, [1, 2].length == 2);
// == on doubles is exact, === uses the value equality of the engine's values (a small tolerance).
print(0.1 + 0.2 == 0.3, 0.1 + 0.2 === 0.3);
