#pragma once

#include <functional>
#include <juce_events/juce_events.h>

namespace quor
{

/** Posts work to the message thread that runs only if its target still exists then. */
struct SafeAsyncCall
{
    /** Holds the target weakly; calling it runs the function only while the target lives. */
    template <typename T>
    struct SafeAsyncCaller
    {
        void operator()() const
        {
            if (auto* t = target.get())
                function (*t);
        }

        juce::WeakReference<T> target;
        std::function<void (T&)> function;
    };

    /** Any thread. Never runs the function itself: it always posts. The target's
        weak-reference holder is created here on first use, so call this from the thread
        that owns the target (or create the holder beforehand). */
    template <typename T, typename Function>
    static void call (T& target, Function&& f)
    {
        juce::MessageManager::callAsync (makeCaller (target, std::forward<Function> (f)));
    }

    /** The message thread. Like call, but runs after the delay (the network voice killer
        waits 300 ms after its construction); at most once, and not at all when the target
        was deleted in between. */
    template <typename T, typename Function>
    static void callWithDelay (T& target, Function&& f, int milliseconds)
    {
        juce::Timer::callAfterDelay (milliseconds, makeCaller (target, std::forward<Function> (f)));
    }

private:
    template <typename T, typename Function>
    static SafeAsyncCaller<T> makeCaller (T& target, Function&& f)
    {
        std::function<void (T&)> function (std::forward<Function> (f));
        jassert (function != nullptr); // an empty function would throw on the message thread
        return { juce::WeakReference<T> (&target), std::move (function) };
    }
};

} // namespace quor
