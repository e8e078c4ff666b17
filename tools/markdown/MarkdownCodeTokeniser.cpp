/*
 * Cuts markdown and snippet text into coloured tokens for a code editor. A call looks at the next
 * character, moves the iterator past one token and returns its type, which is also the position of
 * its colour in the matching scheme. Nothing is remembered between calls, so front matter has to
 * be consumed whole, as one token.
 */
#include "MarkdownCodeTokeniser.h"

namespace quor
{
namespace
{
void skipPast (juce::CodeDocument::Iterator& source, juce::juce_wchar c)
{
    while (! source.isEOF() && source.nextChar() != c) {}
}

void skipUntil (juce::CodeDocument::Iterator& source, juce::juce_wchar c)
{
    while (! source.isEOF() && source.peekNextChar() != c)
        source.skip();
}

void skipLine (juce::CodeDocument::Iterator& source)
{
    skipPast (source, '\n');
}

bool lineStartsWithThreeHyphens (const juce::CodeDocument::Iterator& source)
{
    // The copy reads ahead on its own, so the caller's iterator stays at the start of the line and
    // skipLine can still take all of it.
    auto probe = source;
    return probe.nextChar() == '-' && probe.nextChar() == '-' && probe.nextChar() == '-';
}
} // namespace

int MarkdownCodeTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();

    switch (source.peekNextChar())
    {
        case '!':
        case '[':
            skipUntil (source, ']');
            skipUntil (source, ')');
            source.skip();
            return link;

        case '#':
            skipLine (source);
            return headline;

        case '*':
            // The opening run goes first, since skipUntil would otherwise stop on it at once:
            // "**bold**" is taken as two stars, "bold", two stars.
            while (source.peekNextChar() == '*')
                source.skip();

            skipUntil (source, '*');

            while (source.peekNextChar() == '*')
                source.skip();

            return highlighted;

        case '-':
        {
            source.skip();
            const auto second = source.nextChar();

            if (second == '-' && source.peekNextChar() == '-')
            {
                source.skip();
                skipLine (source);

                // For "---", "title: x", "---" the opening line is already consumed; "title: x" is
                // skipped, then the closing line is skipped too before the loop ends, so it
                // belongs to the token.
                while (! source.isEOF())
                {
                    const bool closing = lineStartsWithThreeHyphens (source);
                    skipLine (source);

                    if (closing)
                        break;
                }

                return metadata;
            }

            return normal;
        }

        case '>':
            skipLine (source);
            return comment;

        case '`':
            source.skip();
            skipUntil (source, '`');
            source.skip();
            return fixed;

        case '|':
            skipLine (source);
            return table;

        default:
            source.skip();
            return normal;
    }
}

juce::CodeEditorComponent::ColourScheme MarkdownCodeTokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme s;
    // Keep these calls in the order of TokenType: the editor finds a colour by token number, so
    // "headline" must be second to match headline = 1.
    s.set ("normal", juce::Colour (0xffaaaaaau));
    s.set ("headline", juce::Colour (0xff90ffb1u).withAlpha ((juce::uint8) 0xb2));
    s.set ("highlighted", juce::Colour (0xffffffffu));
    s.set ("fixed", juce::Colour (0xffadd8e6u));
    s.set ("comment", juce::Colour (0xff777777u));
    s.set ("metadata", juce::Colour (0xffaa7777u));
    s.set ("link", juce::Colour (0xff8888ffu));
    s.set ("table", juce::Colour (0xffccccccu));
    return s;
}

int MarkdownParser::SnippetTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    // This read consumes one character even for normal text, so the iterator advances on every
    // call before the end: "x{y}" gives "x" as normal, then "{y}" as content.
    if (source.nextChar() != '{')
        return normal;

    skipLine (source);
    return content;
}

juce::CodeEditorComponent::ColourScheme MarkdownParser::SnippetTokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme s;
    s.set ("normal", juce::Colour (0xffaaaaaau));
    s.set ("content", juce::Colour (0xff555555u));
    return s;
}

} // namespace quor
