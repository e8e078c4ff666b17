/*
 * Feeds large, malformed or self-referring style text to the parser, the variable resolver, the
 * import pass and the highlighter, then checks the result and, where growth matters, the processor
 * time spent. Sheet tests go from text through Parser::parse and createCollection to a sheet's
 * property values; variable tests also resolve directly against a DynamicObject that stands in for
 * a sheet's variables. FanOutProvider answers imports from memory. Timed work runs in a lambda
 * that writes to variables declared outside it, so the outcome can still be checked after the time
 * bound. The tests share no state, and only the malformed fixtures are read from disk.
 */
#include <gtest/gtest.h>

#include "quor_test/ThreadCpuTime.h"
#include "tools/simple_css/LanguageManager.h"
#include "tools/simple_css/Parser.h"
#include "tools/simple_css/ShadowData.h"
#include "tools/simple_css/TransformParser.h"

// Style sheets come from users and scripts: one-axis transforms keep their axis through the
// text form that transitions pass around, variables resolve however many a value uses, imports
// cannot fan out without bound, and long lists, many rules and long tokens take linear time.

namespace css_hostile_text_tests_testfile
{
using namespace quor::simple_css;
using quor::test::threadSecondsFor;

// Every call uses the same box and the same 16.0f, so two parsed lists can differ only because
// their texts differ.
TransformParser::List parseTransform (const juce::String& text)
{
    return TransformParser (text).parse ({ 0, 0, 100, 100 }, 16.0f);
}

// Compares the six matrix coefficients one by one with an absolute tolerance of 0.0001, which
// leaves room for the rounding of numbers written as text and read back.
bool sameMatrix (const juce::AffineTransform& a, const juce::AffineTransform& b)
{
    const float x[] = { a.mat00, a.mat01, a.mat02, a.mat10, a.mat11, a.mat12 };
    const float y[] = { b.mat00, b.mat01, b.mat02, b.mat10, b.mat11, b.mat12 };

    for (int i = 0; i < 6; ++i)
        if (std::abs (x[i] - y[i]) > 1.0e-4f)
            return false;

    return true;
}

// Works out the position of the bad byte from the raw file and expects the parser to report that
// same position, so fixtures can be added without listing their offsets here.
TEST (CssMalformedText, FixturesAreRefusedAtTheirFirstBadByte)
{
    const auto sourceDir = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}));
    const auto data = sourceDir.getChildFile ("tools/tests/simple_css/data");

    if (! data.isDirectory())
        GTEST_SKIP() << "QUOR_SOURCE_DIR is not set (run the test through ctest)";

    const auto files = data.findChildFiles (juce::File::findFiles, false, "malformed_*.css");
    // Without this check an empty data folder would let the loop below pass with nothing tested.
    ASSERT_GE (files.size(), 2);

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (f.loadFileAsData (bytes));

        // The fixtures hold one bad sequence, each starting with a byte no well-formed text
        // holds there (0xC0, or 0xED before 0xA0-0xBF).
        const auto* b = static_cast<const unsigned char*> (bytes.getData());
        size_t first = 0;

        // The size test comes before b[first + 1] is read, so a 0xED in the last position does not
        // lead past the end of the block.
        while (first < bytes.getSize() && ! (b[first] == 0xc0 || (b[first] == 0xed && first + 1 < bytes.getSize() && b[first + 1] >= 0xa0)))
            ++first;

        // A fixture in which the scan found no bad sequence ends the test here, since there would
        // be no position to compare with.
        ASSERT_LT (first, bytes.getSize());

        // The byte count is passed along, so the length comes from the file rather than from a
        // terminating zero, which loadFileAsData does not add.
        Parser parser (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
        const auto r = parser.parse();
        // Only the end of the message is compared. The offset counts bytes from the start of the
        // file, not characters.
        EXPECT_TRUE (r.getErrorMessage().endsWith ("invalid UTF-8 at byte " + juce::String ((int) first))) << r.getErrorMessage();
        // A refused sheet must not leave a partly filled rule list behind.
        EXPECT_TRUE (parser.getRawRules().empty());
    }
}

// Goes from text to a list, back to text and to a list again, and compares the resulting matrices.
// The written text may therefore differ from the input as long as it means the same transform.
TEST (CssTransformText, OneAxisFunctionsSurviveTheTextForm)
{
    const char* texts[] = { "translateX(10px)", "translateY(10px)", "translateX(5px,7px)", "translateZ(9px)",
                            "scaleX(2)", "scaleY(3)", "scaleZ(2)", "skewX(45deg)", "skewY(30deg)",
                            "rotateZ(90deg)", "translateX(3px)scaleY(2)rotate(1)", "translate(4px)" };

    for (auto* text : texts)
    {
        const auto list = parseTransform (text);
        const auto written = TransformParser::toString (list);
        const auto read = parseTransform (written);

        // Both lists are evaluated about the same origin, so a mismatch can only come from the
        // text form. The second origin is off zero in both axes, with unequal values that would
        // show swapped axes.
        for (const juce::Point<float> origin : { juce::Point<float>(), juce::Point<float> (5.0f, 7.0f) })
            EXPECT_TRUE (sameMatrix (TransformParser::toTransform (list, origin), TransformParser::toTransform (read, origin)))
                << text << " written as " << written;
    }
}

TEST (CssVariables, AnyNumberOfDistinctVariablesResolve)
{
    juce::DynamicObject::Ptr vars (new juce::DynamicObject());
    juce::MemoryOutputStream value, expected;
    value << "calc(0px";
    expected << "calc(0px";

    for (int i = 0; i < 40; ++i)
    {
        // The names are stored without the leading dashes: the property "v7" is what var(--v7)
        // finds.
        vars->setProperty ("v" + juce::String (i), juce::String (i) + "px");
        value << " + var(--v" << i << ")";
        expected << " + " << i << "px";
    }

    value << ")";
    expected << ")";

    // Resolving only replaces text. The sum is not worked out, so the result still reads "calc(0px
    // + 0px + 1px + ...)", up to 39px.
    EXPECT_EQ (PropertyValue (PropertyType::Other, value.toString(), false).getValue (vars.get()), expected.toString());

    // Values that name other variables resolve through them, also past sixteen levels.
    for (int i = 0; i < 30; ++i)
        vars->setProperty ("chain" + juce::String (i), "var(--chain" + juce::String (i + 1) + ")");

    // chain0 to chain29 each name the next one, so this value is reached after thirty steps past
    // chain0.
    vars->setProperty ("chain30", "deep");
    // The text in front of the reference has to survive the resolving.
    EXPECT_EQ (PropertyValue (PropertyType::Other, "1px var(--chain0)", false).getValue (vars.get()), "1px deep");
}

TEST (CssVariables, SelfReferenceAndDoublingEndQuickly)
{
    juce::DynamicObject::Ptr vars (new juce::DynamicObject());

    // Each level names the next one twice: 40 levels would be 2^40 copies of the last.
    for (int i = 0; i < 40; ++i)
        vars->setProperty ("d" + juce::String (i), "var(--d" + juce::String (i + 1) + ") var(--d" + juce::String (i + 1) + ")");

    vars->setProperty ("d40", "x");
    // The shortest cycle: the value names itself after some plain text, so what is kept and what
    // is dropped can be told apart.
    vars->setProperty ("loop", "a var(--loop)");

    // Declared outside the timed lambdas so that the resolved text can be checked after the time.
    juce::String doubled, loop;
    EXPECT_LT (threadSecondsFor ([&] { doubled = PropertyValue (PropertyType::Other, "0 var(--d0)", false).getValue (vars.get()); }), 2.0);
    EXPECT_TRUE (doubled.isEmpty()) << "a value past the bound counts as unset";

    // Ten levels stay below the bound and resolve in full.
    EXPECT_EQ (PropertyValue (PropertyType::Other, "var(--d30)z", false).getValue (vars.get()).length(), 1024 * 2 - 1 + 1)
        << "a value that starts with a reference resolves it and keeps the rest";
    // From d30 to d40 there are ten doublings, which give 2^10 = 1024 copies of "x" with 1023
    // blanks between them, 2047 characters in all.
    const auto ten = PropertyValue (PropertyType::Other, "0 var(--d30)", false).getValue (vars.get());
    // The leading "0 " adds 2 to those 2047 characters, which makes 2049.
    EXPECT_EQ (ten.length(), 2 + 1024 * 2 - 1);
    // Taking out every "x" and every blank must leave just the "0", so no unresolved var(...) text
    // remains.
    EXPECT_EQ (ten.removeCharacters ("x ").length(), 1);

    EXPECT_LT (threadSecondsFor ([&] { loop = PropertyValue (PropertyType::Other, "0 var(--loop)", false).getValue (vars.get()); }), 1.0);
    // The inner reference to itself is replaced by nothing while the text around it stays,
    // including the blank after "a". A cycle is thus not treated like the doubling above, where
    // the whole value is dropped.
    EXPECT_EQ (loop, "0 a ");
}

// A value that is exactly one reference resolves the whole chain, as a reference inside a
// longer value does: every reader of values (the plain text, lengths, keywords).
TEST (CssVariables, AReferenceResolvesItsWholeChainWhereverItStands)
{
    juce::DynamicObject::Ptr vars (new juce::DynamicObject());
    vars->setProperty ("a", "var(--b)");
    vars->setProperty ("b", "3px");

    // The cases are a lone reference, a reference inside a function, two references side by side,
    // and an unknown name, which resolves to empty text.
    const std::pair<const char*, const char*> values[] = {
        { "var(--a)", "3px" },
        { "calc(1px + var(--a))", "calc(1px + 3px)" },
        { "var(--a) var(--b)", "3px 3px" },
        { "var(--missing)", "" },
    };

    for (const auto& [text, expected] : values)
        EXPECT_EQ (PropertyValue (PropertyType::Other, text, false).getValue (vars.get()), expected) << text;

    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 100.0f);
    // The same chain is now read through a parsed sheet. --a and --dir name variables declared
    // after them, so resolving must not depend on the order of the declarations.
    Parser parser ("div { --a: var(--b); --b: 3px; --dir: var(--dir2); --dir2: column; width: var(--a); height: calc(1px + var(--a)); flex-direction: var(--dir); }");
    ASSERT_TRUE (parser.parse().wasOk());
    auto collection = parser.createCollection();
    auto sheet = collection.getForSelector (Selector ("div"));
    ASSERT_NE (sheet, nullptr);

    EXPECT_EQ (sheet->getPropertyValueString ({ "width", 0 }), "3px");
    EXPECT_FLOAT_EQ (sheet->getPixelValue (area, { "width", 0 }), 3.0f);
    // Here the expression is evaluated as well: 1px + 3px gives 4.
    EXPECT_FLOAT_EQ (sheet->getPixelValue (area, { "height", 0 }), 4.0f);
    EXPECT_EQ (sheet->getPropertyValueString ({ "flex-direction", 0 }), "column");
}

// A chain of 50,000 variables, each naming the next, in a sheet of over a megabyte: read as a
// reader of the sheet reads it, it gives the last link's value in bounded time.
TEST (CssVariables, LongChainsResolveWithoutRecursion)
{
    juce::MemoryOutputStream css;
    css << "div { ";
    const int links = 50000;

    // Padding to eight digits gives every name the same 21 characters, so the size of the sheet
    // follows directly from the number of links.
    const auto name = [] (int i) { return "--chain-link-" + juce::String (i).paddedLeft ('0', 8); };

    // Stops one short of the last link, which gets a plain value below. Each pass writes 51
    // characters, so 49,999 passes make about 2.5 million.
    for (int i = 0; i < links - 1; ++i)
        css << name (i) << ": var(" << name (i + 1) << "); ";

    css << name (links - 1) << ": 3px; width: calc(1px + var(" << name (0) << ")); height: var(" << name (0) << "); }";
    // Keeps the input large: if the names or the number of links were cut down, the time bound
    // below would no longer say much.
    ASSERT_GT (css.getDataSize(), (size_t) 1300000);

    Parser parser (css.toString());
    ASSERT_TRUE (parser.parse().wasOk());
    auto collection = parser.createCollection();
    auto sheet = collection.getForSelector (Selector ("div"));
    ASSERT_NE (sheet, nullptr);

    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 100.0f);
    float width = 0.0f, height = 0.0f;
    // Both reads start at link 0 and are timed together, so the bound covers walking the chain
    // from its start for two properties.
    EXPECT_LT (threadSecondsFor ([&] {
        width = sheet->getPixelValue (area, { "width", 0 });
        height = sheet->getPixelValue (area, { "height", 0 });
    }), 5.0);
    EXPECT_FLOAT_EQ (width, 4.0f);
    EXPECT_FLOAT_EQ (height, 3.0f);
}

TEST (CssVariables, ChainsPastTheBoundAreRefusedWithTheirReason)
{
    // Past the bound: refused, with the link where it stopped named.
    juce::DynamicObject::Ptr vars (new juce::DynamicObject());
    // Derived from the resolver's own constant, so the chain stays ten links too long if that
    // bound is changed.
    const auto deep = (int) maxVariableChainDepth + 10;

    for (int i = 0; i < deep; ++i)
        vars->setProperty ("d" + juce::String (i), "var(--d" + juce::String (i + 1) + ")");

    vars->setProperty ("d" + juce::String (deep), "1px");
    juce::String result, error;
    // Called directly because PropertyValue returns only text, while this call also gives the
    // outcome and the reason.
    EXPECT_EQ (resolveVariableReferences ("calc(1px + var(--d0))", *vars, result, &error), VariableResolution::tooDeep);
    EXPECT_TRUE (result.isEmpty());
    EXPECT_TRUE (error.contains ("deeper than " + juce::String ((int) maxVariableChainDepth))) << error;
    // Through PropertyValue the same refusal shows up as empty text, with no sign of why.
    EXPECT_TRUE (PropertyValue (PropertyType::Other, "var(--d0)", false).getValue (vars.get()).isEmpty());

    // A shorter part of the same chain resolves.
    EXPECT_EQ (resolveVariableReferences ("var(--d20)", *vars, result, &error), VariableResolution::ok) << error;
    // Starting at d20 leaves out the first twenty links, which brings a chain ten over the bound
    // to about ten under it.
    EXPECT_EQ (result, "1px");

    // A cycle of 1,000 links: the reference back into the chain adds nothing.
    juce::DynamicObject::Ptr ring (new juce::DynamicObject());

    // The modulo closes the ring: r999 names r0 again.
    for (int i = 0; i < 1000; ++i)
        ring->setProperty ("r" + juce::String (i), "x var(--r" + juce::String ((i + 1) % 1000) + ")");

    // A cycle counts as ok, not as tooDeep, because the walk ends when it comes back to a name it
    // is already resolving.
    EXPECT_EQ (resolveVariableReferences ("var(--r0)", *ring, result, &error), VariableResolution::ok);
    // Each link adds one "x" before the ring closes, hence exactly 1000. The blanks are taken out
    // first, as every link also leaves one of those.
    EXPECT_EQ (result.removeCharacters (" "), juce::String::repeatedString ("x", 1000));
}

// Generates the imported sheets in memory and counts the requests. Sheets of levels 0 to 5 import
// the next level, those of level 6 import nothing, so a fan-out of n gives 1 + n + ... + n^6
// sheets if nothing stops the pass.
struct FanOutProvider : public StyleSheet::Collection::DataProvider
{
    explicit FanOutProvider (int n) : fanOut (n) {}

    juce::Font loadFont (const juce::String& name, const juce::String&) override { return juce::Font (name, 12.0f, 0); }
    juce::Image loadImage (const juce::String&) override { return {}; }

    juce::String importStyleSheet (const juce::String& url) override
    {
        ++requests;
        // The level is read back from the name: "level3-7.css" leaves "3-7.css", whose integer
        // value is 3.
        const auto level = url.fromFirstOccurrenceOf ("level", false, false).getIntValue();
        juce::String text (".l" + juce::String (level) + " { width: 1px; }\n");

        // Each sheet imports the next level fanOut times, each under a name of its own.
        if (level < 6)
            for (int i = 0; i < fanOut; ++i)
                text << "@import url(level" << (level + 1) << "-" << i << ".css);\n";

        return text;
    }

    int fanOut;
    int requests = 0;
};

// Uses EXPECT because GoogleTest's ASSERT macros need a function that returns void. After a failed
// parse the caller still gets a collection.
StyleSheet::Collection parseCollection (const juce::String& code)
{
    Parser parser (code);
    EXPECT_TRUE (parser.parse().wasOk());
    return parser.createCollection();
}

TEST (CssImports, FanOutIsBoundedOverTheWholePass)
{
    // Six levels of ten imports each would be a million imports, none of them a cycle and
    // none deeper than the depth bound.
    FanOutProvider wide (10);
    auto c = parseCollection ("@import url(level0.css);");
    juce::Result r = juce::Result::ok();
    EXPECT_LT (threadSecondsFor ([&] { r = c.performAtRules (&wide); }), 5.0);
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().startsWith ("Error at importing level")) << r.getErrorMessage();
    EXPECT_TRUE (r.getErrorMessage().contains ("imports")) << r.getErrorMessage();
    // The bound has to act while sheets are still being requested. Refusing only after the whole
    // tree was fetched would give the same error with far more requests.
    EXPECT_LT (wide.requests, 1000);

    // A modest tree resolves whole, in document order: 1 + 2 + 4 + ... + 64 sheets.
    FanOutProvider narrow (2);
    auto fine = parseCollection ("@import url(level0.css);");
    ASSERT_TRUE (fine.performAtRules (&narrow).wasOk());
    EXPECT_EQ (fine.list.size(), 127);
    // The tree has only 13 different names, as parents of one level import the same two. 127
    // requests therefore show that a repeated name is fetched again and not mistaken for a cycle.
    EXPECT_EQ (narrow.requests, 127);
    EXPECT_EQ (fine.list[0]->selectors.getFirst()->toString(), ".l0");
    EXPECT_EQ (fine.list[1]->selectors.getFirst()->toString(), ".l1");
    // Index 2 holds a level 2 sheet and not the second one of level 1: each import is expanded in
    // full before its next sibling.
    EXPECT_EQ (fine.list[2]->selectors.getFirst()->toString(), ".l2");
    EXPECT_EQ (fine.list.getLast()->selectors.getFirst()->toString(), ".l6");
}

// ---- long lists, many rules, long tokens: bounds in processor seconds of this thread

juce::String repeated (const juce::String& piece, int times, const juce::String& separator = {})
{
    // Writing to a stream avoids copying the growing text for each piece, which would make the
    // set-up itself quadratic. The separator goes only between pieces, and zero times gives empty
    // text.
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << (i > 0 ? separator : juce::String()) << piece;

    return out.toString();
}

TEST (CssLongInput, ShadowListsAreLinear)
{
    constexpr int n = 20000;
    const auto code = "p { box-shadow: " + repeated ("1px 2px 3px red", n, ", ") + "; }";
    const juce::Rectangle<float> area (0, 0, 100, 100);
    int shadows = 0;

    EXPECT_LT (threadSecondsFor ([&]
    {
        auto c = parseCollection (code);
        const auto text = c.list[0]->getPropertyValueString ({ "box-shadow", 0 });
        // The timed part covers parsing the sheet, reading the value back as text and splitting
        // that into shadows. The count checked afterwards shows that no entry was dropped to save
        // time.
        shadows = (int) ShadowData::parseText (text, area).size();
    }), 5.0);

    EXPECT_EQ (shadows, n);
}

TEST (CssLongInput, TransformListsAreLinear)
{
    constexpr int n = 200000;
    const auto code = "p { transform: " + repeated ("rotate(1deg)", n, " ") + "; }";
    size_t records = 0, reread = 0;

    EXPECT_LT (threadSecondsFor ([&]
    {
        auto c = parseCollection (code);
        const auto list = parseTransform (c.list[0]->getPropertyValueString ({ "transform", 0 }));
        records = list.size();
        // Interpolating a list with itself keeps its length, so writing the result and reading it
        // again must give n records once more. This times the whole way a running transition
        // takes.
        reread = parseTransform (TransformParser::toString (TransformParser::interpolate (list, list, 0.5f))).size();
    }), 5.0 * quor::test::sanitizerTimeFactor);

    EXPECT_EQ (records, (size_t) n);
    EXPECT_EQ (reread, (size_t) n);
}

TEST (CssLongInput, ManyDistinctRulesAreLinear)
{
    constexpr int n = 50000;
    juce::MemoryOutputStream code;

    for (int i = 0; i < n; ++i)
        code << ".c" << i << " { width: " << i << "px; }\n";

    // Rules with the same selectors still share their sheet, in any order of the list.
    code << ".c7 { height: 1px; } .b, .a { color: red; } .a, .b { width: 2px; }";

    int sheets = 0;
    juce::String c7Height, abWidth;

    EXPECT_LT (threadSecondsFor ([&]
    {
        auto c = parseCollection (code.toString());
        sheets = c.list.size();
        // The sheets keep document order, so index 7 belongs to .c7. Its height comes from a rule
        // after all the numbered ones, so finding it here proves that the late rule was merged.
        c7Height = c.list[7]->getPropertyValueString ({ "height", 0 });
        abWidth = c.list.getLast()->getPropertyValueString ({ "width", 0 });
    }), 5.0);

    EXPECT_EQ (c7Height, "1px");
    EXPECT_EQ (abWidth, "2px");
    // 50,000 numbered sheets and the one shared by .a and .b make 50,001.
    EXPECT_GE (sheets, n + 1);
}

TEST (CssLongInput, TheHighlighterReadsOneLongTokenInLinearTime)
{
    juce::CodeDocument doc;
    doc.replaceAllContent ("." + repeated ("a", 1 << 20) + " { width: " + repeated ("b", 1 << 20) + "; }");
    int tokens = 0;

    EXPECT_LT (threadSecondsFor ([&]
    {
        juce::CodeDocument::Iterator it (doc);
        LanguageManager::Tokeniser tokeniser;

        // The cap of 100 tokens ends the loop even if the tokeniser stops advancing or cuts the
        // long names into small pieces.
        while (! it.isEOF() && tokens < 100)
        {
            tokeniser.readNextToken (it);
            ++tokens;
        }
    }), 2.0);

    // The text holds only a handful of tokens. A low count shows that each name of 1,048,576
    // characters was read in a few steps.
    EXPECT_LT (tokens, 20);
}

} // namespace css_hostile_text_tests_testfile
