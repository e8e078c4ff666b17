// The dialog's HTML import: tags and attributes to element descriptions (compared as JSON), tables,
// the document head's styles and scripts, and the HTML element that shows converted markup.
#include <gtest/gtest.h>

#include "components/multipage/HtmlParser.h"
#include "components/multipage/factory/Displays.h"
#include "components/tests/MultipageTaskFixture.h"

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

namespace
{
// Converts markup without a dialog. Markup that does not parse is recorded as a test failure and
// gives a void value, so the caller carries on. A caller that passes "parsed" gets the head's
// styles and scripts in it; otherwise they land in a local and are dropped.
juce::var convertMarkup (const juce::String& markup, HtmlParser::ParsedMarkup* parsed = nullptr)
{
    const auto xml = juce::XmlDocument::parse (markup);
    EXPECT_NE (xml, nullptr) << markup;

    if (xml == nullptr)
        return {};

    HtmlParser parser;
    HtmlParser::ParsedMarkup local;
    juce::var result;
    parser.convert (result, nullptr, parsed != nullptr ? *parsed : local, *xml);
    return result;
}

juce::String htmlJson (const juce::var& v) { return juce::JSON::toString (v, true); }
// Parsing and writing the expected text again removes differences in spacing. The order of the
// keys still counts, because objects are written in the order their properties were added.
juce::String htmlJson (const char* text) { return juce::JSON::toString (juce::JSON::parse (text), true); }
} // namespace

// The rows also show what is dropped: the "b" tag and the "unknown" attribute leave no trace.
// "disabled" is stored inverted as a boolean, so "0" gives "Enabled": true, while "required" keeps
// its string "1".
TEST (MultipageHtml, TagsAndAttributesBecomeElementDescriptions)
{
    const std::pair<const char*, const char*> cases[] = {
        { "<p>Hello</p>", R"({"Type": "MarkdownText", "NoLabel": true, "Text": "Hello"})" },
        { "<div><span>a</span><b>x</b></div>",
          R"({"Type": "List", "NoLabel": true, "Children": [{"Type": "SimpleText", "NoLabel": true, "Text": "a"}]})" },
        { "<select onchange=\"{BIND::pick}\"><option>One</option><option>Two</option></select>",
          R"({"Type": "Choice", "NoLabel": true, "Code": "{BIND::pick}", "Items": "One\nTwo"})" },
        { "<input disabled=\"true\" placeholder=\"Name\"/>", R"({"Type": "TextInput", "NoLabel": true, "Enabled": false, "EmptyText": "Name"})" },
        { "<textarea/>", R"({"Type": "TextInput", "NoLabel": true, "Multiline": true})" },
        { "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>",
          R"({"Type": "Table", "NoLabel": true, "Items": "1 | 2", "Columns": "name:A\nname:B"})" },
        { "<HTML><body/></HTML>", "null" },
        { "<input id=\"n\" class=\"big\" style=\"color: red\" required=\"1\" disabled=\"0\" autofocus=\"1\" unknown=\"x\"/>",
          R"({"Type": "TextInput", "NoLabel": true, "ID": "n", "Class": "big", "Style": "color: red", "Required": "1", "Enabled": true, "Autofocus": "1"})" },
        { "<html><body><img src=\"${logo}\"/></body></html>",
          R"({"Type": "List", "NoLabel": true, "Children": [{"Type": "Image", "NoLabel": true, "Source": "${logo}"}]})" },
    };

    for (const auto& [markup, expected] : cases)
    {
        const auto got = convertMarkup (markup);

        // "null" marks markup that yields no element. Its result is void, so it is tested directly
        // and not as JSON.
        if (juce::String (expected) == "null")
            EXPECT_TRUE (got.isVoid()) << markup;
        else
            EXPECT_EQ (htmlJson (got), htmlJson (expected)) << markup;
    }
}

TEST (MultipageHtml, TheHeadGivesStylesAndScriptsAndTheirErrorsComeBackFromApply)
{
    TaskFixture f (onePage ({ R"({"Type": "Spacer"})" }));

    HtmlParser::ParsedMarkup good;
    // Converting collects the head's style and script into "good" but runs neither. That happens
    // in apply() below.
    const auto body = convertMarkup ("<html><head><style>.big { color: red; }</style><script>state.fromHead = 7;</script></head>"
                               "<body><p>text</p></body></html>", &good);
    EXPECT_EQ (body["Children"][0]["Text"].toString(), "text");
    EXPECT_TRUE (good.styleText.contains (".big"));
    // The head's script runs in the state's engine, so its write to "state" can be read back as a
    // global.
    ASSERT_TRUE (good.apply (nullptr, *f.state, "markup").wasOk());
    EXPECT_EQ ((int) f.global ("fromHead"), 7);

    HtmlParser::ParsedMarkup bad;
    // The unfinished style block does not disturb the conversion. Its error appears when apply()
    // reads the style.
    const auto stillConverted = convertMarkup ("<html><head><style>.big { color: </style></head><body><p>x</p></body></html>", &bad);
    EXPECT_TRUE (stillConverted.isObject()) << "the body is converted whatever the head holds";
    EXPECT_TRUE (bad.apply (nullptr, *f.state, "markup").failed());
}

TEST (MultipageHtml, DeepNestingIsCutAtTheDepthBound)
{
    juce::String markup;
    for (int i = 0; i < 1000; ++i)
        markup << "<div>";
    for (int i = 0; i < 1000; ++i)
        markup << "</div>";

    // convertMarkup() uses the XML reader directly and not parseMarkup(), so these 1000 levels
    // reach the converter and its own bound is what gets tested.
    auto v = convertMarkup (markup);
    int depth = 0;

    // A level holds a single child, so following index 0 walks the whole chain and counts its
    // length.
    while (v.isObject() && v["Children"].size() > 0)
    {
        const juce::var next = v["Children"][0]; // a copy: assigning v frees what the index refers to
        v = next;
        ++depth;
    }

    EXPECT_EQ (depth, HtmlParser::maxDepth);
}

TEST (MultipageHtml, TheHtmlElementBuildsItsMarkupAndShowsHeadErrors)
{
    TaskFixture f (onePage ({ R"({"Type": "HtmlElement", "ID": "html", "Code": "<div><input id=\"fromHtml\" placeholder=\"typed\"/></div>"})",
                              R"({"Type": "HtmlElement", "ID": "broken", "Code": "<html><head><script>this is no script</script></head><body><p>x</p></body></html>"})" }));
    // The id exists nowhere but in the markup, so finding it proves that the converted description
    // was built into a real element.
    auto* built = f.dialog->findPageBaseForId ("fromHtml");
    ASSERT_NE (built, nullptr) << "the converted input exists as an element";
    EXPECT_EQ (built->getDescription()["EmptyText"].toString(), "typed");

    auto* broken = f.find<factory::HtmlElement> ("broken");
    ASSERT_NE (broken, nullptr);
    // The head's script does not parse. The error is shown at the HTML element that holds the
    // markup, and the body's paragraph is still built as its one child.
    EXPECT_EQ (f.dialog->getCurrentErrorElement(), broken);
    EXPECT_NE (broken->getOpenPopup(), nullptr);
    EXPECT_EQ (broken->children.size(), 1);
}

TEST (MultipageHtml, MarkupDeeperThanTheBoundIsRefusedBeforeTheXmlReaderRecurses)
{
    // Opens the given number of levels and closes them all again, so depth is the one thing that
    // can be wrong with the markup.
    const auto nested = [] (int levels)
    {
        return juce::String::repeatedString ("<div>", levels) + juce::String::repeatedString ("</div>", levels);
    };

    juce::String error;
    // The bound is inclusive: exactly maxMarkupDepth levels are still read.
    EXPECT_NE (HtmlParser::parseMarkup (nested (HtmlParser::maxMarkupDepth), error), nullptr) << error;
    EXPECT_NE (HtmlParser::parseMarkup ("<div><br/><br/><!-- c --><p>x</p></div>", error), nullptr) << "closed and empty tags do not nest";

    // Two hundred thousand levels (1.2 MB): refused with a reason, no stack overflow.
    error.clear();
    // The depth has to be measured before the XML reader starts, because the reader recurses once
    // per level and would exhaust the stack.
    EXPECT_EQ (HtmlParser::parseMarkup (nested (200000), error), nullptr);
    EXPECT_EQ (error, "The markup is nested deeper than 256 levels");

    error.clear();
    // Two levels pass the depth test, so this refusal comes from the reader, which misses the
    // closing tags.
    EXPECT_EQ (HtmlParser::parseMarkup ("<div><p>", error), nullptr);
    EXPECT_TRUE (error.isNotEmpty()) << "the XML reader's own reason";
}

TEST (MultipageHtml, MarkupThatOnlyLooksClosedOrHangsTheXmlReaderIsRefused)
{
    // A "/>" in text and a "</" inside a quoted attribute value close nothing: 100000 levels
    // of either nest as deep as they open, and must not reach the reader's recursion.
    const struct { juce::String markup; const char* expectedStart; } cases[] = {
        { juce::String::repeatedString ("<a>/>", 100000), "The markup is nested deeper than 256 levels" },
        { juce::String::repeatedString ("<a t='</'>", 100000), "The markup is nested deeper than 256 levels" },
        // A processing instruction inside the markup: JUCE's reader never returns from it.
        { "<div><?x?>b</div>", "The markup cannot be read: " },
        // "&#x" without digits and ';' makes JUCE's reader read past the end of the text.
        { "<div>&#x", "The markup cannot be read: " },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        // The repeated markups are hundreds of thousands of characters long, so a failure prints
        // the first 40.
        EXPECT_EQ (HtmlParser::parseMarkup (c.markup, error), nullptr) << c.markup.substring (0, 40);
        // Where the reader refuses, its own reason follows the fixed start, so the start alone is
        // compared.
        EXPECT_TRUE (error.startsWith (c.expectedStart)) << error;
    }

    // Text and attribute values holding those characters still read when they nest little.
    juce::String error;
    // The counterpart to the refused cases: the same "</" and "/>" must come through unchanged as
    // attribute value and text.
    auto xml = HtmlParser::parseMarkup ("<div title='a</b'><p>x /> y</p><br/></div>", error);
    ASSERT_NE (xml, nullptr) << error;
    EXPECT_EQ (xml->getStringAttribute ("title"), "a</b");
    EXPECT_EQ (xml->getChildElement (0)->getAllSubText(), "x /> y");
}
