/*
 * Walks UTF-8 text by byte offset and decodes one character at a time. The constructor fixes how
 * many bytes may be read, and the reading functions stop there. Only next() moves the position,
 * line and character counts; the other consuming functions go through it, so the three stay in
 * step.
 */
#include "MarkdownReader.h"

#include "tools/text/Utf8.h"

#include <cstring>

namespace quor
{

MarkdownReader::MarkdownReader (const juce::String& textToRead)
    : text (textToRead)
{
    const auto numBytes = std::strlen (bytes());
    invalidByte = utf8::findInvalidByte (bytes(), numBytes);
    // For the bytes 'a', 'b', 0xC0, 0x80 the invalid offset is 2, so the reader yields two
    // characters and then ends.
    size = invalidByte < 0 ? numBytes : (size_t) invalidByte;
}

juce::juce_wchar MarkdownReader::peek() const noexcept
{
    return isAtEnd() ? 0 : utf8::decode (bytes() + position, size - position).codePoint;
}

int MarkdownReader::currentLength() const noexcept
{
    return isAtEnd() ? 0 : utf8::decode (bytes() + position, size - position).numBytes;
}

juce::String MarkdownReader::peekText (int count) const
{
    auto end = position;

    for (int i = 0; (count < 0 || i < count) && end < size; ++i)
        end += (size_t) utf8::decode (bytes() + end, size - end).numBytes;

    return juce::String::fromUTF8 (bytes() + position, (int) (end - position));
}

bool MarkdownReader::startsWith (const juce::String& s) const
{
    const auto* other = s.toRawUTF8();
    const auto length = std::strlen (other);
    // The length test comes first to keep memcmp inside the readable bytes. The subtraction cannot
    // wrap, because position never exceeds size. An empty s matches, even at the end.
    return length <= size - position && std::memcmp (bytes() + position, other, length) == 0;
}

bool MarkdownReader::next()
{
    if (isAtEnd())
        return false;

    if (bytes()[position] == '\n')
        ++line;

    position += (size_t) currentLength();
    ++index;
    // False here does not mean that nothing was consumed: on the last character the call consumes
    // it and returns false. readChar returns true in that case.
    return ! isAtEnd();
}

bool MarkdownReader::advance (int count)
{
    for (int i = 0; i < count && ! isAtEnd(); ++i)
        next();

    return ! isAtEnd();
}

bool MarkdownReader::readChar (juce::juce_wchar& c)
{
    c = peek();

    if (isAtEnd())
        return false;

    next();
    return true;
}

bool MarkdownReader::advanceIf (juce::juce_wchar c)
{
    // Without the end test, a c of 0 would match the 0 that peek() returns at the end.
    if (isAtEnd() || peek() != c)
        return false;

    next();
    return true;
}

bool MarkdownReader::expect (juce::juce_wchar c)
{
    juce::juce_wchar actual = 0;

    if (! readChar (actual))
        return false;

    if (actual == c)
        return true;

    // The mismatched character is already consumed, so the text quoted in the message starts after
    // it.
    failExpecting (c, juce::String::charToString (actual));
}

void MarkdownReader::failExpecting (juce::juce_wchar expected, const juce::String& actual) const
{
    juce::String message;
    message << "Line " << getLineNumberAtByte (position) << " - Error at '" << peekText (20) << "': Expected: "
            << juce::String::charToString (expected) << ", Actual: " << actual;
    throw MarkdownParseError { message };
}

int MarkdownReader::getLineNumberAtByte (size_t offset) const noexcept
{
    int lineNumber = 1;
    const auto* b = bytes();
    const auto end = juce::jmin (offset, size);

    for (size_t i = 0; i < end; ++i)
        if (b[i] == '\n')
            ++lineNumber;

    return lineNumber;
}

void MarkdownReader::skipWhitespace()
{
    while (! isAtEnd() && juce::CharacterFunctions::isWhitespace (peek()))
        next();
}

juce::String MarkdownReader::readLine()
{
    const auto start = position;

    while (! isAtEnd())
    {
        const auto isLineFeed = bytes()[position] == '\n';
        next();

        if (isLineFeed)
            break;
    }

    return juce::String::fromUTF8 (bytes() + start, (int) (position - start));
}

bool MarkdownReader::isBlockStart (juce::juce_wchar c) noexcept
{
    return c == 0 || c == '\n' || c == '!' || c == '#' || c == '-' || c == '>' || c == '|'
        || juce::CharacterFunctions::isDigit (c);
}

bool MarkdownReader::isStopCharacter (juce::juce_wchar c, bool codeMode) noexcept
{
    if (c == 0)
        return true;

    if (codeMode)
        return c == '`' || c == '\n' || c == '\r';

    return c == '|' || c == '>' || c == '#';
}

} // namespace quor
