#pragma once

#include "tools/blur/ShadowParameters.h"

#include <array>
#include <vector>

namespace quor::blur
{

/** Blurs a one-channel image in place with three box passes per axis, which approximate a
    Gaussian of the given sigma (boxes chosen so that their variances add up to sigma²). */
void blurSingleChannel (juce::Image& mask, float sigma);

/** The three box widths (odd) whose successive passes approximate a Gaussian of sigma. */
std::array<int, 3> getBoxSizesForGauss (float sigma);

/** Draws drop, inner and text shadows and keeps one rendered image per shadow, redrawn only
    when the shadow's parameters or the shape change; a repaint of an unchanged shadow is one
    image draw. Owned by the state watcher per styled element; message thread only. */
class ShadowCache
{
public:
    /** Drop shadows (outside the shape) or inner shadows (inside it, clipped to the shape).
        When the caller fills the shape opaquely right after (opaqueFillFollows), the part of a
        drop shadow that the fill covers is not drawn: the pixels are the same, the cost is
        that of the visible ring only. */
    void drawShadows (juce::Graphics& g, const juce::Path& shape, const std::vector<ShadowParameters>& shadows, bool inner,
                      bool opaqueFillFollows = false);

    /** Shadows of a text drawn in the area with the justification and the graphics' current font. */
    void drawTextShadows (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification j,
                          const std::vector<ShadowParameters>& shadows);

    /** Number of times a shadow image was rendered (tests check that unchanged repaints reuse it). */
    int getNumRenders() const { return numRenders; }

    /** Shadows drawn at once are limited to this many; blur radius and spread to maxExtent px. */
    static constexpr size_t maxShadows = 32;
    static constexpr int maxExtent = 256;
    /** A mask is never larger than this many pixels; bigger shapes draw no shadow. */
    static constexpr int maxMaskPixels = 4096 * 4096;

private:
    struct Entry
    {
        ShadowParameters parameters;
        juce::String shapeKey;
        bool inner = false;
        juce::Image image; // the coloured shadow, ARGB, trimmed to its non-transparent pixels
        juce::Point<int> origin;
        juce::Rectangle<int> covered; // pixels the shape covers fully (an opaque fill hides them)
    };

    Entry& render (const juce::Path& shape, const juce::String& shapeKey, const ShadowParameters& p, bool inner, size_t index,
                   std::vector<Entry>& list);

    /** The key of the shape drawn last: an unchanged shape (compared point by point) is not
        hashed again. */
    const juce::String& getShapeKey (const juce::Path& shape);

    std::vector<Entry> entries, innerEntries, textEntries;
    juce::Path lastShape;
    juce::String lastShapeKey;
    int numRenders = 0;
};

} // namespace quor::blur
