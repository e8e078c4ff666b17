#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** A markdown syntax error: thrown while a page is parsed and turned into the parser's failed
    result by the parse core; never escapes the parser. */
struct MarkdownParseError
{
    juce::String message;
    bool dropsElements = false;   ///< the page is refused whole: no element of it is kept
};

/** Reads markdown text one code point at a time and counts the line feeds consumed. The end
    of the text reads as character 0; no operation reads past it. Only expect() and
    failExpecting() throw, with "Line N - Error at '<next 20 characters>': Expected: c,
    Actual: d".

    The reader decodes the text's bytes itself and strictly: it reads only the well-formed
    UTF-8 at the start of the text and ends where a malformed byte (an overlong form such as
    0xC0 0x80, a surrogate, a cut sequence) begins; getInvalidByteOffset() says where, so the
    parser can refuse the page with that offset. A malformed byte can therefore never read as
    the end of the text in one operation and as more text in another.

    A value owned by one parser; not shared between threads.
*/
class MarkdownReader
{
public:
    explicit MarkdownReader (const juce::String& textToRead = {});

    juce::juce_wchar peek() const noexcept;
    bool isAtEnd() const noexcept           { return position >= size; }

    /** The next count characters (all remaining for -1); consumes nothing. */
    juce::String peekText (int count) const;

    /** True when the remaining text starts with s. */
    bool startsWith (const juce::String& s) const;

    /** Consumes one character; whether text remains after it. */
    bool next();

    /** Consumes up to count characters; whether text remains. */
    bool advance (int count);

    /** advance by the length of the given text (no comparison). */
    bool advancePast (const juce::String& s) { return advance (s.length()); }

    /** Consumes one character into c; false at the end. */
    bool readChar (juce::juce_wchar& c);

    /** Consumes the current character only when it equals c. */
    bool advanceIf (juce::juce_wchar c);

    /** Consumes one character: false at the end, true when it equals c, else throws
        MarkdownParseError with the located message. */
    bool expect (juce::juce_wchar c);

    /** Throws MarkdownParseError located at the position: "Expected: <expected>, Actual:
        <actual>" (a form's parser that meets what ends it too early). */
    [[noreturn]] void failExpecting (juce::juce_wchar expected, const juce::String& actual) const;

    void skipWhitespace();

    /** The characters up to and including the next line feed (or to the end). */
    juce::String readLine();

    /** The line feeds consumed so far. */
    int getLineNumber() const noexcept { return line; }

    /** Characters consumed so far. */
    int getCharacterIndex() const noexcept { return index; }

    /** Bytes consumed so far. */
    size_t getByteOffset() const noexcept { return position; }

    /** The 1-based line of a byte offset of the text. */
    int getLineNumberAtByte (size_t offset) const noexcept;

    /** The offset of the first byte that is not well-formed UTF-8, or -1: the reader ends there. */
    juce::int64 getInvalidByteOffset() const noexcept { return invalidByte; }

    // Character classes of the block scanner.
    static bool isLineEnd (juce::juce_wchar c) noexcept        { return c == 0 || c == '\n' || c == '\r'; }
    static bool isNotLineEnd (juce::juce_wchar c) noexcept     { return ! isLineEnd (c); }
    static bool isBlockStart (juce::juce_wchar c) noexcept;

    /** In code mode a backtick, LF or CR, otherwise '|', '>' or '#'; in both the end of text. */
    static bool isStopCharacter (juce::juce_wchar c, bool codeMode) noexcept;

private:
    const char* bytes() const noexcept { return text.toRawUTF8(); }

    /** Bytes of the character at the position (0 at the end). */
    int currentLength() const noexcept;

    juce::String text;
    size_t size = 0;        ///< bytes of well-formed text: the reader ends here
    size_t position = 0;    ///< byte offset, always at the start of a character
    juce::int64 invalidByte = -1;
    int line = 0;
    int index = 0;
};

} // namespace quor
