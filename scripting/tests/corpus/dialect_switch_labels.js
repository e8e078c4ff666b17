// Labels without a body share the next body; labels are constants, texts, numbers or arrays,
// read on the switch's first run and kept; the default may share labels too.
const var low = 10;
const var high = 20;
const var pair = [1, 2];

function name(x)
{
    var out = "none";

    switch (x)
    {
        case low:
        case high: out = "bound"; break;
        case "a":
        case "b":
        case "c": out = "letter"; break;
        case pair: out = "pair"; break;
        case 7:
        default: out = "default"; break;
    }

    return out;
}

print(name(10), name(20), name("b"), name([1, 2]), name(7), name(99));

function count(n)
{
    var total = 0;

    for (var i = 0; i < n; i++)
    {
        switch (i % 3)
        {
            case 0: total += 1; break;
            case 1: total += 10; break;
        }
    }

    return total;
}

print(count(9));
