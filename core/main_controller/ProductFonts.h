#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** The product's three typefaces, read from the font files the set-up script installs
    (Debian's fonts-inter and fonts-jetbrains-mono, Space Grotesk from the npm registry),
    never looked up in the system by name. The file paths are fixed at build time.

    Thread contract: the data is read once, on first use, under a lock; afterwards any
    thread may read it.
*/
struct ProductFonts
{
    /** The font ids of the interface. */
    static constexpr const char* inter = "Inter";
    static constexpr const char* spaceGrotesk = "Space Grotesk";
    static constexpr const char* jetBrainsMono = "JetBrains Mono";

    /** The file of a font id (plus "Inter Bold"); a non-existing File when not installed. */
    static juce::File getFontFile (const juce::String& fontId);

    /** The regular Inter face, which also measures text for fonts nobody loaded; empty when
        the font is not installed. */
    static const juce::MemoryBlock& getDefaultFontData();

    /** The "CustomFonts" tree of the three fonts: children "Font" with "FontId" and binary
        "Data", in the order Inter, Space Grotesk, JetBrains Mono; missing files are left out. */
    static juce::ValueTree createCustomFontTree();
};

} // namespace quor
