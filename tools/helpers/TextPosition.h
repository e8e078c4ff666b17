#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** Line and column of a character position in a script text, both counted from 1: each
    character before the position advances the column, a line feed advances the line and
    sets the column back to 1. x is the line, y the column; an empty text gives (0, 0).
    Positions past the end count the whole text; negative positions give (1, 1). */
juce::Point<int> getLineAndColumnOfPosition (const juce::String& text, int position);

} // namespace quor
