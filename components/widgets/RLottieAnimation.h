#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** What a scripted panel needs of a Lottie animation: render its current frame at a
    position. Stand-in for the Lottie animation class until the animation work lands; a
    panel holds it weakly. */
class RLottieAnimation
{
public:
    virtual ~RLottieAnimation() = default;

    virtual void render (juce::Graphics& g, juce::Point<int> topLeft) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (RLottieAnimation)
};

} // namespace quor
