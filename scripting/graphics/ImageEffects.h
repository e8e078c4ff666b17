#pragma once

#include "scripting/graphics/ImageBlend.h"

#include <juce_graphics/juce_graphics.h>

namespace quor::ImageEffects
{

/** Pixel operations on images in place, one row at a time through forEachRow. Bytes are
    used as stored (ARGB as blue, green, red, alpha; RGB as blue, green, red) with no
    premultiplication handling; every result is clamped to a byte. Formats other than those
    an operation names, and empty images, are left unchanged. Calling thread only; the caller
    owns the image for the call. */
void applySepia (juce::Image& image);
void applyGamma (juce::Image& image, float gamma);
void applyHSL (juce::Image& image, float hue, float saturation, float lightness);
void applyGradientMap (juce::Image& image, juce::Colour dark, juce::Colour bright);

/** Darkens towards the corners: each colour byte is multiplied by 1 − amount × t, where t
    is 0 inside radius and rises smoothly (smoothstep) to 1 over falloff beyond it; distances
    are measured from the image's centre in units of its half diagonal (0 at the centre, 1 at
    a corner). amount and radius are clamped to 0..1 and falloff to 0..1 (0: a hard edge);
    a value that is not finite counts as 0. Alpha is kept. */
void applyVignette (juce::Image& image, float amount, float radius, float falloff);

/** The colour factor applyVignette gives at a normalised distance from the centre. */
float getVignetteFactor (float distance, float amount, float radius, float falloff);

/** One pass of 5 × centre minus the four neighbours (edges repeat), alpha kept. */
void sharpen (juce::Image& image);

/** One pass of the 3 × 3 average (edges repeat), alpha kept. */
void soften (juce::Image& image);

/** What a layer hands to its post effects for one paint: its image (opened read-write for
    the renderer's life), its scratch images (kept by the layer from paint to paint) and its
    scale factor. Made and used on the painting (message) thread; owns no pixels. */
class LayerRenderer
{
public:
    /** origin: where the image's top-left pixel lies in component coordinates (the image
        covers the visible part of the component only). */
    LayerRenderer (juce::Array<juce::Image>& scratchImages, juce::Image& image, float scaleFactor,
                   juce::Point<int> origin = {});

    /** The next scratch image in turn; the last one again once all were handed out. */
    juce::Image& getNextScratchImage();

    /** Grey from the three colour bytes, each divided by 3 before the sum. */
    void desaturate();

    /** Multiplies all four bytes by the path's coverage (or its complement when inverted);
        the path is in component coordinates and is scaled to the image's pixels. */
    void applyMask (const juce::Path& path, bool invert);

    /** Adds round((2f - 1) × amount × 128) for a fresh random f to the colour bytes of each pixel. */
    void addNoise (float amount);

    void applySepia() { ImageEffects::applySepia (image); }
    void applyGamma (float gamma) { ImageEffects::applyGamma (image, gamma); }
    void applyHSL (float h, float s, float l) { ImageEffects::applyHSL (image, h, s, l); }
    void applyGradientMap (juce::Colour dark, juce::Colour bright) { ImageEffects::applyGradientMap (image, dark, bright); }
    void applyVignette (float amount, float radius, float falloff) { ImageEffects::applyVignette (image, amount, radius, falloff); }

    /** delta > 0 sharpens delta times, delta < 0 softens -delta times (at most 32 passes). */
    void applySharpness (int delta);

    void stackBlur (int radius);
    void boxBlur (int radius);
    void gaussianBlur (int radius);

    juce::Image& getImage() noexcept { return image; }
    float getScaleFactor() const noexcept { return scaleFactor; }

    /** Sharpen or soften passes run at most this often for one call. */
    static constexpr int maxSharpnessPasses = 32;

private:
    void reopen();

    juce::Array<juce::Image>& scratch;
    int nextScratch = 0;
    juce::Image& image;
    std::unique_ptr<juce::Image::BitmapData> data;
    const float scaleFactor;
    const juce::Point<int> origin;
};

} // namespace quor::ImageEffects
