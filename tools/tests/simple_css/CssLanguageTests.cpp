/*
 * Checks how style text is split into coloured tokens and which tokens autocomplete offers. The
 * helper tokenise runs LanguageManager::Tokeniser over a document and records each token with its
 * category and its span; the token tests build on it, comparing categories with lists written by
 * hand and spans with those of the css-tree tokenizer run in Node. CssTokens is checked for its
 * entries, priorities and colours. The last test runs it on a second thread while this one parses
 * and tokenises.
 */
#include <gtest/gtest.h>

#include "tools/simple_css/LanguageManager.h"
#include "tools/simple_css/Parser.h"
#include "quor_test/ExternalProgram.h"

#include <set>
#include <thread>

namespace
{
using quor::simple_css::KeywordDataBase;
using LM = quor::simple_css::LanguageManager;

// The span is half open: end is the position just after the last character, so end - start is the
// length.
struct CssToken
{
    int category, start, end;
};

/** Tokenises a whole text; every call must consume at least one character. */
std::vector<CssToken> tokenise (const juce::String& text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    juce::CodeDocument::Iterator it (doc);
    LM::Tokeniser tokeniser;
    std::vector<CssToken> tokens;

    for (;;)
    {
        // Blanks are skipped before the start is taken, so a span does not begin with the gap
        // before its token.
        it.skipWhitespace();

        if (it.isEOF())
            break;

        const auto start = it.getPosition();
        const auto category = tokeniser.readNextToken (it);

        // The last step may only leave an empty last line, which moves to the end without a character.
        if (it.getPosition() <= start && ! it.isEOF())
        {
            // Breaking out here turns a tokeniser that is stuck into a test failure instead of an
            // endless loop.
            ADD_FAILURE() << "no progress at " << start << " in " << text.substring (0, 200);
            break;
        }

        // A step that consumed nothing at the very end is not recorded, so every stored token has
        // a length of at least 1.
        if (it.getPosition() > start)
            tokens.push_back ({ category, start, it.getPosition() });
    }

    return tokens;
}

std::vector<int> categoriesOf (const juce::String& text)
{
    std::vector<int> result;

    for (auto& t : tokenise (text))
        result.push_back (t.category);

    return result;
}

// Holds the awkward cases on purpose: comment marks inside a string, "!x" next to "!important",
// and rules written without any blanks.
const char* fixtureSheet = "/* header */\n"
                           "button.primary:hover {\n"
                           "  color: red !important;\n"
                           "  width: calc(100% - 10px);\n"
                           "}\n"
                           "#main::before { content: \"x/*y*/\"; opacity: 1 !x; }\n"
                           "@font-face { font-family: 'Mono'; }\n"
                           "* { margin: 0; }\n"
                           "a{color:red blue;}\n"
                           "div:hover{}";

TEST (CssLanguage, FixtureSheetTokenisesToItsCategories)
{
    // The text after a colon joins it in one token, so ": red" is a single 9 and the colon gets no
    // 8 of its own. The comment marks inside the quotes stay part of the string, 12.
    const std::vector<int> expected = {
        10,                                 // /* header */
        0, 6, 2, 8,                         // button .primary :hover {
        1, 9, 11, 8,                        // color ": red" !important ;
        1, 9, 8, 9, 9, 9, 8, 8,             // width ": calc" ( 100% - 10px ) ;
        8,                                  // }
        7, 2, 8, 1, 9, 12, 8, 1, 9, 9, 8, 8, // #main ::before { content ": " "x/*y*/" ; opacity ": 1" !x ; }
        3, 8, 1, 9, 12, 8, 8,               // @font-face { font-family ": " 'Mono' ; }
        0, 8, 1, 9, 8, 8,                   // * { margin ": 0" ; }
        9, 8, 1, 9, 8, 8,                   // a { color ":red blue" ; }
        0, 2, 8, 8,                         // div :hover { }
    };

    EXPECT_EQ (categoriesOf (fixtureSheet), expected);
}

TEST (CssLanguage, ImportantAndOtherSingleTokens)
{
    struct Case { const char* text; int category; };
    const Case cases[] = {
        { "!important", LM::ImportantCategory }, { "!x", LM::ValueCategory }, { "{", 8 }, { ";", 8 },
        { "*", 0 }, { ".cls", 6 }, { "#id", 7 }, { "@import", 3 }, { "::after", 2 }, { "hover", 2 },
        { "calc", 5 }, { "flex-grow", 1 }, { "h1", 0 }, { "unknown-word", 9 }, { "-12.5px", 9 },
        { "'open", 12 }, { "/* open", 10 }, { "/x", 9 }, { "/", 8 }, { "~", 8 },
    };

    for (const auto& c : cases)
    {
        const auto tokens = tokenise (c.text);
        ASSERT_FALSE (tokens.empty()) << c.text;
        // Only the first token is compared, as a short text may be split into more than one.
        EXPECT_EQ (tokens.front().category, c.category) << c.text;
    }

    // Unterminated comments and strings run to the end of the text.
    EXPECT_EQ (tokenise ("a { /* never closed\n } b").size(), 3u);
    // Four characters up to and including the quote plus 16 after it make 20, the length of the
    // whole text, so the ";" and "}" belong to the string.
    EXPECT_EQ (tokenise ("x: \"never closed ; }").back().end, 20);
}

TEST (CssLanguage, RandomBytesTokeniseToTheEnd)
{
    // The fixed seed gives the same 300 texts on each run, so a failure can be repeated.
    juce::Random random (99);
    const char alphabet[] = "ab-_1%!:;.#@*/\"'{}() \n\t\\";

    for (int n = 0; n < 300; ++n)
    {
        juce::String text;

        // One character in ten comes from 1 to 0x2fff. The range starts at 1 because a zero would
        // end the text, and sizeof - 1 leaves out the terminating zero of the alphabet for the
        // same reason.
        for (int i = random.nextInt (80); --i >= 0;)
            text += juce::String::charToString (random.nextInt (10) == 0 ? (juce::juce_wchar) (1 + random.nextInt (0x2fff))
                                                                          : (juce::juce_wchar) alphabet[random.nextInt ((int) sizeof (alphabet) - 1)]);

        const auto tokens = tokenise (text);

        // A text that is empty or all blanks has no tokens, and back() must not be called on an
        // empty vector.
        if (! tokens.empty())
        {
            EXPECT_GE (tokens.back().end, text.trimEnd().length()) << text; // at most trailing blanks remain
        }
    }
}

// Returns a set, so two tokenizers can be compared without regard to the order in which they
// report spans.
std::set<std::pair<int, int>> spansOf (const std::vector<CssToken>& tokens, int category)
{
    std::set<std::pair<int, int>> spans;

    for (auto& t : tokens)
        if (t.category == category)
            spans.insert ({ t.start, t.end });

    return spans;
}

TEST (CssLanguage, CommentAndStringSpansMatchCssTreeTokenizer)
{
    const auto tokenizer = juce::File ("/usr/share/nodejs/css-tree/cjs/tokenizer/index.cjs");
    ASSERT_TRUE (tokenizer.existsAsFile()) << "install node-css-tree";

    // The sheets contain quotes inside a comment, comment marks inside a string, empty strings,
    // and a comment that is still open at the end.
    const juce::StringArray sheets = {
        fixtureSheet,
        "/* a 'quoted' comment */ p { content: 'a /* not a comment */ b'; }",
        "/**/ /***/ x{ y: \"\" ; z: '' } /* two */ /* comments */",
        "@import \"other.css\";\nbody { font-family: \"Inter\", 'Mono'; } /* end",
    };

    const auto script = juce::File::createTempFile ("css-spans.js");
    script.replaceWithText ("const tk = require('" + tokenizer.getFullPathName() + "');\n"
                            "const sheets = JSON.parse(require('fs').readFileSync(0, 'utf8'));\n"
                            "console.log(JSON.stringify(sheets.map(s => { const out = { comments: [], strings: [] };\n"
                            "  tk.tokenize(s, (t, a, b) => { if (t === tk.tokenTypes.Comment) out.comments.push([a, b]);\n"
                            "    if (t === tk.tokenTypes.String) out.strings.push([a, b]); });\n"
                            "  return out; })));\n");

    const auto input = juce::File::createTempFile ("css-sheets.json");
    input.replaceWithText (juce::JSON::toString (juce::var (sheets), true));

    juce::String output;
    // A shell is used for the input redirection, since the script reads the sheets as JSON from
    // its standard input.
    const auto exitCode = quor::test::runProgram ({ "/bin/sh", "-c", "node '" + script.getFullPathName() + "' < '" + input.getFullPathName() + "'" },
                                                  &output, 120000);
    // Both files are removed before the checks below, which may leave the function early.
    script.deleteFile();
    input.deleteFile();
    ASSERT_GE (exitCode, 0) << "node did not end within 120 s";

    const auto result = juce::JSON::parse (output);
    // Checked before indexing: if Node printed an error instead of JSON, the output appears in the
    // message.
    ASSERT_EQ (result.size(), sheets.size()) << output;

    // Relies on list being an array. The script writes both arrays for each sheet, even when they
    // are empty.
    const auto toSet = [] (const juce::var& list) {
        std::set<std::pair<int, int>> spans;

        for (auto& s : *list.getArray())
            spans.insert ({ (int) s[0], (int) s[1] });

        return spans;
    };

    for (int i = 0; i < sheets.size(); ++i)
    {
        const auto tokens = tokenise (sheets[i]);
        // The positions can be compared directly because the sheets are plain ASCII, where both
        // sides count one position per character.
        EXPECT_EQ (spansOf (tokens, LM::CommentCategory), toSet (result[i]["comments"])) << sheets[i];
        EXPECT_EQ (spansOf (tokens, LM::StringCategory), toSet (result[i]["strings"])) << sheets[i];
        // Every sheet contains a comment. This keeps two empty sets from passing as a match.
        EXPECT_FALSE (toSet (result[i]["comments"]).empty());
    }
}

TEST (CssLanguage, ColourSchemeHasThirteenNamedCategories)
{
    const auto scheme = LM::Tokeniser().getDefaultColourScheme();
    const char* names[] = { "Type", "Properties", "PseudoClass", "AtRule", "Keyword", "Expression", "Class",
                            "ID", "SpecialCharacters", "Value", "Comment", "Important", "String" };
    // The entries are looked up by category number, so their order must follow the numbers that
    // readNextToken returns: 11 is Important and 12 is String.
    ASSERT_EQ (scheme.types.size(), 13);

    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (scheme.types[i].name, names[i]);

    EXPECT_EQ (scheme.types[0].colour, juce::Colour (0xffddaadd));
    EXPECT_EQ (scheme.types[11].colour, juce::Colour (0xffbb3333));

    const auto value = juce::Colour (0xffccccee);
    const auto string = scheme.types[12].colour;
    EXPECT_EQ (string.getAlpha(), 0xff);
    // The string colour keeps the hue of the value colour at 0.8 of its brightness: 0xee / 255 is
    // about 0.933, so about 0.747 is expected. The tolerance covers the rounding to 8 bits per
    // channel.
    EXPECT_NEAR (string.getBrightness(), value.getBrightness() * 0.8f, 0.01f);
    EXPECT_NEAR (string.getHue(), value.getHue(), 0.01f);
}

TEST (CssLanguage, AutocompleteTokensCountsPrioritiesAndColours)
{
    LM::CssTokens provider;
    mcl::TokenCollection::List tokens;
    provider.collectTokens (tokens);

    const KeywordDataBase db;
    // Taken from the database so that a new property does not upset the total below. With 69
    // properties it comes to 19 + 69 + 11 + 2 + 4 + 70 + 22 = 197.
    const auto properties = db.getList (KeywordDataBase::Property).size();
    // 19 types, 11 pseudo-classes, 2 at-rules, no reserved keywords, 4 expressions;
    // 70 keyword values of 15 properties and 22 functions of 2 properties.
    EXPECT_EQ (tokens.size(), 19 + properties + 11 + 2 + 4 + 70 + 22);

    // Gives the first token with exactly this text, or null, which the table loop checks before it
    // reads any field.
    const auto find = [&] (const juce::String& text) -> mcl::TokenCollection::Token* {
        for (auto* t : tokens)
            if (t->tokenText == text)
                return t;

        return nullptr;
    };

    struct Case { const char* text; int priority; juce::uint32 colour; const char* description; };
    // The priority tells the groups apart, and property values share -8. Functions are offered
    // with placeholder arguments, so they are looked up by that whole text.
    const Case cases[] = {
        { "button", 0, 0xffddaadd, "`button` (Type)" },
        { "flex-wrap", 1, 0xffbbbbff, "`flex-wrap` (Property)" },
        { "hover", 2, 0xffeeaa00, "`hover` (PseudoClass)" },
        { "@font-face", 3, 0xffb474c1, "`@font-face` (AtRules)" },
        { "calc(op1, op2)", 5, 0xfff787f5, "`calc` (Expression operator)" },
        { "bold", -8, 0xffffffff, "bold (property value for `font-weight`)" },
        { "translateX(expr)", -8, 0xffffffff, "translateX (property expression for `transform`)" },
    };

    for (const auto& c : cases)
    {
        auto* t = find (c.text);
        ASSERT_NE (t, nullptr) << c.text;
        EXPECT_EQ (t->priority, c.priority) << c.text;
        EXPECT_EQ (t->colour, juce::Colour (c.colour)) << c.text;
        EXPECT_EQ (t->description, c.description) << c.text;
    }

    // Value tokens come in key order of their property: "align-content" values first.
    EXPECT_EQ (tokens[19 + properties + 11 + 2 + 4]->tokenText, "stretch");
    // The bare name is not offered next to "calc(op1, op2)".
    EXPECT_EQ (find ("calc"), nullptr);
}

TEST (CssLanguage, AWorkerCollectsTokensWhileSheetsAreParsed)
{
    std::atomic<bool> done { false };
    std::atomic<int> collections { 0 };

    std::thread worker ([&] {
        LM::CssTokens provider;

        // The worker goes on until the parsing is done and it has also counted three collections.
        // If the main thread finishes first, the worker still completes its minimum.
        while (! done.load() || collections.load() < 3)
        {
            mcl::TokenCollection::List tokens;
            provider.collectTokens (tokens);
            // Only a list of more than 100 tokens counts, so an empty or partly filled one does
            // not help to reach the minimum.
            collections.fetch_add (tokens.size() > 100 ? 1 : 0);
        }
    });

    int parsed = 0;

    for (int i = 0; i < 40; ++i)
    {
        // The added class name differs in each round, so no two rounds parse the same text.
        quor::simple_css::Parser parser (fixtureSheet + juce::String ("\n.x") + juce::String (i) + " { width: 10px; }");
        parser.parse();
        parser.createCollection();
        parsed += (int) tokenise (fixtureSheet).size() > 0 ? 1 : 0;
    }

    // Must come before join: the worker does not leave its loop while this is false.
    done = true;
    worker.join();
    EXPECT_EQ (parsed, 40);
    EXPECT_GE (collections.load(), 3);
}

} // namespace
