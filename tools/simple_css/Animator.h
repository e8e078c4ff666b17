#pragma once

#include "tools/simple_css/StyleSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor::simple_css
{

/** Runs the transitions of one styled interface: every 15 ms it advances each item's progress
    and repaints its component, dropping items whose transition ended or whose component is gone.

    Thread contract: message thread only (a juce::Timer); items are created by the state
    watcher and read by style queries on the same thread, so nothing is locked.
    The clock is injectable so that tests can tick the animator deterministically.
*/
class Animator : public juce::Timer
{
public:
    /** Milliseconds from a monotonic clock. */
    using Clock = std::function<double()>;

    /** Default: juce::Time::getMillisecondCounterHiRes. The clock is read once here, so the
        first tick measures the time since construction. */
    explicit Animator (Clock clock = {});
    ~Animator() override;

    struct Item
    {
        Item (Animator& parent, StyleSheet::Ptr sheet, const TransitionData& transition);
        ~Item();

        /** Advances by the elapsed milliseconds; false once the transition ended or the target is gone. */
        bool advance (double deltaMs);

        /** Restarts the delay (in units of the duration) when delay and duration are both set. */
        void resetDelay();

        Animator& animator;
        juce::WeakReference<juce::Component> target;
        int elementIndex = 0;
        StyleSheet::Ptr sheet;
        TransitionData transition;
        PropertyKey startKey, endKey;
        juce::String startOverride;
        double progress = 0.0;
        double speed = 1.0;
        double windowStart = 0.0, windowEnd = 1.0;
        bool reverse = false;

        /** Units of the duration; seconds for a transition of zero duration, which waits its
            delay and then jumps to the end. */
        double delayRemaining = 0.0;
    };

    /** Sets the animator of the root above the component as the target of style queries
        for its lifetime and restores the previous target afterwards. */
    struct ScopedComponentSetter
    {
        ScopedComponentSetter (juce::Component* c, int elementIndex = 0);
        ~ScopedComponentSetter();

        juce::WeakReference<juce::Component> previousTarget;
        int previousElementIndex = 0;
        Animator* animator = nullptr;
    };

    void timerCallback() override;

    /** Replaces the repaint of a target (tests count repaints through it). */
    std::function<void (juce::Component&)> repaintTarget;

    juce::WeakReference<juce::Component> currentTarget;
    int currentElementIndex = 0;
    double lastTimeMs = 0.0;
    juce::OwnedArray<Item> items;

    static constexpr int timerPeriodMs = 15;

private:
    void repaint (juce::Component& c);

    Clock clock;
};

} // namespace quor::simple_css
