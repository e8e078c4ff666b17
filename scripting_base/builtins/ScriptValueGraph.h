#pragma once

#include <juce_core/juce_core.h>
#include "scripting_base/engine/ScriptObject.h"

#include <functional>
#include <vector>

namespace quor
{

/** Safe handling of nested script values (arrays and objects holding arrays and objects).

    JUCE's own deep operations on values (JSON text, clone, array equality, and the
    destruction of a value) recurse once per level and never end on a value that holds
    itself. The functions here walk the value with an explicit stack instead: the checks
    refuse cyclic or too deeply nested values with an error text before JUCE's recursion
    starts, and release() takes nested containers apart level by level.

    Errors are thrown as juce::String texts for the engine to locate.

    Threads: stateless; the value must not be changed by another thread during a call.
*/
struct ScriptValueGraph
{
    enum class Shape { acyclic, cyclic, tooDeep };

    /** An object whose C++ members keep script values besides its properties (a script
        function's captured values and the scope its last call left for the debugger).
        releaseCycles walks them as the object's children, and releases them when it
        empties the object. */
    struct KeptValues
    {
        virtual ~KeptValues() = default;

        /** Calls visit with every kept value, where it is kept (never a copy). */
        virtual void forEachKeptValue (const std::function<void (const juce::var&)>& visit) const = 0;

        /** Drops the kept values. */
        virtual void releaseKeptValues() = 0;
    };

    /** Cycle and depth of the value: cyclic when a container can reach itself, tooDeep
        when containers nest more than maxDepth levels. Shared parts are walked once. */
    static Shape inspect (const juce::var& value, int maxDepth);

    /** The nesting a recursive walk of values may reach on the calling thread's stack. */
    static int getMaximumWalkDepth() noexcept;

    /** Whether the value can be walked recursively; when not, raises "<operation>: the value
        refers to itself" or "Script nesting too deep" (raiseMethodError: on a quietly stopping
        run it returns false, and the caller walks nothing). */
    static bool checkWalkable (const juce::var& value, const char* operation);

    /** checkWalkable for a value about to be copied deeply by copyDeeply, which makes a
        separate copy for each place that holds a shared part: also refused, with "<operation>:
        the copy would hold more than <n> values", is a value whose copy would hold more values
        (elements and properties at every level, each place counted) than one array may hold,
        ScriptSizeLimits::arraySize. Nesting one array twice per level, [d, d], gives 2^60
        places from a loop of 60 passes: the copy would take all memory. */
    static bool checkCopyable (const juce::var& value, const char* operation);

    /** The deep copy juce::var::clone makes of a value that checkCopyable let through, a
        separate copy for each place that holds a shared part, except that it ends with its
        run: every few thousand values it throws "Execution timed out" once the calling
        thread's run is stopped (nothing without a run). A copy of millions of values takes
        seconds: JUCE's clone held the run's thread for them past its time-out. Plain objects
        (a script's, a JSON text's) are copied here too; any other object as its clone() does. */
    static juce::var copyDeeply (const juce::var& value);

    /** Value equality as juce::var::equals, refusing cyclic or too deep arrays first, with a
        text that meets a double (at any depth of two arrays) read by parser_text::equals, as
        toDouble reads it: a script's texts come from outside. Two arrays that share their
        parts can take longer than any run: the comparison ends with its run's time-out or
        abort ("Execution timed out"). */
    static bool equals (const juce::var& a, const juce::var& b);

    /** equals for a check that has no error to give (whether a value changed): two arrays
        either of which holds itself or nests too deep are unequal, and nothing is raised for
        them. A long comparison still ends with its run, as equals does. */
    static bool equalsWhereWalkable (const juce::var& a, const juce::var& b);

    /** equalsWhereWalkable for a view that compares a value it polls with the last one, off
        any run (a debugger's value popup on the message thread): a comparison of two arrays
        that has not ended after about a million element pairs (a few milliseconds; no popup
        shows that many) answers false, so the view shows the value again. Two arrays that
        share their parts sixty levels deep took 2^60 pairs there, which no run ended. */
    static bool equalsForDisplay (const juce::var& a, const juce::var& b);

    /** Whether dropping the value may free a container, which may hold further levels: an
        object that nothing else holds, or an array (dismantling one counts its holders). A
        plain value, or an object something else holds too (a function called, an object read
        from a variable), frees nothing nested when it goes. Every temporary an expression
        drops asks, so it stays inline. getObject() is null for an array: JUCE does not give
        out an array's counted storage as an object. */
    static bool mayFreeNestedValues (const juce::var& value) noexcept
    {
        if (auto* object = value.getObject())
            return object->getReferenceCount() == 1;

        return value.isArray();
    }

    /** Drops what the slot holds and stores the new value. Containers that only the slot
        held are taken apart iteratively, so a million-deep nesting frees without
        exhausting the stack. */
    static void replace (juce::var& slot, const juce::var& newValue)
    {
        if (mayFreeNestedValues (slot))
            replaceContainer (slot, newValue);
        else
            slot = newValue;
    }

    /** Drops the value held by the slot as replace() does, leaving the slot void. */
    static void release (juce::var& slot) { replace (slot, juce::var()); }

    /** replace() for a slot that holds an object or an array. */
    static void replaceContainer (juce::var& slot, const juce::var& newValue);

    /** Stores the value under the name: an existing value is dropped as replace() drops it,
        a name the set does not hold yet is added. */
    static void setProperty (juce::NamedValueSet& properties, const juce::Identifier& name, const juce::var& newValue)
    {
        if (auto* existing = properties.getVarPointer (name))
            replace (*existing, newValue);
        else
            properties.set (name, newValue);
    }

    /** The same for an object's own property, found through the object's index when it has
        one; a new name is added by the object's own setProperty. */
    static void setProperty (juce::DynamicObject& object, const juce::Identifier& name, const juce::var& newValue)
    {
        if (auto* existing = ScriptObject::findProperty (object, name))
            replace (*existing, newValue);
        else
            object.setProperty (name, newValue);
    }

    /** Releases the value it watches when it goes: a local value of a function with several
        ways out. */
    struct ReleasedAtExit
    {
        juce::var& value;
        ~ReleasedAtExit()
        {
            // The value goes with its scope: only one that may free nested levels needs the walk.
            if (mayFreeNestedValues (value))
                replaceContainer (value, juce::var());
        }
    };

    /** Releases every property value of the object and removes the properties. */
    static void releaseProperties (juce::DynamicObject& object);

    /** Releases every object and array of the set (their names then hold void), as release()
        does; plain values stay. */
    static void releaseValues (juce::NamedValueSet& values);

    /** Releases the reference cycles among the containers that only the holder's properties
        and the given slots keep, so that dropping those values frees them: an object that
        holds itself, two that hold each other. Every object or array reached from them
        whose holders are all inside that reach (the holder's properties, the slots, each
        other) is emptied; one that anything else holds too (a C++ owner, another engine,
        a copy of the caller's) keeps its contents, and so does everything it reaches. The
        values are read where they are, never copied (a copy would be a holder from outside);
        references back to the holder are not followed, it goes with its owner. The values
        a KeptValues object keeps count as its children.

        Threads: the caller owns the values; no other thread may hold a copy it drops meanwhile
        (one that it keeps only makes its container stay). */
    static void releaseCycles (juce::DynamicObject& holder, const std::vector<const juce::var*>& slots);

    /** releaseCycles for values that no object holds as its properties (an API object's
        constants as it goes): the same walk from the slots alone. */
    static void releaseCycles (const std::vector<const juce::var*>& slots);

    /** The value read from JSON text: void when it is not valid JSON or has a number JUCE's
        reader cannot take (parser_text::checkJson); throws "Script nesting too deep" for a
        text nested deeper than the calling thread's stack allows. */
    static juce::var parseJson (const juce::String& text);

    /** The JSON text of the value (several lines, at most 15 decimal places), as
        juce::JSON::toString writes it. Refuses cyclic or too deep values first, stops with
        "String too long" at the string limit and with "Execution timed out" when the
        calling thread's run is stopped. */
    static juce::String toJsonText (const juce::var& value, const char* operation);
};

} // namespace quor
