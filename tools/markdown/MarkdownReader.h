#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** A markdown syntax error: thrown while a page is parsed and turned into the parser's failed
    result by the parse core; never escapes the parser. */
struct MarkdownParseError
{
    juce::String message;
};

/** Reads markdown text one code point at a time and counts the line feeds consumed. The end
    of the text reads as character 0; no operation reads past it. Only expect() fails, with
    "Line N - Error at '<next 20 characters>': Expected: c, Actual: d".
    A value owned by one parser; not shared between threads.
*/
class MarkdownReader
{
public:
    explicit MarkdownReader (const juce::String& textToRead = {});

    juce::juce_wchar peek() const noexcept { return *position; }
    bool isAtEnd() const noexcept           { return position.isEmpty(); }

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

    void skipWhitespace();

    /** The characters up to and including the next line feed (or to the end). */
    juce::String readLine();

    /** The line feeds consumed so far. */
    int getLineNumber() const noexcept { return line; }

    /** Characters consumed so far. */
    int getCharacterIndex() const noexcept { return index; }

    // Character classes of the block scanner.
    static bool isLineEnd (juce::juce_wchar c) noexcept        { return c == 0 || c == '\n' || c == '\r'; }
    static bool isNotLineEnd (juce::juce_wchar c) noexcept     { return ! isLineEnd (c); }
    static bool isBlockStart (juce::juce_wchar c) noexcept;

    /** In code mode a backtick, LF or CR, otherwise '|', '>' or '#'; in both the end of text. */
    static bool isStopCharacter (juce::juce_wchar c, bool codeMode) noexcept;

private:
    juce::String text;
    juce::String::CharPointerType position;
    int line = 0;
    int index = 0;
};

} // namespace quor
