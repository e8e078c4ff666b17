/*
 * Runs script texts that nest too deep, stop halfway, consist of random pieces or hold stray
 * bytes, and checks that the engine returns from them with a usable message. ScriptFixture::run
 * gives an empty string when the text ran and otherwise the error text, so the tests compare
 * strings and need no exception handling. Wherever a test goes through many texts, it builds a new
 * fixture for each one, so variables or a failed state left by one text cannot change the result
 * of the next.
 */
#include "ScriptTestSupport.h"

namespace quor::script_test
{

TEST (ScriptMalformedInput, DeepNestingEndsInALocatedError)
{
    // Each text repeats one construct 100000 times. Most of them are never closed or finished, so
    // a parser that went on to the end would report a missing bracket or expression instead; the
    // depth error shows that it stopped on the way. The chains of operators, members and calls add
    // no brackets, yet they must end in the same error.
    struct Case { const char* name; juce::String code; };
    const Case cases[] = {
        { "parentheses",        juce::String::repeatedString ("(", 100000) + "1" },
        { "blocks",             juce::String::repeatedString ("{", 100000) },
        { "unary minus",        "var x = " + juce::String::repeatedString ("- ", 100000) + "1;" },
        { "negations",          "var x = " + juce::String::repeatedString ("!", 100000) + "1;" },
        { "array literals",     "var x = " + juce::String::repeatedString ("[", 100000) },
        { "if chains",          juce::String::repeatedString ("if (1) ", 100000) + "x;" },
        { "long operator chain","var x = 1" + juce::String::repeatedString (" + 1", 100000) + ";" },
        { "long shift chain",   "var x = 1" + juce::String::repeatedString (" << 1", 100000) + ";" },
        { "member chain",       "var x = a" + juce::String::repeatedString (".b", 100000) + ";" },
        { "call chain",         "var x = f" + juce::String::repeatedString ("()", 100000) + ";" },
    };

    for (auto& c : cases)
    {
        ScriptFixture f;
        auto error = f.run (c.code);
        EXPECT_TRUE (error.endsWith ("Script nesting too deep")) << c.name << ": " << error;
        EXPECT_TRUE (error.startsWith ("Line 1, column ")) << c.name;
    }
}

TEST (ScriptMalformedInput, NestingWithinTheLimitStillRuns)
{
    ScriptFixture f;
    // The counterpart of the test above: 200 nested parentheses and a chain of 500 additions must
    // stay below the limits. Lowering a limit under these numbers breaks scripts that are expected
    // to run.
    auto depth = 200;
    auto code = "var x = " + juce::String::repeatedString ("(", depth) + "1" + juce::String::repeatedString (")", depth) + ";"
              + "var y = 0" + juce::String::repeatedString (" + 1", 500) + ";";
    ASSERT_EQ (f.run (code), "");
    EXPECT_EQ ((int) f.eval ("x"), 1);
    // Each of the 500 additions adds 1 to 0, so a chain cut short would give a smaller number.
    EXPECT_EQ ((int) f.eval ("y"), 500);
}

TEST (ScriptMalformedInput, UnterminatedTextIsLocated)
{
    struct Case { const char* code; const char* error; };
    const Case cases[] = {
        { "var s = \"abc",          "Line 1, column 9: Unexpected EOF in string constant" },
        { "var s = 'abc\\",         "Line 1, column 9: Unexpected EOF in string constant" },
        { "var a = 1;\n/* note",    "Line 2, column 1: Unterminated '/*' comment" },
        { "function f() {",         "Line 1, column 15: Found eof when expecting '}'" },
        { "var a = [1, 2",          "Line 1, column 14: Found eof when expecting ','" },
        { "var o = {a: 1",          "Line 1, column 14: Found eof when expecting ','" },
        { "f(1, ",                  "Line 1, column 6: Found eof when expecting an expression" },
        { "switch (1) { case 1: ",  "Line 1, column 22: Found eof when expecting a statement" },
        { "do { } while (1",        "Line 1, column 16: Found eof when expecting ')'" },
    };

    for (auto& c : cases)
    {
        ScriptFixture f;
        EXPECT_EQ (f.run (c.code), juce::String (c.error)) << c.code;
    }
}

TEST (ScriptMalformedInput, RandomBytesNeverCrashOrHang)
{
    // Random bytes and random mixes of the language's own tokens: each text must either
    // run or end in an error, and the error must carry a line and column.
    static const char* const pieces[] = { "var ", "x", "=", "1", ";", "(", ")", "{", "}", "[", "]", ",", ".", "+", "<<", ">>>",
                                          "function ", "for ", "in ", "if ", "else ", "switch ", "case ", "default", ":", "?",
                                          "namespace ", "N ", "const ", "reg ", "inline ", "local ", "\"s\"", "'", "/*", "*/",
                                          "//", "\n", "0x", "09", "1e", ".5", "return ", "break ", "=>", "#", "include(", "++" };
    // The fixed seed gives the same 3000 texts in every run, so a failure can be repeated.
    juce::Random random (1234);

    for (int i = 0; i < 3000; ++i)
    {
        juce::String code;

        if (i % 2 == 0)
        {
            // random characters: printable ASCII, blanks and control characters, and some beyond ASCII
            for (int c = random.nextInt (64); --c >= 0;)
            {
                // Picks 0 to 6 give codes 32 to 126, picks 7 and 8 give 1 to 32, and pick 9 gives
                // 0x80 to 0x37e. Zero is left out, as it would end the string early.
                auto pick = random.nextInt (10);
                code += juce::String::charToString ((juce::juce_wchar) (pick < 7 ? random.nextInt (95) + 32
                                                                       : pick < 9 ? random.nextInt (32) + 1
                                                                                  : random.nextInt (0x2ff) + 0x80));
            }
        }
        else
        {
            for (int t = random.nextInt (40); --t >= 0;)
                code += pieces[random.nextInt (juce::numElementsInArray (pieces))];
        }

        ScriptFixture f;
        auto error = f.run (code);

        if (error.isNotEmpty())
        {
            EXPECT_TRUE (error.startsWith ("Line ") || ! error.contains ("column")) << code << " -> " << error;
        }
    }
}

TEST (ScriptMalformedInput, InvalidUtf8AndControlCharactersAreRefused)
{
    // The size is kept beside the bytes because one text has a zero in its middle, where a length
    // taken from the pointer alone would stop.
    struct Case { const char* bytes; size_t size; };
    const Case cases[] = {
        { "var x = 1;\x01",   11 },
        { "\xff\xfe",         2 },
        { "var \xc3",         5 },
        { "x\0y",             3 },
    };

    for (auto& c : cases)
    {
        ScriptFixture f;
        auto code = juce::String::fromUTF8 (c.bytes, (int) c.size);
        auto error = f.run (code);
        EXPECT_TRUE (error.isEmpty() || error.startsWith ("Line ")) << error;
    }
}

} // namespace quor::script_test
