#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace quor
{

/** The one door for typefaces made from font bytes (dialog assets, project fonts, font files).

    JUCE's juce::Typeface::createSystemTypefaceFor on Linux hands the bytes to FreeType and,
    when FreeType cannot open them, dereferences the face it did not get: damaged or foreign
    bytes crash the process. Here FreeType opens the bytes first; only bytes it reads as a
    face become a typeface.

    The typefaces are made here, not by JUCE: they read their glyphs, advances and kerning
    from FreeType exactly as JUCE's FreeType typeface does (the same outlines at the same
    scale), but without JUCE's list of the system's fonts, which JUCE builds by opening
    every font file of every font folder before it makes a typeface from bytes, and they can
    read bytes where they lie instead of keeping a copy of their own.

    Thread contract: check and the factories may be called from any thread (the FreeType
    library the typefaces share is guarded while faces are opened and closed). A typeface is
    read as JUCE's own are: its glyphs load on first use, by one thread at a time. */
struct FontData
{
    /** Font files larger than this are not read (the largest families ship a few MB). */
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

    /** How far from its origin a glyph may reach, in line heights (the units of a typeface's
        outlines): a glyph beyond is left out, as a character the font does not have. Drawn,
        a glyph takes an edge table of a line per pixel of its height, so one glyph of a
        damaged file that reached millions of line heights asked for gigabytes; the fonts
        installed here reach at most 3.6. */
    static constexpr int maxGlyphExtent = 64;

    /** Reads a font file through the door for outside data: a regular file (links followed)
        of at most maxFileBytes and not empty; a device, a FIFO or a folder is refused before
        it is opened for reading. bytes is only changed on success. */
    static juce::Result readFile (const juce::File& file, juce::MemoryBlock& bytes);

    /** Whether FreeType opens the bytes as a font face; a failure says why in words. */
    static juce::Result check (const void* data, size_t numBytes);

    /** The typeface of the bytes, or null (with the reason in problem, when given) for bytes
        that are no font. The typeface keeps a copy of the bytes. */
    static juce::Typeface::Ptr createTypeface (const void* data, size_t numBytes, juce::String* problem = nullptr);

    /** The same typeface, read from the bytes where they are: holder keeps them alive, and
        unchanged, for as long as the typeface lives (the typeface holds it and lets it go
        last). For font bytes that a longer-lived object holds anyway (a font tree): no second
        copy in memory. */
    static juce::Typeface::Ptr createTypefaceInPlace (const void* data, size_t numBytes, std::shared_ptr<const void> holder,
                                                      juce::String* problem = nullptr);
};

} // namespace quor
