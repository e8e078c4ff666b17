#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** The one door for typefaces made from font bytes (dialog assets, project fonts, font files).

    JUCE's juce::Typeface::createSystemTypefaceFor on Linux hands the bytes to FreeType and,
    when FreeType cannot open them, dereferences the face it did not get: damaged or foreign
    bytes crash the process. Here FreeType opens the bytes first; only bytes it reads as a
    face reach JUCE.

    Thread contract: stateless; any thread (each check uses a FreeType library of its own). */
struct FontData
{
    /** Whether FreeType opens the bytes as a font face; a failure says why in words. */
    static juce::Result check (const void* data, size_t numBytes);

    /** The typeface of the bytes, or null (with the reason in problem, when given) for bytes
        that are no font. */
    static juce::Typeface::Ptr createTypeface (const void* data, size_t numBytes, juce::String* problem = nullptr);
};

} // namespace quor
