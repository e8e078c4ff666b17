#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace mcl
{
class EditorTimer;

/** A clock that a test steps by hand. The code editor's timers (caret blink, undo grouping,
    tooltips) run on a juce::Timer each until a ManualClock is installed in the editor
    (TextEditor::setClock); from then on they fire only while the clock is advanced, in the
    order of their due times, so that blinking and grouping can be checked exactly and
    without waiting.

    Message thread only. Timers attached to a clock detach themselves when destroyed; a clock
    destroyed first leaves its timers stopped.
*/
class ManualClock
{
public:
    ManualClock() = default;
    ~ManualClock();

    /** Moves the time on and fires every running timer that falls due on the way, as often
        as it falls due (a timer restarted or stopped by a callback follows its new state). */
    void advance (int milliseconds);

    /** Advances by whole ticks of the caret's blink period. */
    void tick (int numTicks = 1) { advance (numTicks * tickMilliseconds); }

    juce::int64 getTime() const noexcept { return now; }

    static constexpr int tickMilliseconds = 50;

private:
    friend class EditorTimer;

    juce::int64 now = 0;
    juce::Array<EditorTimer*> timers;

    JUCE_DECLARE_NON_COPYABLE (ManualClock)
};

/** A timer of the code editor: a juce::Timer, or driven by a ManualClock when one is set.
    The callback runs on the message thread either way. */
class EditorTimer
{
public:
    explicit EditorTimer (std::function<void()> callback = {});
    ~EditorTimer();

    /** Moves the timer to another clock (null: a real juce::Timer), keeping its running
        state and interval; on a manual clock it falls due one interval after the switch. */
    void setClock (ManualClock* newClock);

    void startTimer (int intervalMilliseconds);
    void stopTimer();
    bool isTimerRunning() const noexcept { return running; }
    int getTimerInterval() const noexcept { return running ? interval : 0; }

    std::function<void()> onTick;

private:
    friend class ManualClock;

    struct RealTimer : public juce::Timer
    {
        explicit RealTimer (EditorTimer& o) : owner (o) {}
        void timerCallback() override { owner.fire(); }
        EditorTimer& owner;
    };

    void fire();

    RealTimer real { *this };
    ManualClock* clock = nullptr;
    bool running = false;
    int interval = 0;
    juce::int64 due = 0;

    JUCE_DECLARE_NON_COPYABLE (EditorTimer)
};

} // namespace mcl
