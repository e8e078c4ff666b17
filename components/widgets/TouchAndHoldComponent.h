#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Turns a long touch into a callback on touch devices: a widget starts the touch in its
    mouse-down handler, reports how far the pointer moved, and aborts in its mouse-up
    handler. When the one-second hold timer fires with a drag distance below 8 pixels,
    onTouchAndHold runs with the press position.

    The timer only starts while the simulated device type is a mobile one
    (QuorDeviceSimulator): on the desktop, and so in the plug-in, nothing is ever reported.
    Message thread only.
*/
class TouchAndHoldComponent
{
public:
    static constexpr int holdTimeMs = 1000;
    static constexpr float maxDragDistance = 8.0f;

    TouchAndHoldComponent();
    virtual ~TouchAndHoldComponent();

    virtual void onTouchAndHold (juce::Point<int> pressPosition) = 0;

    /** Stores the position and starts the hold timer, when enabled on a mobile device type. */
    void startTouch (juce::Point<int> pressPosition);

    /** Stores the drag distance since the touch began. */
    void updateTouch (float distance) noexcept { dragDistance = distance; }

    /** Stops the hold timer. */
    void abortTouch();

    /** The enabled flag together with a mobile device type. */
    bool isTouchEnabled() const;
    void setTouchEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }

    bool isHoldPending() const { return timer.isTimerRunning(); }

private:
    struct UpdateTimer : public juce::Timer
    {
        explicit UpdateTimer (TouchAndHoldComponent& o) : owner (o) {}
        void timerCallback() override;
        TouchAndHoldComponent& owner;
    };

    bool enabled = true;
    juce::Point<int> pressPosition;
    float dragDistance = 0.0f;
    UpdateTimer timer { *this };
};

} // namespace quor
