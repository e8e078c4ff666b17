#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** The four typefaces every look-and-feel and widget of the framework draws with: Lato
    Regular and Bold (TrueType), Source Code Pro Regular and Bold (OpenType with CFF
    outlines). Their bytes are compiled into the library at build time from the installed
    font files (Debian's fonts-lato, npm's source-code-pro) and turned into typefaces with
    juce::Typeface::createSystemTypefaceFor, never looked up in the system by name.

    A framework font is a juce::Font built from one of these typeface pointers, then given
    a height (JUCE clamps it to 0.1 .. 10000): "Lato Bold 14" in the look-and-feels means
    getLatoBold (14.0f). Such a font reports the family and style stored in the file
    ("Lato" / "Source Code Pro", "Regular" / "Bold"). Keep it as it is: changing its style
    or name afterwards drops the typeface pointer and falls back to a lookup by name.

    Thread contract: each typeface is made once, on first use (a thread-safe static), and
    held for the life of the process; after that any thread may read it. Call
    createTypefaces() at start-up (on the message thread) so the first paint does not pay
    for it. A build without the font files has empty data: the typeface accessors return
    null and the fonts are JUCE's default sans-serif font at the asked height.
*/
struct FrameworkFonts
{
    enum class Face
    {
        latoRegular = 0,
        latoBold,
        sourceCodeProRegular,
        sourceCodeProBold,
        numFaces
    };

    /** Makes the four typefaces now (they are otherwise made on first use). */
    static void createTypefaces();

    /** The typeface, or null when the build had no font file for it. */
    static juce::Typeface::Ptr getTypeface (Face face);

    /** The compiled-in bytes of the font file (size 0 when the build had none). */
    static const void* getFontData (Face face, size_t& numBytes);

    static juce::Font getFont (Face face, float height);

    static juce::Font getLatoRegular (float height)         { return getFont (Face::latoRegular, height); }
    static juce::Font getLatoBold (float height)            { return getFont (Face::latoBold, height); }
    static juce::Font getSourceCodeProRegular (float height) { return getFont (Face::sourceCodeProRegular, height); }
    static juce::Font getSourceCodeProBold (float height)    { return getFont (Face::sourceCodeProBold, height); }

    /** The face of a font that names one of the framework's families ("Lato", "Source Code
        Pro"; bold or not), or null. Lets look-and-feels resolve such names without a system
        lookup. */
    static juce::Typeface::Ptr findTypefaceFor (const juce::Font& font);
};

} // namespace quor
