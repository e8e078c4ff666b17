#include "MarkdownReader.h"

namespace quor
{

MarkdownReader::MarkdownReader (const juce::String& textToRead)
    : text (textToRead), position (text.getCharPointer())
{
}

juce::String MarkdownReader::peekText (int count) const
{
    auto end = position;

    if (count < 0)
        return juce::String (position);

    for (int i = 0; i < count && ! end.isEmpty(); ++i)
        ++end;

    return juce::String (position, end);
}

bool MarkdownReader::startsWith (const juce::String& s) const
{
    return s.isEmpty() || position.compareUpTo (s.getCharPointer(), s.length()) == 0;
}

bool MarkdownReader::next()
{
    if (position.isEmpty())
        return false;

    if (*position == '\n')
        ++line;

    ++position;
    ++index;
    return ! position.isEmpty();
}

bool MarkdownReader::advance (int count)
{
    for (int i = 0; i < count && ! position.isEmpty(); ++i)
        next();

    return ! position.isEmpty();
}

bool MarkdownReader::readChar (juce::juce_wchar& c)
{
    c = *position;

    if (c == 0)
        return false;

    next();
    return true;
}

bool MarkdownReader::advanceIf (juce::juce_wchar c)
{
    if (position.isEmpty() || *position != c)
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

    int lineNumber = 1;

    for (auto p = text.getCharPointer(); p != position; ++p)
        if (*p == '\n')
            ++lineNumber;

    juce::String message;
    message << "Line " << lineNumber << " - Error at '" << peekText (20) << "': Expected: "
            << juce::String::charToString (c) << ", Actual: " << juce::String::charToString (actual);
    throw MarkdownParseError { message };
}

void MarkdownReader::skipWhitespace()
{
    while (! position.isEmpty() && juce::CharacterFunctions::isWhitespace (*position))
        next();
}

juce::String MarkdownReader::readLine()
{
    auto start = position;

    while (! position.isEmpty())
    {
        const auto c = *position;
        next();

        if (c == '\n')
            break;
    }

    return juce::String (start, position);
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
