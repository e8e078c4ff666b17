#include "tools/text/PooledIdentifier.h"
#include "tools/text/PooledIdentifierOfText.h"
#include "tools/text/IdentifierTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

// The cached identifiers of names given as text, which the script classes take for their names:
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
        EXPECT_EQ (pooledIdentifier (literal), juce::Identifier (literal)) << literal << " (asked again)";
    }

    // One buffer, one address, written with other names in turn: never the name it held before.
    char buffer[32] = {};

    for (const char* name : { "first", "second", "first", "fir", "firsts", "second" })
    {
        std::snprintf (buffer, sizeof (buffer), "%s", name);
        EXPECT_EQ (pooledIdentifier (buffer), juce::Identifier (name)) << name;
        EXPECT_EQ (pooledIdentifier (buffer).toString(), juce::String (name)) << name;
    }
}

TEST (PooledIdentifier, MoreNamesThanTheCacheHoldsAreStillRight)
{
    // Names in a block of their own: many addresses, several per neighbourhood of the table.
    constexpr int numNames = 30000;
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
        threads.emplace_back ([t, &wrong]
        {
            char buffer[32] = {};

            for (int i = 0; i < 2000; ++i)
            {
                std::snprintf (buffer, sizeof (buffer), "t%d_%d", t, i % 97);

                if (pooledIdentifier (buffer).toString() != juce::String (buffer))
                    ++wrong;

                if (pooledIdentifier ("shared literal") != juce::Identifier ("shared literal"))
                    ++wrong;
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (wrong.load(), 0);
}

TEST (PooledIdentifier, NamesHeldInStringsAreTheIdentifiersJuceMakesForTheirText)
{
    const char* names[] = { "set", "Set", "x", "setValue", "setValues", "a_longer_name_with_digits_0123456789", "with space", "\xc3\xbcml\xc3\xa4ut" };

    for (int round = 0; round < 2; ++round)
        for (const char* name : names)
        {
            const auto text = juce::String::fromUTF8 (name);
            // A String of its own, in a new buffer each time.
            EXPECT_EQ (pooledIdentifier (juce::String::fromUTF8 (text.toRawUTF8())), juce::Identifier (text)) << name << ", round " << round;
            EXPECT_EQ (pooledIdentifier (text).toString(), text) << name;
        }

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
                const auto own = "s" + juce::String (t) + "_" + juce::String (i % 97);
                const auto shared = juce::String ("shared ") + juce::String (i % 13);

                if (pooledIdentifier (own).toString() != own || pooledIdentifier (shared) != juce::Identifier (shared))
                    ++wrong;
            }
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (wrong.load(), 0);
}
} // namespace pooled_identifier_tests

namespace identifier_table_tests
{
// The growing table behind the names held in strings: every name the identifier JUCE makes,
// each kept once however often it is asked for, none in use lost when the slots grow, names
// nobody holds any more let go when the table needs room, and names past the table's limit
// still right, only not kept.

/** The name of number i, some with a character of two bytes, in a String of its own each
    time, as a parse makes them. */
juce::String nameOf (int i)
{
    const auto name = "n" + juce::String (i) + (i % 3 == 0 ? "\xc3\xa4" : "");
    return juce::String::fromUTF8 (name.toRawUTF8());
}

TEST (IdentifierTable, KeepsEachNameInUseOnceThroughItsGrowthUpToItsLimit)
{
    struct Case
    {
        size_t initialSlots, maxNames;
        int numNames;
    };

    const Case cases[] = {
        { 0, 1, 3 },          // the smallest table: two slots, one name kept
        { 2, 1000, 700 },     // many growths from two slots
        { 1024, 1000, 1000 }, // exactly at the limit
        { 8, 40, 300 },       // far past the limit
        { 4096, 100000, 5000 },
    };

    for (const auto& c : cases)
    {
        quor::IdentifierTable table (c.initialSlots, c.maxNames);
        const auto expectedKept = std::min ((size_t) c.numNames, c.maxNames);
        std::vector<juce::Identifier> inUse;

        for (int round = 0; round < 3; ++round)
        {
            for (int i = 0; i < c.numNames; ++i)
            {
                const auto id = table.get (nameOf (i));
                ASSERT_EQ (id, juce::Identifier (nameOf (i))) << i << ", round " << round << ", limit " << c.maxNames;

                if (round == 0)
                    inUse.push_back (id);
            }

            // Asked again, the names kept are found, not entered a second time.
            EXPECT_EQ (table.size(), expectedKept) << "round " << round << ", limit " << c.maxNames;
            EXPECT_GE (table.capacity(), 2 * table.size());
        }

        for (int i = 0; i < c.numNames; ++i)
            EXPECT_EQ (table.contains (nameOf (i)), (size_t) i < c.maxNames) << i << ", limit " << c.maxNames;

        EXPECT_TRUE (table.get (juce::String()).isNull());
        EXPECT_FALSE (table.contains (juce::String()));
        EXPECT_EQ (table.size(), expectedKept);
    }
}

TEST (IdentifierTable, LetsGoOfNamesNobodyHoldsWhenItNeedsRoom)
{
    // Every tenth name stays in use; the rest are dropped as soon as they are made.
    quor::IdentifierTable table (16, 100000);
    std::vector<juce::Identifier> inUse;

    for (int i = 0; i < 10000; ++i)
    {
        const auto id = table.get (nameOf (i));
        ASSERT_EQ (id.toString(), nameOf (i)) << i;

        if (i % 10 == 0)
            inUse.push_back (id);
    }

    for (int i = 0; i < 10000; i += 10)
        EXPECT_TRUE (table.contains (nameOf (i))) << i;

    // The table keeps the 1,000 names in use and at most the names made since its last rebuild.
    EXPECT_GE (table.size(), inUse.size());
    EXPECT_LE (table.size(), table.capacity() / 2);
    EXPECT_LE (table.capacity(), (size_t) 8192);

    // Once they are let go too, the next rebuild keeps none of them.
    inUse.clear();

    for (int i = 10000; i < 20000; ++i)
        ASSERT_EQ (table.get (nameOf (i)).toString(), nameOf (i)) << i;

    EXPECT_FALSE (table.contains (nameOf (0)));
    EXPECT_LE (table.size(), (size_t) 4096);
}

TEST (IdentifierTable, AtItsLimitTakesNewNamesOnceOldOnesAreLetGo)
{
    quor::IdentifierTable table (4, 10);
    std::vector<juce::Identifier> first;

    for (int i = 0; i < 10; ++i)
        first.push_back (table.get (nameOf (i)));

    // Full of names in use: a new name is right but not kept, and the old ones stay.
    for (int i = 10; i < 100; ++i)
        ASSERT_EQ (table.get (nameOf (i)).toString(), nameOf (i)) << i;

    EXPECT_EQ (table.size(), (size_t) 10);
    EXPECT_TRUE (table.contains (nameOf (0)));
    EXPECT_FALSE (table.contains (nameOf (10)));

    // Let go of them: within a few misses the table takes the new names it is asked for.
    first.clear();
    std::vector<juce::Identifier> second;

    for (int round = 0; round < 3; ++round)
        for (int i = 100; i < 110; ++i)
            second.push_back (table.get (nameOf (i)));

    for (int i = 100; i < 110; ++i)
        EXPECT_TRUE (table.contains (nameOf (i))) << i;

    EXPECT_FALSE (table.contains (nameOf (0)));
    EXPECT_EQ (table.size(), (size_t) 10);
}
} // namespace identifier_table_tests
