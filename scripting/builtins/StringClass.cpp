/*
 * Implements the string and number-parsing methods that scripts call. The string functions take
 * their text from the calling object and their arguments by index, where a missing argument reads
 * as an empty text or 0, and they return a new value instead of changing the script's string. The
 * constructors bind the functions to their script names. encrypt and decrypt belong together: both
 * build their cipher with makeCipher(), and decrypt relies on the terminating zero that encrypt
 * stores.
 */
#include "scripting/builtins/StringClass.h"

#include "tools/text/BoundedBase64.h"
#include <juce_cryptography/juce_cryptography.h>

namespace quor
{

namespace string_class_detail
{
    using Args = juce::var::NativeFunctionArgs;

    juce::String text (const Args& a)                 { return a.thisObject.toString(); }
    juce::String textArgument (const Args& a, int i)  { return i < a.numArguments ? a.arguments[i].toString() : juce::String(); }
    int intArgument (const Args& a, int i)            { return i < a.numArguments ? (int) a.arguments[i] : 0; }

    juce::var substring (const Args& a)   { return text (a).substring (intArgument (a, 0), intArgument (a, 1)); }
    juce::var indexOf (const Args& a)     { return text (a).indexOf (textArgument (a, 0)); }
    // An index outside the text gives an empty text: for -1 the range is -1 to 0, which holds no
    // character.
    juce::var charAt (const Args& a)      { const int i = intArgument (a, 0); return text (a).substring (i, i + 1); }
    juce::var toLowerCase (const Args& a) { return text (a).toLowerCase(); }
    juce::var toUpperCase (const Args& a) { return text (a).toUpperCase(); }
    juce::var trim (const Args& a)        { return text (a).trim(); }
    juce::var contains (const Args& a)    { return text (a).contains (textArgument (a, 0)); }
    juce::var hash (const Args& a)        { return (juce::int64) text (a).hashCode64(); }
    // Reads 64 bits, so "5000000000" keeps its value.
    juce::var getIntValue (const Args& a) { return text (a).getLargeIntValue(); }

    juce::var getTrailingIntValue (const Args& a) { return text (a).getTrailingIntValue(); }

    juce::var charCodeAt (const Args& a)
    {
        const auto t = text (a);
        const int index = intArgument (a, 0);

        // Only positions inside the text (or its end, which reads 0) are read.
        if (! juce::isPositiveAndNotGreaterThan (index, t.length()))
            return 0;

        return (int) t[index];
    }

    juce::var fromCharCode (const Args& a)
    {
        return juce::String::charToString ((juce::juce_wchar) intArgument (a, 0));
    }

    juce::var replace (const Args& a)
    {
        const auto target = textArgument (a, 0);
        return target.isEmpty() ? text (a) : text (a).replace (target, textArgument (a, 1));
    }

    juce::var split (const Args& a)
    {
        const auto t = text (a);

        // An empty text gives a void value, not an empty array, so a script cannot count on an
        // array coming back.
        if (t.isEmpty())
            return {};

        const auto separator = textArgument (a, 0);
        juce::Array<juce::var> pieces;

        if (separator.isEmpty())
        {
            for (auto c : t)
                pieces.add (juce::String::charToString (c));

            return pieces;
        }

        // Only the first character of the separator counts: "a, b" split at ", " is cut at the
        // comma and gives "a" and " b".
        const auto splitChar = separator[0];
        juce::String current;

        for (auto c : t)
        {
            if (c == splitChar)
            {
                pieces.add (current);
                current.clear();
            }
            else
            {
                current += juce::String::charToString (c);
            }
        }

        // The rest after the last separator is added even when empty, so there is one piece more
        // than there are separators: "a,b," gives "a", "b" and "".
        pieces.add (current);
        return pieces;
    }

    // A new word starts at each run of capitals or of digits, and the lower-case letters behind a
    // run stay with it. "myHTTPServer2" gives "my", "HTTPServer" and "2".
    juce::var splitCamelCase (const Args& a)
    {
        // White space is removed before the split and so does not separate words: "foo bar"
        // becomes the single word "foobar".
        const auto t = text (a).removeCharacters (" \t\n\r");
        juce::Array<juce::var> words;
        juce::String current;

        auto flush = [&]
        {
            if (current.isNotEmpty())
                words.add (current);

            current.clear();
        };

        // The pointer walks the characters of t itself, so t must not change while the loop runs.
        auto p = t.getCharPointer();

        while (! p.isEmpty())
        {
            const auto c = *p;

            if (std::iswdigit ((wint_t) c) || juce::CharacterFunctions::isUpperCase (c))
            {
                flush();
                // The first character fixes the kind of run, so "A2" gives two words. It also
                // meets the inner loop's condition, so at least one character is consumed and the
                // outer loop always advances.
                const bool digits = std::iswdigit ((wint_t) c);

                while (! p.isEmpty() && (digits ? std::iswdigit ((wint_t) *p) != 0 : juce::CharacterFunctions::isUpperCase (*p)))
                    current += juce::String::charToString (p.getAndAdvance());

                continue;
            }

            current += juce::String::charToString (p.getAndAdvance());
        }

        // The last word has no following run to flush it, so it is added here.
        flush();
        return words;
    }

    juce::var lastIndexOf (const Args& a)
    {
        const auto target = textArgument (a, 0);
        return target.isEmpty() ? -1 : text (a).lastIndexOf (target);
    }

    juce::var capitalize (const Args& a)
    {
        // Cut at every single space, so runs of spaces come back unchanged.
        const auto t = text (a);
        juce::String result;
        bool atWordStart = true;

        for (auto c : t)
        {
            result += juce::String::charToString (atWordStart ? juce::CharacterFunctions::toUpperCase (c) : c);
            atWordStart = c == ' ';
        }

        return result;
    }

    juce::var parseAsJSON (const Args& a)
    {
        juce::var result;

        // Malformed text gives a void value; the parser's message is not passed on.
        if (juce::JSON::parse (text (a), result).failed())
            return {};

        return result;
    }

    juce::var concat (const Args& a)
    {
        auto t = text (a);

        for (int i = 0; i < a.numArguments; ++i)
            t << a.arguments[i].toString();

        return t;
    }

    juce::BlowFish makeCipher (const juce::String& key)
    {
        // As many key bytes as the key has characters, at most 72.
        const auto numKeyBytes = juce::jmin (72, key.length());
        // The count is in characters but the key is UTF-8, so for a key of one two-byte character
        // only the first byte is used. Another way of counting would leave texts already encrypted
        // with such keys undecipherable.
        return juce::BlowFish (key.toRawUTF8(), numKeyBytes);
    }

    juce::var encrypt (const Args& a)
    {
        // The extra byte is the terminating zero, which is encrypted with the text: "abc" gives 4
        // bytes, padded to 8 by the cipher. The block copies the bytes, so the temporary strings
        // may go at the end of this line.
        juce::MemoryBlock data (text (a).toRawUTF8(), text (a).getNumBytesAsUTF8() + 1);
        auto cipher = makeCipher (textArgument (a, 0));
        cipher.encrypt (data);
        return data.toBase64Encoding();
    }

    juce::var decrypt (const Args& a)
    {
        // The count before the dot is checked before anything is reserved for it; a
        // text that does not decode deciphers to nothing, as before.
        constexpr size_t maxCipherBytes = 16 * 1024 * 1024;
        juce::MemoryBlock data;
        BoundedBase64::decode (text (a), data, maxCipherBytes);

        // Data that is no whole number of blocks stays undeciphered; a failed padding
        // check keeps the padding bytes.
        const auto newSize = makeCipher (textArgument (a, 0)).decrypt (data.getData(), data.getSize());

        // A negative size means the cipher gave no valid length; the block then keeps its decoded
        // size and is still read below.
        if (newSize >= 0)
            data.setSize ((size_t) newSize);

        // Read as text up to the first zero byte, never past the data.
        const auto* bytes = static_cast<const char*> (data.getData());
        // The size is tested before the byte is read, so an empty block is never accessed. For an
        // encrypted "abc" the count stops at 3, on the stored zero.
        size_t length = 0;

        while (length < data.getSize() && bytes[length] != 0)
            ++length;

        return juce::String::fromUTF8 (bytes, (int) length);
    }

    // These four leave the separator out and respect case. For "a.b.c" and "." they give "b.c",
    // "c", "a" and "a.b". When the separator is not found, this one gives an empty text and the
    // other three the whole text.
    juce::var fromFirstOccurrenceOf (const Args& a) { return text (a).fromFirstOccurrenceOf (textArgument (a, 0), false, false); }
    juce::var fromLastOccurrenceOf (const Args& a)  { return text (a).fromLastOccurrenceOf (textArgument (a, 0), false, false); }
    juce::var upToFirstOccurrenceOf (const Args& a) { return text (a).upToFirstOccurrenceOf (textArgument (a, 0), false, false); }
    juce::var upToLastOccurrenceOf (const Args& a)  { return text (a).upToLastOccurrenceOf (textArgument (a, 0), false, false); }
}

StringClass::StringClass()
{
    using namespace string_class_detail;

    // Scripts find a function only under the name bound here, so renaming an entry breaks scripts
    // that call it.
    setMethod ("substring", substring);
    setMethod ("indexOf", indexOf);
    setMethod ("charAt", charAt);
    setMethod ("charCodeAt", charCodeAt);
    setMethod ("fromCharCode", fromCharCode);
    setMethod ("replace", replace);
    setMethod ("split", split);
    setMethod ("splitCamelCase", splitCamelCase);
    setMethod ("lastIndexOf", lastIndexOf);
    setMethod ("toLowerCase", toLowerCase);
    setMethod ("toUpperCase", toUpperCase);
    setMethod ("capitalize", capitalize);
    setMethod ("parseAsJSON", parseAsJSON);
    setMethod ("trim", trim);
    setMethod ("concat", concat);
    setMethod ("encrypt", encrypt);
    setMethod ("decrypt", decrypt);
    setMethod ("contains", contains);
    setMethod ("getTrailingIntValue", getTrailingIntValue);
    setMethod ("getIntValue", getIntValue);
    setMethod ("hash", hash);
    setMethod ("fromFirstOccurrenceOf", fromFirstOccurrenceOf);
    setMethod ("fromLastOccurrenceOf", fromLastOccurrenceOf);
    setMethod ("upToFirstOccurrenceOf", upToFirstOccurrenceOf);
    setMethod ("upToLastOccurrenceOf", upToLastOccurrenceOf);
}

juce::Identifier StringClass::getClassName()
{
    static const juce::Identifier name ("String");
    return name;
}

//==============================================================================
IntegerClass::IntegerClass()
{
    setMethod ("parseInt", parseInt);
    setMethod ("parseFloat", parseFloat);
}

juce::var IntegerClass::parseInt (const juce::var::NativeFunctionArgs& a)
{
    const auto value = a.numArguments > 0 ? a.arguments[0] : juce::var();

    // Doubles must leave before the text is examined: 0.5 as text starts with "0" and would be
    // read as octal 5 instead of 0.
    if (value.isDouble())
        return (int) value;

    const auto t = value.toString().trim();

    // Text with a sign before the zero is decimal too: "-017" gives -17.
    if (! t.startsWith ("0"))
        return t.getLargeIntValue();

    if (t.startsWith ("0x"))
        return t.substring (2).getHexValue64();

    // A leading zero means octal: "017" goes through 0 and 1 to 15. Characters other than 0 to 7
    // are passed over. Unsigned arithmetic lets long input wrap without signed overflow, and the
    // mask below clears the top bit, so the result is never negative.
    juce::uint64 octal = 0;

    for (auto c : t)
        if (c >= '0' && c <= '7')
            octal = (octal << 3) | (juce::uint64) (c - '0');

    return (juce::int64) (octal & 0x7fffffffffffffffull);
}

juce::var IntegerClass::parseFloat (const juce::var::NativeFunctionArgs& a)
{
    const auto value = a.numArguments > 0 ? a.arguments[0] : juce::var();

    // Numbers are converted directly, without a detour through text; any other value is read as
    // text, where "12.5 dB" gives 12.5 and text without a leading number gives 0.
    if (value.isInt() || value.isInt64() || value.isDouble())
        return (double) value;

    return value.toString().trim().getDoubleValue();
}

} // namespace quor
