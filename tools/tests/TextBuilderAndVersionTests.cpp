/*
 * Pins down a string builder that holds short text inline and longer text on the heap, a version
 * comparison and a rule for choosing a tempo. The builder tests follow length, capacity and
 * storage through appends, clearing and resizing. The version tests go from text to three numbers
 * and then to the update decision. Most tests with several inputs run through a list of cases and
 * name the failing one in the message.
 */
#include "tools/text/SemanticVersionChecker.h"
#include "tools/text/StringBuilder.h"
#include "tools/text/TempoRule.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace text_builder_and_version_tests_testfile
{

using quor::SemanticVersionChecker;
using quor::StringBuilder;

TEST (TextStringBuilder, AppendGrowsToExactlyTheNeededSize)
{
    StringBuilder b;
    EXPECT_EQ (b.getLength(), 0u);
    EXPECT_STREQ (b.getData(), "");

    b.append ("abc");
    // Capacity includes the closing zero: 3 characters need 4 bytes, and the 100 after the next
    // append need 101.
    EXPECT_EQ (b.getCapacity(), 4u);
    EXPECT_FALSE (b.isUsingHeap());

    const std::string hundred (97, 'x');
    b.append (hundred.c_str());
    EXPECT_EQ (b.getLength(), 100u);
    EXPECT_EQ (b.getCapacity(), 101u);
    EXPECT_TRUE (b.isUsingHeap());
    EXPECT_EQ (std::string (b.getData()), "abc" + hundred);
    // getEnd points at the closing zero, the place where further text is written.
    EXPECT_EQ (*b.getEnd(), 0);

    // Clearing also gives up the heap block, and the builder stays usable for the append that
    // follows.
    b.clear();
    EXPECT_FALSE (b.isUsingHeap());
    EXPECT_EQ (b.getLength(), 0u);
    b.append ("again");
    EXPECT_STREQ (b.getData(), "again");
}

TEST (TextStringBuilder, AppendsNumbersIdsAndMultiByteText)
{
    StringBuilder b;
    // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
    // have a wider type. The text is a sign and ten digits, 11 bytes.
    b.append (-2147483647 - 1);
    EXPECT_EQ (b.getLength(), 11u);
    EXPECT_STREQ (b.getData(), "-2147483648");

    StringBuilder ids;
    ids.append (quor::dispatch::HashedCharPtr ("modules")).append (".").append (42);
    EXPECT_STREQ (ids.getData(), "modules.42");

    StringBuilder utf;
    // The literal is split before the "e" because a hex escape would take that letter as another
    // digit. Length counts bytes: these 7 characters take 11.
    const char* text = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac";
    utf.append (text);
    EXPECT_EQ (utf.getLength(), std::strlen (text));
    EXPECT_EQ (utf.toString(), juce::String::fromUTF8 (text));
}

TEST (TextStringBuilder, AdvanceCountsBytesWrittenBehindTheText)
{
    StringBuilder b;
    b.append ("n=");
    // Space comes first, since growing can move the storage and make an earlier getEnd pointer
    // stale. memcpy writes no closing zero here, yet the text must read back as ended after
    // advance.
    b.ensureSpaceFor (3);
    std::memcpy (b.getEnd(), "123", 3);
    b.advance (3);
    EXPECT_STREQ (b.getData(), "n=123");
}

TEST (TextStringBuilder, SetCapacityMovesBetweenInlineAndHeapStorage)
{
    // from and to are capacities, closing zero included; a fill other than 10 stands for the
    // 150-character text.
    struct Case { const char* name; int fill; uint64_t from; uint64_t to; bool keep; bool heapAfter; std::string expected; };

    const std::string ten = "0123456789";
    const std::string many (150, 'm');

    // A kept text is cut to one byte less than the new capacity: 10 leaves 9 characters, and 100
    // leaves 99 of the 150.
    const std::vector<Case> cases {
        { "10 to 100 keeps the text", 10, 11, 100, true, true, ten },
        { "100 to 10 keeps the first bytes", 10, 100, 10, true, false, ten.substr (0, 9) },
        { "64 to 10 returns inline", 10, 64, 10, true, false, ten.substr (0, 9) },
        { "200 to 100 copies 100 bytes", 150, 200, 100, true, true, many.substr (0, 99) },
        { "without keeping the content", 10, 11, 100, false, true, "" },
    };

    for (const auto& c : cases)
    {
        StringBuilder b;
        b.setCapacity (c.from, false);
        // The text fits the first capacity in each case (10 + 1 in 11, 150 + 1 in 200), so this
        // append does not grow the storage before the resize under test.
        b.append (c.fill == 10 ? ten.c_str() : many.c_str());
        b.setCapacity (c.to, c.keep);

        EXPECT_EQ (b.getCapacity(), c.to) << c.name;
        EXPECT_EQ (b.isUsingHeap(), c.heapAfter) << c.name;
        EXPECT_EQ (std::string (b.getData()), c.expected) << c.name;
        EXPECT_EQ (b.getLength(), c.expected.size()) << c.name;
    }
}

TEST (TextSemanticVersion, ParsesThreeNumbersWithOptionalV)
{
    struct Case { const char* text; bool valid; int major, minor, patch; };

    // The number of parts decides validity, not their content: "x" reads as 0 and "4beta" as 4,
    // while two or four parts are refused.
    const std::vector<Case> cases {
        { "v1.2.3", true, 1, 2, 3 },
        { "V2.0.10", true, 2, 0, 10 },
        { "1.2", false, 0, 0, 0 },
        { "1.2.3.4", false, 0, 0, 0 },
        { "3.x.7", true, 3, 0, 7 },
        { "10.4beta.1", true, 10, 4, 1 },
    };

    for (const auto& c : cases)
    {
        SemanticVersionChecker::Version v;
        SemanticVersionChecker::parseVersion (v, c.text);
        EXPECT_EQ (v.valid, c.valid) << c.text;
        EXPECT_EQ (v.major, c.major) << c.text;
        EXPECT_EQ (v.minor, c.minor) << c.text;
        EXPECT_EQ (v.patch, c.patch) << c.text;
    }

    // Starts from valid, nonzero numbers, since zeros could not show whether a refused text resets
    // them.
    SemanticVersionChecker::Version kept { true, 4, 5, 6 };
    SemanticVersionChecker::parseVersion (kept, "1.2");
    EXPECT_FALSE (kept.valid);
    EXPECT_EQ (kept.major, 4); // an invalid text leaves the numbers as they were
}

TEST (TextSemanticVersion, ComparesMajorThenMinorThenPatch)
{
    struct Case { const char* oldText; const char* newText; bool update; };

    // Parts compare as numbers, so 10 is above 2 although it sorts lower as text. A smaller major
    // decides at once: 1.9.9 is no update to 2.0.0.
    const std::vector<Case> cases {
        { "1.2.3", "1.10.0", true },
        { "1.2.3", "1.2.3", false },
        { "1.2.3", "1.2.4", true },
        { "2.0.0", "1.9.9", false },
        { "1.9.9", "2.0.0", true },
        { "v1.0.0", "1.0.1", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SemanticVersionChecker (c.oldText, c.newText).isUpdate(), c.update) << c.oldText << " -> " << c.newText;
}

TEST (TextTempoRule, HostTempoWinsUnlessTheClockPrefersItsOwn)
{
    struct Case { double host, internal; bool prefer; int mode; double expected; };

    // A tempo of zero or below counts as absent: the other one is used whatever the preference,
    // and 120 when both are absent. With both present, the internal one wins only if preferred and
    // the mode is 2, 3 or 5; modes 1 and 4 stay with the host.
    const std::vector<Case> cases {
        { 0, 0, false, 0, 120 },
        { -5, 0, true, 2, 120 },
        { 90, 0, true, 2, 90 },
        { 0, 140, false, 0, 140 },
        { 90, 140, false, 2, 90 },
        { 90, 140, true, 2, 140 },
        { 90, 140, true, 3, 140 },
        { 90, 140, true, 5, 140 },
        { 90, 140, true, 1, 90 },
        { 90, 140, true, 4, 90 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (quor::chooseTempo (c.host, c.internal, c.prefer, c.mode), c.expected)
            << c.host << " " << c.internal << " " << c.prefer << " " << c.mode;
}

} // namespace text_builder_and_version_tests_testfile
