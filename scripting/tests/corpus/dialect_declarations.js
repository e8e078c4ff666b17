// Constants, registers, globals, namespaces, inline functions with locals, and the
// pre-pass that lets code use a constant declared further down.
const var LIMIT = 3;
reg counter = 0;
global shared = "g";

namespace Scaled
{
    const var factor = 10;
    reg scratch = 1;

    inline function scale(v)
    {
        return v * factor;
    }
}

inline function addTo(v)
{
    local tmp = v + 1;
    counter += tmp;
    return counter;
}

print(LIMIT, Scaled.factor, Scaled.scale(LIMIT));
print(addTo(1), addTo(2));
print(shared, Scaled.scratch);

function useBeforeDeclaration()
{
    return LATE;
}

const var LATE = "late";
print(useBeforeDeclaration());

// A scoped set statement changes a value until its block ends.
var level = 1;
function show() { print("level", level); }
function withLevel() { .set(level, 2) show(); }
withLevel();
show();
