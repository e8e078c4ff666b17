/*
 * Passes each record's stored values on: the blurs go to the layer renderer, while the noise is
 * drawn straight into the graphics.
 */
#include "scripting/graphics/ScriptedPostDrawActions.h"
#include "scripting/graphics/StackBlur.h"

namespace quor::ScriptedPostDrawActions
{

void boxBlur::perform (ImageEffects::LayerRenderer& r) { r.boxBlur (blurAmount); }

void guassianBlur::perform (ImageEffects::LayerRenderer& r) { r.gaussianBlur (blurAmount); }

void addNoise::perform (juce::Graphics& g)
{
    noiseMaps->drawNoiseMap (g, area, alpha, monochromatic, scaleFactor);
}

} // namespace quor::ScriptedPostDrawActions
