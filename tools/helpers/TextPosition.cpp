/*
 * Converts a character offset to a line and column by walking the text from its start, so the cost
 * grows with the position.
 */
#include "tools/helpers/TextPosition.h"

namespace quor
{

juce::Point<int> getLineAndColumnOfPosition (const juce::String& text, int position)
{
    if (text.isEmpty())
        return {};

    int line = 1, column = 1;
    auto p = text.getCharPointer();

    for (int i = 0; i < position && ! p.isEmpty(); ++i)
    {
        if (p.getAndAdvance() == '\n')
        {
            ++line;
            column = 1;
        }
        else
        {
            ++column;
        }
    }

    return { line, column };
}

} // namespace quor
