// The script tokeniser of the code views: token types read back as (text, type) pairs, the
// reserved words by length, the preprocessor line, the colour scheme, and hostile text that
// must finish in one pass.

#include "scripting_base/debug/JavascriptTokeniser.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

namespace javascript_tokeniser_tests
{
using quor::JavascriptTokeniser;

/** "text:type" for every token of the text, joined by spaces. */
juce::String tokensOf (const juce::String& text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    JavascriptTokeniser t;
    // The iterator reads from doc, so the document must be filled first and must outlive it.
    juce::CodeDocument::Iterator it (doc);
    juce::StringArray out;

    // The bound ends the loop after 100000 tokens, whatever the tokeniser does; the short texts
    // used here stay far below it.
    for (int guard = 0; guard < 100000; ++guard)
    {
        // Whitespace is skipped before the end test, so blanks at the end of the text do not count
        // as a token, and start falls on the first character of the token.
        it.skipWhitespace();

        if (it.isEOF())
            break;

        const auto start = it.getPosition();
        const int type = t.readNextToken (it);

        // A token that consumes nothing would be read again at the same place. Returning this text
        // instead makes the comparison fail and shows the position.
        if (it.getPosition() == start)
            return "no progress at " + juce::String (start);

        // A token can take in the blanks that follow it: in "# include x // tail" the preprocessor
        // text runs up to the comment. trim() removes them, which gives "# include x:10".
        out.add (doc.getTextBetween (juce::CodeDocument::Position (doc, start), juce::CodeDocument::Position (doc, it.getPosition())).trim()
                 + ":" + juce::String (type));
    }

    return out.joinIntoString (" ");
}

TEST (JavascriptTokeniser, TokensReadBackWithTheirTypes)
{
    struct Case
    {
        const char* text;
        const char* tokens;
    };

    // The numbers are the indices of the colour scheme's types: 1 comment, 2 keyword, 3 operator,
    // 4 identifier, 5 integer, 6 float, 7 string, 8 bracket, 9 punctuation, 10 preprocessor text.
    // The 0 for "$" is the error type. In "::9" the first colon is the token and the second the
    // separator, and "-12:5" shows a minus sign read as part of the number.
    const Case cases[] = {
        { "x = 1.5e3;", "x:4 =:3 1.5e3:6 ;:9" },
        { "var a = -12;", "var:2 a:4 =:3 -12:5 ;:9" },
        { "Synth Console Math FileSystem isDefined", "Synth:2 Console:2 Math:2 FileSystem:2 isDefined:2" },
        { "a _ veryLongIdentifierName function", "a:4 _:4 veryLongIdentifierName:4 function:2" },
        { "@foo.bar", "@foo:4 .:9 bar:4" },
        { "'it\\'s' \"q\"", "'it\\'s':7 \"q\":7" },
        { "# include x // tail", "# include x:10 // tail:1" },
        { "/* block */ a /= 2", "/* block */:1 a:4 /=:3 2:5" },
        { "a <<= b && c != d === e !== f", "a:4 <<=:3 b:4 &&:3 c:4 !=:3 d:4 ===:3 e:4 !==:3 f:4" },
        { "i++ j-- k += 1 l -= 2", "i:4 ++:3 j:4 --:3 k:4 +=:3 1:5 l:4 -=:3 2:5" },
        { "f(a[0], {b: c}) ? ~d", "f:4 (:8 a:4 [:8 0:5 ]:8 ,:9 {:8 b:4 ::9 c:4 }:8 ):8 ?:3 ~:3 d:4" },
        { "0x1F .5 1.", "0x1F:5 .5:6 1.:6" },
        { "a $ b", "a:4 $:0 b:4" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tokensOf (c.text), juce::String (c.tokens)) << c.text;
}

TEST (JavascriptTokeniser, ReservedWordsAreLookedUpByLengthOnly)
{
    // The words cover the lengths from 2 ("if") to 10 ("FileSystem"), so a mistake in the list for
    // one length shows up by name.
    for (const auto* word : { "if", "NaN", "JSON", "trace", "Server", "Threads", "Settings", "namespace", "undefined", "FileSystem", "protected" })
        EXPECT_TRUE (JavascriptTokeniser::isReservedWord (word)) << word;

    // These are near misses: "i" is shorter than the words above, "If", "console" and "Function"
    // differ from a reserved word in case, and "Console2" has one character more.
    for (const auto* word : { "i", "If", "foo", "console", "Console2", "Function" })
        EXPECT_FALSE (JavascriptTokeniser::isReservedWord (word)) << word;
}

TEST (JavascriptTokeniser, APreprocessorLineContinuesAfterABackslash)
{
    // The backslash carries the token over the first line break. The second break has none before
    // it, so the token ends there and x is an identifier again.
    EXPECT_EQ (tokensOf ("#define A \\\n  1\nx"), "#define A \\\n  1:10 x:4");
    // A comment ends the preprocessor text even in the middle of the line, so it keeps its own
    // colour.
    EXPECT_EQ (tokensOf ("#if X /* c */"), "#if X:10 /* c */:1");
}

TEST (JavascriptTokeniser, TheSchemeNamesAndColoursThirteenTypesInOrder)
{
    JavascriptTokeniser t;
    const auto scheme = t.getDefaultColourScheme();
    // This must stop the test on failure, because the loop below indexes types 0 to 12. The order
    // is as binding as the count: readNextToken() returns these indices.
    ASSERT_EQ (scheme.types.size(), 13);

    const juce::StringArray names { "Error", "Comment", "Keyword", "Operator", "Identifier", "Integer", "Float", "String",
                                    "Bracket", "Punctuation", "Preprocessor Text", "ScopedStatement", "Preprocessor Deactive" };
    const juce::uint32 colours[] = { 0xffbb3333, 0xff77cc77, 0xffbbbbff, 0xffcccccc, 0xffddddff, 0xffddaadd, 0xffeeaa00,
                                     0xffddaaaa, 0xffffffff, 0xffcccccc, 0xffcc7777, 0xff88bec5, 0xff444444 };

    for (int i = 0; i < 13; ++i)
    {
        EXPECT_EQ (scheme.types[i].name, names[i]);
        EXPECT_EQ (scheme.types[i].colour.getARGB(), colours[i]) << names[i];
    }
}

/** The number of tokens of the text, or -1 when a token did not advance. */
int countTokens (const juce::String& text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    JavascriptTokeniser t;
    juce::CodeDocument::Iterator it (doc);
    int n = 0;

    // The loop needs no counter: each round either moves forward in a finite text or returns -1
    // below, so it ends in any case.
    for (;;)
    {
        it.skipWhitespace();

        if (it.isEOF())
            return n;

        const auto start = it.getPosition();
        t.readNextToken (it);

        if (it.getPosition() == start)
            return -1;

        ++n;
    }
}

TEST (JavascriptTokeniser, HostileTextFinishesWithProgressOnEveryToken)
{
    juce::String longLine;

    // Each round adds five tokens without a line break, for example a0, =, "x", + and (, so the
    // text becomes one line of about 100000 tokens with 20000 brackets left open.
    for (int i = 0; i < 20000; ++i)
        longLine << "a" << i << " = \"x\" + (";

    // The other texts end inside a string, a comment or an escape, nest 30000 brackets, or mix
    // dashes and dots that could begin a number or an operator.
    for (const auto& text : { longLine, juce::String ("\"never closed"), juce::String ("/* never closed"), juce::String ("\\"),
                              juce::String::repeatedString ("{[(", 10000), juce::String ("#\\"), juce::String ("- . -- .. ---") })
    {
        // Zero would mean that nothing was read and -1 that a token stood still, so both fail. The
        // message shows only the first 40 characters because some of the texts are huge.
        EXPECT_GT (countTokens (text), 0) << text.substring (0, 40);
    }
}

/** acorn's tokens of each snippet as [start, end, class] triples, comments included. */
const char* const acornProgram = R"JS(
const acorn = require('/usr/share/nodejs/acorn');
const punctuation = new Set(['(', ')', '[', ']', '{', '}', ',', ';', ':', '.']);
const out = JSON.parse(process.argv[1]).map(src => {
    const tokens = [];
    const onComment = (block, text, start, end) => tokens.push([start, end, 'comment']);
    for (const t of acorn.tokenizer(src, { ecmaVersion: 2020, onComment })) {
        const l = t.type.label;
        const cls = l === 'string' ? 'string' : l === 'num' ? 'number' : (l === 'name' || t.type.keyword) ? 'name'
                  : punctuation.has(l) ? 'punctuation' : 'operator';
        tokens.push([t.start, t.end, cls]);
    }
    return tokens.sort((a, b) => a[0] - b[0]);
});
console.log(JSON.stringify(out));
)JS";

/** Our tokens of the text in the same [start, end, class] form; keyword and identifier are
    both a name (the reserved words differ from plain JS by design). */
juce::Array<juce::var> ourTokens (const juce::String& text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    JavascriptTokeniser t;
    juce::CodeDocument::Iterator it (doc);
    juce::Array<juce::var> out;

    while (true)
    {
        it.skipWhitespace();

        if (it.isEOF())
            break;

        const auto start = it.getPosition();
        const auto type = t.readNextToken (it);
        const auto body = doc.getTextBetween ({ doc, start }, { doc, it.getPosition() });
        // The end is taken from the trimmed text, not from the iterator, since a token may include
        // blanks after it while acorn's end directly after the last character.
        const auto end = start + body.trimEnd().length();
        // The acorn program has no class "other", so an error or preprocessor token in a snippet
        // shows up as a mismatch.
        const char* cls = "other";

        switch (type)
        {
            case 1: cls = "comment"; break;
            case 2: case 4: cls = "name"; break;
            case 3: cls = "operator"; break;
            case 5: case 6: cls = "number"; break;
            case 7: cls = "string"; break;
            case 8: case 9: cls = "punctuation"; break;
            default: break;
        }

        // The order start, end, class must match the triples that the acorn program pushes,
        // because the two lists are compared as JSON text.
        out.add (juce::Array<juce::var> { start, end, cls });
    }

    return out;
}

TEST (JavascriptTokeniser, PlainScriptTokensMatchAcorn)
{
    if (! quor::test::isProgramAvailable ({ "node", "--version" }) || ! juce::File ("/usr/share/nodejs/acorn").isDirectory())
        GTEST_SKIP() << "node.js and node-acorn are needed (scripts/setup.sh)";

    // The snippets keep to syntax that both sides split alike. A signed number such as -12 is left
    // out: it is one token here but an operator and a number for acorn.
    const juce::StringArray snippets {
        "var total = 0;\nfor (var i = 0; i < 10; i++) { total += i * 2.5; }",
        "function f(a, b) { return a === b ? 'yes' : \"no\"; } /* block */",
        "const o = { k: [1, 2, 3], s: \"t\\\"q\" }; // end of line",
        "x = 1.5e3; y = 0x1F; z = .5; w = 3.;",
        "if (a && b || !c) { d <<= 2; e %= 4; f != g; }",
        "obj.method(arg).other[0] = 'str';\nlet n = null, u = undefined;",
        "while (k-- > 0) { s = s + \"\\n\"; } // loop",
        "/* one\n two */ a = b / c;",
    };

    juce::Array<juce::var> input;

    for (const auto& s : snippets)
        input.add (s);

    juce::String output;
    // With -e there is no script path, so the JSON list of snippets arrives as process.argv[1],
    // where the program reads it. One run handles all the snippets, which avoids starting node for
    // each.
    ASSERT_EQ (quor::test::runProgram ({ "node", "-e", acornProgram, juce::JSON::toString (input, true) }, &output, 120000), 0) << output;
    const auto theirs = juce::JSON::parse (output);
    ASSERT_TRUE (theirs.isArray()) << output;
    // Results are paired with snippets by index, so the sizes must agree before the loop.
    ASSERT_EQ (theirs.size(), snippets.size());

    // Both sides are written as single-line JSON by the same function, so they differ only where a
    // position, a class or the number of tokens differs.
    for (int i = 0; i < snippets.size(); ++i)
        EXPECT_EQ (juce::JSON::toString (juce::var (ourTokens (snippets[i])), true), juce::JSON::toString (theirs[i], true))
            << snippets[i];
}

} // namespace javascript_tokeniser_tests
