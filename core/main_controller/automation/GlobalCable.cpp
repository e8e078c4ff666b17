#include "core/main_controller/automation/GlobalCable.h"

#include <cmath>

namespace quor
{

void GlobalCable::sendValue (Target* source, double newValue)
{
    if (! std::isfinite (newValue))
        newValue = 0.0;

    const auto stored = juce::jlimit (0.0, 1.0, newValue);
    value.store (stored);

    const juce::ScopedLock sl (targetLock);

    for (auto* t : targets)
        if (t != source)
            t->sendValue (stored);
}

void GlobalCable::addTarget (Target* t)
{
    const juce::ScopedLock sl (targetLock);
    targets.addIfNotAlreadyThere (t);
}

void GlobalCable::removeTarget (Target* t)
{
    const juce::ScopedLock sl (targetLock);
    targets.removeAllInstancesOf (t);
}

int GlobalCable::getNumTargets() const
{
    const juce::ScopedLock sl (targetLock);
    return targets.size();
}

GlobalCable::Ptr GlobalCableRegistry::getOrCreateCable (const juce::String& id)
{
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
