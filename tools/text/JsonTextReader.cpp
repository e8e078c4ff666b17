/*
 * Parses JSON text by recursive descent into juce::var values. The top-level method picks an
 * object or an array, and those two readers call readAny for each value, which calls them back for
 * nested ones. They share one cursor, current, and rely on it standing just past whatever was read
 * last. A syntax error leaves all levels at once as a thrown Error, which readCheckedJson turns
 * into a failed Result.
 */
#include "tools/text/JsonTextReader.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/containers/PropertySetBuilder.h"

namespace quor::parser_text
{

namespace
{
/** JSON text read with the grammar of juce::JSON::parse (a top-level object or array,
    single- or double-quoted strings, JUCE's escapes and number rules, a number's value as
    readDouble gives it), building its objects through a JsonObjectMaker. The text has passed checkJson: its nesting is bounded and its
    numbers are safe to read. */
struct JsonTextReader
{
    JsonTextReader (juce::String::CharPointerType text, const JsonObjectMaker& m)
        : start (text), current (text), objects (m) {}

    struct Error
    {
        juce::String message;
        int line = 1, column = 1;
    };

    // Finds the line and column only now, by walking from start up to location, so reading keeps
    // no count. Both begin at 1: for an x after "{", a newline and one blank, the newline sets 2:1
    // and the blank makes it 2:2.
    [[noreturn]] void fail (const char* message, juce::String::CharPointerType location) const
    {
        Error e;
        e.message = message;

        for (auto i = start; i < location && ! i.isEmpty(); ++i)
        {
            ++e.column;

            if (*i == '\n')
            {
                e.column = 1;
                ++e.line;
            }
        }

        throw e;
    }

    void skipWhitespace() { current = current.findEndOfWhitespace(); }
    juce::juce_wchar readChar() { return current.getAndAdvance(); }
    juce::juce_wchar peekChar() const { return *current; }
    bool matchIf (char c) { if (peekChar() == (juce::juce_wchar) c) { ++current; return true; } return false; }
    bool isEOF() const { return peekChar() == 0; }

    // Characters matched before a mismatch stay consumed. That does no harm in readAny, which then
    // fails at the start of the value.
    bool matchString (const char* t)
    {
        while (*t != 0)
            if (! matchIf (*t++))
                return false;

        return true;
    }

    juce::var readTopLevel()
    {
        skipWhitespace();

        if (matchIf ('{')) return readObject();
        if (matchIf ('[')) return readArray();

        if (! isEOF())
            fail ("Expected '{' or '['", current);

        // Blank text is no error: it gives a void var.
        return {};
    }

    // Expects the opening quote to be consumed already, and consumes the closing one.
    juce::String readString (juce::juce_wchar quote)
    {
        juce::MemoryOutputStream buffer (256);

        for (;;)
        {
            auto c = readChar();

            // Tested before escapes are resolved, so an escaped quote joins the text instead of
            // ending it.
            if (c == quote)
                break;

            if (c == '\\')
            {
                const auto escapeLocation = current;
                c = readChar();

                switch (c)
                {
                    case 'a': c = '\a'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;

                    case 'u':
                    {
                        c = 0;

                        for (int i = 4; --i >= 0;)
                        {
                            const auto digit = juce::CharacterFunctions::getHexDigitValue (readChar());

                            // The terminating zero is no hex digit either, so an escape cut short
                            // by the end of the text stops here before another character is read.
                            if (digit < 0)
                                fail ("Syntax error in unicode escape sequence", escapeLocation);

                            // Each digit shifts the earlier ones up by 4 bits: 0041 ends as 0x41,
                            // the letter A.
                            c = (juce::juce_wchar) ((c << 4) + static_cast<juce::juce_wchar> (digit));
                        }

                        break;
                    }

                    default: break; // the character itself: quotes, backslash, slash and any other
                }
            }

            if (c == 0)
                fail ("Unexpected EOF in string constant", current);

            buffer.appendUTF8Char (c);
        }

        return buffer.toUTF8();
    }

    juce::var readAny()
    {
        skipWhitespace();
        const auto valueStart = current;

        switch (readChar())
        {
            case '{':  return readObject();
            case '[':  return readArray();
            case '"':  return readString ('"');
            case '\'': return readString ('\'');

            case '-':
                // Blanks may stand between the sign and its digits, so "- 5" reads as -5.
                skipWhitespace();
                return readNumber (true);

            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                // Steps back because readNumber takes the first digit itself.
                current = valueStart;
                return readNumber (false);

            case 't': if (matchString ("rue"))  return juce::var (true);  break;
            case 'f': if (matchString ("alse")) return juce::var (false); break;
            case 'n': if (matchString ("ull"))  return {};                break;
            default:  break;
        }

        fail ("Syntax error", valueStart);
    }

    // Gathers an integer digit by digit and changes to a double only on meeting a point or
    // exponent. For 12.5 the gathered 12 is dropped at the point, the cursor returns to the 1 and
    // readDouble reads the whole number. The sign is applied last, so numberStart lies after any
    // minus.
    juce::var readNumber (bool isNegative)
    {
        const auto numberStart = current;
        juce::int64 value = readChar() - '0';

        for (;;)
        {
            const auto last = current;
            const auto c = readChar();
            const auto digit = ((int) c) - '0';

            if (juce::isPositiveAndBelow (digit, 10))
            {
                value = value * 10 + digit;
                continue;
            }

            if (c == 'e' || c == 'E' || c == '.')
            {
                current = numberStart;
                const auto asDouble = parser_text::readDouble (current);
                return juce::var (isNegative ? -asDouble : asDouble);
            }

            if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                // Gives the delimiter back: the calling object or array must still see its comma
                // or closing bracket.
                current = last;
                break;
            }

            fail ("Syntax error in number", last);
        }

        const auto signedValue = isNegative ? -value : value;
        // The size test uses the value without its sign: 2147483647 becomes an int, while
        // 2147483648 and -2147483648 both become an int64.
        return (value >> 31) != 0 ? juce::var (signedValue) : juce::var ((int) signedValue);
    }

    juce::var readObject()
    {
        auto* object = objects.makeObject();
        // Holds a reference from here on, so an Error thrown by a nested value releases the
        // half-filled object.
        juce::var result (object);
        const auto objectStart = current;
        ObjectPropertyWriter properties (*object);

        for (;;)
        {
            skipWhitespace();
            auto location = current;
            const auto c = readChar();

            if (c == '}')
                break;

            // Reported just after the opening brace rather than at the end of the text, which
            // shows which object was left open.
            if (c == 0)
                fail ("Unexpected EOF in object declaration", objectStart);

            if (c != '"')
                fail ("Expected a property name in double-quotes", location);

            location = current;
            const juce::Identifier name (readString ('"'));

            // Refuses the empty name "".
            if (! name.isValid())
                fail ("Invalid property name", location);

            skipWhitespace();
            location = current;

            if (readChar() != ':')
                fail ("Expected ':'", location);

            properties.set (name, readAny());
            skipWhitespace();

            // Going round again after a comma lets a closing brace follow it, so {"a":1,} is
            // accepted; readArray takes [1,] the same way, as one element.
            if (matchIf (',')) continue;
            if (matchIf ('}')) break;

            fail ("Expected ',' or '}'", current);
        }

        return result;
    }

    juce::var readArray()
    {
        auto result = juce::var (juce::Array<juce::var>());
        // Points at the array inside result, so the elements are added in place and not to a copy.
        auto* array = result.getArray();
        const auto arrayStart = current;

        for (;;)
        {
            skipWhitespace();

            if (matchIf (']'))
                break;

            if (isEOF())
                fail ("Unexpected EOF in array declaration", arrayStart);

            array->add (readAny());
            skipWhitespace();

            if (matchIf (',')) continue;
            if (matchIf (']')) break;

            fail ("Expected ',' or ']'", current);
        }

        return result;
    }

    // start stays at the beginning of the text for fail to count from; only current moves.
    juce::String::CharPointerType start, current;
    const JsonObjectMaker& objects;
};

} // namespace

juce::Result readCheckedJson (const juce::String& text, juce::var& result, const JsonObjectMaker& objects)
{
    try
    {
        // Assigned only once the whole tree has been read, so a throw leaves the caller's value as
        // it was.
        result = JsonTextReader (text.getCharPointer(), objects).readTopLevel();
    }
    catch (const JsonTextReader::Error& e)
    {
        return juce::Result::fail (juce::String (e.line) + ":" + juce::String (e.column) + ": error: " + e.message);
    }

    return juce::Result::ok();
}

} // namespace quor::parser_text
