#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <memory>
#include <vector>

namespace quor
{

/** The fonts of the interface: the project's custom fonts (from the "CustomFonts" tree:
    children with a binary "Data" and a "FontId"), the global font, and a width table per
    font so that scripts and panels measure text without a graphics context.

    Typefaces are always made from font data, never looked up by name in the system, so
    every machine measures the same widths. Characters from space to tilde are read from the
    table; characters above that are measured by the typeface itself.

    Typefaces are per process, not per instance: every handler that is given the same font
    bytes (the product's default font, an equal "CustomFonts" tree) shares one typeface and
    one stored tree through a reference-counted cache that lives while some handler uses it,
    so a second plug-in instance holds no second copy of the font data; the typefaces of a
    stored tree read its bytes in place (FontData::createTypefaceInPlace), so the process
    holds those bytes once. The shared typefaces are read the way JUCE's own cached
    typefaces are.

    Thread contract: fonts are loaded once at start on the message thread (or the loading
    thread) and only read afterwards; the shared cache is guarded by its own mutex, taken
    only while a handler loads.
*/
class CustomFontHandler
{
public:
    struct Entry
    {
        juce::Typeface::Ptr typeface;
        juce::Identifier id;
        std::array<float, 128> widths {}; // width of codes 32 ... 126 at height 1; 0 elsewhere

        juce::String getName() const { return id.isValid() ? id.toString() : typeface->getName(); }
    };

    /** Builds the default table ("Oxygen") from the given font data (the product's regular
        typeface); without data it measures with the platform's default sans-serif. */
    explicit CustomFontHandler (const void* defaultFontData = nullptr, size_t defaultFontSize = 0);

    /** Loads the tree's fonts (loadCustomFonts) and builds the default table from its child
        of the font id, so that the default typeface too reads the tree's bytes; without such
        a child the default is the platform's, as without data. */
    CustomFontHandler (const juce::ValueTree& fontTree, const juce::String& defaultFontId);

    /** Appends an entry for every child up to the first without binary "Data". The tree's
        typefaces read its font bytes where they are (the cache keeps the tree): the "Data"
        of a loaded tree is never changed afterwards (the product's trees are read only). */
    void loadCustomFonts (const juce::ValueTree& fontTree);
    juce::ValueTree getCustomFontData() const { return fontTree.createCopy(); }

    /** "Default" gives the global font; a custom id its typeface at the size; otherwise
        " Bold" / " Italic" are styles of a custom typeface or of a system font of that name. */
    juce::Font findFontByName (const juce::String& name, float size) const;

    /** Empty: the default typeface at height 13; else findFontByName at 14. */
    void setGlobalFont (const juce::String& name);
    const juce::Font& getGlobalFont() const noexcept { return globalFont; }

    juce::Typeface::Ptr findCustomTypeface (const juce::String& name) const;
    void collectCustomFontNames (juce::StringArray& names) const;

    /** The width of the text at the size: per character the table width (32 ... 126), the
        typeface's own width (above 126) or nothing (control characters), plus the kerning. */
    float getStringWidth (const juce::String& text, const juce::String& fontName, float size, float kerning) const;

    int getNumCustomFonts() const noexcept { return (int) entries.size(); }

    struct SharedFonts;

private:
    static Entry makeEntry (juce::Typeface::Ptr t, const juce::Identifier& id);
    void setDefault (juce::Typeface::Ptr t, const std::array<float, 128>& widths);
    void setPlatformDefault();

    std::shared_ptr<SharedFonts> sharedFonts; // held once this handler was given font data

    std::vector<Entry> entries;
    Entry defaultTable;
    juce::ValueTree fontTree;
    juce::Font globalFont;
};

} // namespace quor
