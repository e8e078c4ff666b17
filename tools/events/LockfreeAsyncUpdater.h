#pragma once

#include "tools/events/SuspendableTimer.h"

#include <atomic>

namespace quor
{

/** A replacement for juce::AsyncUpdater whose trigger is one atomic store, so the audio
    thread may trigger it. A private 30 ms timer on the message thread calls
    handleAsyncUpdate once for every burst of triggers.

    Thread contract: triggerAsyncUpdate and cancelPendingUpdate from any thread (lock- and
    allocation-free); construction, destruction, suspend and handleAsyncUpdate on the
    message thread.
*/
class LockfreeAsyncUpdater
{
public:
    static constexpr int pollIntervalMilliseconds = 30;

    LockfreeAsyncUpdater();
    virtual ~LockfreeAsyncUpdater();

    void triggerAsyncUpdate() noexcept { pimpl.dirty.store (true); }
    void cancelPendingUpdate() noexcept { pimpl.dirty.store (false); }
    bool isUpdatePending() const noexcept { return pimpl.dirty.load(); }

    /** While suspended nothing is delivered; a trigger stays pending until resumed. */
    void suspend (bool shouldBeSuspended) { pimpl.setSuspended (shouldBeSuspended); }

    virtual void handleAsyncUpdate() = 0;

private:
    struct TimerPimpl : SuspendableTimer
    {
        explicit TimerPimpl (LockfreeAsyncUpdater& o) : owner (o) {}
        void timerCallback() override;

        LockfreeAsyncUpdater& owner;
        std::atomic<bool> dirty { false };
    };

    TimerPimpl pimpl { *this };

    JUCE_DECLARE_NON_COPYABLE (LockfreeAsyncUpdater)
};

} // namespace quor
