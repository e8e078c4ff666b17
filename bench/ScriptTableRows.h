#pragma once

#include <juce_core/juce_core.h>

namespace quor::bench
{

/** n script table rows {"name": "Row i", "gain": ..., "mode": i % 3}; the gains rise with i,
    or, shuffled, run through every half step in a scattered order (a sort has work to do). */
inline juce::var scriptTableRows (int n, bool shuffled = false)
{
    juce::Array<juce::var> rows;

    for (int i = 0; i < n; ++i)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", "Row " + juce::String (i));
        o->setProperty ("gain", (shuffled ? (juce::int64) i * 7919 % n : i) * 0.5);
        o->setProperty ("mode", i % 3);
        rows.add (juce::var (o));
    }

    return rows;
}

} // namespace quor::bench
