#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** The product's three typefaces, read from the font files the set-up script installs
    (Debian's fonts-inter and fonts-jetbrains-mono, Space Grotesk from the npm registry),
    never looked up in the system by name. The file paths are fixed at build time.

    Thread contract: any thread; each call reads the files anew and nothing is kept here.
*/
struct ProductFonts
{
    /** The font ids of the interface. */
    static constexpr const char* inter = "Inter";
    static constexpr const char* spaceGrotesk = "Space Grotesk";
    static constexpr const char* jetBrainsMono = "JetBrains Mono";

    /** The file of a font id (plus "Inter Bold"); a non-existing File when not installed. */
    static juce::File getFontFile (const juce::String& fontId);

    /** The regular Inter face, which also measures text for fonts nobody loaded, read from its
        file at each call; empty when the font is not installed. Nothing keeps the bytes: the
        caller holds them only as long as it needs them. A font handler given them finds the
        typeface the process already has for the same bytes (the product's embedded tree holds
        them) or makes one with a copy of its own, so a process holds the face's bytes once. */
    static juce::MemoryBlock readDefaultFontData();

    /** The "CustomFonts" tree of the three fonts: children "Font" with "FontId" and binary
        "Data", in the order Inter, Space Grotesk, JetBrains Mono; missing files are left out. */
    static juce::ValueTree createCustomFontTree();
};

} // namespace quor
