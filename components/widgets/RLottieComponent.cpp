/*
 * Plays an animation by stepping currentFrame on a timer. The timer and setFrameNormalised only
 * change that number and ask for a repaint; paint then moves the animation to the frame and draws
 * it. An animation must be loaded before play, which otherwise does nothing.
 */
#include "components/widgets/RLottieComponent.h"

#include <cmath>

namespace quor
{

RLottieComponent::RLottieComponent (RLottieManager* m) : manager (m)
{
    // Obliges paint to cover the whole area, which is why it fills the background first.
    setOpaque (true);
}

RLottieComponent::~RLottieComponent()
{
    stopTimer();
}

void RLottieComponent::loadAnimation (const juce::String& data)
{
    animation = std::make_unique<RLottieAnimation> (manager.get(), data);
    animation->setScaleFactor (2.0f);
    currentFrame = 0;
    // Passes the component's current size to the new animation without waiting for the next
    // resize.
    resized();
    repaint();
}

void RLottieComponent::play()
{
    // 60 frames per second give 16 ms, as the fraction is cut off.
    if (animation != nullptr && animation->getFrameRate() > 0.0)
        startTimer ((int) (1000.0 / animation->getFrameRate()));
}

double RLottieComponent::getCurrentFrameNormalised() const
{
    const auto n = animation != nullptr ? animation->getNumFrames() : 0;
    return n > 0 ? (double) currentFrame / (double) n : 0.0;
}

void RLottieComponent::setFrameNormalised (double x)
{
    if (animation == nullptr)
        return;

    const auto n = animation->getNumFrames();
    const auto frame = std::isfinite (x) ? std::round ((double) n * x) : 0.0;
    // On 100 frames, 1.0 gives 100 and is limited to the last index, 99.
    currentFrame = (int) juce::jlimit (0.0, (double) juce::jmax (0, n - 1), frame);
    repaint();
}

void RLottieComponent::paint (juce::Graphics& g)
{
    g.fillAll (bgColour);

    if (animation != nullptr)
    {
        animation->setFrame (currentFrame);
        animation->render (g, {});
    }
}

void RLottieComponent::resized()
{
    if (animation != nullptr)
        animation->setSize (getWidth(), getHeight());
}

void RLottieComponent::timerCallback()
{
    if (animation == nullptr || animation->getNumFrames() < 1)
        return;

    currentFrame = (currentFrame + 1) % animation->getNumFrames();
    repaint();
}

} // namespace quor
