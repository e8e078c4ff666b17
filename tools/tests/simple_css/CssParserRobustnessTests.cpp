/*
 * Feeds cut-off, random and deeply nested texts through the whole chain of parse,
 * createCollection, lookup and expression evaluation. An error from the parser is an accepted
 * outcome as long as it names a line; a crash, a hang or a NaN is not. The tests share one helper
 * that runs these steps in order.
 */
#include <gtest/gtest.h>

#include "tools/simple_css/ExpressionParser.h"
#include "tools/simple_css/Parser.h"

namespace
{
using namespace quor::simple_css;

/** Parses, builds and reads back every value; a failure must carry a location. */
void expectCleanOutcome (const juce::String& text)
{
    Parser parser (text);
    const auto r = parser.parse();

    if (r.failed())
    {
        ASSERT_TRUE (r.getErrorMessage().startsWith ("Line ")) << r.getErrorMessage();
    }

    // The collection is built even after a failed parse, since rules finished before the error are
    // kept.
    auto collection = parser.createCollection();

    for (auto* sheet : collection.list)
    {
        sheet->forEachProperty ([sheet] (PseudoElementType e, Property& p)
        {
            for (const auto& entry : p.values)
            {
                // The key uses the entry's own state and pseudo-element, so the lookup asks for
                // exactly what was stored. Colours and plain texts are evaluated too.
                const auto v = sheet->getPropertyValueString ({ p.name, entry.state, e });
                EXPECT_FALSE (std::isnan (ExpressionParser::evaluate (v, { true, { 0, 0, 10, 10 }, 16.0f })));
            }

            return false;
        });
    }
}

const char* const sampleSheet =
    "* { --a: 1px; }\n@import url(x.css);\n.a:hover::before, #b .c { margin: 1px 2px; color: var(--a);"
    " transform: rotate(10deg) scale(2); box-shadow: 1px 1px red, inset 0 0 2px blue; content: 'x y';"
    " transition: color 1s ease-in 10ms; width: calc(100% - min(2em, 5px)); }\n"
    "element(abc)::after { background: linear-gradient(to right, red 10%, rgba(0, 0, 0, 0.5)); }";

TEST (CssParserRobustness, EveryTruncationEndsCleanly)
{
    const juce::String text (sampleSheet);

    // The end is included, so the empty and the full text run too.
    for (int i = 0; i <= text.length(); ++i)
        expectCleanOutcome (text.substring (0, i));
}

TEST (CssParserRobustness, RandomTextsEndCleanly)
{
    const juce::String alphabet (" \n\t{}();:,.#@*!'\"/-_%0123456789abcdefpx~|\\\xc3\xa4");
    juce::Random random (36);

    for (int n = 0; n < 400; ++n)
    {
        juce::String text;
        const auto length = random.nextInt (120);

        for (int i = 0; i < length; ++i)
            text << juce::String::charToString (alphabet[random.nextInt (alphabet.length())]);

        expectCleanOutcome (text);
    }
}

TEST (CssParserRobustness, DeepNestingIsBounded)
{
    // The brackets are not closed. A parser that recurses once per bracket without a limit would
    // use up the stack at this depth.
    const auto open = juce::String::repeatedString ("(", 100000);
    expectCleanOutcome ("a { width: calc" + open + "; }");
    expectCleanOutcome ("a { transform: scale" + open + "; }");
    expectCleanOutcome ("a { width: " + juce::String::repeatedString ("calc(", 20000) + "1px; }");
    expectCleanOutcome (juce::String::repeatedString ("a ", 20000) + "{ color: red; }");
}

} // namespace
