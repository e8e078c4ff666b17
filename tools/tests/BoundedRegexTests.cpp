// The bounded regular-expression matcher: what it refuses, that every search ends (step
// budget, checkpoint), and that long texts and deep patterns never exhaust a small stack.
// Its answers on valid patterns are compared with node.js in the scripting tests
// (ApiConversions.RegularExpressionsAgreeWithNode).

#include "tools/regex/BoundedRegex.h"
#include "quor_test/SmallStackThread.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <stdexcept>

namespace
{
using quor::BoundedRegex;

// Each call compiles the pattern anew and starts a fresh budget, so no case spends steps left over
// from another. Tests that share a budget or set a checkpoint call search directly instead.
BoundedRegex::Status searchIn (const std::string& pattern, const std::string& text, BoundedRegex::Match& m,
                               int64_t budget = BoundedRegex::defaultStepBudget)
{
    BoundedRegex re (pattern);
    BoundedRegex::Budget b;
    b.stepsLeft = budget;
    return re.search (text.data(), text.size(), m, b);
}

TEST (BoundedRegex, RefusesWhatTheGrammarDoesNotHave)
{
    // Several entries differ from an accepted pattern below by one detail: "(a)\\2" names a group
    // that does not exist while "(a)\\1" is fine, and "{2}" has nothing to repeat while "a{2}"
    // has.
    const char* invalid[] = {
        "(", ")", "a)", "[a", "[z-a]", "*", "a**", "+a", "?", "{2}", "a{3,2}", "a{1001}", "a{2,5000}",
        "(?<=a)b", "(?<name>a)", "(?x)", "\\", "a\\", "\\q", "\\xZZ", "\\u12", "\\u0100", "\\c1",
        "(a)\\2", "\\1", "^*", "$+", "\\b{2}", "\\01",
    };

    for (auto p : invalid)
        EXPECT_FALSE (BoundedRegex (p).isValid()) << p;

    const char* valid[] = {
        "", "a|", "|", "()", "(?:)", "a{2}", "a{2,}", "a{,2}", "x\\{5000}", "}", "]", "a{", "[]", "[^]", "[a-]",
        "[\\d-z]", "\\x41", "\\u0041", "\\cJ", "\\0", "(a)\\1", "(?=a)*", "\\/", "[\\b]",
    };

    for (auto p : valid)
        EXPECT_TRUE (BoundedRegex (p).isValid()) << p;

    // Nesting, size and NUL bytes.
    EXPECT_TRUE (BoundedRegex (std::string (BoundedRegex::maxNesting, '(') + "a" + std::string (BoundedRegex::maxNesting, ')')).isValid());
    EXPECT_FALSE (BoundedRegex (std::string (BoundedRegex::maxNesting + 2, '(') + "a" + std::string (BoundedRegex::maxNesting + 2, ')')).isValid());
    // The explicit length 3 keeps the NUL and the b in the string; built from the bare literal it
    // would end at the NUL and leave the valid pattern "a".
    EXPECT_FALSE (BoundedRegex (std::string ("a\0b", 3)).isValid());
    EXPECT_FALSE (BoundedRegex (std::string (BoundedRegex::maxPatternBytes + 1, 'a')).isValid());
    // Only 27 characters, but the nested counts multiply to 1000 * 1000 * 1000 copies of a, so the
    // limit on pattern bytes alone would let it through.
    EXPECT_FALSE (BoundedRegex ("((((a{1000}){1000}){1000}))").isValid()) << "a program spelt out beyond its size limit";
}

TEST (BoundedRegex, MatchesAndGroupsAreByteRanges)
{
    // Entry 0 is the whole match and the others are the capture groups, each as start and end
    // offset with the end excluded. { -1, -1 } marks a group that took no part, and an empty list
    // means no match is expected.
    struct Case { const char* pattern; std::string text; std::vector<std::pair<int, int>> groups; };

    // Groups are cleared on each pass of a loop: "(a|(b))+" on "ba" sets group 2 to the b in its
    // first pass, then the second pass takes the a and leaves group 2 at { -1, -1 }.
    const Case cases[] = {
        { "b+", "abbbc", { { 1, 4 } } },
        { "(x)?y", "y", { { 0, 1 }, { -1, -1 } } },
        { "^a", "ba", {} },
        { "a$", "aab", {} },
        { "a$", "ba", { { 1, 2 } } },
        { "\\bb", "ab b", { { 3, 4 } } },
        { ".", "\n\rx", { { 2, 3 } } },
        { "(a|(b))+", "ba", { { 0, 2 }, { 1, 2 }, { -1, -1 } } },
        { "(a*)*", "b", { { 0, 0 }, { -1, -1 } } },
        { "\\xc3.", "x\xc3\xa4", { { 1, 3 } } },
    };

    for (const auto& c : cases)
    {
        BoundedRegex::Match m;
        const auto status = searchIn (c.pattern, c.text, m);
        EXPECT_EQ (status, c.groups.empty() ? BoundedRegex::Status::noMatch : BoundedRegex::Status::matched) << c.pattern;
        // This also holds for failed searches: groups must then be empty, not filled with partial
        // captures.
        EXPECT_EQ (m.groups, c.groups) << c.pattern;
    }
}

TEST (BoundedRegex, EverySearchEndsWithinItsBudget)
{
    // Exponential backtracking: stopped by the step budget, whatever the text.
    BoundedRegex::Match m;
    // Each a can be taken by either alternative, so 40 of them give 2^40 paths to try before the
    // missing b is certain.
    EXPECT_EQ (searchIn ("(a|a)*b", std::string (40, 'a'), m), BoundedRegex::Status::tooComplex);
    EXPECT_EQ (searchIn ("(a+)+$", std::string (40, 'a') + "!", m), BoundedRegex::Status::tooComplex);

    // The budget is what bounds the work: a small one stops even a plain search.
    EXPECT_EQ (searchIn ("z", std::string (10000, 'a'), m, 100), BoundedRegex::Status::noMatch) << "memchr finds no candidate";
    // A class gets no memchr shortcut, so the start positions cost steps and 100 run out long
    // before 10000 bytes are covered.
    EXPECT_EQ (searchIn ("[z]", std::string (10000, 'a'), m, 100), BoundedRegex::Status::tooComplex);
    EXPECT_EQ (searchIn ("[z]", std::string (10000, 'a'), m), BoundedRegex::Status::noMatch);

    // One budget serves several searches of a request.
    BoundedRegex re ("a");
    BoundedRegex::Budget shared;
    // The searches draw on the same 50 steps. Were the budget refilled for each one, all 100 start
    // positions would match.
    shared.stepsLeft = 50;
    const std::string text (100, 'a');
    int found = 0;

    for (size_t start = 0; start < text.size(); ++start)
    {
        if (re.search (text.data() + start, text.size() - start, m, shared) != BoundedRegex::Status::matched)
            break;

        ++found;
    }

    EXPECT_GT (found, 0);
    EXPECT_LT (found, 50);
}

TEST (BoundedRegex, TheCheckpointCanStopASearch)
{
    BoundedRegex re ("(a|a)*b");
    BoundedRegex::Budget budget;
    // With practically unlimited steps, only the checkpoint can end this search.
    budget.stepsLeft = std::numeric_limits<int64_t>::max();
    int calls = 0;
    budget.checkpoint = [&calls]
    {
        if (++calls == 10)
            throw std::runtime_error ("stopped");
    };

    const std::string text (40, 'a');
    BoundedRegex::Match m;
    EXPECT_THROW (re.search (text.data(), text.size(), m, budget), std::runtime_error);
    EXPECT_EQ (calls, 10);
}

TEST (BoundedRegex, LongTextsAndDeepPatternsFitASmallStack)
{
    struct SmallStack : public juce::Thread
    {
        // A matcher recursing once per character would need a million frames for the long text,
        // far more than a stack of this order holds.
        SmallStack() : juce::Thread ("regex test", quor::test::stackSizeFor (256 * 1024 * quor::test::sanitizerStackFactor)) {}

        void run() override
        {
            BoundedRegex::Match m;
            const std::string text (1000000, 'a');
            // The unlimited budget keeps a million characters from ending as tooComplex. The
            // status is compared first because groups[0] exists only after a match.
            longText = searchIn ("(?:a|b)*$", text, m, std::numeric_limits<int64_t>::max()) == BoundedRegex::Status::matched
                    && m.groups[0] == std::make_pair (0, 1000000);

            const auto depth = BoundedRegex::maxNesting - 1; // the lookahead is one more level
            const auto nested = std::string ((size_t) depth, '(') + "(?=a)a" + std::string ((size_t) depth, ')');
            deepPattern = searchIn (nested, "xa", m) == BoundedRegex::Status::matched && m.groups[0] == std::make_pair (1, 2);
        }

        bool longText = false, deepPattern = false;
    };

    SmallStack thread;
    ASSERT_TRUE (thread.startThread());
    // The flags are read only once the thread has ended, so they need no lock.
    thread.waitForThreadToExit (-1);
    EXPECT_TRUE (thread.longText);
    EXPECT_TRUE (thread.deepPattern);
}

} // namespace
