/*
 * Keeps one normalised value per cable and passes each new value to the registered targets other
 * than its sender. The registry finds or creates cables by id under its own lock.
 */
#include "core/main_controller/automation/GlobalCable.h"

#include <cmath>

namespace quor
{

void GlobalCable::sendValue (Target* source, double newValue)
{
    // Needed before the clamp, because NaN compares false with both limits and would pass through
    // jlimit.
    if (! std::isfinite (newValue))
        newValue = 0.0;

    const auto stored = juce::jlimit (0.0, 1.0, newValue);
    value.store (stored);

    // Held while the targets run, so adding or removing one waits until the pass is over.
    const ReadWriteSpinLock::ScopedReadLock sl (targetLock);

    for (const auto& t : targets)
        if (auto* target = t.get(); target != nullptr && target != source)
            target->sendValue (stored);
}

void GlobalCable::addTarget (Target* t)
{
    if (t == nullptr)
        return;

    const ReadWriteSpinLock::ScopedWriteLock sl (targetLock);
    // Entries of deleted targets are dropped on each change to the list.
    targets.removeIf ([] (const juce::WeakReference<Target>& r) { return r.get() == nullptr; });

    if (! targets.contains (t))
        targets.add (t);
}

void GlobalCable::removeTarget (Target* t)
{
    const ReadWriteSpinLock::ScopedWriteLock sl (targetLock);
    targets.removeIf ([t] (const juce::WeakReference<Target>& r) { return r.get() == nullptr || r.get() == t; });
}

int GlobalCable::getNumTargets() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (targetLock);
    int n = 0;

    for (const auto& t : targets)
        n += t.get() != nullptr ? 1 : 0;

    return n;
}

GlobalCable::Ptr GlobalCableRegistry::getOrCreateCable (const juce::String& id)
{
    // One lock covers search and insertion, so two threads asking for the same new id get the same
    // cable.
    const juce::ScopedLock sl (lock);

    for (auto* c : cables)
        if (c->getId() == id)
            return c;

    return cables.add (new GlobalCable (id));
}

GlobalCable::Ptr GlobalCableRegistry::findCable (const juce::String& id) const
{
    const juce::ScopedLock sl (lock);

    for (auto* c : cables)
        if (c->getId() == id)
            return c;

    return nullptr;
}

int GlobalCableRegistry::getNumCables() const
{
    const juce::ScopedLock sl (lock);
    return cables.size();
}

} // namespace quor
