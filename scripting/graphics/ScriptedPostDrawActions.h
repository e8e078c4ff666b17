#pragma once

#include "scripting/graphics/DrawActions.h"
#include "scripting/graphics/ImageEffects.h"

namespace quor::ScriptedPostDrawActions
{

/** The post effects the graphics object attaches to the innermost open layer (run after all
    of the layer's drawing, in the order they were added) and the noise draw action.

    The post effects keep their parameters exactly as the script gave them (blur amounts
    limited to 0 .. 100) and run the layer renderer's operation of their name on the layer's
    image.
    Records never change after construction.
*/

using PostActionBase = DrawActions::PostActionBase;

struct applyMask : public PostActionBase
{
    applyMask (const juce::Path& p, bool shouldInvert) : path (p), invert (shouldInvert) {}
    void perform (ImageEffects::LayerRenderer& r) override { r.applyMask (path, invert); }
    bool needsScratchImage() const override { return true; }
    const juce::Path path;
    const bool invert;
};

struct desaturate : public PostActionBase
{
    void perform (ImageEffects::LayerRenderer& r) override { r.desaturate(); }
};

struct applySepia : public PostActionBase
{
    void perform (ImageEffects::LayerRenderer& r) override { r.applySepia(); }
};

struct applyGamma : public PostActionBase
{
    explicit applyGamma (float g) : gamma (g) {}
    void perform (ImageEffects::LayerRenderer& r) override { r.applyGamma (gamma); }
    const float gamma;
};

struct applyHSL : public PostActionBase
{
    applyHSL (float h, float s, float l) : hue (h), saturation (s), lightness (l) {}
    void perform (ImageEffects::LayerRenderer& r) override { r.applyHSL (hue, saturation, lightness); }
    const float hue, saturation, lightness;
};

struct applyGradientMap : public PostActionBase
{
    applyGradientMap (juce::Colour dark, juce::Colour bright) : darkColour (dark), brightColour (bright) {}
    void perform (ImageEffects::LayerRenderer& r) override { r.applyGradientMap (darkColour, brightColour); }
    const juce::Colour darkColour, brightColour;
};

struct applySharpness : public PostActionBase
{
    explicit applySharpness (int d) : delta (d) {}
    void perform (ImageEffects::LayerRenderer& r) override { r.applySharpness (delta); }
    const int delta;
};

struct applyVignette : public PostActionBase
{
    applyVignette (float a, float r, float f) : amount (a), radius (r), falloff (f) {}
    void perform (ImageEffects::LayerRenderer& r) override { r.applyVignette (amount, radius, falloff); }
    const float amount, radius, falloff;
};

/** The stack blur with the amount as radius (0 leaves the layer unchanged, 1 blurs with 2). */
struct boxBlur : public PostActionBase
{
    explicit boxBlur (int amount) : blurAmount (amount) {}
    void perform (ImageEffects::LayerRenderer& r) override;
    const int blurAmount;
};

/** The same stack blur as boxBlur (the name keeps its historic spelling). */
struct guassianBlur : public PostActionBase
{
    explicit guassianBlur (int amount) : blurAmount (amount) {}
    void perform (ImageEffects::LayerRenderer& r) override;
    const int blurAmount;
};

/** Random noise drawn over an area at an opacity, from the process-wide noise maps. A
    draw action (no layer needed), drawn in the order of the drawing calls. */
struct addNoise : public DrawActions::ActionBase
{
    addNoise (float alphaValue, float scale, juce::Rectangle<int> a, bool mono)
        : alpha (alphaValue), scaleFactor (scale), area (a), monochromatic (mono) {}

    void perform (juce::Graphics& g) override;
    dispatch::HashedCharPtr getDispatchId() const override { return "addNoise"; }

    // Its own share of the process-wide maps, so a replay outliving every handler still
    // finds them. Used on the message thread only.
    juce::SharedResourcePointer<DrawActions::NoiseMapManager> noiseMaps;
    const float alpha;       // 0 .. 1
    const float scaleFactor; // 0.125 .. 2 (the noise map's resolution relative to the area)
    const juce::Rectangle<int> area;
    const bool monochromatic;
};

} // namespace quor::ScriptedPostDrawActions
