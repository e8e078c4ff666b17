/*
 * Runs CSS texts through Parser and checks what comes out: the status and located error text, the
 * warnings, the raw rules and the finished sheets with their expanded properties. Many cases use
 * one helper that parses and builds on construction and then reads values by name, state,
 * pseudo-element and sheet index. The last test compares the dump of a whole sheet file with a
 * stored text and is skipped without its data folder.
 */
#include <gtest/gtest.h>

#include "tools/simple_css/Parser.h"

namespace
{
using namespace quor::simple_css;

struct Parsed
{
    explicit Parsed (const juce::String& text) : parser (text), result (parser.parse()), collection (parser.createCollection()) {}

    // The index is not checked, so a test that expects no sheets has to look at collection.list
    // instead.
    StyleSheet& sheet (int i = 0) { return *collection.list[i]; }

    juce::String value (const juce::String& name, int state = 0, PseudoElementType e = PseudoElementType::None, int i = 0)
    {
        return sheet (i).getPropertyValue ({ name, state, e }).valueAsString;
    }

    // Tells a property that was not stored from one with an empty value, which value() cannot. It
    // looks at the element itself, not at its pseudo-elements.
    bool has (const juce::String& name, int i = 0)
    {
        for (const auto& p : sheet (i).getProperties (PseudoElementType::None))
            if (p.name == name)
                return true;
        return false;
    }

    // The order of these three members matters: C++ initialises them in order of declaration, and
    // the collection has to be built after parse() has run on the parser.
    Parser parser;
    juce::Result result;
    StyleSheet::Collection collection;
};

TEST (CssParser, EmptyTextsAndComments)
{
    for (auto* text : { "", "   \n\t", "/* only */ /* comments */", "/* unterminated" })
    {
        Parsed p (text);
        EXPECT_TRUE (p.result.wasOk()) << text;
        EXPECT_TRUE (p.collection.list.isEmpty()) << text;
    }
}

TEST (CssParser, ErrorsAreLocated)
{
    struct Case { const char* text; const char* error; size_t rulesKept; };
    // Lines and columns start at 1 and name the spot where the parser stopped: in "div { color:
    // red }" the closing brace is character 18. At the end of the text it is one past the last
    // character, so 4 for "div". Columns count characters, not bytes, so the brace in the last
    // case is at 6 although a two-byte letter precedes it.
    const Case cases[] = {
        { "div {\n  color: red;\n @", "Line 3, column 2: Expected token: }", 0 },
        { "div { color: red }", "Line 1, column 18: Expected ;", 0 },
        { "p { width: 1px; }\ndiv { color: red}", "Line 2, column 17: Expected ;", 1 },
        { "div > p { }", "Line 1, column 5: Expected token: css keyword", 0 },
        { "div + p { }", "Line 1, column 5: Expected token: css keyword", 0 },
        { "div { a: 1; } // x", "Line 1, column 15: Expected token: css keyword", 1 },
        { "div", "Line 1, column 4: Expected token: {", 0 },
        { "div { color: ; }", "Line 1, column 14: Expected token: value", 0 },
        { "element(x { }", "Line 1, column 11: Expected token: )", 0 },
        { "\xc3\xa4\xc3\xb6 {\n\xc3\xa4: 1 }", "Line 2, column 6: Expected ;", 0 },
    };

    for (const auto& c : cases)
    {
        Parser parser (juce::String::fromUTF8 (c.text));
        const auto r = parser.parse();
        EXPECT_TRUE (r.failed()) << c.text;
        EXPECT_EQ (r.getErrorMessage(), c.error) << c.text;
        EXPECT_EQ (parser.getRawRules().size(), c.rulesKept) << c.text;
    }
}

TEST (CssParser, WarningsForUnknownWordsDoNotStopTheParse)
{
    Parsed p ("foo { colr: red; }\nbutton:hovr { color: red; }");
    EXPECT_TRUE (p.result.wasOk());
    EXPECT_EQ (p.parser.getWarnings(), juce::StringArray ({ "Line 1, column 1: unsupported type: foo",
                                                            "Line 1, column 7: unsupported property: colr",
                                                            "Line 2, column 8: unsupported pseudo-class: hovr" }));
}

TEST (CssParser, AnyWhiteSpaceOrCommentSeparatesValues)
{
    Parsed p ("div {\n  border: 1px\tsolid/*c*/red\n;\n  margin: 1px\n2px;\n  width: 5px\n}");
    ASSERT_TRUE (p.result.failed()); // the last value is not closed by ";"
    EXPECT_EQ (p.result.getErrorMessage(), "Line 7, column 1: Expected ;");

    Parsed q ("div {\n  border: 1px\tsolid/*c*/red\n;\n  margin: 1px\n2px;\n  width: 5px;\n}");
    ASSERT_TRUE (q.result.wasOk()) << q.result.getErrorMessage();
    EXPECT_EQ (q.value ("border-width"), "1px");
    EXPECT_EQ (q.value ("border-style"), "solid");
    EXPECT_EQ (q.value ("border-color"), "0xFFFF0000");
    EXPECT_EQ (q.value ("margin-left"), "2px");
    EXPECT_EQ (q.value ("width"), "5px");
}

TEST (CssParser, ShorthandsExpand)
{
    Parsed p ("a { margin: 1px 2px 3px 4px; border-radius: 1px 2px 3px 4px; padding: 5px; }"
              "b { border-radius: 1px 2px 3px; font-family: Inter, Arial; border: 1px solid lemonchiffon; margin-top: 7px 8px; }"
              "c { padding: 1px 2px; border-radius: 9px 8px; }");
    ASSERT_TRUE (p.result.wasOk());

    struct Case { int sheet; const char* name; const char* value; };
    // Four values go clockwise from the top, or from the top left corner for a radius. With two, a
    // margin or padding takes top and bottom from the first; a radius gives the first to top left
    // and bottom right, the second to the other corners.
    const Case cases[] = {
        { 0, "margin-top", "1px" }, { 0, "margin-right", "2px" }, { 0, "margin-bottom", "3px" }, { 0, "margin-left", "4px" },
        { 0, "border-top-left-radius", "1px" }, { 0, "border-top-right-radius", "2px" },
        { 0, "border-bottom-right-radius", "3px" }, { 0, "border-bottom-left-radius", "4px" },
        { 0, "padding-top", "5px" }, { 0, "padding-left", "5px" },
        { 1, "border-width", "1px" }, { 1, "border-style", "solid" }, { 1, "border-color", "0xFFFFFACD" },
        { 2, "padding-top", "1px" }, { 2, "padding-bottom", "1px" }, { 2, "padding-left", "2px" }, { 2, "padding-right", "2px" },
        { 2, "border-top-left-radius", "9px" }, { 2, "border-bottom-right-radius", "9px" }, { 2, "border-bottom-left-radius", "8px" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.value (c.name, 0, PseudoElementType::None, c.sheet), c.value) << c.name;

    // A single side takes the first value and does not spill over to the others. The radius with
    // three values and the font list leave no entry under these names.
    EXPECT_EQ (p.value ("margin-top", 0, PseudoElementType::None, 1), "7px");
    EXPECT_FALSE (p.has ("margin-bottom", 1));
    EXPECT_FALSE (p.has ("border-top-left-radius", 1));
    EXPECT_FALSE (p.has ("font-family", 1));
    EXPECT_FALSE (p.has ("border-top-radius", 0));
}

TEST (CssParser, ImportantInheritAndVariables)
{
    Parsed p ("div { color: red !important; color: blue; width: initial; height: unset; left: inherit; --w: 10px; }"
              "div { color: lime !important; }");
    ASSERT_TRUE (p.result.wasOk());
    ASSERT_EQ (p.collection.list.size(), 2);
    EXPECT_EQ (p.collection.list[0], p.collection.list[1]); // equal selector lists share one sheet

    // red is important, so the later plain blue does not replace it, but lime is important too and
    // comes last.
    const auto colour = p.sheet().getPropertyValue ({ "color", 0 });
    EXPECT_TRUE (colour.important);
    EXPECT_EQ (colour.valueAsString, "0xFF00FF00");

    for (auto* name : { "width", "height", "left" })
        EXPECT_EQ (p.value (name), "default") << name;

    ASSERT_NE (p.sheet().varProperties, nullptr);
    EXPECT_EQ (p.sheet().varProperties->getProperty ("w").toString(), "10px");
    // Variables go to varProperties without their dashes and stay out of the property list.
    EXPECT_FALSE (p.has ("--w"));
}

TEST (CssParser, StatesShareSheetsAndCompoundSelectors)
{
    Parsed p ("button { color: red; } button:hover { color: blue; }");
    ASSERT_EQ (p.collection.list.size(), 2);
    // Both rules write to one sheet but keep a separate property for each state, in the order of
    // the text.
    auto& list = p.sheet().getProperties (PseudoElementType::None);
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].values.front().state, 0);
    EXPECT_EQ (list[1].values.front().state, PseudoClassType::Hover);

    // Lookups see every property of the name, so the parsed sheet itself answers both states.
    EXPECT_EQ (p.value ("color", 0), "0xFFFF0000");
    EXPECT_EQ (p.value ("color", PseudoClassType::Hover), "0xFF0000FF");
    EXPECT_EQ (p.value ("color", PseudoClassType::Hover | PseudoClassType::Focus), "0xFF0000FF");

    Parsed q ("button:hover .label { width: 1px; }");
    const auto& cs = *q.sheet().selectors.getFirst();
    EXPECT_TRUE (cs.parentSelectors.empty());
    // The compound selector is kept whole in thisSelectors, with no parent part. Its width is
    // stored for the plain state and for hover, hence the two properties below.
    ASSERT_EQ (cs.thisSelectors.size(), 2u);
    EXPECT_EQ (q.value ("width", 0), "1px");
    EXPECT_EQ (q.value ("width", PseudoClassType::Hover), "1px");
    EXPECT_EQ (q.sheet().getProperties (PseudoElementType::None).size(), 2u);

    Parsed r ("div::before { content: 'a b'; } div::after { content: \"\"; }");
    EXPECT_EQ (r.value ("content", 0, PseudoElementType::Before), "a b");
    EXPECT_TRUE (r.value ("content", 0, PseudoElementType::None).isEmpty());
    EXPECT_EQ (r.collection.list.size(), 2);
    EXPECT_EQ (r.sheet (1).getProperties (PseudoElementType::After).size(), 1u);
}

TEST (CssParser, TransitionsAttachToValues)
{
    Parsed p ("div { opacity: 0.5; transition: opacity 200ms ease-in 100ms; }"
              "p { color: red; transition: 0.5s; }");
    ASSERT_TRUE (p.result.wasOk());

    const auto t = p.sheet().getPropertyValue ({ "opacity", 0 }).transition;
    EXPECT_TRUE (t.active);
    // The first time is the duration and the second the delay, both turned into seconds: 200ms is
    // 0.2.
    EXPECT_DOUBLE_EQ (t.duration, 0.2);
    EXPECT_DOUBLE_EQ (t.delay, 0.1);
    ASSERT_TRUE (t.f);
    EXPECT_NEAR (t.f (0.5), 0.3153, 1e-3);

    const auto all = p.sheet (1).getPropertyValue ({ "color", 0 }).transition;
    EXPECT_TRUE (all.active);
    EXPECT_DOUBLE_EQ (all.duration, 0.5);
    // A transition without a property name reaches the color value of the rule and is also kept in
    // defaultTransitions.
    EXPECT_TRUE (p.sheet (1).defaultTransitions[0].active);
    EXPECT_EQ (p.sheet (1).getPropertyValue ({ "color", 0 }).toString(), "0xFFFF0000 trans(dur:0.50s, del:0.00s)");
}

TEST (CssParser, TransformsShadowsAndGradients)
{
    Parsed p ("div { transform: rotate(45deg) scale(2); box-shadow: 2px 2px 4px red; text-shadow: var(--s) 1px;"
              " background-image: linear-gradient(to right, red, blue); }");
    ASSERT_TRUE (p.result.wasOk());
    EXPECT_EQ (p.value ("transform"), "rotate(45deg)scale(2)");
    // The fourth length is not given and is filled in as 0px. The shadow with a variable is kept
    // as its separate words with bars instead of this form.
    EXPECT_EQ (p.value ("box-shadow"), "t:outer;c:ffff0000;p:[ 2px 2px 4px 0px ]|");
    EXPECT_EQ (p.value ("text-shadow"), "|var(--s)|1px");
    // The gradient is stored under background-color, and the colour names inside it stay as
    // written.
    EXPECT_EQ (p.value ("background-color"), "linear-gradient(to right, red, blue)");
}

TEST (CssParser, ImportRulesAndAtRules)
{
    Parsed p ("@import url(\"theme.css\");\n@font-face { font-family: Inter; src: url('inter.ttf'); }");
    ASSERT_TRUE (p.result.wasOk()) << p.result.getErrorMessage();
    ASSERT_EQ (p.collection.list.size(), 2);
    EXPECT_EQ (p.sheet (0).getAtRuleName(), "import");
    // An import has no declarations, so its address is stored under src, as in a font-face rule.
    // getURL strips url() and the quotes, and gives an empty text for a value that is no url.
    EXPECT_EQ (p.sheet (0).getURL ({ "src", 0 }), "theme.css");
    EXPECT_EQ (p.sheet (1).getAtRuleName(), "font-face");
    EXPECT_EQ (p.sheet (1).getURL ({ "src", 0 }), "inter.ttf");
    EXPECT_TRUE (p.sheet (1).getURL ({ "font-family", 0 }).isEmpty());
}

TEST (CssParser, EveryPropertyKindDumpsToTheGoldenFile)
{
    const auto sourceDir = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}));
    const auto data = sourceDir.getChildFile ("tools/tests/simple_css/data");

    if (! data.isDirectory())
        GTEST_SKIP() << "QUOR_SOURCE_DIR is not set (run the test through ctest)";

    Parsed p (data.getChildFile ("all_kinds.css").loadFileAsString());
    ASSERT_TRUE (p.result.wasOk()) << p.result.getErrorMessage();
    EXPECT_TRUE (p.parser.getWarnings().isEmpty()) << p.parser.getWarnings().joinIntoString ("\n");
    // The comparison is exact, so a change to the text form of sheets or values also needs a new
    // all_kinds.golden.
    EXPECT_EQ (p.collection.toString(), data.getChildFile ("all_kinds.golden").loadFileAsString());
}

} // namespace
