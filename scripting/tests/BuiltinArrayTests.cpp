/*
 * Drives the script array methods along two routes and compares the results with small literal
 * arrays. Plain methods are fetched from an ArrayClass object and called as native functions,
 * while methods that take a script function go through ArrayClass::callFunctional with a
 * FakeRunner in place of the engine. A juce::var shares its array by reference, so a test sees a
 * method's changes in the var it passed in. Tests about reserved room read
 * ScriptArrayStorage::getCapacity before and after the call.
 */
#include <gtest/gtest.h>
#include "scripting_base/builtins/ArrayClass.h"
#include "scripting_base/builtins/ScriptArrayStorage.h"

namespace builtin_array_tests
{

using quor::ArrayClass;
using quor::ScriptArrayStorage;
using Args = juce::Array<juce::var>;

/** Calls a method of the class object the way the engine does: array as this-object. */
juce::var callMethod (const char* name, const juce::var& array, const Args& args = {})
{
    // One class object is created on the first call and serves every later one. That works because
    // the array travels as the this-object and not as part of the class object.
    static juce::DynamicObject::Ptr cls (new ArrayClass());
    auto method = cls->getProperty (name);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE (method.isMethod()) << name;
    return method.getNativeFunction() (juce::var::NativeFunctionArgs (array, args.begin(), args.size()));
}

// Each call creates a new array that later copies of the var share. Comparing two array vars
// compares their elements, so an EXPECT_EQ on arrays shows equal contents, not that both are the
// same array.
juce::var makeArray (const Args& values) { return juce::var (values); }

/** Stands in for a script function: a callable with a declared parameter count. */
struct FakeScriptFunction : public juce::DynamicObject
{
    // numParams is merely what the runner reports as the declared count. The body still receives
    // the actual argument count and may ignore either.
    FakeScriptFunction (int numParams, std::function<juce::var (const juce::var*, int)> f)
        : numParameters (numParams), body (std::move (f)) {}

    int numParameters;
    std::function<juce::var (const juce::var*, int)> body;
};

// Plays the engine's part for callFunctional: it classifies the function value, runs the body, and
// records the number of calls and the last this value for the tests to inspect.
struct FakeRunner : public ArrayClass::FunctionRunner
{
    Kind getKind (const juce::var& f) const override
    {
        if (dynamic_cast<FakeScriptFunction*> (f.getObject()) != nullptr) return Kind::scriptFunction;
        if (f.isMethod()) return Kind::nativeMethod;
        // Anything that is neither a FakeScriptFunction nor a native method lands here, for
        // example the number 5 that FunctionArgumentChecks passes to get its error.
        return Kind::none;
    }

    int getNumParameters (const juce::var& f) const override
    {
        auto* s = dynamic_cast<FakeScriptFunction*> (f.getObject());
        // A native method has no declared parameter count, so 0 stands in for it.
        return s != nullptr ? s->numParameters : 0;
    }

    juce::var call (const juce::var& f, const juce::var& thisValue, const juce::var* a, int n) override
    {
        ++numCalls;
        lastThis = thisValue;
        // The cast is not checked, so a value may come here only if getKind() returned
        // scriptFunction for it.
        return dynamic_cast<FakeScriptFunction*> (f.getObject())->body (a, n);
    }

    // Adds up over the runner's whole life. A test that checks the count for one method has to set
    // it back to 0 first.
    int numCalls = 0;
    juce::var lastThis;
};

// The var takes ownership of the new object through its reference count. The default of 3 fits
// callbacks that take element, index and array; the comparison functions pass 2.
juce::var fn (std::function<juce::var (const juce::var*, int)> f, int numParams = 3)
{
    return juce::var (new FakeScriptFunction (numParams, std::move (f)));
}

juce::var runFunctional (const char* name, const juce::var& array, const Args& args, FakeRunner& runner)
{
    // Starting from a text makes a void result meaningful: if callFunctional never wrote the
    // result, the isVoid() checks would fail instead of passing by accident.
    juce::var result ("not set");
    ArrayClass::callFunctional (ArrayClass::findFunctional (name), result,
                                juce::var::NativeFunctionArgs (array, args.begin(), args.size()), runner);
    return result;
}

TEST (BuiltinArray, SearchingAndRemoving)
{
    auto a = makeArray ({ 1, 2, "x", 2 });

    EXPECT_TRUE ((bool) callMethod ("contains", a, { 2 }));
    EXPECT_FALSE ((bool) callMethod ("contains", makeArray ({}), { 2 }));
    // Called on something that is not an array, contains answers false and raises no error, even
    // though the number and the argument are equal.
    EXPECT_FALSE ((bool) callMethod ("contains", juce::var (5), { 5 }));

    // remove takes out every equal element and not just the first: [1, 2, x, 2] becomes [1, x].
    callMethod ("remove", a, { 2 });
    EXPECT_EQ (a, makeArray ({ 1, "x" }));

    // Two elements are left, so -1 and 2 are the positions just outside the valid range 0 to 1.
    for (int bad : { -1, 2 })
    {
        callMethod ("removeElement", a, { bad });
        EXPECT_EQ (a.size(), 2) << bad;
    }

    callMethod ("removeElement", a, { 0 });
    EXPECT_EQ (a, makeArray ({ "x" }));
}

// Every removal of the array methods goes through ScriptArrayStorage and keeps the room the
// array had: juce::Array's own removals gave it back once the array was less than half full
// (a reallocation and a free, the audio thread included). Each row calls one method on
// [a, 1, b, 2, a, 3] in room reserved for 16, where a and b are objects the test holds too:
// the elements left in their order, what the last call gave back, the room, and how many
// holders each object has (the test's, the array's places, the value given back, and the
// call's argument when it is the object).
TEST (BuiltinArray, EveryRemovalKeepsTheRoomAndReleasesWhatItRemoves)
{
    // The holder counts are computed by hand. With nothing removed, a has 3 (the test's pointer
    // and two places) and b has 2 (the test's pointer and one place).
    struct Row
    {
        const char* method;
        Args args;
        int numCalls;
        const char* left;
        const char* returned;
        int holdersOfA, holdersOfB;
    };

    // In the second row the last a leaves the array but is held by the returned value, so its
    // count stays 3: test, first place, returned. Removing "object a" empties both places, yet the
    // argument still holds it, which gives 2. Seven pops on six elements end with one on an empty
    // array, whose void result replaces the value returned before.
    const Row rows[] = {
        { "pop",           {},                  1, "a 1 b 2 a", "3",    3, 2 },
        { "pop",           {},                  2, "a 1 b 2",   "a",    3, 2 },
        { "pop",           {},                  7, "",          "void", 1, 1 },
        { "removeElement", { 0 },               1, "1 b 2 a 3", "void", 2, 2 },
        { "removeElement", { 2 },               1, "a 1 2 a 3", "void", 3, 1 },
        { "removeElement", { 5 },               1, "a 1 b 2 a", "void", 3, 2 },
        { "removeElement", { 0 },               6, "",          "void", 1, 1 },
        { "removeElement", { 6 },               1, "a 1 b 2 a 3", "void", 3, 2 },
        { "removeElement", { -1 },              1, "a 1 b 2 a 3", "void", 3, 2 },
        { "removeElement", { 1.0e12 },          1, "a 1 b 2 a 3", "void", 3, 2 },
        { "remove",        { 2 },               1, "a 1 b a 3", "void", 3, 2 },
        { "remove",        { 3 },               1, "a 1 b 2 a", "void", 3, 2 },
        { "remove",        { 4 },               1, "a 1 b 2 a 3", "void", 3, 2 },
        { "remove",        { "object a" },      1, "1 b 2 3",   "void", 2, 2 },
        { "remove",        { "object b" },      1, "a 1 2 a 3", "void", 3, 2 },
        { "clear",         {},                  1, "",          "void", 1, 1 },
    };

    // Void gets a word of its own, so that the table can tell it from an empty text.
    const auto describe = [] (const juce::var& v) -> juce::String
    {
        if (v.isVoid())
            return "void";

        return v.isObject() ? v.getProperty ("name", {}).toString() : v.toString();
    };

    for (const auto& row : rows)
    {
        // Fresh objects for each row let the reference counts start at 1, whatever the previous
        // row did.
        juce::DynamicObject::Ptr a (new juce::DynamicObject()), b (new juce::DynamicObject());
        a->setProperty ("name", "a");
        b->setProperty ("name", "b");

        auto array = makeArray ({});
        callMethod ("reserve", array, { 16 });
        // The room is read back rather than assumed to be 16, since an array may allocate more
        // than it was asked for. The six elements added next fit into it without growing.
        const int room = ScriptArrayStorage::getCapacity (*array.getArray());
        array.getArray()->addArray (Args { a.get(), 1, b.get(), 2, a.get(), 3 });

        // "object a" and "object b" stand for the objects.
        auto args = row.args;

        // Works on a copy, so the table itself never holds the objects. Any text other than
        // "object a" turns into b, so a new row cannot pass an ordinary text as its argument.
        for (auto& arg : args)
            if (arg.isString())
                arg = arg.toString() == "object a" ? a.get() : b.get();

        // Declared outside the loop so that the last result is still alive when the holders are
        // counted.
        juce::var returned;

        for (int i = 0; i < row.numCalls; ++i)
            returned = callMethod (row.method, array, args);

        juce::StringArray left;

        // Taken by reference, because a copied element would be one more holder for as long as it
        // lived.
        for (const auto& element : *array.getArray())
            left.add (describe (element));

        SCOPED_TRACE (juce::String (row.method) + " (" + (args.isEmpty() ? juce::String() : describe (args[0])) + ") x " + juce::String (row.numCalls));
        EXPECT_EQ (left.joinIntoString (" "), row.left);
        EXPECT_EQ (describe (returned), row.returned);
        EXPECT_EQ (ScriptArrayStorage::getCapacity (*array.getArray()), room);
        EXPECT_EQ (a->getReferenceCount(), row.holdersOfA);
        EXPECT_EQ (b->getReferenceCount(), row.holdersOfB);
    }
}

// ScriptArrayStorage removes through juce::Array's own storage (JUCE 7.0.5): it must leave
// the elements juce::Array::removeRange leaves, clipped the same way, in the room the array
// had, where juce::Array's removal gives the room back (the reason it exists). Ranges reach
// past either end; a count that overflows the int range added to the start (which
// juce::Array's own sum overflows on) removes up to the end.
TEST (BuiltinArray, ScriptArrayStorageRemovesAsJuceArrayDoesAndKeepsTheRoom)
{
    struct Range { int start, count; };
    // The elements are 1 to 8. { -2, 4 } ends at position 2 and removes 1 and 2, and { 6, 5 } is
    // cut at the end and removes 7 and 8. The last four ranges remove nothing, either because they
    // lie outside the array or because their count is not positive.
    const Range ranges[] = { { 0, 1 }, { 7, 1 }, { 3, 2 }, { 0, 8 }, { -2, 4 }, { 6, 5 }, { 8, 1 }, { 3, 0 },
                             { 2, -1 }, { -5, 2 } };

    for (const auto& r : ranges)
    {
        SCOPED_TRACE (juce::String (r.start) + ", " + juce::String (r.count));
        juce::Array<juce::var> ours, juces;
        ours.ensureStorageAllocated (16);
        juces.ensureStorageAllocated (16);

        for (int i = 1; i <= 8; ++i)
        {
            ours.add (i);
            juces.add (i);
        }

        const int room = ScriptArrayStorage::getCapacity (ours);
        // Needed for the comparison with juce::Array below: any real removal leaves at most 7
        // elements, which is less than half of 16, the point at which juce::Array shrinks its
        // storage.
        ASSERT_GE (room, 16);

        ScriptArrayStorage::removeRange (ours, r.start, r.count);
        juces.removeRange (r.start, r.count);

        EXPECT_EQ (juce::var (ours), juce::var (juces));
        EXPECT_EQ (ScriptArrayStorage::getCapacity (ours), room);

        // Ranges that removed nothing leave 8 elements, and juce::Array has no reason to shrink
        // then.
        if (juces.size() < 8)
        {
            EXPECT_LT (ScriptArrayStorage::getCapacity (juces), room) << "juce::Array keeps its room now";
        }
    }

    juce::Array<juce::var> tail { 1, 2, 3, 4, 5, 6, 7, 8 };
    // 5 plus the largest int does not fit into an int. The start is still honoured, so 1 to 5 stay
    // and 6, 7 and 8 go.
    ScriptArrayStorage::removeRange (tail, 5, std::numeric_limits<int>::max());
    EXPECT_EQ (tail, juce::Array<juce::var> (1, 2, 3, 4, 5));

    juce::Array<juce::var> objects;
    objects.ensureStorageAllocated (16);
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    objects.add (1, o.get());

    auto last = ScriptArrayStorage::removeLast (objects);
    EXPECT_EQ (last.getObject(), o.get());
    // The two holders are o and last. A reference left behind in the vacated slot would make it 3.
    EXPECT_EQ (o->getReferenceCount(), 2) << "moved out, not copied";
    EXPECT_EQ (objects, juce::Array<juce::var> (1));
    EXPECT_GE (ScriptArrayStorage::getCapacity (objects), 16);
    EXPECT_EQ (ScriptArrayStorage::removeLast (objects), juce::var (1));
    // The array is empty by now, and removing from an empty array gives void instead of reading in
    // front of its storage.
    EXPECT_TRUE (ScriptArrayStorage::removeLast (objects).isVoid());
}

TEST (BuiltinArray, IndexOfWithStartAndStrictness)
{
    auto a = makeArray ({ 1, 2, 1 });

    // The arguments are the value, the start position and the strict flag.
    struct Case { Args args; int expected; };
    // 1.0 finds the integer 1 at position 0, but the strict search also wants the same type and
    // gives -1. Starting at 1 skips the first match and finds the one at 2, and a start of -5
    // counts as 0.
    for (const auto& c : { Case { { 1.0 }, 0 }, Case { { 1.0, 0, true }, -1 }, Case { { 1, 1 }, 2 },
                           Case { { 1, -5 }, 0 }, Case { { 7 }, -1 } })
        EXPECT_EQ ((int) callMethod ("indexOf", a, c.args), c.expected);

    EXPECT_EQ ((int) callMethod ("indexOf", juce::var ("str"), { 1 }), -1);
}

// Positions are read as whole numbers: one beyond the int range stands for the nearest end.
// The int cast kept a 64-bit integer's low 32 bits (removeElement(4294967296) removed the
// first element, insert(4294967297, x) inserted at 1) and was undefined for a double
// (indexOf(x, 1e10) searched from the start).
TEST (BuiltinArray, PositionsBeyondTheIntRangeAreNotWrappedAround)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Their low 32 bits are 0 and 1, both valid positions in a three-element array, so a position
    // that wrapped around would visibly touch a or b. The low bits of -4294967295 are 1 as well.
    const juce::var twoTo32 ((juce::int64) 4294967296LL), twoTo32PlusOne ((juce::int64) 4294967297LL);

    // after is the whole array expected after the call. A void result means that the row does not
    // check what the method returned.
    struct Case { const char* method; Args args; juce::var result; Args after; };
    // A position past the end removes nothing, and for insert it means appending with the values
    // kept in order. NaN reads as 0, so it removes or inserts at the front, and 1.5 is cut to 1.
    // In the last row 1.0e10 is the strict flag and not a position.
    const Case cases[] = {
        { "removeElement", { twoTo32 },                   {}, { "a", "b", "c" } },
        { "removeElement", { twoTo32PlusOne },            {}, { "a", "b", "c" } },
        { "removeElement", { (juce::int64) -4294967295LL }, {}, { "a", "b", "c" } },
        { "removeElement", { 1.0e10 },                    {}, { "a", "b", "c" } },
        { "removeElement", { -1.0e10 },                   {}, { "a", "b", "c" } },
        { "removeElement", { nan },                       {}, { "b", "c" } },
        { "removeElement", { 1.5 },                       {}, { "a", "c" } },
        { "insert",        { twoTo32PlusOne, "x", "y" },  {}, { "a", "b", "c", "x", "y" } },
        { "insert",        { twoTo32, "x" },              {}, { "a", "b", "c", "x" } },
        { "insert",        { std::numeric_limits<int>::max(), juce::var ("x"), juce::var ("y") }, {}, { "a", "b", "c", "x", "y" } },
        { "insert",        { 1.0e10, juce::var ("x"), juce::var ("y") },          {}, { "a", "b", "c", "x", "y" } },
        { "insert",        { nan, juce::var ("x") },                  {}, { "x", "a", "b", "c" } },
        { "insert",        { 1.5, juce::var ("x") },                  {}, { "a", "x", "b", "c" } },
        { "indexOf",       { juce::var ("a"), 1.0e10 },               -1, { "a", "b", "c" } },
        { "indexOf",       { juce::var ("a"), twoTo32 },              -1, { "a", "b", "c" } },
        { "indexOf",       { juce::var ("b"), twoTo32PlusOne },       -1, { "a", "b", "c" } },
        { "indexOf",       { juce::var ("c"), -1.0e10 },               2, { "a", "b", "c" } },
        { "indexOf",       { juce::var ("a"), nan },                   0, { "a", "b", "c" } },
        { "indexOf",       { juce::var ("a"), 0, 1.0e10 },             0, { "a", "b", "c" } },
    };

    for (const auto& c : cases)
    {
        auto a = makeArray ({ "a", "b", "c" });
        const auto result = callMethod (c.method, a, c.args);
        // The contents are compared for the indexOf rows too, which shows that searching leaves
        // the array as it was.
        EXPECT_EQ (a, makeArray (c.after)) << c.method << " at " << c.args[0].toString() << ": " << juce::JSON::toString (a, true);

        if (! c.result.isVoid())
        {
            EXPECT_EQ ((int) result, (int) c.result) << c.method << " at " << c.args[0].toString();
        }
    }
}

TEST (BuiltinArray, JoinPushPopInsertConcat)
{
    // The calls below build on each other: a grows from [1, 2] to [1, 2, 3, 4, 5], and pop then
    // takes the 5 off again.
    auto a = makeArray ({ 1, 2 });
    EXPECT_EQ (callMethod ("join", a), juce::var ("12"));
    EXPECT_EQ (callMethod ("join", a, { ", " }), juce::var ("1, 2"));
    EXPECT_EQ (callMethod ("join", juce::var (3)), juce::var (""));

    EXPECT_EQ ((int) callMethod ("push", a, { 3, 4 }), 4);
    // Each value is checked against the array as it stands at that moment. 4 is already there, the
    // first 5 is added, and the second 5 finds the first, so the new size is 5.
    EXPECT_EQ ((int) callMethod ("pushIfNotAlreadyThere", a, { 4, 5, 5 }), 5);
    EXPECT_EQ (callMethod ("pop", a), juce::var (5));
    EXPECT_TRUE (callMethod ("pop", makeArray ({})).isVoid());

    auto xy = makeArray ({ "x", "y" });
    callMethod ("insert", xy, { 1, "a", "b" });
    EXPECT_EQ (xy, makeArray ({ "x", "a", "b", "y" }));

    auto xy2 = makeArray ({ "x", "y" });
    // The position moves on by one for each value. At -1 a is appended, giving [x, y, a], and b
    // then goes to position 0, giving [b, x, y, a].
    callMethod ("insert", xy2, { -1, "a", "b" });
    EXPECT_EQ (xy2, makeArray ({ "b", "x", "y", "a" }));

    auto c = makeArray ({ 0 });
    // concat takes in array arguments alone, so the 5 is skipped and only the 1 arrives. It
    // changes the array in place and returns nothing.
    EXPECT_TRUE (callMethod ("concat", c, { 5, makeArray ({ 1 }) }).isVoid());
    EXPECT_EQ (c, makeArray ({ 0, 1 }));

    // Concatenating an array with itself appends its elements once and ends.
    callMethod ("concat", c, { c });
    EXPECT_EQ (c, makeArray ({ 0, 1, 0, 1 }));
}

TEST (BuiltinArray, SmallMethods)
{
    // isArray looks at its argument and not at the this-object: an array as this without an
    // argument gives false, and a void this with an array argument gives true.
    EXPECT_FALSE ((bool) callMethod ("isArray", makeArray ({ 1 })));
    EXPECT_TRUE ((bool) callMethod ("isArray", juce::var(), { makeArray ({}) }));

    auto a = makeArray ({ 1, 2, 3 });
    callMethod ("reverse", a);
    EXPECT_EQ (a, makeArray ({ 3, 2, 1 }));

    // Reserving changes the room and not the number of elements.
    callMethod ("reserve", a, { 100 });
    EXPECT_EQ (a.size(), 3);
    callMethod ("clear", a);
    EXPECT_EQ (a.size(), 0);

    auto n = makeArray ({ "item10", "Item2", "item1" });
    // The array is sorted in place and also returned. Digits count as numbers and case is ignored,
    // so Item2 comes between item1 and item10.
    EXPECT_EQ (callMethod ("sortNatural", n), n);
    EXPECT_EQ (n, makeArray ({ "item1", "Item2", "item10" }));
}

TEST (BuiltinArray, IteratingMethodsSkipEmptyElementsAndStop)
{
    FakeRunner r;
    auto isTwo = fn ([] (const juce::var* a, int) { return a[0] == juce::var (2); });
    auto never = fn ([] (const juce::var*, int) { return false; });
    auto always = fn ([] (const juce::var*, int) { return true; });
    auto doubled = fn ([] (const juce::var* a, int) { return (int) a[0] * 2; });

    const auto empty = makeArray ({});
    const auto allVoid = makeArray ({ juce::var(), juce::var::undefined() });

    // With no element to visit, every method here returns void, including every and some, for
    // which standard JavaScript gives true and false. Void and undefined elements count as absent,
    // so an array made of them behaves like an empty one.
    for (auto* name : { "find", "findIndex", "some", "map", "filter", "forEach", "every" })
    {
        r.numCalls = 0;
        EXPECT_TRUE (runFunctional (name, empty, { always }, r).isVoid()) << name;
        EXPECT_TRUE (runFunctional (name, allVoid, { always }, r).isVoid()) << name;
        EXPECT_EQ (r.numCalls, 0) << name;
    }

    const auto a = makeArray ({ 1, 2, 3 });
    EXPECT_EQ (runFunctional ("find", a, { isTwo }, r), juce::var (2));
    EXPECT_EQ (runFunctional ("findIndex", a, { isTwo }, r), juce::var (1));
    EXPECT_TRUE (runFunctional ("findIndex", a, { never }, r).isVoid()) << "no match is void, not -1";
    EXPECT_TRUE (runFunctional ("find", a, { never }, r).isVoid());
    EXPECT_EQ (runFunctional ("some", a, { never }, r), juce::var (false));
    EXPECT_EQ (runFunctional ("every", a, { always }, r), juce::var (true));
    // Once elements have been visited, a filter without matches gives an empty array, in contrast
    // to the void for an empty input above.
    EXPECT_EQ (runFunctional ("filter", a, { never }, r), makeArray ({}));

    r.numCalls = 0;
    EXPECT_EQ (runFunctional ("some", a, { isTwo }, r), juce::var (true));
    EXPECT_EQ (r.numCalls, 2) << "some stops at the first true";

    // The undefined element is dropped from the result instead of leaving a gap, so mapped
    // positions can differ from the source: 3 stood at index 2 and its 6 is at index 1.
    EXPECT_EQ (runFunctional ("map", makeArray ({ 1, juce::var::undefined(), 3 }), { doubled }, r), makeArray ({ 2, 6 }));
}

TEST (BuiltinArray, CallbacksSeeElementIndexArrayAndThis)
{
    FakeRunner r;
    juce::Array<juce::var> seen;
    // The count is checked inside the callback, before the three arguments are read from the
    // pointer.
    auto record = fn ([&] (const juce::var* a, int n) { EXPECT_EQ (n, 3); seen.add (a[0]); seen.add (a[1]); seen.add (a[2]); return juce::var(); });

    const auto a = makeArray ({ "x" });
    // Two object vars are equal only if they hold the same object, so the last check proves that
    // this very object arrived as this.
    juce::var thisValue (new juce::DynamicObject());
    runFunctional ("forEach", a, { record, thisValue }, r);

    ASSERT_EQ (seen.size(), 3);
    EXPECT_EQ (seen[0], juce::var ("x"));
    EXPECT_EQ (seen[1], juce::var (0));
    EXPECT_EQ (seen[2], a);
    EXPECT_EQ (r.lastThis, thisValue);
}

TEST (BuiltinArray, FunctionArgumentChecks)
{
    FakeRunner r;
    EXPECT_THROW (runFunctional ("map", makeArray ({ 1 }), { 5 }, r), juce::String);

    // Calls again to read the error's text. If nothing were thrown, this block would pass
    // silently, which is why EXPECT_THROW comes first.
    try { runFunctional ("map", makeArray ({ 1 }), { 5 }, r); }
    catch (const juce::String& e) { EXPECT_EQ (e, "not a function"); }

    // A native method passes the check but is not called: every result reads void.
    juce::var native (juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&) { return juce::var (true); }));
    // The elements are still visited, so map returns one void for each of the two and not a void
    // result.
    EXPECT_EQ (runFunctional ("map", makeArray ({ 1, 2 }), { native }, r), makeArray ({ juce::var(), juce::var() }));
    EXPECT_TRUE (runFunctional ("find", makeArray ({ 1 }), { native }, r).isVoid());

    // The function argument is valid here, so the void result comes from calling map on something
    // that is not an array.
    EXPECT_TRUE (runFunctional ("map", juce::var ("no array"), { native }, r).isVoid());
}

TEST (BuiltinArray, CallbackShrinkingTheArrayReadsGonePositionsAsVoid)
{
    FakeRunner r;
    auto a = makeArray ({ 1, 2, 3, 4 });
    int calls = 0;
    // The callback shortens the array that is being walked. The first call leaves [1, 2, 3] and
    // the second [1, 2]; positions 2 and 3 are then gone, read as void and are skipped like other
    // empty elements, so there are two calls for four original elements.
    auto shrink = fn ([&] (const juce::var*, int) { ++calls; a.getArray()->removeLast(); return juce::var(); });

    runFunctional ("forEach", a, { shrink }, r);
    EXPECT_EQ (calls, 2);
}

TEST (BuiltinArray, ComparatorSortIsStable)
{
    FakeRunner r;
    // A comparison function gets two elements, and a negative result puts the first in front.
    // Subtracting the first from the second therefore sorts downwards.
    auto descending = fn ([] (const juce::var* a, int) { return (int) a[1] - (int) a[0]; }, 2);

    auto a = makeArray ({ 1, 3, 2 });
    EXPECT_EQ (runFunctional ("sort", a, { descending }, r), a);
    EXPECT_EQ (a, makeArray ({ 3, 2, 1 }));

    // Records with equal keys keep their order.
    auto record = [] (int key, const char* tag) { auto* o = new juce::DynamicObject(); o->setProperty ("k", key); o->setProperty ("t", tag); return juce::var (o); };
    auto byKey = fn ([] (const juce::var* a, int) { return (int) a[0]["k"] - (int) a[1]["k"]; }, 2);
    // The keys are 2, 1, 2, 1, 2. Key 1 comes first with b and d, then key 2 with a, c and e, each
    // group in its original order.
    auto records = makeArray ({ record (2, "a"), record (1, "b"), record (2, "c"), record (1, "d"), record (2, "e") });
    runFunctional ("sort", records, { byKey }, r);

    juce::StringArray order;
    for (auto& v : *records.getArray())
        order.add (v["t"].toString());

    EXPECT_EQ (order.joinIntoString (""), "bdace");

    // A boolean result is never less than 0: nothing moves.
    auto boolean = fn ([] (const juce::var* a, int) { return (int) a[0] > (int) a[1]; }, 2);
    auto unchanged = makeArray ({ 3, 1, 2 });
    runFunctional ("sort", unchanged, { boolean }, r);
    EXPECT_EQ (unchanged, makeArray ({ 3, 1, 2 }));
}

// A sort off the audio thread sorts a copy, then takes it: swapping the arrays gave the array
// the copy's room, sized for its elements, and lost the room the script had reserved. The
// sorted elements now go into the array's own storage. A comparison function that pushes to
// or pops from the array while it sorts leaves the sorted copy whole, as before.
TEST (BuiltinArray, SortingKeepsTheRoomTheArrayHad)
{
    FakeRunner r;
    // Captured by reference in the functions and rows below, because each row assigns a new array
    // that they all have to see.
    juce::var sorting;
    auto ascending = fn ([] (const juce::var* a, int) { return (int) a[0] - (int) a[1]; }, 2);
    // Adds to the array the script sees and not to the copy being sorted, so none of the 9s may
    // appear in the result.
    auto pushing = fn ([&] (const juce::var* a, int) { sorting.getArray()->add (9); return (int) a[0] - (int) a[1]; }, 2);
    auto popping = fn ([&] (const juce::var* a, int) { callMethod ("pop", sorting); return (int) a[0] - (int) a[1]; }, 2);

    struct Row { const char* what; std::function<void()> sort; bool keepsTheRoom; };

    // The last two rows check the elements alone, since a function that changes the array during
    // the sort may change its room as well.
    const Row rows[] = {
        { "sort", [&] { runFunctional ("sort", sorting, {}, r); }, true },
        { "sort with a function", [&] { runFunctional ("sort", sorting, { ascending }, r); }, true },
        { "sortNatural", [&] { callMethod ("sortNatural", sorting); }, true },
        { "sort with a function that pushes", [&] { runFunctional ("sort", sorting, { pushing }, r); }, false },
        { "sort with a function that pops", [&] { runFunctional ("sort", sorting, { popping }, r); }, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        sorting = makeArray ({});
        callMethod ("reserve", sorting, { 16 });
        const int room = ScriptArrayStorage::getCapacity (*sorting.getArray());
        // Three elements fit into the reserved room, so the array still has the room measured
        // above when the sort starts.
        callMethod ("push", sorting, { 3, 1, 2 });

        row.sort();

        EXPECT_EQ (sorting, makeArray ({ 1, 2, 3 }));

        if (row.keepsTheRoom)
        {
            EXPECT_EQ (ScriptArrayStorage::getCapacity (*sorting.getArray()), room);
        }
    }
}

TEST (BuiltinArray, DefaultSortAndItsErrors)
{
    FakeRunner r;

    auto a = makeArray ({ 3, 1, 2 });
    runFunctional ("sort", a, {}, r);
    EXPECT_EQ (a, makeArray ({ 1, 2, 3 }));

    // Booleans take part as numbers: true counts as 1 and lands between 0 and 1.5.
    auto mixed = makeArray ({ 3, 1.5, 2, true, 0 });
    runFunctional ("sort", mixed, {}, r);
    EXPECT_EQ (mixed, makeArray ({ 0, true, 1.5, 2, 3 }));

    auto withObject = makeArray ({ 1, juce::var (new juce::DynamicObject()) });
    // Without a comparison function, an object next to a number has no order, and the sort reports
    // that with a thrown text.
    EXPECT_THROW (runFunctional ("sort", withObject, {}, r), juce::String);

    // NaN makes the order inconsistent; the sort must still stay inside the array.
    auto withNaN = makeArray ({ std::nan (""), 1, std::nan (""), 0, 2 });
    runFunctional ("sort", withNaN, {}, r);
    // Just the size is checked, because no particular order can be expected once NaN is among the
    // elements.
    EXPECT_EQ (withNaN.size(), 5);
}

TEST (BuiltinArray, DefaultComparison)
{
    struct Case { juce::var a, b; int expected; };

    // Texts, void and undefined compare as equal, so they have no order of their own. NaN gives -1
    // on either side, which is the inconsistency the sort above has to cope with. An object on the
    // right gives 0, unlike one on the left.
    for (const auto& c : { Case { 1, 2, -1 }, Case { 2.5, 2, 1 }, Case { true, 1, 0 }, Case { 3, 3.0, 0 },
                           Case { "b", "a", 0 }, Case { "b", 1, 0 }, Case { juce::var(), juce::var::undefined(), 0 },
                           Case { std::nan (""), 1, -1 }, Case { 1, std::nan (""), -1 },
                           Case { 1, juce::var (new juce::DynamicObject()), 0 } })
        EXPECT_EQ (quor::compareScriptArrayElements (c.a, c.b), c.expected) << c.a.toString() << " vs " << c.b.toString();

    // An object or an array on the left throws, so swapping the operands changes an error into a
    // 0.
    EXPECT_THROW (quor::compareScriptArrayElements (juce::var (new juce::DynamicObject()), 1), juce::String);
    EXPECT_THROW (quor::compareScriptArrayElements (makeArray ({}), 1), juce::String);
}

// 0 has the name "undefined", while 5, which matches no named type, gives "Unknown". The two
// results must stay distinct.
TEST (BuiltinArray, ParameterTypeNames)
{
    struct Case { int flag; const char* name; };

    for (auto c : { Case { 0, "undefined" }, Case { 3, "number" }, Case { 5, "Unknown" }, Case { 96, "object" },
                    Case { 128, "Function" }, Case { 252, "ComplexType" }, Case { 28, "ObjectWithLength" } })
        EXPECT_EQ (quor::getParameterTypeName (c.flag).toString(), c.name);
}

} // namespace builtin_array_tests
