/*
 * Finds out at start-up how juce::var lays out its values in memory, and converts between
 * juce::var and ScriptNumber. findTypes builds vars with known contents, reads their raw bytes and
 * records the type pointers, together with flags telling whether the expected layout was
 * confirmed. The conversions below use only the var's own methods and operators, so they work
 * whatever those flags say.
 */
#include "scripting_base/engine/ScriptNumber.h"

namespace quor
{

static_assert (sizeof (juce::var) == 2 * sizeof (void*), "juce::var is a type pointer and a value");

namespace script_number
{
    static const void* typeOf (const juce::var& v) noexcept
    {
        const void* type;
        std::memcpy (&type, &v, sizeof (type));
        return type;
    }

    // Copies sizeof (Value) bytes from just past the type pointer, without checking the kind. The
    // caller must pick the Value that matches the var, as a wrong one yields meaningless bits.
    template <typename Value>
    static Value valueOf (const juce::var& v) noexcept
    {
        Value value;
        std::memcpy (&value, reinterpret_cast<const char*> (&v) + sizeof (void*), sizeof (value));
        return value;
    }
}

ScriptNumber::Types ScriptNumber::findTypes() noexcept
{
    using namespace script_number;
    Types t;
    // The int64 sample has different halves, 0x01234567 and 0x89abcdef, so a read of only 32 bits
    // cannot match.
    const juce::var i32 (-123456789), i64 ((juce::int64) 0x123456789abcdefLL), d (2.5), yes (true), no (false);
    t.int32 = typeOf (i32);
    t.int64 = typeOf (i64);
    t.floating = typeOf (d);
    t.boolean = typeOf (yes);
    t.voidType = typeOf (juce::var());
    t.undefined = typeOf (juce::var::undefined());

    // The layout is used only when every kind reads back what the var holds.
    t.layoutIsKnown = i32.isInt() && valueOf<int> (i32) == -123456789
                   && i64.isInt64() && valueOf<juce::int64> (i64) == 0x123456789abcdefLL
                   && d.isDouble() && valueOf<double> (d) == 2.5
                   && yes.isBool() && valueOf<bool> (yes) && typeOf (no) == t.boolean && ! valueOf<bool> (no)
                   && typeOf (juce::var (7)) == t.int32 && typeOf (juce::var (0.0)) == t.floating
                   && t.int32 != t.int64 && t.int32 != t.floating && t.int32 != t.boolean && t.int64 != t.floating
                   && t.voidType != t.undefined;

    // An array's object: its virtual table and where its elements are. Held for the whole
    // program, so that no other object can take its address and table while it is compared.
    static const juce::var sampleArray (juce::Array<juce::var> { juce::var (1), juce::var (2) });
    const auto* object = valueOf<const char*> (sampleArray);

    // The order matters: object is read through below only once the layout is confirmed and the
    // pointer is not null.
    if (t.layoutIsKnown && sampleArray.isArray() && object != nullptr && sampleArray.getArray() != nullptr)
    {
        t.array = typeOf (sampleArray);
        std::memcpy (&t.arrayTable, object, sizeof (t.arrayTable));
        // Byte distance from the object's start to its array: an object at 0x1000 with its array
        // at 0x1010 gives 16. Zero is rejected because the table pointer is expected first.
        t.arrayOffset = reinterpret_cast<const char*> (sampleArray.getArray()) - object;
        t.arrayLayoutIsKnown = t.array != t.int32 && t.array != t.voidType && t.arrayOffset > 0
                            && t.arrayOffset < 64 && sampleArray.getArray()->size() == 2;
    }

    return t;
}

// Before this initialiser runs, static storage is zeroed, so both layout flags read as false.
const ScriptNumber::Types ScriptNumber::types = ScriptNumber::findTypes();

// When the var holds none of these four kinds, such as a string, out is left untouched.
bool ScriptNumber::readThroughMethods (const juce::var& v, ScriptNumber& out) noexcept
{
    if (v.isInt())        out = ScriptNumber ((int) v);
    else if (v.isDouble()) out = ScriptNumber ((double) v);
    else if (v.isInt64()) out = ScriptNumber ((juce::int64) v);
    else if (v.isBool())  out = ScriptNumber ((bool) v);
    else                  return false;

    return true;
}

juce::var ScriptNumber::toVar() const
{
    switch (kind)
    {
        // The cast makes the var an int again rather than an int64.
        case int32:    return (int) integer;
        case int64:    return integer;
        case floating: return real;
        case boolean:  return integer != 0;
        case none:     break;
    }

    return {};
}

void ScriptNumber::storeIn (juce::var& cell) const
{
    switch (kind)
    {
        case int32:    cell = (int) integer; return;
        case int64:    cell = integer; return;
        case floating: cell = real; return;
        case boolean:  cell = integer != 0; return;
        // Clears the cell, so no earlier value survives.
        case none:     cell = juce::var(); return;
    }
}

} // namespace quor
