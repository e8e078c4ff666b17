// Loops, branches and switch statements whose cases all end in break.
var total = 0;
for (var i = 0; i < 10; i++)
{
    if (i == 3)
        continue;

    if (i == 8)
        break;

    total += i;
}
print("total", total);

var n = 0;
while (n < 5)
    n += 2;
print("while", n);

var m = 10;
do
{
    m--;
} while (m > 7);
print("do", m);

for (var k = 0; k < 5; k++)
{
    switch (k)
    {
        case 0:
            print("zero");
            break;
        case 1:
        case 2:
            print("one or two", k);
            break;
        default:
            print("other", k);
            break;
    }
}

var grade = "b";
switch (grade)
{
    case "a": print("top"); break;
    case "b": print("good"); break;
    default: print("?"); break;
}

if (total > 100)
    print("big");
else if (total > 10)
    print("medium");
else
    print("small");

var count = 0;
for (var outer = 0; outer < 3; outer++)
    for (var inner = 0; inner < 3; inner++)
        if (inner != outer)
            count++;
print("pairs", count);
