// String methods that behave as in JavaScript.
var s = "Hello, World";
print(s.length, s.substring(0, 5), s.substring(7, 100), s.substring(3, 3) == "");
print(s.indexOf("o"), s.lastIndexOf("o"), s.indexOf("xyz"));
print(s.charAt(4), s.charCodeAt(0), String.fromCharCode(72));
print(s.toUpperCase(), s.toLowerCase());
print("  padded  ".trim() + "|");
print("a,b,,c".split(","), "a,b,,c".split(",").length);
print("one two".split(" ")[1]);
print("abc".split(""));
print("mississippi".replace("pp", "PP"));
print("x".concat("y", 1, 2));
print("key=value".substring("key=value".indexOf("=") + 1, 100));

var words = ["alpha", "beta", "gamma"];
var initials = "";

for (i = 0; i < words.length; i++)
    initials += words[i].charAt(0).toUpperCase();

print(initials);
print(parseInt("42abc"), parseInt("-17"), parseFloat("2.5kHz"), parseFloat("3"));
