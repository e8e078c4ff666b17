#pragma once

#include "scripting/graphics/RLottieAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

/** Shows one Lottie animation and plays it with a timer at the animation's frame rate
    (1000 / rate milliseconds, truncated), looping. The canvas is rendered at twice the
    component's resolution and drawn scaled down. Stopped until play(); loading another
    animation restarts at frame 0 without changing whether the timer runs. Opaque: the
    background colour fills what the animation leaves empty.

    Message thread only (loading, painting, the timer).
*/
class RLottieComponent : public juce::Component,
                         public juce::Timer
{
public:
    /** The manager may be null: every animation is then empty. */
    explicit RLottieComponent (RLottieManager* manager);
    ~RLottieComponent() override;

    /** JSON or compressed text (see RLottieAnimation); replaces the animation. */
    void loadAnimation (const juce::String& data);

    /** Starts the timer when an animation with a positive frame rate is loaded. */
    void play();
    void stop() { stopTimer(); }

    /** The frame over the frame count (0 without an animation or frames). */
    double getCurrentFrameNormalised() const;

    /** The frame at x times the frame count, held to the last frame; repaints. */
    void setFrameNormalised (double x);

    int getCurrentFrame() const noexcept { return currentFrame; }
    RLottieAnimation* getAnimation() const noexcept { return animation.get(); }
    void setBackgroundColour (juce::Colour c) { bgColour = c; repaint(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    juce::Colour bgColour { 0xFF000000 };
    int currentFrame = 0;
    std::unique_ptr<RLottieAnimation> animation;
    juce::WeakReference<RLottieManager> manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieComponent)
};

} // namespace quor
