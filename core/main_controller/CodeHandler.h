#pragma once

#include "core/main_controller/Dispatchable.h"
#include "tools/events/LockfreeQueue.h"

#include <juce_events/juce_events.h>

namespace quor
{

/** Collects console output of the engine (the new buffer settings line, script output).

    Messages go into a bounded lock-free queue that whatever shows the console drains; when
    nobody drains it, further messages are counted as dropped rather than growing memory.

    Thread contract: writeToConsole from any thread but the audio thread (building a
    message copies a string); drainConsole from one consumer thread at a time.
*/
class CodeHandler : public Dispatchable
{
public:
    static constexpr int queueCapacity = 8192;

    struct ConsoleMessage
    {
        int level = 0;
        juce::WeakReference<Dispatchable> source;
        juce::String text;
    };

    CodeHandler() = default;

    void writeToConsole (const juce::String& text, int level = 0, Dispatchable* source = nullptr);

    /** Pops every queued message in order; returns how many there were. */
    int drainConsole (const std::function<void (const ConsoleMessage&)>& f);

    int getNumDroppedMessages() const noexcept { return numDropped.load(); }

    /** A script's request to clear the console (Console.clear): sets the clear flag, which
        whatever shows the console takes on the message thread. Any thread, lock-free. */
    void requestClear() noexcept { clearRequested.store (true); }
    bool isClearRequested() const noexcept { return clearRequested.load(); }

    /** The flag's value, cleared (the console view's poll). */
    bool takeClearRequest() noexcept { return clearRequested.exchange (false); }

private:
    LockfreeQueue<ConsoleMessage> messages { queueCapacity };
    std::atomic<int> numDropped { 0 };
    std::atomic<bool> clearRequested { false };
};

} // namespace quor
