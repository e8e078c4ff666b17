#include "scripting_base/engine/AudioRunGate.h"

#include <thread>

namespace quor
{

AudioRunGate::AudioScope::AudioScope (AudioRunGate& g) noexcept
    : gate (g)
{
    if (gate.isInsideOnThisThread())
    {
        isInside = true;
        return;
    }

    // Announce the run first, then look for an outside run: an outside thread that took the
    // gate before this sees the count and waits for it to drop.
    gate.audioRunsInside.fetch_add (1);

    if (gate.outsideHeld.load())
    {
        gate.audioRunsInside.fetch_sub (1);
        return;
    }

    inside.emplace (gate.insideFlag);
    counted = true;
    isInside = true;
}

AudioRunGate::AudioScope::~AudioScope()
{
    if (! counted)
        return;

    inside.reset();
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

    for (;;)
    {
        bool expected = false;

        if (gate.outsideHeld.compare_exchange_weak (expected, true))
            break;

        if (! wait)
            return;

        std::this_thread::yield();
    }

    inside.emplace (gate.insideFlag);
    owns = true;

    // New audio runs back out from now on; the ones inside end within their time budget.
    while (gate.audioRunsInside.load() > 0)
        std::this_thread::yield();

    isInside = true;
}

AudioRunGate::OutsideScope::OutsideScope (AudioRunGate& g, TryOnly)
    : gate (g)
{
    if (gate.isInsideOnThisThread())
    {
        isInside = true;
        return;
    }

    bool expected = false;

    if (! gate.outsideHeld.compare_exchange_strong (expected, true))
        return;

    // Held first, then the audio side looked at (the Dekker order of the waiting form): an
    // audio run inside now keeps the gate for itself.
    if (gate.audioRunsInside.load() > 0)
    {
        gate.outsideHeld.store (false);
        return;
    }

    inside.emplace (gate.insideFlag);
    owns = true;
    isInside = true;
}

AudioRunGate::OutsideScope::~OutsideScope()
{
    if (! owns)
        return;

    inside.reset();
    gate.outsideHeld.store (false);
}

} // namespace quor
