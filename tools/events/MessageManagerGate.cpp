#include "tools/events/MessageManagerGate.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace quor
{
namespace
{

std::mutex& gateLock()
{
    static std::mutex lock;
    return lock;
}

// Under gateLock.
bool gateOpen = false;

// Message thread only: whether a guard waits for the shutdown.
bool guardMade = false;

/** Deleted at the shutdown of JUCE's GUI side, before the message manager: closes the gate. */
struct ShutdownGuard : public juce::DeletedAtShutdown
{
    ~ShutdownGuard() override
    {
        {
            std::lock_guard<std::mutex> l (gateLock());
            gateOpen = false;
        }

        guardMade = false;
    }
};

} // namespace

void MessageManagerGate::open()
{
    if (guardMade)
        return;

    new ShutdownGuard();
    guardMade = true;

    std::lock_guard<std::mutex> l (gateLock());
    gateOpen = true;
}

bool MessageManagerGate::post (std::function<void()> work)
{
    std::unique_lock<std::mutex> l (gateLock());

    if (! gateOpen)
    {
        l.unlock();
        work = nullptr;
        return false;
    }

    return juce::MessageManager::callAsync (std::move (work));
}

bool MessageManagerGate::isOpen()
{
    std::lock_guard<std::mutex> l (gateLock());
    return gateOpen;
}

} // namespace quor
