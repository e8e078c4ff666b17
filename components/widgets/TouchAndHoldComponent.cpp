/*
 * Reports a long touch with a timer started by startTouch and cancelled by abortTouch.
 */
#include "TouchAndHoldComponent.h"

#include "tools/helpers/QuorDeviceSimulator.h"

namespace quor
{

TouchAndHoldComponent::TouchAndHoldComponent() = default;

TouchAndHoldComponent::~TouchAndHoldComponent()
{
    timer.stopTimer();
}

void TouchAndHoldComponent::startTouch (juce::Point<int> position)
{
    if (! isTouchEnabled())
        return;

    pressPosition = position;
    // Clears the previous touch's distance, which could otherwise suppress this one.
    dragDistance = 0.0f;
    timer.startTimer (holdTimeMs);
}

void TouchAndHoldComponent::abortTouch()
{
    timer.stopTimer();
}

bool TouchAndHoldComponent::isTouchEnabled() const
{
    return enabled && QuorDeviceSimulator::isMobileDevice();
}

void TouchAndHoldComponent::UpdateTimer::timerCallback()
{
    // juce timers repeat, so this one is stopped to report once per touch. The distance is checked
    // only now: a pointer that strayed and came back within 8 pixels still counts.
    stopTimer();

    if (owner.dragDistance < maxDragDistance)
        owner.onTouchAndHold (owner.pressPosition);
}

} // namespace quor
