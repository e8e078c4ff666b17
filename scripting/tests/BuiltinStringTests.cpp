#include <gtest/gtest.h>
#include "scripting_base/builtins/StringClass.h"

namespace builtin_string_tests
{

using Args = juce::Array<juce::var>;

juce::var callOn (juce::DynamicObject& cls, const char* name, const juce::var& thisValue, const Args& args)
{
    auto method = cls.getProperty (name);
    EXPECT_TRUE (method.isMethod()) << name;
    return method.getNativeFunction() (juce::var::NativeFunctionArgs (thisValue, args.begin(), args.size()));
}

juce::var callString (const char* name, const juce::String& text, const Args& args = {})
{
    static juce::DynamicObject::Ptr cls (new quor::StringClass());
    return callOn (*cls, name, text, args);
}

juce::var array (const Args& values) { return juce::var (values); }

TEST (BuiltinString, CuttingAndSearching)
{
    struct Case { const char* method; const char* text; Args args; juce::var expected; };

    const Case cases[] = {
        { "substring", "hello", { 1, 3 }, "el" },
        { "substring", "hello", { 2 }, "" },
        { "substring", "hello", { -2, 2 }, "he" },
        { "substring", "hello", { 3, 99 }, "lo" },
        { "charAt", "abc", { 3 }, "" },
        { "charAt", "abc", { 1 }, "b" },
        { "charCodeAt", "abc", { 3 }, 0 },
        { "charCodeAt", "abc", { 0 }, 97 },
        { "charCodeAt", "abc", { -1 }, 0 },
        { "charCodeAt", "abc", { 17 }, 0 },
        { "indexOf", "banana", { "" }, 0 },
        { "indexOf", "banana", { "na" }, 2 },
        { "indexOf", "banana", { "x" }, -1 },
        { "lastIndexOf", "banana", { "" }, -1 },
        { "lastIndexOf", "banana", { "na" }, 4 },
        { "contains", "banana", { "" }, true },
        { "contains", "banana", { "Na" }, false },
        { "replace", "banana", { "a", "b" }, "bbnbnb" },
        { "replace", "banana", { "", "b" }, "banana" },
        { "fromFirstOccurrenceOf", "a.b.c", { "." }, "b.c" },
        { "fromFirstOccurrenceOf", "abc", { "x" }, "" },
        { "fromFirstOccurrenceOf", "abc", { "" }, "abc" },
        { "fromLastOccurrenceOf", "a.b.c", { "." }, "c" },
        { "fromLastOccurrenceOf", "abc", { "x" }, "abc" },
        { "upToFirstOccurrenceOf", "a.b.c", { "." }, "a" },
        { "upToFirstOccurrenceOf", "abc", { "x" }, "abc" },
        { "upToFirstOccurrenceOf", "abc", { "" }, "" },
        { "upToLastOccurrenceOf", "a.b.c", { "." }, "a.b" },
        { "upToLastOccurrenceOf", "abc", { "x" }, "abc" },
        { "fromCharCode", "ignored", { 65 }, "A" },
        { "toUpperCase", "aB", {}, "AB" },
        { "toLowerCase", "aB", {}, "ab" },
        { "trim", "  x \n", {}, "x" },
        { "concat", "a", { 1, "b" }, "a1b" },
        { "getTrailingIntValue", "osc-12", {}, -12 },
        { "getTrailingIntValue", "osc", {}, 0 },
        { "getIntValue", "  42abc", {}, (juce::int64) 42 },
        { "getIntValue", "x42", {}, (juce::int64) 0 },
        { "capitalize", "hello  world", {}, "Hello  World" },
        { "capitalize", "", {}, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (callString (c.method, c.text, c.args), c.expected) << c.method << " on " << c.text;
}

TEST (BuiltinString, SplitKeepsEmptyPiecesAndUsesTheFirstSeparatorCharacter)
{
    struct Case { const char* text; const char* separator; Args expected; };

    for (const auto& c : { Case { "a,,b", ",", { "a", "", "b" } }, Case { "a,", ",", { "a", "" } },
                           Case { "a, b", ", ", { "a", " b" } }, Case { "abc", "", { "a", "b", "c" } },
                           Case { "abc", "x", { "abc" } } })
        EXPECT_EQ (callString ("split", c.text, { c.separator }), array (c.expected)) << c.text;

    EXPECT_TRUE (callString ("split", "", { "," }).isVoid());
}

TEST (BuiltinString, SplitCamelCase)
{
    struct Case { const char* text; Args words; };

    for (const auto& c : { Case { "myVariableName", { "my", "Variable", "Name" } }, Case { "osc2Freq", { "osc", "2", "Freq" } },
                           Case { "MIDIChannel", { "MIDIChannel" } }, Case { "a b", { "ab" } }, Case { "   ", {} },
                           Case { "12ab", { "12ab" } }, Case { "my\tVar\nName\r x", { "my", "Var", "Namex" } } })
        EXPECT_EQ (callString ("splitCamelCase", c.text), array (c.words)) << c.text;
}

TEST (BuiltinString, HashIsTheRolling101Hash)
{
    EXPECT_EQ (callString ("hash", ""), juce::var ((juce::int64) 0));
    EXPECT_EQ (callString ("hash", "a"), juce::var ((juce::int64) 97));
    EXPECT_EQ (callString ("hash", "ab"), juce::var ((juce::int64) (97 * 101 + 98)));

    // 64-bit wrap-around over a long text, computed independently.
    juce::String longText;
    juce::uint64 expected = 0;

    for (int i = 0; i < 40; ++i)
    {
        const auto c = (juce::juce_wchar) ('a' + i % 26);
        longText << juce::String::charToString (c);
        expected = expected * 101 + (juce::uint64) c;
    }

    EXPECT_EQ ((juce::int64) callString ("hash", longText), (juce::int64) expected);
}

// The built-ins that map a whole text character by character (with their run's stop checks)
// give what juce::String gives, on texts of one to four UTF-8 bytes a character, and hash keeps
// the values that stored hashes were made with.
TEST (BuiltinString, WholeTextMapsGiveWhatJuceStringGives)
{
    const auto text = [] (const char* utf8) { return juce::String::fromUTF8 (utf8); };

    const juce::String texts[] = {
        {},
        "a",
        "Mixed Case 123 !?",
        text ("\xc3\xa9lan \xc3\xbc" "ber \xc3\x9f \xc4\xb1 \xc5\xbf"),      // élan über ß ı ſ
        text ("\xce\xb1\xce\xb2\xce\xb3 \xd0\xb4\xd0\xb0"),              // αβγ да
        text ("\xe2\x82\xac \xc9\x90 \xe2\xb1\xaf"),                      // € ɐ Ɐ
        text ("\xf0\x9f\x8e\xb9 key \xf0\x90\x90\xa8"),                    // 🎹 key 𐐨
    };

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.toRawUTF8());
        EXPECT_EQ (callString ("toUpperCase", t).toString(), t.toUpperCase());
        EXPECT_EQ (callString ("toLowerCase", t).toString(), t.toLowerCase());
        EXPECT_EQ ((juce::int64) callString ("hash", t), t.hashCode64());

        // Each character at the start or after a single space as juce::String upper-cases it.
        juce::String capitalized;

        for (int i = 0; i < t.length(); ++i)
        {
            const auto c = juce::String::charToString (t[i]);
            capitalized << (i == 0 || t[i - 1] == ' ' ? c.toUpperCase() : c);
        }

        EXPECT_EQ (callString ("capitalize", t).toString(), capitalized);
    }
}

TEST (BuiltinString, ParseAsJSON)
{
    auto o = callString ("parseAsJSON", "{\"a\": 1}");
    EXPECT_EQ (o["a"], juce::var (1));
    EXPECT_TRUE (callString ("parseAsJSON", "{").isVoid());
}

TEST (BuiltinString, ParseAsJSONRefusesExponentsTheNumberReaderWouldOverflow)
{
    // Up to six significant exponent digits are read; more are refused before JUCE's reader
    // (which accumulates them in an int) sees them. Strings are not numbers.
    EXPECT_DOUBLE_EQ ((double) callString ("parseAsJSON", "[1.5e3]")[0], 1500.0);
    EXPECT_DOUBLE_EQ ((double) callString ("parseAsJSON", "[1.5E-0000000000012]")[0], 1.5e-12);
    EXPECT_EQ (callString ("parseAsJSON", "[\"1e99999999999\"]")[0].toString(), "1e99999999999");
    EXPECT_TRUE (callString ("parseAsJSON", "[1e9999999999]").isVoid());
    EXPECT_TRUE (callString ("parseAsJSON", "{\"a\": 2.E+1234567}").isVoid());
}

// A juce::String cannot hold a NUL: "a" + String.fromCharCode(0) + "b" was "ab", a name that
// names another file, and JSON's "a\u0000b" was refused as a cut-off text. Both are errors that
// name the NUL.
TEST (BuiltinString, TextsThatWouldHoldANulCharacterAreRefused)
{
    struct Case { const char* method; juce::String text; Args args; const char* error; };
    const Case cases[] = {
        { "fromCharCode", "ignored", { 0 }, "A string can't hold a NUL character" },
        { "parseAsJSON", "[\"a\\u0000b.wav\"]", {}, "JSON text can't hold a NUL character (\\u0000)" },
        { "parseAsJSON", "{\"\\u0000\": 1}", {}, "JSON text can't hold a NUL character (\\u0000)" },
    };

    for (const auto& c : cases)
    {
        try
        {
            callString (c.method, c.text, c.args);
            ADD_FAILURE() << c.method << " " << c.text << ": no error";
        }
        catch (const juce::String& error)
        {
            EXPECT_EQ (error, c.error) << c.method << " " << c.text;
        }
    }

    EXPECT_EQ (callString ("fromCharCode", "ignored", { 1 }).toString().length(), 1);
    EXPECT_EQ (callString ("parseAsJSON", "[\"a\\u0001b\"]")[0].toString().length(), 3);
}

// Positions and character codes are read as whole numbers: one beyond the int range stands
// for the nearest end. The int cast kept a 64-bit integer's low 32 bits (charAt(4294967296)
// read the first character) and was undefined for a double (1e10 read as -2147483648), and a
// code that is no Unicode code point made a text that read back as another character, or from
// 0x80000000 on as a NUL that ended every search of a text joined with it.
TEST (BuiltinString, PositionsAndCodesBeyondTheIntRangeAreNotWrappedAround)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const juce::var twoTo32 ((juce::int64) 4294967296LL);

    struct Case { const char* method; const char* text; Args args; juce::var expected; };
    const Case cases[] = {
        { "substring", "hello", { (juce::int64) 4294967297LL, (juce::int64) 4294967299LL }, "" },
        { "substring", "hello", { 1, twoTo32 }, "ello" },
        { "substring", "hello", { 1.0, 1.0e10 }, "ello" },
        { "substring", "hello", { nan, 1.0e10 }, "hello" },
        { "substring", "hello", { -1.0e10, 2 }, "he" },
        { "substring", "hello", { 1.0e10, 2 }, "" },
        { "substring", "hello", { 1.5, 3.9 }, "el" },
        { "charAt", "abc", { twoTo32 }, "" },
        { "charAt", "abc", { (juce::int64) 4294967297LL }, "" },
        { "charAt", "abc", { std::numeric_limits<int>::max() }, "" },
        { "charAt", "abc", { 1.0e10 }, "" },
        { "charAt", "abc", { -1.0e10 }, "" },
        { "charAt", "abc", { nan }, "a" },
        { "charAt", "abc", { 2.5 }, "c" },
        { "charCodeAt", "abc", { (juce::int64) 4294967297LL }, 0 },
        { "charCodeAt", "abc", { 1.0e10 }, 0 },
        { "charCodeAt", "abc", { -1.0e10 }, 0 },
        { "charCodeAt", "abc", { nan }, 97 },
        { "fromCharCode", "ignored", { 65.5 }, "A" },
        { "fromCharCode", "ignored", { 0x1f600 }, juce::String::charToString (0x1f600) },
        { "fromCharCode", "ignored", { 0x10ffff }, juce::String::charToString (0x10ffff) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (callString (c.method, c.text, c.args), c.expected) << c.method << " on " << c.text << " at " << c.args[0].toString();

    struct Refused { juce::var code; const char* error; };
    const Refused refused[] = {
        { 0x110000, "A string can't hold the character code 1114112" },
        { -1, "A string can't hold the character code -1" },
        { 1.0e10, "A string can't hold the character code 10000000000" },
        { (juce::int64) 0x80000000LL, "A string can't hold the character code 2147483648" },
        { (juce::int64) 4294967361LL, "A string can't hold the character code 4294967361" },
        { nan, "A string can't hold a NUL character" },
    };

    for (const auto& r : refused)
    {
        try
        {
            const auto made = callString ("fromCharCode", "ignored", { r.code }).toString();
            ADD_FAILURE() << r.code.toString() << ": no error, made " << made.length() << " character(s)";
        }
        catch (const juce::String& error)
        {
            EXPECT_EQ (error, r.error) << r.code.toString();
        }
    }
}

TEST (BuiltinString, EncryptDecryptRoundTrip)
{
    const auto secret = callString ("encrypt", "Hello Wörld", { "key" }).toString();

    // JUCE's memory-block Base64: byte count, a dot, then the six-bit text. 12 bytes of
    // text plus the zero byte, padded to 16.
    EXPECT_TRUE (secret.startsWith ("16."));
    EXPECT_EQ (callString ("decrypt", secret, { "key" }), juce::var ("Hello Wörld"));

    // Another key gives deciphered bytes read as text, never an error.
    EXPECT_TRUE (callString ("decrypt", secret, { "other" }).isString());
    EXPECT_NE (callString ("decrypt", secret, { "other" }), juce::var ("Hello Wörld"));

    // A length that is no whole number of blocks stays undeciphered.
    juce::MemoryBlock odd ("abc", 3);
    EXPECT_EQ (callString ("decrypt", odd.toBase64Encoding(), { "key" }), juce::var ("abc"));

    // A count that claims more than the text holds deciphers to nothing, and
    // reserves nothing for its claim.
    for (const char* hostile : { "2000000000.A", "-8.AAAA", "12.AAAA" })
        EXPECT_EQ (callString ("decrypt", juce::String (hostile), { "key" }), juce::var ("")) << hostile;

    // An exact multiple of 8 still gets a full padding block.
    EXPECT_TRUE (callString ("encrypt", "1234567", { "k" }).toString().startsWith ("16."));
}

juce::var callInteger (const char* name, const juce::var& value)
{
    static juce::DynamicObject::Ptr cls (new quor::IntegerClass());
    return callOn (*cls, name, {}, { value });
}

TEST (BuiltinInteger, ParseIntAndParseFloat)
{
    struct Case { juce::var input; juce::var expected; };

    for (const auto& c : { Case { "42abc", (juce::int64) 42 }, Case { "0x1F", (juce::int64) 31 }, Case { "017", (juce::int64) 15 },
                           Case { "0789", (juce::int64) 7 }, Case { 3.9, 3 }, Case { -3.9, -3 }, Case { "  12 ", (juce::int64) 12 },
                           Case { "abc", (juce::int64) 0 }, Case { "-8", (juce::int64) -8 } })
    {
        const auto result = callInteger ("parseInt", c.input);
        EXPECT_EQ (result, c.expected) << c.input.toString();
        EXPECT_TRUE (result.hasSameTypeAs (c.expected)) << c.input.toString();
    }

    EXPECT_EQ (callInteger ("parseFloat", "2.5kHz"), juce::var (2.5));
    EXPECT_TRUE (callInteger ("parseFloat", 3).isDouble());
    EXPECT_EQ ((double) callInteger ("parseFloat", 3), 3.0);
    EXPECT_EQ (callInteger ("parseFloat", "x"), juce::var (0.0));
}

} // namespace builtin_string_tests
