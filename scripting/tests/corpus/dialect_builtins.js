// Built-in methods where the dialect differs from JavaScript.

// The default sort orders numbers by value (JavaScript compares their texts).
var n = [10, 9, 1, 100, 2.5];
n.sort();
print(n);

// join without a separator puts the texts directly together.
print([1, 2, 3].join());

// concat appends in place and gives nothing back; arguments that are no arrays are skipped.
var c = [1];
var back = c.concat([2, 3], 4, [5]);
print(c, back);

// findIndex and find give nothing (void) when no element matches.
print([1, 2].findIndex(function(x) { return x > 5; }), [1, 2].find(function(x) { return x > 5; }));

// More array methods of the dialect.
var list = ["b", "a", "b", "c"];
print(list.contains("c"), list.contains("z"));
list.remove("b");
print(list);
list.insert(1, "x", "y");
print(list);
list.removeElement(0);
print(list);
print(list.pushIfNotAlreadyThere("c", "d"));
print(list);
print(["item10", "Item2", "item1"].sortNatural());
print([1, 2, 3].indexOf(2.0), [1, 2, 3].indexOf(2.0, 0, true));

// substring with one argument gives the empty text; replace changes every occurrence.
print("key=value".substring(4) == "", "mississippi".replace("ss", "SS"));

// Text methods of the dialect.
print("myVariableName".splitCamelCase(), "osc2Freq".splitCamelCase());
print("hello  world".capitalize());
print("".hash(), "a".hash(), "ab".hash());
print("osc12".getTrailingIntValue(), "  77 apples".getIntValue());
print("a.b.c".upToLastOccurrenceOf("."), "a.b.c".fromFirstOccurrenceOf("."), "abc".upToFirstOccurrenceOf("x"));
var secret = "Pass phrase".encrypt("key");
print(secret.decrypt("key"));
print("{\"a\": [1, 2]}".parseAsJSON().a[1]);

// Number parsing: a leading 0 means octal, and parseInt is also a method of Integer.
print(parseInt("017"), parseInt("0789"), Integer.parseInt("0x1F"), Integer.parseFloat("1.5e1"));

// Math rounds halves to the even neighbour and has helpers of its own.
print(Math.round(2.5), Math.round(-3.5), Math.range(5, 0, 3), Math.wrap(-1, 10), Math.sanitize(1e-310));
print(Math.smoothstep(0.5, 0, 1), Math.sqr(4), Math.randInt(5, 5), Math.skew(0, 1, 0.25));
print(Math.to0To1(50, { "min": 0, "max": 100 }), Math.from0To1(0.25, { "MinValue": 0, "MaxValue": 8, "StepSize": 1 }));

// charToInt and typeof.
print(charToInt("A"), typeof("x"), typeof(1.5), typeof([]));
