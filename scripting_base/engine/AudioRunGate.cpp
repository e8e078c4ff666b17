#include "scripting_base/engine/AudioRunGate.h"

#include <thread>

namespace quor
{

namespace
{
// The gates the calling thread is inside, innermost last: fixed storage, so the audio side
// records itself without allocating. Deeper nesting than this is refused.
constexpr int maxNesting = 32;
thread_local const AudioRunGate* insideGates[maxNesting] = {};
thread_local int numInside = 0;

std::atomic<unsigned long> threadCounter { 0 };

/** A number of the calling thread, never 0 and never shared with another thread. */
unsigned long threadNumber() noexcept
{
    thread_local const unsigned long number = threadCounter.fetch_add (1) + 1;
    return number;
}
} // namespace

bool AudioRunGate::isInsideOnThisThread() const noexcept
{
    for (int i = 0; i < numInside; ++i)
        if (insideGates[i] == this)
            return true;

    return false;
}

bool AudioRunGate::push (const AudioRunGate* gate) noexcept
{
    if (numInside >= maxNesting)
        return false;

    insideGates[numInside++] = gate;
    return true;
}

void AudioRunGate::pop() noexcept
{
    insideGates[--numInside] = nullptr;
}

//==============================================================================
AudioRunGate::AudioScope::AudioScope (AudioRunGate& g) noexcept
    : gate (g)
{
    if (gate.isInsideOnThisThread())
    {
        isInside = true;
        return;
    }

    // Announce the run first, then look for an outside run: an outside thread that set
    // itself as the owner before this sees the count and waits for it to drop.
    gate.audioRunsInside.fetch_add (1);

    if (gate.outsideOwner.load() != 0 || ! push (&gate))
    {
        gate.audioRunsInside.fetch_sub (1);
        return;
    }

    counted = true;
    isInside = true;
}

AudioRunGate::AudioScope::~AudioScope()
{
    if (! counted)
        return;

    pop();
    gate.audioRunsInside.fetch_sub (1);
}

//==============================================================================
AudioRunGate::OutsideScope::OutsideScope (AudioRunGate& g, bool wait)
    : gate (g)
{
    if (gate.isInsideOnThisThread())
    {
        isInside = true;
        return;
    }

    const auto me = threadNumber();

    for (;;)
    {
        unsigned long expected = 0;

        if (gate.outsideOwner.compare_exchange_weak (expected, me))
            break;

        if (! wait)
            return;

        std::this_thread::yield();
    }

    if (! push (&gate))
    {
        gate.outsideOwner.store (0);
        return;
    }

    owns = true;

    // New audio runs back out from now on; the ones inside end within their time budget.
    while (gate.audioRunsInside.load() > 0)
        std::this_thread::yield();

    isInside = true;
}

AudioRunGate::OutsideScope::~OutsideScope()
{
    if (! owns)
        return;

    pop();
    gate.outsideOwner.store (0);
}

} // namespace quor
