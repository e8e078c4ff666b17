/*
 * Checks two things: how ApiClass files methods by argument count and slot and constants by index,
 * and that pooledIdentifier gives the identifier JUCE makes for the same text. The first group
 * registers static wrappers on a small subclass, finds them by name and calls them by slot and
 * argument count. The second group feeds literals, rewritten buffers and Strings to
 * pooledIdentifier and compares the answers with juce::Identifier. Worker threads there only count
 * mismatches in an atomic, which is read after they are joined.
 */
#include <gtest/gtest.h>
#include "scripting_base/api/ApiClass.h"
#include "tools/text/PooledIdentifier.h"
#include "tools/text/PooledIdentifierOfText.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace api_class_table_tests
{

using quor::ApiClass;

struct TestApi : public ApiClass
{
    // The room for constants is fixed here; the default of 0 suits tests that register methods
    // only.
    explicit TestApi (int numConstants = 0) : ApiClass (numConstants) {}
    juce::Identifier getObjectName() const override { return "TestApi"; }

    // Static because the wrappers are static functions. The count therefore carries over from test
    // to test, and a test that reads it must reset it first.
    static inline int calls = 0;
    static juce::var zero (ApiClass*) { ++calls; return "zero"; }
    static juce::var echo1 (ApiClass*, juce::var a) { ++calls; return a; }
    static juce::var sum2 (ApiClass*, juce::var a, juce::var b) { ++calls; return (int) a + (int) b; }
    // Returns the fifth argument, so a right answer shows that the whole argument list arrived in
    // order.
    static juce::var last5 (ApiClass*, juce::var, juce::var, juce::var, juce::var, juce::var e) { ++calls; return e; }
};

TEST (ApiClassTables, RegistrationOrderFixesSlotsAndCallsReachTheWrapper)
{
    TestApi api;
    // Slots are counted separately for each argument count. Each of these four is the first of its
    // count, so all of them get slot 0.
    api.addFunction ("a", TestApi::zero);
    api.addFunction1 ("b", TestApi::echo1);
    api.addFunction2 ("c", TestApi::sum2);
    api.addFunction5 ("e", TestApi::last5);

    struct Case { const char* name; int slot; int numArgs; };
    for (auto c : { Case { "a", 0, 0 }, Case { "b", 0, 1 }, Case { "c", 0, 2 }, Case { "e", 0, 5 } })
    {
        // 99 is never an expected answer, so a lookup that leaves an output unwritten is noticed.
        int slot = 99, numArgs = 99;
        EXPECT_TRUE (api.findFunction (c.name, slot, numArgs)) << c.name;
        EXPECT_EQ (slot, c.slot) << c.name;
        EXPECT_EQ (numArgs, c.numArgs) << c.name;
    }

    // One array serves every call, because the count passed selects the wrapper and how many
    // elements it gets: with 2 the sum is 3 + 4 = 7, with 5 the last element 7 comes back, with 0
    // the array is ignored.
    const juce::var args[5] = { 3, 4, 5, 6, 7 };
    EXPECT_EQ (api.callFunction (0, args, 2), juce::var (7));
    EXPECT_EQ (api.callFunction (0, args, 5), juce::var (7));
    EXPECT_EQ (api.callFunction (0, args, 0), juce::var ("zero"));
}

TEST (ApiClassTables, CachedNamesFromAReusedBufferRegisterEachMethodAndConstantUnderItsOwnText)
{
    // The interface components register their names through pooledIdentifier: one buffer
    // written with a new name before each registration must still give each method and
    // constant its own name.
    TestApi api (3);
    char buffer[16] = {};
    const auto fromBuffer = [&buffer] (const char* name)
    {
        std::snprintf (buffer, sizeof (buffer), "%s", name);
        return quor::pooledIdentifier (buffer);
    };

    api.addFunction (fromBuffer ("first"), TestApi::zero);
    api.addFunction (fromBuffer ("second"), TestApi::zero);
    // The same name with another argument count is a separate entry, at slot 0 of the one-argument
    // methods. A lookup of "first" still answers with the zero-argument one, since the lower count
    // wins within a slot.
    api.addFunction1 (fromBuffer ("first"), TestApi::echo1);
    api.addFunction2 (fromBuffer ("third"), TestApi::sum2);
    api.addConstant (fromBuffer ("ONE").toString(), 1);
    api.addConstant (fromBuffer ("TWO").toString(), 2);
    api.addConstant (fromBuffer ("THREE").toString(), 3);

    struct Case { const char* name; int slot; int numArgs; };

    for (auto c : { Case { "first", 0, 0 }, Case { "second", 1, 0 }, Case { "third", 0, 2 } })
    {
        int slot = 99, numArgs = 99;
        EXPECT_TRUE (api.findFunction (c.name, slot, numArgs)) << c.name;
        EXPECT_EQ (slot, c.slot) << c.name;
        EXPECT_EQ (numArgs, c.numArgs) << c.name;
    }

    // The argument count comes first, then the slot. Read the other way round, (1, 0) would name
    // "second".
    EXPECT_EQ (api.getFunctionName (1, 0), juce::Identifier ("first"));

    for (const auto* name : { "ONE", "TWO", "THREE" })
        EXPECT_EQ (api.getConstantName (api.findConstant (name)), juce::Identifier (name)) << name;

    // The answer is the position in order of registration (ONE is 0, TWO is 1), not the constant's
    // value, which is 2 here.
    EXPECT_EQ (api.findConstant ("TWO"), 1);
}

TEST (ApiClassTables, SixtyFifthMethodOfOneCountIsDropped)
{
    TestApi api;

    // Registers m0 to m64. The 64 slots of one argument count take m0 to m63, and m64 finds no
    // room.
    for (int i = 0; i < 65; ++i)
        api.addFunction1 (juce::Identifier ("m" + juce::String (i)), TestApi::echo1);

    int slot = 0, numArgs = 0;
    EXPECT_TRUE (api.findFunction ("m63", slot, numArgs));
    EXPECT_EQ (slot, 63);
    EXPECT_FALSE (api.findFunction ("m64", slot, numArgs));
    // A failed lookup overwrites both outputs with -1, so the 63 from the lookup before does not
    // linger.
    EXPECT_EQ (slot, -1);
    EXPECT_EQ (numArgs, -1);
}

TEST (ApiClassTables, LookupIsSlotMajorThenLowestArgumentCount)
{
    TestApi api;
    api.addFunction1 ("x1", TestApi::echo1);
    api.addFunction1 ("x2", TestApi::echo1);
    api.addFunction1 ("x3", TestApi::echo1);
    api.addFunction1 ("dup", TestApi::echo1);   // slot 3, one argument
    api.addFunction2 ("y", TestApi::sum2);
    api.addFunction2 ("dup", TestApi::sum2);    // slot 1, two arguments

    int slot = 0, numArgs = 0;
    // The search tries every argument count at one slot before it moves to the next slot. Slot 1
    // with two arguments is thus met before slot 3 with one, although the latter was registered
    // earlier.
    ASSERT_TRUE (api.findFunction ("dup", slot, numArgs));
    EXPECT_EQ (slot, 1);
    EXPECT_EQ (numArgs, 2);

    // A null name matches nothing, even with most slots unfilled.
    EXPECT_FALSE (api.findFunction (juce::Identifier(), slot, numArgs));
}

TEST (ApiClassTables, InvalidSlotOrCountCallsNothing)
{
    TestApi api;
    api.addFunction ("a", TestApi::zero);
    TestApi::calls = 0;

    // Six elements, so that the refused count of 6 still describes a real array.
    const juce::var args[6];
    // Valid slots run from 0 to 63 and valid counts from 0 to 5; each call breaks just one of
    // these limits.
    EXPECT_TRUE (api.callFunction (64, args, 0).isVoid());
    EXPECT_TRUE (api.callFunction (-1, args, 0).isVoid());
    EXPECT_TRUE (api.callFunction (0, args, 6).isVoid());
    EXPECT_EQ (TestApi::calls, 0);
}

TEST (ApiClassTables, ConstantsInlineAndOnTheHeap)
{
    struct Case { int capacity; int numAdded; };

    // The first and last case add one constant too many; the middle one fills its capacity
    // exactly, so there the name past the end was never added.
    for (auto c : { Case { 3, 4 }, Case { 8, 8 }, Case { 12, 13 } })
    {
        TestApi api (c.capacity);

        for (int i = 0; i < c.numAdded; ++i)
            api.addConstant ("k" + juce::String (i), i * 10);

        for (int i = 0; i < c.capacity; ++i)
        {
            EXPECT_EQ (api.findConstant (juce::Identifier ("k" + juce::String (i))), i);
            EXPECT_EQ (api.getConstantValue (i), juce::var (i * 10));
        }

        // The constant beyond the capacity was dropped.
        EXPECT_EQ (api.findConstant (juce::Identifier ("k" + juce::String (c.capacity))), -1);
        // An index outside the capacity, on either side, gives a void value or a null name.
        EXPECT_TRUE (api.getConstantValue (c.capacity).isVoid());
        EXPECT_TRUE (api.getConstantValue (-1).isVoid());
        EXPECT_TRUE (api.getConstantName (c.capacity).isNull());
        EXPECT_EQ (api.findConstant ("missing"), -1);
    }

    TestApi none (0);
    EXPECT_EQ (none.findConstant ("k0"), -1);
}

TEST (ApiClassTables, DebuggerListsSortedMethodsAndConstantChildren)
{
    TestApi api (3);
    api.addFunction1 ("b", TestApi::echo1);
    api.addFunction ("a", TestApi::zero);
    api.addFunction2 ("c", TestApi::sum2);
    api.addConstant ("Audio", 4);
    api.addConstant ("Midi", 2);

    juce::Array<juce::Identifier> methods;
    api.getAllFunctionNames (methods);
    EXPECT_EQ (methods, (juce::Array<juce::Identifier> { "a", "b", "c" }));

    juce::Array<juce::Identifier> constants;
    api.getAllConstants (constants);
    EXPECT_EQ (constants, (juce::Array<juce::Identifier> { "Audio", "Midi" }));

    // The children follow the capacity, not the number added: two filled records and one unused
    // make three.
    EXPECT_EQ (api.getNumChildElements(), 3);

    quor::DebugInformationBase::Ptr child (api.getChildElement (0));
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getTextForName(), "%PARENT%.Audio");
    EXPECT_EQ (child->getCodeToInsert(), "%PARENT%.Audio");
    EXPECT_EQ (child->getTextForValue(), "4");
    EXPECT_FALSE (child->isWatchable());
    EXPECT_FALSE (child->isAutocompleteable());

    // The third record is unused: its entry has the bare prefix.
    quor::DebugInformationBase::Ptr unused (api.getChildElement (2));
    EXPECT_EQ (unused->getCodeToInsert(), "%PARENT%.");
}

} // namespace api_class_table_tests

// The cached identifiers of names given as text, which the tables above take for their names:
// the same identifier as JUCE makes, for literals, for a buffer that is written with another
// name, for far more names than the cache holds, and from several threads at once.

namespace pooled_identifier_tests
{
using quor::pooledIdentifier;

TEST (PooledIdentifier, IsTheIdentifierJuceMakesForLiteralsAndReusedBuffers)
{
    for (const char* literal : { "set", "get", "setValue", "x", "a_longer_name_with_digits_0123456789" })
    {
        EXPECT_EQ (pooledIdentifier (literal), juce::Identifier (literal)) << literal;
        // The second request covers a name that has been seen before.
        EXPECT_EQ (pooledIdentifier (literal), juce::Identifier (literal)) << literal << " (asked again)";
    }

    // One buffer, one address, written with other names in turn: never the name it held before.
    char buffer[32] = {};

    // "fir" and "firsts" share their start with "first", so a comparison that stops at the shorter
    // length would give a wrong name.
    for (const char* name : { "first", "second", "first", "fir", "firsts", "second" })
    {
        std::snprintf (buffer, sizeof (buffer), "%s", name);
        EXPECT_EQ (pooledIdentifier (buffer), juce::Identifier (name)) << name;
        // Identifier equality compares pooled string addresses; this compares the characters as
        // well.
        EXPECT_EQ (pooledIdentifier (buffer).toString(), juce::String (name)) << name;
    }
}

TEST (PooledIdentifier, MoreNamesThanTheCacheHoldsAreStillRight)
{
    // Names in a block of their own: many addresses, several per neighbourhood of the table.
    constexpr int numNames = 30000;
    // Name i starts at byte i * 16, and the longest, "name29999", needs 10 bytes with its
    // terminator. The vector is never resized, so each address keeps its text through both rounds.
    std::vector<char> texts ((size_t) numNames * 16);

    for (int i = 0; i < numNames; ++i)
        std::snprintf (&texts[(size_t) i * 16], 16, "name%d", i);

    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < numNames; ++i)
            ASSERT_EQ (pooledIdentifier (&texts[(size_t) i * 16]).toString(), "name" + juce::String (i)) << i << ", round " << round;
}

TEST (PooledIdentifier, ThreadsAskingAtOnceGetTheirOwnNames)
{
    constexpr int numThreads = 4;
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        // t is copied because the loop changes it while the threads run; wrong can be a reference
        // because it outlives the join.
        threads.emplace_back ([t, &wrong]
        {
            char buffer[32] = {};

            for (int i = 0; i < 2000; ++i)
            {
                // The thread number keeps the names of different threads apart, and i % 97 brings
                // each name back about 20 times.
                std::snprintf (buffer, sizeof (buffer), "t%d_%d", t, i % 97);

                if (pooledIdentifier (buffer).toString() != juce::String (buffer))
                    ++wrong;

                // All threads ask for this same text, so they meet on one name.
                if (pooledIdentifier ("shared literal") != juce::Identifier ("shared literal"))
                    ++wrong;
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (wrong.load(), 0);
}
// Names held in Strings (as a script's parse reads them) go through the table keyed by text:
// each is JUCE's identifier for that text, whatever buffer holds it, for names that differ in
// case or by one character, past the table's size, and from threads at once.
TEST (PooledIdentifier, NamesHeldInStringsAreTheIdentifiersJuceMakesForTheirText)
{
    const char* names[] = { "set", "Set", "x", "setValue", "setValues", "a_longer_name_with_digits_0123456789", "with space", "\xc3\xbcml\xc3\xa4ut" };

    for (int round = 0; round < 2; ++round)
        for (const char* name : names)
        {
            // Some of the names hold UTF-8 bytes beyond ASCII, which String's plain char
            // constructor does not accept.
            const auto text = juce::String::fromUTF8 (name);
            // A String of its own, in a new buffer each time.
            EXPECT_EQ (pooledIdentifier (juce::String::fromUTF8 (text.toRawUTF8())), juce::Identifier (text)) << name << ", round " << round;
            EXPECT_EQ (pooledIdentifier (text).toString(), text) << name;
        }

    // Empty text gives the null identifier, where JUCE's own constructor would assert in a debug
    // build.
    EXPECT_TRUE (pooledIdentifier (juce::String()).isNull());

    constexpr int numNames = 30000;

    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < numNames; ++i)
        {
            const auto name = "text" + juce::String (i);
            ASSERT_EQ (pooledIdentifier (name), juce::Identifier (name)) << i << ", round " << round;
        }

    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t, &wrong]
        {
            for (int i = 0; i < 2000; ++i)
            {
                // For t = 2 and i = 100 these are "s2_3" and "shared 9": the first belongs to one
                // thread, the second is asked for by all four.
                const auto own = "s" + juce::String (t) + "_" + juce::String (i % 97);
                const auto shared = juce::String ("shared ") + juce::String (i % 13);

                if (pooledIdentifier (own).toString() != own || pooledIdentifier (shared) != juce::Identifier (shared))
                    ++wrong;
            }
        });

    // The joins must come before the count is read and before wrong goes out of scope.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (wrong.load(), 0);
}
} // namespace pooled_identifier_tests
