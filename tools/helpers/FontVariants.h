#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** Style variants of a font that markdown text and the editors switch between while they
    build styled text. Typefaces named "Oxygen..." (a bundled face of the original look)
    fall back to the system's default sans-serif face; "Source..." faces become "Consolas",
    the monospaced face the markdown code runs are recognised by. The height is always kept.
    Stateless; fonts are values, so any thread may call these.
*/

/** The same font when already bold, else its bold variant. */
juce::Font getBoldVariant (const juce::Font& f);

/** The same font when already italic, else its italic variant. */
juce::Font getItalicVariant (const juce::Font& f);

/** The font with bold and italic removed (underline kept). */
juce::Font getPlainVariant (const juce::Font& f);

} // namespace quor
