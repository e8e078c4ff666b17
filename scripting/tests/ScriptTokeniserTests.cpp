/*
 * Feeds short source texts to the script token reader, without a parser or engine, and compares
 * the token stream, literal values, doc comment and error positions. tokenise() flattens a whole
 * text into one string, so each table row is a single comparison; tokeniseError() runs the same
 * loop and turns a thrown error into "line:column: message". The reader loads its first token in
 * its constructor and moves on with skip(). That is why tests read currentType right after
 * construction, and why an error in the first token is thrown by the constructor itself.
 */
#include "ScriptTestSupport.h"

namespace quor::script_test
{
namespace tokeniser_tests
{
    // Tokens as "text" for keywords and operators, "id:x" for identifiers and the
    // described value for literals, joined by "|".
    juce::String tokenise (const juce::String& text)
    {
        ScriptRoot::ScriptTokenReader reader (text, {});
        juce::StringArray tokens;

        // An empty text is at eof at once and gives an empty string. Comments yield no token, so
        // "x // comment" gives just "id:x".
        while (reader.currentType != ScriptTokens::eof)
        {
            // Only these two types have their payload in currentValue; for the rest the type
            // itself is the text of the keyword or operator.
            if (reader.currentType == ScriptTokens::identifier)
                tokens.add ("id:" + reader.currentValue.toString());
            else if (reader.currentType == ScriptTokens::literal)
                tokens.add (describe (reader.currentValue));
            else
                tokens.add (reader.currentType);

            reader.skip();
        }

        // The joiner is also an operator character, so expected texts need care: "d||e" becomes
        // "id:d", "||", "id:e" and reads "id:d||||id:e".
        return tokens.joinIntoString ("|");
    }

    // Gives an empty string when the text is read to its end without an error, so a missing error
    // shows up as a mismatch with the expected text.
    juce::String tokeniseError (const juce::String& text)
    {
        try
        {
            tokenise (text);
            return {};
        }
        catch (const ScriptRoot::Error& e)
        {
            return juce::String (e.lineNumber) + ":" + juce::String (e.columnNumber) + ": " + e.errorMessage;
        }
    }
} // namespace tokeniser_tests

using namespace tokeniser_tests;

// Operators are matched longest first: "<<=" is one token, but ">>>=" is not an operator, so
// "a>>>=b" splits into ">>>" and "=". Keywords need the whole word in the right case, which makes
// "ifx" and "If" identifiers.
TEST (ScriptTokeniser, ReadsTokensKeywordsAndOperators)
{
    struct Case { const char* text; const char* tokens; };
    const Case cases[] = {
        { "x+=0x1F;",             "id:x|+=|int64 31|;" },
        { "a/**/b",               "id:a|id:b" },
        { "var x;",               "var|id:x|;" },
        { "ifx If if",            "id:ifx|id:If|if" },
        { "a<<=b=>c",             "id:a|<<=|id:b|=>|id:c" },
        { "a>>>=b",               "id:a|>>>|=|id:b" },
        { "a>>=b>=c>>d",          "id:a|>>=|id:b|>=|id:c|>>|id:d" },
        { "a===b!==c!=d==e",      "id:a|===|id:b|!==|id:c|!=|id:d|==|id:e" },
        { "a&&b&c&=d||e|f|=g^h^=i", "id:a|&&|id:b|&|id:c|&=|id:d||||id:e|||id:f||=|id:g|^|id:h|^=|id:i" },
        { "i++ + ++j--",          "id:i|++|+|++|id:j|--" },
        { "a%=b%c*=d/=e",         "id:a|%=|id:b|%|id:c|*=|id:d|/=|id:e" },
        { "#",                    "#" },
        { "x // comment",         "id:x" },
        { "x /* a\n b */ y",      "id:x|id:y" },
        { "_a1 b_2",              "id:_a1|id:b_2" },
        { "const local reg inline global extern include in namespace isDefined",
          "const|local|reg|inline|global|extern|include|in|namespace|isDefined" },
    };

    // EXPECT lets the loop go on after a mismatch, and the streamed text names the row.
    for (auto& c : cases)
        EXPECT_EQ (tokenise (c.text), juce::String (c.tokens)) << c.text;
}

// A leading zero means octal unless the text is a floating number: "0777" is 7*64 + 7*8 + 7 = 511.
// An exponent without digits is not part of the number, so "1e" falls back to the integer 1
// followed by the name "e".
TEST (ScriptTokeniser, ReadsNumberLiteralsInTheirOrder)
{
    struct Case { const char* text; const char* tokens; };
    const Case cases[] = {
        { "0",          "int64 0" },
        { "00",         "int64 0" },
        { "010",        "int64 8" },
        { "0777",       "int64 511" },
        { "09.5",       "double 9.5" },        // the floating reader is tried before the octal one
        { "0x",         "int64 0|id:x" },      // no hex digit: a lone zero, then a name
        { "0xff 0XAB",  "int64 255|int64 171" },
        { "0x7fffffffffffffff", "int64 9223372036854775807" },
        { "4294967296", "int64 4294967296" },
        { "1.",         "double 1" },
        { ".5",         "double 0.5" },
        { "1e5",        "double 100000" },
        { "2.5E-1",     "double 0.25" },
        { "1e",         "int64 1|id:e" },
        { "1e+",        "int64 1|id:e|+" },
        { "123",        "int64 123" },
    };

    for (auto& c : cases)
        EXPECT_EQ (tokenise (c.text), juce::String (c.tokens)) << c.text;
}

TEST (ScriptTokeniser, ReadsStringLiteralsWithEscapes)
{
    struct Case { const char* text; juce::String value; };
    const Case cases[] = {
        { "\"abc\"",         "abc" },
        { "'it\\'s'",        "it's" },
        { "\"a\\\"b\"",      "a\"b" },
        { "\"tab\\there\"",  "tab\there" },
        { "\"\\u0041\\x\"",  "Ax" },             // an unknown escape stands for its character
        { "\"line\\nfeed\"", "line\nfeed" },
        { "'\\\\'",          "\\" },
        { "\"\\0\"",         "0" },              // a backslash before a digit stands for the digit
        { "'a\\0b'",         "a0b" },
        { "'\\01\\9'",       "019" },
        { "'\\\\0'",         "\\0" },
    };

    for (auto& c : cases)
    {
        // Each text is one literal, so the constructor has already read the whole case.
        ScriptRoot::ScriptTokenReader reader (c.text, {});
        EXPECT_EQ (reader.currentType, ScriptTokens::literal) << c.text;
        // Checked apart from the text, because toString() would also turn a number 0 into "0" and
        // hide a wrong type.
        EXPECT_TRUE (reader.currentValue.isString()) << c.text;
        EXPECT_EQ (reader.currentValue.toString(), c.value) << c.text;
    }
}

// currentValue belongs to the current token only for identifiers and literals. After any other
// token it still holds the value of an earlier one, so callers must look at currentType first.
TEST (ScriptTokeniser, KeywordsAndOperatorsLeaveTheCurrentValue)
{
    ScriptRoot::ScriptTokenReader reader ("var x ; 5 +", {});
    reader.skip();
    EXPECT_EQ (reader.currentValue.toString(), "x");
    reader.skip();
    EXPECT_EQ (reader.currentType, ScriptTokens::semicolon);
    EXPECT_EQ (reader.currentValue.toString(), "x");
    // Two skips pass the 5 and land on "+"; the int64 seen below is still that 5.
    reader.skip();
    reader.skip();
    EXPECT_EQ (reader.currentType, ScriptTokens::plus);
    EXPECT_TRUE (reader.currentValue.isInt64());
}

TEST (ScriptTokeniser, KeepsTheLastBlockCommentAsDocComment)
{
    {
        // The comment is consumed on the way to the first token, so lastComment is filled once the
        // constructor returns, without the comment marks and outer blanks.
        ScriptRoot::ScriptTokenReader reader ("/** note */ const", {});
        EXPECT_EQ (reader.lastComment, "note");
    }
    {
        ScriptRoot::ScriptTokenReader reader ("/** note */ /* plain */ const", {});
        EXPECT_EQ (reader.lastComment, "") << "a later plain block comment replaces the doc comment";
    }
    {
        ScriptRoot::ScriptTokenReader reader ("/** note */ // line\n const", {});
        EXPECT_EQ (reader.lastComment, "note") << "line comments never change it";
    }
}

TEST (ScriptTokeniser, RaisesLocatedErrors)
{
    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        { "019",                 "1:1: Decimal digit in octal constant" },
        { "x = 08;",             "1:5: Decimal digit in octal constant" },
        { "a\n  /* open",        "2:3: Unterminated '/*' comment" },
        { "a $",                 "1:3: Unexpected character '$' in source" },
        { "a \xc2\xa0",          "1:3: Unexpected character '\xc2\xa0' in source" },  // a non-breaking space is no blank
        { "x = \"abc",           "1:5: Unexpected EOF in string constant" },
        { "'\\u12x4'",           "1:1: Syntax error in unicode escape sequence" },
        { "x = 'a\\u0000b';",    "1:5: A string constant can't hold a NUL character" },
        { "a\r\nb @",            "2:3: Unexpected character '@' in source" },
        // JUCE's number reader accumulates an exponent in an int without a check.
        { "x = 1e9999999999;",   "1:5: Numeric constant too long: an exponent of more than 6 digits" },
        { "x = 0.5E-0001234567;", "1:5: Numeric constant too long: an exponent of more than 6 digits" },
    };

    // Both sides are decoded as UTF-8, since JUCE's plain char constructor expects ASCII and the
    // non-breaking space is two bytes for one character.
    for (auto& c : cases)
        EXPECT_EQ (tokeniseError (juce::String::fromUTF8 (c.text)), juce::String::fromUTF8 (c.error)) << c.text;
}

// Keywords and operators appear in quotes in the message; identifier, literal and eof are type
// names and appear without.
TEST (ScriptTokeniser, MatchNamesTheFoundAndExpectedTokens)
{
    struct Case { const char* text; TokenType expected; const char* error; };
    const Case cases[] = {
        { "x",    ScriptTokens::semicolon,  "Found identifier when expecting ';'" },
        { "1",    ScriptTokens::identifier, "Found literal when expecting identifier" },
        { "",     ScriptTokens::closeParen, "Found eof when expecting ')'" },
        { "var",  ScriptTokens::openBrace,  "Found 'var' when expecting '{'" },
    };

    for (auto& c : cases)
    {
        ScriptRoot::ScriptTokenReader reader (c.text, {});

        try
        {
            reader.match (c.expected);
            // Reached only if match() accepted the token; the failure is recorded and the next row
            // still runs.
            ADD_FAILURE() << "no error for " << c.text;
        }
        catch (const ScriptRoot::Error& e)
        {
            EXPECT_EQ (e.errorMessage, juce::String (c.error));
        }
    }
}

// Lines and columns count from 1, and "\r\n" is a single line break. In the UTF-8 row the quotes,
// two letters and blank fill columns 1 to 5, so '#' is in column 6, although it is the eighth
// byte.
TEST (ScriptTokeniser, LocatesErrorsByLineAndColumn)
{
    struct Case { const char* text; int line; int column; const char* locationText; };
    const Case cases[] = {
        { "#",            1, 1, "Line 1, column 1" },
        { "\n#",          2, 1, "Line 2, column 1" },
        { "ab#",          1, 3, "Line 1, column 3" },
        { "a\r\n  #",     2, 3, "Line 2, column 3" },
        { "\"\xc3\xa4\xc3\xa4\" #", 1, 6, "Line 1, column 6" },   // UTF-8 sequences count as one column each
    };

    for (auto& c : cases)
    {
        auto text = juce::String::fromUTF8 (c.text);
        ScriptRoot::ScriptTokenReader reader (text, {});

        // Each text must contain a '#', because this loop has no check for the end of the text.
        while (reader.currentType != ScriptTokens::hash)
            reader.skip();

        auto e = ScriptRoot::Error::fromLocation (reader.location, "m");
        EXPECT_EQ (e.lineNumber, c.line) << c.text;
        EXPECT_EQ (e.columnNumber, c.column) << c.text;
        EXPECT_EQ (e.getLocationString(), juce::String (c.locationText)) << c.text;
    }
}

} // namespace quor::script_test
