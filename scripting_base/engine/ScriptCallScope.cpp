#include "scripting_base/engine/ScriptCallScope.h"

namespace quor
{

ScriptCallScope::ScriptCallScope (Registry* r) : registry (r)
{
    if (registry == nullptr)
        return;

    const juce::SpinLock::ScopedLockType sl (registry->lock);
    next = registry->first;

    if (next != nullptr)
        next->previous = this;

    registry->first = this;
}

ScriptCallScope::~ScriptCallScope()
{
    if (registry == nullptr)
        return;

    const juce::SpinLock::ScopedLockType sl (registry->lock);

    if (previous != nullptr)
        previous->next = next;
    else
        registry->first = next;

    if (next != nullptr)
        next->previous = previous;
}

std::vector<juce::var> ScriptCallScope::Registry::getLiveScopes()
{
    std::vector<juce::var> scopes;
    const juce::SpinLock::ScopedLockType sl (lock);

    // A scope whose count reached zero waits for the lock in its destructor: a value made
    // of it would free it a second time.
    for (auto* s = first; s != nullptr; s = s->next)
        if (s->getReferenceCount() > 0)
            scopes.emplace_back (s);

    return scopes;
}

} // namespace quor
