#include "scripting_base/builtins/StringClass.h"
#include "tools/text/ParserTextCheck.h"
#include "scripting_base/api/ScriptMethodError.h"

#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "tools/helpers/SaturatingConversions.h"
#include "tools/helpers/ScriptSizeLimits.h"
#include "tools/text/BoundedBase64.h"
#include "tools/text/Utf8.h"
#include <juce_cryptography/juce_cryptography.h>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace quor
{

namespace string_class_detail
{
    using Args = juce::var::NativeFunctionArgs;

    juce::String text (const Args& a)                 { return a.thisObject.toString(); }
    juce::String textArgument (const Args& a, int i)  { return i < a.numArguments ? a.arguments[i].toString() : juce::String(); }
    juce::int64 i64Argument (const Args& a, int i)    { return i < a.numArguments ? toInt64Saturating (a.arguments[i]) : 0; }
    int intArgument (const Args& a, int i)            { return i < a.numArguments ? toIntClamped (a.arguments[i]) : 0; }

    //==============================================================================
    // Searches work on the UTF-8 bytes with glibc's memmem, which takes linear time (JUCE's
    // character search takes the text length times the target length, minutes for a long
    // repetitive target). A byte match of valid UTF-8 always starts and ends on character
    // boundaries, so positions convert back to character indices exactly.

    struct Bytes
    {
        explicit Bytes (const juce::String& s) : data (s.toRawUTF8()), size (s.getNumBytesAsUTF8()) {}
        const char* data;
        size_t size;
    };

    constexpr size_t notFound = std::string::npos;

    size_t findFirst (const Bytes& t, const Bytes& target, size_t from = 0)
    {
        if (from > t.size)
            return notFound;

        auto* hit = static_cast<const char*> (memmem (t.data + from, t.size - from, target.data, target.size));
        return hit != nullptr ? (size_t) (hit - t.data) : notFound;
    }

    /** The last occurrence, found forward in the reversed bytes (still linear). */
    size_t findLast (const Bytes& t, const Bytes& target)
    {
        if (target.size > t.size)
            return notFound;

        const std::string reversedText (std::make_reverse_iterator (t.data + t.size), std::make_reverse_iterator (t.data));
        const std::string reversedTarget (std::make_reverse_iterator (target.data + target.size), std::make_reverse_iterator (target.data));
        auto* hit = static_cast<const char*> (memmem (reversedText.data(), reversedText.size(), reversedTarget.data(), reversedTarget.size()));

        if (hit == nullptr)
            return notFound;

        return t.size - (size_t) (hit - reversedText.data()) - target.size;
    }

    /** The character index of a byte offset on a character boundary. */
    int characterIndex (const Bytes& t, size_t byteOffset)
    {
        int n = 0;

        for (size_t i = 0; i < byteOffset; ++i)
            n += (static_cast<unsigned char> (t.data[i]) & 0xc0) != 0x80 ? 1 : 0;

        return n;
    }

    juce::String fromBytes (const char* start, size_t numBytes)
    {
        return juce::String::fromUTF8 (start, (int) numBytes);
    }

    /** How many characters a walk over a whole text takes between two checks of its run's stop. */
    constexpr size_t charactersBetweenStopChecks = 65536;

    /** Counts one character of a walk over a whole text, and every so many stops the walk
        when its run is stopped: a 128 MB text takes a good part of a second. */
    struct TextWalkStop
    {
        void countCharacter()
        {
            if (++counted % charactersBetweenStopChecks == 0)
                QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped();
        }

        size_t counted = 0;
    };

    void appendCharacter (std::string& bytes, juce::juce_wchar c)
    {
        char buffer[8] = {};
        juce::CharPointer_UTF8 writer (buffer);
        writer.write (c);
        bytes.append (buffer, (size_t) (writer.getAddress() - buffer));
    }

    /** The text with every character mapped, as juce::String's toUpperCase writes it, built
        as bytes and made a string once (appending to a juce::String measures it every time).
        A character's mapping gets the character before it (0 at the start). */
    template <typename MapCharacter>
    juce::String mapCharacters (const juce::String& t, MapCharacter&& map)
    {
        std::string result;
        result.reserve (t.getNumBytesAsUTF8() + 8);
        TextWalkStop stop;
        juce::juce_wchar previous = 0;

        for (auto c : t)
        {
            appendCharacter (result, map (c, previous));
            previous = c;
            stop.countCharacter();
        }

        return fromBytes (result.data(), result.size());
    }

    /** The text without blanks, spaces, tabs and line ends, as String::removeCharacters gives
        it, with the stop checks of a walk over a whole text. */
    juce::String withoutBlanks (const juce::String& t)
    {
        std::string result;
        result.reserve (t.getNumBytesAsUTF8() + 1);
        TextWalkStop stop;

        for (auto c : t)
        {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                appendCharacter (result, c);

            stop.countCharacter();
        }

        return fromBytes (result.data(), result.size());
    }

    juce::var substring (const Args& a)   { return text (a).substring (intArgument (a, 0), intArgument (a, 1)); }

    juce::var indexOf (const Args& a)
    {
        const auto t = text (a), target = textArgument (a, 0);
        const Bytes bytes (t);
        const auto at = findFirst (bytes, Bytes (target));
        return at == notFound ? -1 : characterIndex (bytes, at);
    }
    juce::var charAt (const Args& a)
    {
        const auto t = text (a);
        const int i = intArgument (a, 0);

        // i + 1 is taken only inside the text (it would overflow at the int range's end).
        if (! juce::isPositiveAndBelow (i, t.length()))
            return juce::String();

        return t.substring (i, i + 1);
    }
    juce::var toLowerCase (const Args& a)
    {
        return mapCharacters (text (a), [] (juce::juce_wchar c, juce::juce_wchar) { return juce::CharacterFunctions::toLowerCase (c); });
    }
    juce::var toUpperCase (const Args& a)
    {
        return mapCharacters (text (a), [] (juce::juce_wchar c, juce::juce_wchar) { return juce::CharacterFunctions::toUpperCase (c); });
    }
    juce::var trim (const Args& a)        { return text (a).trim(); }
    juce::var contains (const Args& a)
    {
        const auto t = text (a), target = textArgument (a, 0);
        return findFirst (Bytes (t), Bytes (target)) != notFound;
    }
    juce::var hash (const Args& a)
    {
        // String::hashCode64's sum (stored hashes keep their values), with the stop checks of
        // a walk over a whole text.
        juce::uint64 result = 0;
        TextWalkStop stop;

        for (auto c : text (a))
        {
            result = (juce::uint64) 101 * result + (juce::uint64) c;
            stop.countCharacter();
        }

        return (juce::int64) result;
    }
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
        const auto code = i64Argument (a, 0);

        // A juce::String ends at a NUL: the character would vanish from every text it joins.
        if (code == 0)
        {
            raiseMethodError ("A string can't hold a NUL character");
            return {};
        }

        // A code that is no Unicode code point has no UTF-8 form: JUCE would write bytes that
        // read back as another character, or (from 0x80000000) as a NUL that ends every
        // search of a text joined with it.
        if (code < 0 || code > 0x10ffff)
        {
            raiseMethodError (ScriptErrorText() << "A string can't hold the character code " << code);
            return {};
        }

        return juce::String::charToString ((juce::juce_wchar) code);
    }

    /** Every occurrence, left to right and not inside inserted text, replaced. Linear: the
        occurrences are counted, the result's size checked against the string limit, and
        the result written once; a long replace stops when its run is stopped. */
    juce::var replace (const Args& a)
    {
        const auto target = textArgument (a, 0);
        const auto t = text (a);

        if (target.isEmpty())
            return t;

        const auto replacement = textArgument (a, 1);
        const Bytes source (t), what (target), with (replacement);
        std::vector<size_t> hits;

        for (auto at = findFirst (source, what); at != notFound; at = findFirst (source, what, at + what.size))
        {
            hits.push_back (at);

            if ((hits.size() & 4095) == 0)
                QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped();
        }

        if (hits.empty())
            return t;

        ScriptSizeLimits::checkStringBytes (source.size - hits.size() * what.size + hits.size() * with.size);

        std::string result;
        result.reserve (source.size - hits.size() * what.size + hits.size() * with.size);
        size_t copiedUpTo = 0;

        for (size_t i = 0; i < hits.size(); ++i)
        {
            result.append (source.data + copiedUpTo, hits[i] - copiedUpTo);
            result.append (with.data, with.size);
            copiedUpTo = hits[i] + what.size;

            if ((i & 4095) == 4095)
                QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped();
        }

        result.append (source.data + copiedUpTo, source.size - copiedUpTo);
        return fromBytes (result.data(), result.size());
    }

    juce::var split (const Args& a)
    {
        const auto t = text (a);

        if (t.isEmpty())
            return {};

        const auto separator = textArgument (a, 0);
        juce::Array<juce::var> pieces;

        if (separator.isEmpty())
        {
            ScriptSizeLimits::checkArraySize (t.length());

            for (auto c : t)
            {
                pieces.add (juce::String::charToString (c));

                if ((pieces.size() & 65535) == 0)
                    QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped();
            }

            return pieces;
        }

        // Pieces are cut from the text, not built character by character (which took
        // quadratic time on long pieces).
        const auto splitChar = separator[0];
        auto pieceStart = t.getCharPointer();

        for (auto p = t.getCharPointer(); ! p.isEmpty();)
        {
            auto here = p;

            if (p.getAndAdvance() == splitChar)
            {
                ScriptSizeLimits::checkArraySize (pieces.size() + 2);
                pieces.add (juce::String (pieceStart, here));
                pieceStart = p;

                if ((pieces.size() & 65535) == 0)
                    QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped();
            }
        }

        pieces.add (juce::String (pieceStart, t.getCharPointer().findTerminatingNull()));
        return pieces;
    }

    juce::var splitCamelCase (const Args& a)
    {
        // Words are cut from the text between their bounds (appending character by
        // character took quadratic time on a long word); they stop at the array limit and
        // when the run is stopped, as split's pieces do, and so does the walk over a text of
        // few words.
        const auto t = withoutBlanks (text (a));
        juce::Array<juce::var> words;
        TextWalkStop stop;

        auto p = t.getCharPointer();
        auto wordStart = p;

        auto endWordAt = [&] (juce::String::CharPointerType end)
        {
            if (end != wordStart)
            {
                ScriptSizeLimits::checkArraySize (words.size() + 1);
                words.add (juce::String (wordStart, end));

                if ((words.size() & 65535) == 0)
                    QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped();
            }

            wordStart = end;
        };

        while (! p.isEmpty())
        {
            const auto c = *p;

            if (std::iswdigit ((wint_t) c) || juce::CharacterFunctions::isUpperCase (c))
            {
                endWordAt (p);
                const bool digits = std::iswdigit ((wint_t) c);

                while (! p.isEmpty() && (digits ? std::iswdigit ((wint_t) *p) != 0 : juce::CharacterFunctions::isUpperCase (*p)))
                {
                    ++p;
                    stop.countCharacter();
                }

                continue;
            }

            ++p;
            stop.countCharacter();
        }

        endWordAt (p);
        return words;
    }

    juce::var lastIndexOf (const Args& a)
    {
        const auto target = textArgument (a, 0);

        if (target.isEmpty())
            return -1;

        const auto t = text (a);
        const Bytes bytes (t);
        const auto at = findLast (bytes, Bytes (target));
        return at == notFound ? -1 : characterIndex (bytes, at);
    }

    juce::var capitalize (const Args& a)
    {
        // Cut at every single space, so runs of spaces come back unchanged.
        return mapCharacters (text (a), [] (juce::juce_wchar c, juce::juce_wchar previous)
        {
            const bool atWordStart = previous == 0 || previous == ' ';
            return atWordStart ? juce::CharacterFunctions::toUpperCase (c) : c;
        });
    }

    juce::var parseAsJSON (const Args& a)
    {
        return ScriptValueGraph::parseJson (text (a));
    }

    juce::var concat (const Args& a)
    {
        // The size is checked before the text is made.
        juce::StringArray parts (text (a));
        size_t numBytes = parts[0].getNumBytesAsUTF8();

        for (int i = 0; i < a.numArguments; ++i)
        {
            parts.add (a.arguments[i].toString());
            numBytes += parts[i + 1].getNumBytesAsUTF8();
            ScriptSizeLimits::checkStringBytes (numBytes);
        }

        return parts.joinIntoString ({});
    }

    juce::BlowFish makeCipher (const juce::String& key)
    {
        // As many key bytes as the key has characters, at most 72.
        const auto numKeyBytes = juce::jmin (72, key.length());
        return juce::BlowFish (key.toRawUTF8(), numKeyBytes);
    }

    juce::var encrypt (const Args& a)
    {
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

        if (newSize >= 0)
            data.setSize ((size_t) newSize);

        // Read as text up to the first zero byte, never past the data; deciphered bytes that
        // are not well-formed UTF-8 (a wrong key) give nothing.
        const auto* bytes = static_cast<const char*> (data.getData());
        size_t length = 0;

        while (length < data.getSize() && bytes[length] != 0)
            ++length;

        juce::String result;
        return utf8::toText (bytes, length, result).wasOk() ? result : juce::String();
    }

    // The four cuts around an occurrence, with the linear searches; an empty target gives
    // what JUCE's functions give (the whole text, or the empty text for upToFirst).
    juce::var fromFirstOccurrenceOf (const Args& a)
    {
        const auto t = text (a), target = textArgument (a, 0);
        const Bytes bytes (t), what (target);
        const auto at = findFirst (bytes, what);
        return at == notFound ? juce::String() : fromBytes (bytes.data + at + what.size, bytes.size - at - what.size);
    }

    juce::var fromLastOccurrenceOf (const Args& a)
    {
        const auto t = text (a), target = textArgument (a, 0);

        if (target.isEmpty())
            return t;

        const Bytes bytes (t), what (target);
        const auto at = findLast (bytes, what);
        return at == notFound ? t : fromBytes (bytes.data + at + what.size, bytes.size - at - what.size);
    }

    juce::var upToFirstOccurrenceOf (const Args& a)
    {
        const auto t = text (a), target = textArgument (a, 0);
        const Bytes bytes (t);
        const auto at = findFirst (bytes, Bytes (target));
        return at == notFound ? t : fromBytes (bytes.data, at);
    }

    juce::var upToLastOccurrenceOf (const Args& a)
    {
        const auto t = text (a), target = textArgument (a, 0);

        if (target.isEmpty())
            return t;

        const Bytes bytes (t);
        const auto at = findLast (bytes, Bytes (target));
        return at == notFound ? t : fromBytes (bytes.data, at);
    }
}

StringClass::StringClass()
{
    using namespace string_class_detail;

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

    if (value.isDouble())
        return (int) value;

    const auto t = value.toString().trim();

    if (! t.startsWith ("0"))
        return t.getLargeIntValue();

    if (t.startsWith ("0x"))
        return t.substring (2).getHexValue64();

    juce::uint64 octal = 0;

    for (auto c : t)
        if (c >= '0' && c <= '7')
            octal = (octal << 3) | (juce::uint64) (c - '0');

    return (juce::int64) (octal & 0x7fffffffffffffffull);
}

juce::var IntegerClass::parseFloat (const juce::var::NativeFunctionArgs& a)
{
    const auto value = a.numArguments > 0 ? a.arguments[0] : juce::var();

    if (value.isInt() || value.isInt64() || value.isDouble())
        return (double) value;

    return quor::parser_text::readNumber (value.toString().trim());
}

} // namespace quor
