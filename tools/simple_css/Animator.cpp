/*
 * Drives running transitions from a timer: each tick measures the milliseconds since the last one,
 * hands them to every item and drops those that report they are finished. An item takes its
 * component and element index from the animator's current target when it is built, so a
 * ScopedComponentSetter has to be alive around that construction. Progress is counted in fractions
 * of the duration, not in time.
 */
#include "tools/simple_css/Animator.h"

#include "tools/simple_css/CSSRootComponent.h"

namespace quor::simple_css
{

Animator::Animator (Clock c) : clock (c ? std::move (c) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
    // Read before the timer starts, so the first delta counts from here and not from zero.
    lastTimeMs = clock();
    startTimer (timerPeriodMs);
}

Animator::~Animator()
{
    // Stops the ticks first, so that no callback walks the items while they are torn down.
    stopTimer();
    items.clear();
    currentTarget = nullptr;
}

void Animator::timerCallback()
{
    const auto now = clock();
    const auto delta = now - lastTimeMs;

    // The index moves on only past a surviving item: removing item 1 of 3 shifts item 2 into its
    // place, and it must still get this tick.
    for (int i = 0; i < items.size();)
    {
        if (items[i]->advance (delta))
            ++i;
        else
            items.remove (i);
    }

    lastTimeMs = now;
}

void Animator::repaint (juce::Component& c)
{
    if (repaintTarget)
        repaintTarget (c);
    else
        c.repaint();
}

Animator::Item::Item (Animator& parent, StyleSheet::Ptr s, const TransitionData& t)
    : animator (parent), target (parent.currentTarget), elementIndex (parent.currentElementIndex), sheet (s), transition (t)
{
    if (transition.duration > 0.0)
        resetDelay();
    else
        delayRemaining = juce::jmax (0.0, transition.delay);
}

Animator::Item::~Item() = default;

void Animator::Item::resetDelay()
{
    // Turns seconds into durations: a delay of 0.5 s on a 2 s transition waits 0.25 units, which
    // advance() counts down with an equally scaled dt.
    if (transition.delay != 0.0 && transition.duration != 0.0)
        delayRemaining = transition.delay / transition.duration;
}

bool Animator::Item::advance (double deltaMs)
{
    auto* c = target.get();

    if (c == nullptr)
        return false;

    auto dt = deltaMs * 0.001;
    const auto hasDuration = transition.duration > 0.0;

    // With a 0.3 s duration a 15 ms tick becomes 0.05, so about 20 ticks cover the whole way at
    // speed 1.
    if (hasDuration)
        dt /= transition.duration;

    if (delayRemaining > 0.0)
    {
        delayRemaining -= dt;

        if (delayRemaining > 0.0)
            return true;
    }

    if (! hasDuration)
    {
        progress = 1.0;
        animator.repaint (*c);
        return false;
    }

    // Speed divides, so 0.5 covers the range in half the time.
    progress += reverse ? -dt / speed : dt / speed;

    // Both ends count as running: an item landing exactly on 1.0 is dropped by a later tick.
    if (progress >= 0.0 && progress <= 1.0)
    {
        animator.repaint (*c);
        return true;
    }

    progress = juce::jlimit (0.0, 1.0, progress);
    animator.repaint (*c);
    return false;
}

Animator::ScopedComponentSetter::ScopedComponentSetter (juce::Component* c, int elementIndex)
{
    // Without a root above c the animator stays null and the destructor restores nothing.
    if (auto* root = CSSRootComponent::find (c))
    {
        animator = &root->animator;
        previousTarget = animator->currentTarget;
        previousElementIndex = animator->currentElementIndex;
        animator->currentTarget = c;
        animator->currentElementIndex = elementIndex;
    }
}

Animator::ScopedComponentSetter::~ScopedComponentSetter()
{
    if (animator != nullptr)
    {
        animator->currentTarget = previousTarget;
        animator->currentElementIndex = previousElementIndex;
    }
}

} // namespace quor::simple_css
