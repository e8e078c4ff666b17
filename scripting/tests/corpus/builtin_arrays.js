// Array methods that behave as in JavaScript, with script functions as arguments.
var a = [5, 3, 8];
print(a.push(1, 9), a);
print(a.pop(), a.length);
print(a.indexOf(8), a.indexOf(7), a.indexOf(5, 1));
print(a.join("-"), a.join(", "));

a.reverse();
print(a);

var doubled = a.map(function(x) { return x * 2; });
var big = a.filter(function(x) { return x > 4; });
print(doubled, big);

print(a.find(function(x) { return x < 5; }), a.findIndex(function(x) { return x == 3; }));
print(a.some(function(x) { return x > 7; }), a.every(function(x) { return x > 7; }));
print(a.some(x => x > 100), a.every(x => x > 0));

var sum = 0;
a.forEach(function(x, i) { sum += x * i; });
print(sum);

var indexes = [];
["x", "y"].forEach(function(value, index, array) { indexes.push(index + ":" + value + "/" + array.length); });
print(indexes);

var scaled = [1, 2, 3].map(function(x) { return x * this.factor; }, { factor: 10 });
print(scaled);

var people = [{ n: "b", age: 30 }, { n: "a", age: 20 }, { n: "c", age: 30 }, { n: "d", age: 20 }];
people.sort(function(p, q) { return p.age - q.age; });
print(people.map(p => p.n));

var numbers = [10, 9, 1, 100];
numbers.sort(function(x, y) { return y - x; });
print(numbers);

print(Array.isArray(numbers), Array.isArray("numbers"));

var nested = [[1, 2], [3]];
print(nested.length, nested[0].length, nested[1][0]);
