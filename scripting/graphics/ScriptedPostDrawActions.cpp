#include "scripting/graphics/ScriptedPostDrawActions.h"
#include "scripting/graphics/StackBlur.h"

namespace quor::ScriptedPostDrawActions
{

void boxBlur::perform (PostGraphicsRenderer& r)
{
    if (blurAmount > 0)
        ImageEffects::applyStackBlur (r.image, blurAmount);
}

void guassianBlur::perform (PostGraphicsRenderer& r)
{
    if (blurAmount > 0)
        ImageEffects::applyStackBlur (r.image, blurAmount);
}

void addNoise::perform (juce::Graphics& g)
{
    noiseMaps->drawNoiseMap (g, area, alpha, monochromatic, scaleFactor);
}

} // namespace quor::ScriptedPostDrawActions
