/*
 * Turns a JSON text into a juce::var by recursive descent over its UTF-8 bytes. parse checks the
 * length and hands the bytes to a Reader, whose readValue picks the next step by the first
 * character; arrays and objects call readValue again for their contents. These steps share the
 * position, the count of values and the first error, and a false from one passes straight up to
 * readDocument. A Reader serves for one document, as nothing resets these fields.
 */
#include "dsp_library/neural/ModelJson.h"
#include "tools/text/NumberText.h"
#include "tools/text/Utf8.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace quor::neural
{

namespace
{
class Reader
{
public:
    explicit Reader (const std::string& t) : text (t) {}

    juce::Result readDocument (juce::var& result)
    {
        skipSpace();

        if (! readValue (result, 0))
            return fail();

        skipSpace();

        // Only white space may follow the value: "1 2" fails at offset 2.
        if (pos != text.size())
            return setError ("text after the value"), fail();

        return juce::Result::ok();
    }

private:
    // Keeps the first error only, and returns false so that a caller can report and leave in one
    // statement. The offset counts UTF-8 bytes, so "é" takes two.
    bool setError (const char* what)
    {
        if (error.isEmpty())
            error = juce::String (what) + " at offset " + juce::String ((juce::int64) pos);

        return false;
    }

    juce::Result fail() const { return juce::Result::fail (error.isEmpty() ? juce::String ("malformed JSON") : error); }

    bool atEnd() const noexcept { return pos >= text.size(); }
    // Gives a zero at the end, which cannot start a value, so an empty text ends as "expected a
    // value".
    char peek() const noexcept { return atEnd() ? '\0' : text[pos]; }

    void skipSpace() noexcept
    {
        while (! atEnd() && (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\r' || text[pos] == '\t'))
            ++pos;
    }

    // Counts containers and their contents alike: [1, 2] is three values. Property names are not
    // counted.
    bool countValue()
    {
        if (++numValues > ModelJson::maxValues)
            return setError ("too many values");

        return true;
    }

    bool readValue (juce::var& v, int depth)
    {
        if (! countValue())
            return false;

        switch (peek())
        {
            // The depth grows only for objects and arrays. The outermost one has depth 1, so with
            // maxDepth 8 the ninth nested bracket is refused.
            case '{': return readObject (v, depth + 1);
            case '[': return readArray (v, depth + 1);
            case '"':
            {
                juce::String s;

                if (! readString (s))
                    return false;

                v = s;
                return true;
            }
            case 't': return readWord ("true", v, juce::var (true));
            case 'f': return readWord ("false", v, juce::var (false));
            case 'n': return readWord ("null", v, juce::var());
            default:  return readNumber (v);
        }
    }

    bool readWord (const char* word, juce::var& v, const juce::var& value)
    {
        const auto n = std::strlen (word);

        // compare stops at the end of the text, so a cut-off "tru" simply differs. In "trueish"
        // the word matches, and the caller then refuses the "ish".
        if (text.compare (pos, n, word) != 0)
            return setError ("unknown word");

        pos += n;
        v = value;
        return true;
    }

    bool readNumber (juce::var& v)
    {
        const auto start = pos;

        if (peek() == '-')
            ++pos;

        // With one digit assured here, the count from the first digits() call can be ignored.
        // Leading zeros pass: 007 reads as 7.
        if (! juce::CharacterFunctions::isDigit (peek()))
            return setError ("expected a value");

        auto digits = [this] {
            size_t n = 0;

            while (juce::CharacterFunctions::isDigit (peek()))
            {
                ++pos;
                ++n;
            }

            return n;
        };

        digits();
        bool isInteger = true;

        if (peek() == '.')
        {
            ++pos;
            isInteger = false;

            if (digits() == 0)
                return setError ("expected digits after the point");
        }

        if (peek() == 'e' || peek() == 'E')
        {
            ++pos;
            isInteger = false;

            if (peek() == '+' || peek() == '-')
                ++pos;

            const auto n = digits();

            // Leading zeros count as digits too, so 1e0005 is refused.
            if (n == 0 || n > 3)
                return setError ("bad exponent");
        }

        const std::string number (text, start, pos - start);

        // At most 15 characters, sign included, so strtoll cannot overflow. 123456789012345
        // becomes an int64; with a minus sign it has 16 characters and goes to number_text::read.
        if (isInteger && number.size() < 16)
        {
            v = (juce::int64) std::strtoll (number.c_str(), nullptr, 10);
            return true;
        }

        v = number_text::read (number.c_str()); // a point whatever locale a host runs under
        return true;
    }

    bool readString (juce::String& s)
    {
        ++pos; // opening quote
        std::string bytes;

        for (;;)
        {
            if (atEnd())
                return setError ("unterminated string");

            const auto c = text[pos++];

            if (c == '"')
                break;

            // The cast matters where char is signed: the bytes of a multi-byte character would be
            // negative and pass for control characters.
            if ((unsigned char) c < 0x20)
                return setError ("control character in a string");

            if (c != '\\')
            {
                bytes.push_back (c);
                continue;
            }

            if (atEnd())
                return setError ("unterminated escape");

            switch (const auto e = text[pos++]; e)
            {
                case '"': case '\\': case '/': bytes.push_back (e); break;
                case 'b': bytes.push_back ('\b'); break;
                case 'f': bytes.push_back ('\f'); break;
                case 'n': bytes.push_back ('\n'); break;
                case 'r': bytes.push_back ('\r'); break;
                case 't': bytes.push_back ('\t'); break;
                case 'u':
                {
                    // The loop below reads four characters without looking for the end of the
                    // text.
                    if (pos + 4 > text.size())
                        return setError ("short unicode escape");

                    int code = 0;

                    for (int i = 0; i < 4; ++i)
                    {
                        const auto h = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[pos++]);

                        if (h < 0)
                            return setError ("bad unicode escape");

                        code = code * 16 + h;
                    }

                    // Surrogate halves cannot stand alone in UTF-8: they become '?'.
                    if (code >= 0xd800 && code < 0xe000)
                        code = '?';

                    bytes += juce::String::charToString ((juce::juce_wchar) code).toStdString();
                    break;
                }
                default: return setError ("unknown escape");
            }
        }

        // Checked once the string is whole, as the loop copies multi-byte characters one byte at a
        // time.
        if (quor::utf8::toText (bytes.data(), bytes.size(), s).failed())
            return setError ("string is not UTF-8");

        return true;
    }

    bool readArray (juce::var& v, int depth)
    {
        if (depth > ModelJson::maxDepth)
            return setError ("values nest too deep");

        ++pos;
        juce::Array<juce::var> items;
        skipSpace();

        if (peek() == ']')
        {
            ++pos;
            v = items;
            return true;
        }

        for (;;)
        {
            skipSpace();
            juce::var item;

            // A trailing comma fails here: after "[1," the closing bracket is not a value.
            if (! readValue (item, depth))
                return false;

            items.add (std::move (item));
            skipSpace();

            if (peek() == ',')
            {
                ++pos;
                continue;
            }

            if (peek() == ']')
            {
                ++pos;
                v = items;
                return true;
            }

            return setError ("expected ',' or ']'");
        }
    }

    bool readObject (juce::var& v, int depth)
    {
        if (depth > ModelJson::maxDepth)
            return setError ("values nest too deep");

        ++pos;
        auto* object = new juce::DynamicObject();
        // v holds a counted reference from here on, so an early return does not leak the object,
        // and the raw pointer stays valid while v keeps it.
        v = object;
        skipSpace();

        if (peek() == '}')
        {
            ++pos;
            return true;
        }

        for (;;)
        {
            skipSpace();

            if (peek() != '"')
                return setError ("expected a property name");

            juce::String name;

            if (! readString (name))
                return false;

            // A juce::Identifier must not be built from an empty string.
            if (name.isEmpty())
                return setError ("empty property name");

            skipSpace();

            if (peek() != ':')
                return setError ("expected ':'");

            ++pos;
            skipSpace();
            juce::var item;

            if (! readValue (item, depth))
                return false;

            // A repeated name replaces the earlier value: {"a":1,"a":2} ends with 2.
            object->setProperty (juce::Identifier (name), item);
            skipSpace();

            if (peek() == ',')
            {
                ++pos;
                continue;
            }

            if (peek() == '}')
            {
                ++pos;
                return true;
            }

            return setError ("expected ',' or '}'");
        }
    }

    // Only a reference, so the string must outlive the Reader; parse keeps it in a local.
    const std::string& text;
    size_t pos = 0;
    int numValues = 0;
    juce::String error;
};
} // namespace

juce::Result ModelJson::parse (const juce::String& text, juce::var& result)
{
    result = juce::var();

    if (text.length() > maxTextLength)
        return juce::Result::fail ("the text is longer than " + juce::String (maxTextLength) + " characters");

    const auto bytes = text.toStdString();
    Reader reader (bytes);
    // A failed read can leave a half-filled object behind, so it goes into a local and result
    // stays void.
    juce::var parsed;
    const auto r = reader.readDocument (parsed);

    if (r.wasOk())
        result = parsed;

    return r;
}

} // namespace quor::neural
