// Text literals, escapes, concatenation and comparison.
var greeting = "Hello";
var name = 'World';
print(greeting + ", " + name + "!");
print("a" + 1 + 2, 1 + 2 + "a");
print("tab\tand \"quotes\" and \\ and \u0041");
print('single \'quoted\'');
print(greeting.length, "".length);
print("abc" < "abd", "b" > "a", "same" == "same", "x" != "y");
var text = "";
for (var i = 0; i < 3; i++)
    text += i;
print(text);
print(typeof greeting, typeof (greeting + 1));
