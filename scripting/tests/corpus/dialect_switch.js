// A case without break does not fall into the next case's body: the later cases are
// tested in turn, and the default runs after any case that did not break.
function classify(x)
{
    var out = "";

    switch (x)
    {
        case 1: out += "one ";
        case 2: out += "two ";
        case 1: out += "one-again ";
        default: out += "default";
    }

    return out;
}

print(classify(1));
print(classify(2));
print(classify(3));
