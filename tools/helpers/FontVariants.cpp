/*
 * Chooses by typeface name between a newly built substitute font and a restyled copy of the font
 * itself. The bold and italic variants return early when the style is already set; the plain
 * variant has no such exit.
 */
#include "FontVariants.h"

namespace quor
{
namespace
{
// Faces this platform does not have: returns the substitute at the font's height, or the font itself.
juce::Font substituteFace (const juce::Font& f, int styleFlags)
{
    const auto name = f.getTypefaceName();

    if (name.startsWith ("Oxygen"))
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), f.getHeight(), styleFlags);

    if (name.startsWith ("Source"))
        return juce::Font ("Consolas", f.getHeight(), styleFlags);

    return f;
}

bool isSubstituted (const juce::Font& f)
{
    return f.getTypefaceName().startsWith ("Oxygen") || f.getTypefaceName().startsWith ("Source");
}
} // namespace

juce::Font getBoldVariant (const juce::Font& f)
{
    // Tested before the name, so an already bold "Oxygen" font keeps its own face.
    if (f.isBold())
        return f;

    // The substitute carries the bold flag alone, while boldened() below adds bold to the styles
    // already set.
    if (isSubstituted (f))
        return substituteFace (f, juce::Font::bold);

    return f.boldened();
}

juce::Font getItalicVariant (const juce::Font& f)
{
    if (f.isItalic())
        return f;

    if (isSubstituted (f))
        return substituteFace (f, juce::Font::italic);

    return f.italicised();
}

juce::Font getPlainVariant (const juce::Font& f)
{
    if (isSubstituted (f))
        return substituteFace (f, juce::Font::plain);

    auto plain = f;
    plain.setBold (false);
    plain.setItalic (false);
    return plain;
}

} // namespace quor
