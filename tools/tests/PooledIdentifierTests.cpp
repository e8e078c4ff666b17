#include "tools/text/PooledIdentifier.h"
#include "tools/text/PooledIdentifierOfText.h"

#include <gtest/gtest.h>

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
