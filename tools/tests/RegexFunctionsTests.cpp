/*
 * Tests regular expression helpers with fixed expectations and by comparison with node.js. For the
 * comparison, the rows of one table are written as JSON to a temporary file, a script run by node
 * answers them in the same order, and the answers are matched to the rows by index. The fixed
 * tests cover malformed patterns, groups that took no part, character positions and the limits of
 * the bounded search. Without node the comparison is skipped and the fixed tests still run.
 */
#include "tools/helpers/RegexFunctions.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

namespace regex_functions_tests
{
using quor::RegexFunctions;

// One question for both sides. The strings are raw UTF-8 bytes and go through String::fromUTF8
// before use; group matters to findAllMatches alone.
struct RegexCase
{
    const char* pattern;
    const char* text; // UTF-8
    int group;
};

// One table for our functions and for node.js, which answers the same questions
// with JavaScript's own regular expressions.
const RegexCase regexTable[] = {
    { "[a-z]+", "123abc456def", 0 },
    { "(\\d+)-(\\d+)", "ab12-34cd56-78", 1 },
    { "(\\d+)-(\\d+)", "xx12-34yy", 2 },
    { "ab", "xxabxab", 0 },
    { "(a)|(b)", "ab", 2 },
    { "\\bcat", "concat cat", 0 },
    { "^ab", "abab", 0 },
    { "ab$", "abab", 0 },
    { "a(?=c)", "ab ac", 0 },
    { "a(?!b)", "ab ac", 0 },
    { "(\\w+)@(\\w+)\\.com", "mail joe@example.com and ann@test.com", 2 },
    { "colou?r", "color colour", 0 },
    { "x{2,3}", "xxxxxxx", 0 },
    { "(a+)(b*)", "aab a", 2 },
    { "\\s+", "a  b\tc", 0 },
    { "(ab)\\1", "ababab", 0 },
    { "a.*?b", "aXbYb", 0 },
    { "a*", "baab", 0 },
    { "", "abc", 0 },
    { "\\d{3}", "no digits", 0 },
    { "[A-Z][a-z]*", "Grüße aus Köln", 0 },
    { "\xc3\xbc\\w*", "Grüße aus München", 0 },
    { "(x)(y)?", "x xy", 2 },
    { "[a-", "abc", 0 },
    { "(ab", "abc", 0 },
    { "a{2,1}", "aa", 0 },
    { "*a", "aa", 0 },
};

TEST (RegexFunctions, SearchesAnywhereAndSurvivesMalformedExpressions)
{
    // A match anywhere in the text is enough, so "b+" is found in the middle; a pattern has to
    // bring its own ^ and $ to cover the whole text. A malformed pattern gives the same answer as
    // no match.
    EXPECT_TRUE (RegexFunctions::matchesWildcard ("b+", "aaabbbccc"));
    EXPECT_FALSE (RegexFunctions::matchesWildcard ("^b+$", "aaabbbccc"));
    EXPECT_FALSE (RegexFunctions::matchesWildcard ("[abc", "abc"));
    EXPECT_TRUE (RegexFunctions::getFirstMatch ("[abc", "abc").isEmpty());
    EXPECT_TRUE (RegexFunctions::findAllMatches ("(x", "x", 0).isEmpty());
    EXPECT_TRUE (RegexFunctions::findMatchRanges ("(x", "x").isEmpty());
}

TEST (RegexFunctions, FirstMatchListsTheWholeMatchAndItsGroups)
{
    EXPECT_EQ (RegexFunctions::getFirstMatch ("(\\d+)-(\\d+)", "ab12-34cd"), juce::StringArray ({ "12-34", "12", "34" }));
    // A group that took no part keeps its place as an empty string, so index 2 is still group 2:
    // "(a)|(b)" on "b" gives "b", "", "b".
    EXPECT_EQ (RegexFunctions::getFirstMatch ("(a)|(b)", "b"), juce::StringArray ({ "b", "", "b" }));
    EXPECT_TRUE (RegexFunctions::getFirstMatch ("z", "abc").isEmpty());
}

TEST (RegexFunctions, RangesOfSuccessiveMatches)
{
    using R = juce::Range<int>;
    // The end of a range is exclusive: in "xxabxab" the matches cover characters 2 to 3 and 5 to
    // 6.
    EXPECT_EQ (RegexFunctions::findMatchRanges ("ab", "xxabxab"), juce::Array<R> ({ R (2, 4), R (5, 7) }));

    // Placed where the match is, not where its text first occurs.
    EXPECT_EQ (RegexFunctions::findMatchRanges ("\\bcat", "concat cat"), juce::Array<R> ({ R (7, 10) }));

    // Character positions, not bytes.
    EXPECT_EQ (RegexFunctions::findMatchRanges ("b+", juce::String::fromUTF8 ("äbb äb")), juce::Array<R> ({ R (1, 3), R (5, 6) }));

    // The walk ends at an empty match.
    EXPECT_TRUE (RegexFunctions::findMatchRanges ("a*", "baab").isEmpty());
}

TEST (RegexFunctions, FindAllMatchesSkipsGroupsTheExpressionDoesNotHave)
{
    // The pairs "12" and "34" match and give their second digits; the lone "5" does not match and
    // adds nothing.
    EXPECT_EQ (RegexFunctions::findAllMatches ("(\\d)(\\d)", "12 34 5", 2), juce::StringArray ({ "2", "4" }));
    // A group number that is too high or negative yields an empty list, not the whole match in its
    // place.
    EXPECT_TRUE (RegexFunctions::findAllMatches ("\\d", "12", 1).isEmpty());
    EXPECT_TRUE (RegexFunctions::findAllMatches ("\\d", "12", -1).isEmpty());
}

//==============================================================================
// The node.js side: for every case it prints whether the pattern compiles, the
// first match with its groups, every match's group and the ranges of the
// non-empty matches up to the first empty one.
const char* nodeScript = R"JS(
const fs = require('fs');
const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const text = x => x === undefined ? '' : x;
const out = cases.map(c => {
  let re;
  try { re = new RegExp(c.pattern, 'g'); } catch (e) { return { valid: false }; }
  const first = c.text.match(new RegExp(c.pattern));
  const all = [], ranges = [];
  let stopped = false;
  for (const m of c.text.matchAll(re)) {
    if (c.group < m.length) all.push(text(m[c.group]));
    if (stopped) continue;
    if (m[0].length === 0) { stopped = true; continue; }
    ranges.push([m.index, m.index + m[0].length]);
  }
  return { valid: true, test: new RegExp(c.pattern).test(c.text),
           first: first ? Array.from(first, text) : [], all, ranges };
});
process.stdout.write(JSON.stringify(out));
)JS";

// Turns a parsed JSON array into strings for comparison; a value that is not an array gives an
// empty list.
juce::StringArray toStringArray (const juce::var& v)
{
    juce::StringArray a;
    if (auto* arr = v.getArray())
        for (auto& x : *arr)
            a.add (x.toString());
    return a;
}

TEST (RegexFunctions, AgreesWithNodeOnTheSharedTable)
{
    if (! quor::test::isProgramAvailable ({ "node", "--version" }))
        GTEST_SKIP() << "node.js is not installed: the comparison with JavaScript's regular expressions was skipped";

    juce::Array<juce::var> cases;
    for (auto& c : regexTable)
    {
        // The object is reference counted and the var made from it below takes it over, so it is
        // not deleted here.
        auto* o = new juce::DynamicObject();
        o->setProperty ("pattern", juce::String::fromUTF8 (c.pattern));
        o->setProperty ("text", juce::String::fromUTF8 (c.text));
        o->setProperty ("group", c.group);
        cases.add (juce::var (o));
    }

    // Each TemporaryFile deletes its file when it goes out of scope, so both have to live until
    // node has ended.
    juce::TemporaryFile script (".js"), data (".json");
    ASSERT_TRUE (script.getFile().replaceWithText (nodeScript));
    ASSERT_TRUE (data.getFile().replaceWithText (juce::JSON::toString (juce::var (cases))));

    juce::StringArray command;
    command.add ("node");
    command.add (script.getFile().getFullPathName());
    // The script reads this path as process.argv[2], after node itself and the script, so the
    // order of the arguments matters.
    command.add (data.getFile().getFullPathName());

    juce::String output;
    ASSERT_GE (quor::test::runProgram (command, &output, 120000), 0) << "node did not end within 120 s";

    const auto results = juce::JSON::parse (output);
    ASSERT_TRUE (results.isArray()) << output;
    // Results carry no pattern of their own and are paired with the table by position, so the
    // counts must agree before the loop indexes both.
    ASSERT_EQ (results.size(), (int) std::size (regexTable));

    for (int i = 0; i < results.size(); ++i)
    {
        const auto& c = regexTable[i];
        const auto pattern = juce::String::fromUTF8 (c.pattern);
        const auto text = juce::String::fromUTF8 (c.text);
        const auto& js = results[i];
        SCOPED_TRACE ("/" + pattern + "/ on \"" + text + "\"");

        // A pattern that JavaScript rejects, such as "(ab", must come back from all four functions
        // as no match. Its result has no other fields, hence the continue.
        if (! (bool) js["valid"])
        {
            EXPECT_FALSE (RegexFunctions::matchesWildcard (pattern, text));
            EXPECT_TRUE (RegexFunctions::getFirstMatch (pattern, text).isEmpty());
            EXPECT_TRUE (RegexFunctions::findAllMatches (pattern, text, c.group).isEmpty());
            EXPECT_TRUE (RegexFunctions::findMatchRanges (pattern, text).isEmpty());
            continue;
        }

        EXPECT_EQ (RegexFunctions::matchesWildcard (pattern, text), (bool) js["test"]);
        EXPECT_EQ (RegexFunctions::getFirstMatch (pattern, text), toStringArray (js["first"]));
        // Unlike the ranges, this list goes on past empty matches: "a*" on "baab" gives "", "aa",
        // "", "", while its ranges stay empty because the first match is empty.
        EXPECT_EQ (RegexFunctions::findAllMatches (pattern, text, c.group), toStringArray (js["all"]));

        juce::Array<juce::Range<int>> expectedRanges;
        if (auto* arr = js["ranges"].getArray())
            for (auto& r : *arr)
                expectedRanges.add ({ (int) r[0], (int) r[1] });

        // JavaScript counts UTF-16 units and our ranges count characters; the two agree because
        // the table's texts have no character outside the basic plane. In "Grüße aus München" the
        // pattern "ü\w*" gives 2 to 3 and 11 to 17, as \w does not take the ß.
        EXPECT_EQ (RegexFunctions::findMatchRanges (pattern, text), expectedRanges);
    }
}

TEST (RegexFunctions, BoundedRangesSayWhyTheyStopped)
{
    using Outcome = RegexFunctions::BoundedRanges::Outcome;
    using R = juce::Range<int>;

    auto all = RegexFunctions::findMatchRangesWithin ("a+", "xaa a", 1000000, 100);
    EXPECT_EQ (all.outcome, Outcome::complete);
    EXPECT_EQ (all.ranges, (juce::Array<R> { R (1, 3), R (4, 5) }));

    // Here a malformed pattern has an outcome of its own, where findMatchRanges returns just an
    // empty array.
    EXPECT_EQ (RegexFunctions::findMatchRangesWithin ("(a", "aaa", 1000000, 100).outcome, Outcome::invalidPattern);

    // Five matches are possible and three are allowed: the search stops with the first three kept
    // and says that it was cut short.
    auto capped = RegexFunctions::findMatchRangesWithin ("a", "aaaaa", 1000000, 3);
    EXPECT_EQ (capped.outcome, Outcome::tooManyMatches);
    EXPECT_EQ (capped.ranges.size(), 3);

    // One budget for the whole text: a pattern that backtracks over a long run stops there.
    const auto run = juce::String::repeatedString ("a", 5000);
    // The run has no c, so the match must fail, but each stretch of a's can be split into a and aa
    // in a fast-growing number of ways. The budget of 20000 ends the attempt.
    auto stopped = RegexFunctions::findMatchRangesWithin ("(a|aa)*c", run, 20000, 100);
    EXPECT_EQ (stopped.outcome, Outcome::tooComplex);

    // Character offsets, not bytes: a match after two-byte and three-byte characters.
    const auto text = juce::String (juce::CharPointer_UTF8 ("\xc3\xa4\xe2\x82\xac x \xc3\xb6x"));
    // The first x is character 3 but byte 6, since the two characters before the space take two
    // and three bytes.
    auto wide = RegexFunctions::findMatchRangesWithin ("x", text, 1000000, 100);
    EXPECT_EQ (wide.ranges, (juce::Array<R> { R (3, 4), R (6, 7) }));

    // A global search continues after the last match and still sees the text before it.
    auto bounded = RegexFunctions::findMatchRangesWithin ("\\bfo", "fofo fo", 1000000, 100);
    // The "fo" at 2 follows an "o", so \b fails there. A search restarted on the rest of the text
    // alone would take it for the start of a word and add the range 2 to 4.
    EXPECT_EQ (bounded.ranges, (juce::Array<R> { R (0, 2), R (5, 7) }));
}

} // namespace regex_functions_tests
