// JUCE's global string pool, which every juce::Identifier and XML tag name enters, as the
// project compiles it (juce_lib/HashedStringPool.h): one string for each text however it is
// asked for, names kept and dropped by its garbage collection as before, and new names taking
// time in proportion to their number, also through every reader that makes Identifiers of the
// names in outside bytes. JUCE's own pool inserted each new name into a sorted array, moving
// every later one, and removed unused ones one at a time: quadratic in the names.
#include "tools/text/JsonTextReader.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/valuetree/BoundedXmlReader.h"
#include "tools/platform/OutsideData.h"

#include "quor_test/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace name_pool_tests
{

using namespace quor;

const char* addressOf (const juce::Identifier& id) { return id.getCharPointer().getAddress(); }
const char* addressOf (const juce::String& s) { return s.getCharPointer().getAddress(); }

/** A prefix no earlier name of this process has: each call's names are new to the pool. */
std::string freshPrefix()
{
    static std::atomic<int> counter { 0 };
    return "p" + std::to_string (juce::Random::getSystemRandom().nextInt (1 << 30)) + "_" + std::to_string (counter++) + "_";
}

TEST (NamePool, EveryWayOfAskingForATextGivesItsOneString)
{
    auto& pool = juce::StringPool::getGlobalPool();
    const std::string texts[] = { "a", "gain", "Gain", "gain ", "gain2", "abcdefgh", "abcdefgh1", "abcdefgh2",
                                  "Gr\xc3\xb6\xc3\x9f" "e", "\xe5\x90\x8d\xe5\x89\x8d", std::string (300, 'n'), std::string (300, 'n') + "x",
                                  freshPrefix() + "new" };
    std::vector<const char*> seen;

    for (const auto& text : texts)
    {
        const auto* chars = text.c_str();
        const juce::String asString = juce::String::fromUTF8 (chars);
        // A range inside a longer buffer: only its bytes count.
        const std::string longer = text + "tail";
        const auto start = juce::CharPointer_UTF8 (longer.c_str());
        const auto end = juce::CharPointer_UTF8 (longer.c_str() + text.size());

        const juce::Identifier fromString (asString), fromChars (chars), fromRange (start, end);
        const auto fromRef = pool.getPooledString (juce::StringRef (asString));

        EXPECT_EQ (fromString.toString(), asString) << text;
        EXPECT_EQ (addressOf (fromString), addressOf (fromChars)) << text;
        EXPECT_EQ (addressOf (fromString), addressOf (fromRange)) << text;
        EXPECT_EQ (addressOf (fromString), addressOf (fromRef)) << text;
        EXPECT_EQ (addressOf (fromString), addressOf (pool.getPooledString (asString))) << text;
        EXPECT_EQ (fromChars, juce::Identifier (text.c_str())) << text;

        for (const auto* other : seen)
            EXPECT_NE (addressOf (fromString), other) << text << ": the string of another text";

        seen.push_back (addressOf (fromString));
    }

    // A range holding a zero byte is the text before it, as a string made of it holds.
    const char withZero[] = { 'g', 'a', 'i', 'n', '\0', 'x', 'y' };
    EXPECT_EQ (addressOf (pool.getPooledString (juce::CharPointer_UTF8 (withZero), juce::CharPointer_UTF8 (withZero + sizeof (withZero)))),
               addressOf (juce::Identifier ("gain")));

    // No text, no string.
    EXPECT_TRUE (pool.getPooledString (juce::String()).isEmpty());
    EXPECT_TRUE (pool.getPooledString ("").isEmpty());
    EXPECT_TRUE (pool.getPooledString (juce::CharPointer_UTF8 (withZero), juce::CharPointer_UTF8 (withZero)).isEmpty());
}

// The collection drops the names nothing holds and keeps the others where they are, in the
// global pool and in a pool of one's own.
TEST (NamePool, TheCollectionKeepsTheNamesInUseAndFindsEveryNameAfterIt)
{
    constexpr int numNames = 50000;
    juce::StringPool own;

    for (auto* pool : { &juce::StringPool::getGlobalPool(), &own })
    {
        const auto prefix = freshPrefix();
        std::vector<juce::String> held;

        for (int i = 0; i < numNames; ++i)
            held.push_back (pool->getPooledString (juce::String (prefix + std::to_string (i))));

        std::vector<const char*> addresses;

        for (const auto& s : held)
            addresses.push_back (addressOf (s));

        // Every other one let go, then collected.
        for (int i = 0; i < numNames; i += 2)
            held[(size_t) i] = {};

        pool->garbageCollect();

        for (int i = 0; i < numNames; ++i)
        {
            const auto text = prefix + std::to_string (i);
            const auto again = pool->getPooledString (text.c_str());
            ASSERT_EQ (again, juce::String (text)) << i;

            if (i % 2 == 1)
                ASSERT_EQ (addressOf (again), addresses[(size_t) i]) << text << ": a name in use was given another string";
            else
                held[(size_t) i] = again;
        }

        // The names asked for again are the pool's strings of their texts from now on.
        for (int i = 0; i < numNames; i += 2)
            ASSERT_EQ (addressOf (pool->getPooledString (juce::String (prefix + std::to_string (i)))), addressOf (held[(size_t) i])) << i;
    }
}

/** The thread time of making the given number of new names through make (prefix, count). */
double secondsForNewNames (const std::function<void (const std::string&, int)>& make, int count)
{
    const auto prefix = freshPrefix();
    return test::threadSecondsFor ([&] { make (prefix, count); });
}

/** Time for 80,000 new names over that for 10,000: 8 when each costs the same. JUCE's pool
    gave 40 and more (10,000 new names in 0.018 s, 80,000 in 0.8 s, 320,000 in 36 s). */
double growthOfNewNames (const std::function<void (const std::string&, int)>& make)
{
    return test::growthOfLeast ([&] { return secondsForNewNames (make, 10000); }, [&] { return secondsForNewNames (make, 80000); });
}

constexpr double growthBound = 20.0;

TEST (NamePool, NewNamesAndTheirCollectionTakeTimeInProportionToTheirNumber)
{
    const auto identifiers = [] (const std::string& prefix, int count)
    {
        std::vector<juce::Identifier> ids;
        ids.reserve ((size_t) count);

        for (int i = 0; i < count; ++i)
            ids.emplace_back (juce::String (prefix + std::to_string (i)));
    };

    const auto growth = growthOfNewNames (identifiers);
    EXPECT_LT (growth, growthBound) << "making 80,000 new names took " << growth << " times as long as 10,000";

    // The collection of half of N names, the other half held.
    const auto collection = [] (int count)
    {
        const auto prefix = freshPrefix();
        std::vector<juce::Identifier> ids;

        for (int i = 0; i < count; ++i)
            ids.emplace_back (juce::String (prefix + std::to_string (i)));

        for (int i = 0; i < count; i += 2)
            ids[(size_t) i] = {};

        return test::threadSecondsFor ([] { juce::StringPool::getGlobalPool().garbageCollect(); });
    };

    const auto collectionGrowth = test::growthOfLeast ([&] { return collection (20000); }, [&] { return collection (160000); });
    EXPECT_LT (collectionGrowth, growthBound) << "collecting 80,000 of 160,000 names took " << collectionGrowth << " times as long as 10,000 of 20,000";
}

// Every shared reader that makes Identifiers of the names in outside bytes, on a document of
// new names (within the readers' bound of distinct names).
TEST (NamePool, DocumentsOfNewNamesReadInTimeInProportionToTheirNames)
{
    const auto xmlAttributes = [] (const std::string& prefix, int count)
    {
        std::string text = "<r><e";

        for (int i = 0; i < count; ++i)
            text += " " + prefix + std::to_string (i) + "=\"1\"" + (i % 100 == 99 ? "/><e" : "");

        text += "/></r>";
        std::unique_ptr<juce::XmlElement> xml;
        EXPECT_TRUE (BoundedXmlReader::parse (juce::String::fromUTF8 (text.data(), (int) text.size()), outside_data::defaultXmlLimits, xml).wasOk());
    };

    const auto xmlTags = [] (const std::string& prefix, int count)
    {
        std::string text = "<r>";

        for (int i = 0; i < count; ++i)
            text += "<" + prefix + std::to_string (i) + "/>";

        text += "</r>";
        std::unique_ptr<juce::XmlElement> xml;
        EXPECT_TRUE (BoundedXmlReader::parse (juce::String::fromUTF8 (text.data(), (int) text.size()), outside_data::defaultXmlLimits, xml).wasOk());
    };

    // A hundred names to an object or a child tree, as to an XML element above: one object of
    // them all would also measure the object's own walk of its properties for each new one.
    const auto jsonKeys = [] (const std::string& prefix, int count)
    {
        std::string text = "[{";

        for (int i = 0; i < count; ++i)
            text += (i % 100 > 0 ? ",\"" : (i > 0 ? "},{\"" : "\"")) + prefix + std::to_string (i) + "\":1";

        text += "}]";
        juce::var v;
        EXPECT_TRUE (outside_data::parseJson (juce::String::fromUTF8 (text.data(), (int) text.size()), 256, v).wasOk());
    };

    const auto treeProperties = [] (const std::string& prefix, int count)
    {
        // A tree "r" of children "e" with the names as int properties, written byte by byte (a
        // tree built to write it would make every name first).
        juce::MemoryOutputStream out;
        out.write ("r", 2);
        out.writeCompressedInt (0);
        out.writeCompressedInt ((count + 99) / 100);

        for (int first = 0; first < count; first += 100)
        {
            out.write ("e", 2);
            out.writeCompressedInt (juce::jmin (100, count - first));

            for (int i = first; i < juce::jmin (count, first + 100); ++i)
            {
                const auto name = prefix + std::to_string (i);
                out.write (name.c_str(), name.size() + 1);
                out.writeCompressedInt (5);
                out.write ("\x01\x01\x00\x00\x00", 5);
            }

            out.writeCompressedInt (0);
        }

        juce::ValueTree tree;
        EXPECT_TRUE (BoundedValueTreeReader::read (out.getData(), out.getDataSize(), tree).wasOk());
        EXPECT_EQ (tree.getNumChildren(), (count + 99) / 100);
    };

    const std::pair<const char*, std::function<void (const std::string&, int)>> readers[] = {
        { "BoundedXmlReader::parse, attribute names", xmlAttributes },
        { "BoundedXmlReader::parse, element names", xmlTags },
        { "outside_data::parseJson, keys", jsonKeys },
        { "BoundedValueTreeReader::read, property names", treeProperties },
    };

    for (const auto& [reader, read] : readers)
    {
        const auto growth = growthOfNewNames (read);
        EXPECT_LT (growth, growthBound) << reader << ": a document of 80,000 new names took " << growth << " times as long as one of 10,000";
    }
}

} // namespace name_pool_tests
