#pragma once

#include "scripting_base/builtins/ScriptValueGraph.h"
#include "tools/text/ParserTextCheck.h"

#include <juce_core/juce_core.h>
#include <cstring>
#include <new>

namespace quor
{

/** A number that an operator takes or gives, kept out of a juce::var: the four kinds of
    var that hold a number (int, int64, double, bool), with the kind kept, so that a result
    turned back into a var is the very var the operator gave before. Arithmetic over
    numbers then makes no temporary var at all.

    Reading a var's number costs one comparison of its type and one load: juce::var keeps
    its type pointer and its value in two machine words (JUCE 7's layout), which the
    program checks once at start-up; if the layout were ever different, read() asks the
    var through its methods instead.
*/
struct ScriptNumber
{
    enum Kind : juce::uint8 { none = 0, int32, int64, floating, boolean };

    ScriptNumber() noexcept = default;
    ScriptNumber (int v) noexcept : kind (int32), integer (v) {}
    ScriptNumber (juce::int64 v) noexcept : kind (int64), integer (v) {}
    ScriptNumber (double v) noexcept : kind (floating), real (v) {}
    ScriptNumber (bool v) noexcept : kind (boolean), integer (v ? 1 : 0) {}

    bool isFloating() const noexcept { return kind == floating; }

    // The conversions juce::var makes of the same value.
    double toDouble() const noexcept { return kind == floating ? real : (double) integer; }
    juce::int64 toInt64() const noexcept { return kind == floating ? (juce::int64) real : integer; }
    bool toBool() const noexcept { return kind == floating ? real != 0.0 : integer != 0; }

    juce::var toVar() const;

    /** Stores the number in the cell, as assigning toVar() would. */
    void storeIn (juce::var& cell) const;

    /** The number the var holds, when it holds one of the four kinds. */
    static bool read (const juce::var& v, ScriptNumber& out) noexcept
    {
        const auto& types = getTypes();

        if (! types.layoutIsKnown)
            return readThroughMethods (v, out);

        const void* type;
        std::memcpy (&type, &v, sizeof (type));
        const auto* value = reinterpret_cast<const char*> (&v) + sizeof (type);

        if (type == types.int32)
        {
            int i;
            std::memcpy (&i, value, sizeof (i));
            out = ScriptNumber (i);
            return true;
        }

        if (type == types.floating)
        {
            double d;
            std::memcpy (&d, value, sizeof (d));
            out = ScriptNumber (d);
            return true;
        }

        if (type == types.int64)
        {
            juce::int64 i;
            std::memcpy (&i, value, sizeof (i));
            out = ScriptNumber (i);
            return true;
        }

        if (type == types.boolean)
        {
            bool b;
            std::memcpy (&b, value, sizeof (b));
            out = ScriptNumber (b);
            return true;
        }

        return false;
    }

    /** The var as a number, as juce::var converts it: read without a call where it holds one of
        the four kinds, and a text through parser_text::toDouble (JUCE's reader sums an
        exponent's digits in an int). */
    static double numberOf (const juce::var& v) noexcept
    {
        ScriptNumber number;
        return read (v, number) ? number.toDouble() : quor::parser_text::toDouble (v);
    }

    /** True when the var holds nothing that needs care when it is dropped or overwritten
        (a number, void or undefined): no object, array, string, binary data or method. */
    static bool isPlainValue (const juce::var& v) noexcept
    {
        const auto& types = getTypes();

        if (! types.layoutIsKnown)
            return ! (v.isObject() || v.isArray() || v.isString() || v.isBinaryData() || v.isMethod());

        const void* type;
        std::memcpy (&type, &v, sizeof (type));
        return type == types.int32 || type == types.floating || type == types.int64 || type == types.boolean
            || type == types.voidType || type == types.undefined;
    }

    /** The elements of an array var, as var::getArray() gives them, found without its
        dynamic_cast (which every subscript of an array would pay): the array's object is
        recognised by its virtual table, and the elements lie at a fixed place in it (both
        checked at start-up). Null for every other kind. */
    static juce::Array<juce::var>* getArray (const juce::var& v) noexcept
    {
        const auto& types = getTypes();

        if (! types.arrayLayoutIsKnown)
            return v.getArray();

        const void* type;
        std::memcpy (&type, &v, sizeof (type));

        if (type != types.array)
            return nullptr;

        const char* object;
        std::memcpy (&object, reinterpret_cast<const char*> (&v) + sizeof (type), sizeof (object));

        if (object == nullptr)
            return nullptr;

        const void* table;
        std::memcpy (&table, object, sizeof (table));

        if (table != types.arrayTable)
            return v.getArray();

        return reinterpret_cast<juce::Array<juce::var>*> (const_cast<char*> (object) + types.arrayOffset);
    }

    Kind kind = none;

    union
    {
        juce::int64 integer = 0;
        double real;
    };

private:
    struct Types
    {
        const void* int32 = nullptr;
        const void* int64 = nullptr;
        const void* floating = nullptr;
        const void* boolean = nullptr;
        const void* voidType = nullptr;
        const void* undefined = nullptr;
        bool layoutIsKnown = false;

        const void* array = nullptr;
        const void* arrayTable = nullptr;
        std::ptrdiff_t arrayOffset = 0;
        bool arrayLayoutIsKnown = false;
    };

    // Filled in (and checked) while the program starts; zero before, which reads through the methods.
    static const Types& getTypes() noexcept { return types; }
    static bool readThroughMethods (const juce::var& v, ScriptNumber& out) noexcept;
    static Types findTypes() noexcept;
    static const Types types;
};

/** A var made only when a value that is not a number has to be kept: most evaluations give
    numbers and then construct and destroy nothing. */
class ScriptValueHolder
{
public:
    ScriptValueHolder() noexcept = default;
    ~ScriptValueHolder() { reset(); }

    juce::var& set (juce::var&& v)
    {
        reset();
        auto* p = new (storage) juce::var (std::move (v));
        isSet = true;
        return *p;
    }

    juce::var& set (const juce::var& v)
    {
        if (isSet && &get() == &v)
            return get();

        juce::var copy (v);
        return set (std::move (copy));
    }

    bool holds (const juce::var* v) const noexcept { return isSet && v == &get(); }
    bool hasValue() const noexcept { return isSet; }

    juce::var& get() noexcept { return *std::launder (reinterpret_cast<juce::var*> (storage)); }
    const juce::var& get() const noexcept { return *std::launder (reinterpret_cast<const juce::var*> (storage)); }

    /** The held value moved out (the holder is left empty). */
    juce::var take()
    {
        auto v = std::move (get());
        reset();
        return v;
    }

    /** Drops the held value; a nested value only the holder held is taken apart level by
        level (ScriptValueGraph::release), as every other dropped script value is. */
    void reset() noexcept
    {
        if (isSet)
        {
            auto& v = get();

            if (ScriptValueGraph::mayFreeNestedValues (v))
                ScriptValueGraph::replaceContainer (v, juce::var());

            v.~var();
            isSet = false;
        }
    }

private:
    alignas (juce::var) unsigned char storage[sizeof (juce::var)];
    bool isSet = false;

    JUCE_DECLARE_NON_COPYABLE (ScriptValueHolder)
};

} // namespace quor
