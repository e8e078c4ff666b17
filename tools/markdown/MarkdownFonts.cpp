/*
 * Turns a font request into a typeface read from an installed file and leaves every other request
 * to JUCE. The look-and-feel asks findTypefaceFor, which picks a getter by name and weight; the
 * getter holds a local static that loadTypeface fills on the first call. A null result stays in
 * that static too, so a file that cannot be read then is not tried again while the program runs.
 */
#include "MarkdownFonts.h"

#include "tools/platform/FontData.h"

// The build passes the installed files' paths; a build without them falls back to JUCE's lookup.
#ifndef QUOR_FONT_LATO_REGULAR
 #define QUOR_FONT_LATO_REGULAR ""
#endif
#ifndef QUOR_FONT_LATO_BOLD
 #define QUOR_FONT_LATO_BOLD ""
#endif
#ifndef QUOR_FONT_JETBRAINS_MONO
 #define QUOR_FONT_JETBRAINS_MONO ""
#endif

namespace quor
{
namespace
{
juce::Typeface::Ptr loadTypeface (const juce::String& fontId)
{
    const auto file = MarkdownFonts::getFontFile (fontId);
    juce::MemoryBlock data;

    if (FontData::readFile (file, data).failed())
        return nullptr;

    return FontData::createTypeface (data.getData(), data.getSize());
}
} // namespace

juce::File MarkdownFonts::getFontFile (const juce::String& fontId)
{
    auto path = [&]() -> juce::String
    {
        if (fontId == lato)             return QUOR_FONT_LATO_REGULAR;
        if (fontId == "Lato Bold")      return QUOR_FONT_LATO_BOLD;
        if (fontId == "JetBrains Mono") return QUOR_FONT_JETBRAINS_MONO;
        return {};
    }();

    // An unknown id ends as an empty path, which is not absolute; it gives File() here, as a
    // relative path would, rather than something resolved against the working directory.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::Typeface::Ptr MarkdownFonts::getLatoRegular()
{
    static const auto face = loadTypeface (lato);
    return face;
}

juce::Typeface::Ptr MarkdownFonts::getLatoBold()
{
    static const auto face = loadTypeface ("Lato Bold");
    return face;
}

juce::Typeface::Ptr MarkdownFonts::getMonospace()
{
    static const auto face = loadTypeface ("JetBrains Mono");
    return face;
}

juce::Typeface::Ptr MarkdownFonts::findTypefaceFor (const juce::Font& font)
{
    const auto name = font.getTypefaceName();

    // Weight is not looked at for code, so bold and regular code share one face.
    if (name == codeFontName)
        return getMonospace();

    if (name == lato)
        return font.isBold() ? getLatoBold() : getLatoRegular();

    return nullptr;
}

juce::Typeface::Ptr MarkdownLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Null also stands for a font file that failed to load, so such a Lato or code font still gets
    // JUCE's own lookup by name.
    if (auto face = MarkdownFonts::findTypefaceFor (font))
        return face;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

} // namespace quor
