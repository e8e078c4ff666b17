// The right operand of a shift is a whole expression, and shifts work on 32-bit ints.
print(1 << 2 == 4);
print(8 >> 1 >> 1);
print(-1 >>> 0);
// && and || give a bool, never an operand; texts convert to bool as numbers, "true" or "yes".
print(0 || 5, 1 && "x", 1 && "yes");
// ! compares with the number 0, so a text is compared as text.
print(!"", !"abc", !0);
// A parenthesised list is void and evaluates none of its members.
print((1, 2));
// null is void and a missing member is void.
var o = {};
function noReturn() {}
print(typeof null, typeof o.missing, typeof noReturn(), typeof undeclaredName);
// Arrays are equal when their elements are.
print([1, 2] == [1, 2], "1" == 1);
