/*
 * Maps font ids to file paths fixed at compile time and reads those files on request. Both readers
 * go through getFontFile and treat a file that cannot be read as a font that is absent, not as an
 * error.
 */
#include "ProductFonts.h"

#include "tools/platform/FontData.h"

// The build passes the installed files' paths; a build without them has no product fonts.
#ifndef QUOR_FONT_INTER_REGULAR
 #define QUOR_FONT_INTER_REGULAR ""
#endif
#ifndef QUOR_FONT_INTER_BOLD
 #define QUOR_FONT_INTER_BOLD ""
#endif
#ifndef QUOR_FONT_SPACE_GROTESK
 #define QUOR_FONT_SPACE_GROTESK ""
#endif
#ifndef QUOR_FONT_JETBRAINS_MONO
 #define QUOR_FONT_JETBRAINS_MONO ""
#endif

namespace quor
{

juce::File ProductFonts::getFontFile (const juce::String& fontId)
{
    auto path = [&]() -> juce::String
    {
        if (fontId == inter)         return QUOR_FONT_INTER_REGULAR;
        if (fontId == "Inter Bold")  return QUOR_FONT_INTER_BOLD;
        if (fontId == spaceGrotesk)  return QUOR_FONT_SPACE_GROTESK;
        if (fontId == jetBrainsMono) return QUOR_FONT_JETBRAINS_MONO;
        return {};
    }();

    // juce::File expects an absolute path, so anything else, an unknown id included, becomes a
    // default File.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::MemoryBlock ProductFonts::readDefaultFontData()
{
    juce::MemoryBlock m;

    // The reset drops whatever a failed read may have left, so the caller gets either the whole
    // file or an empty block.
    if (FontData::readFile (getFontFile (inter), m).failed())
        m.reset();

    return m;
}

juce::ValueTree ProductFonts::createCustomFontTree()
{
    juce::ValueTree tree ("CustomFonts");

    // The bold face can be asked for by id but is not part of this tree.
    for (const auto* id : { inter, spaceGrotesk, jetBrainsMono })
    {
        juce::MemoryBlock data;
        const auto f = getFontFile (id);

        if (FontData::readFile (f, data).failed())
            continue;

        juce::ValueTree font ("Font");
        font.setProperty ("FontId", juce::String (id), nullptr);
        font.setProperty ("Data", juce::var (std::move (data)), nullptr);
        tree.appendChild (font, nullptr);
    }

    return tree;
}

} // namespace quor
