/*
 * Links each call scope into its registry's doubly linked list when it is made and takes it out
 * when it is freed, both under the registry's spin lock, so that getLiveScopes() can walk the
 * list. The other functions work on the property array directly, to empty it or widen it without
 * giving storage back.
 */
#include "scripting_base/engine/ScriptCallScope.h"

#include "tools/containers/NamedValueStorage.h"

namespace quor
{

ScriptCallScope::ScriptCallScope (Registry* r) : registry (r)
{
    if (registry == nullptr)
        return;

    const juce::SpinLock::ScopedLockType sl (registry->lock);
    // The new scope becomes the head, so entering costs the same however many scopes are alive.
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

    // Without a previous neighbour this scope is the head, so the registry itself must move on to
    // the next one.
    if (previous != nullptr)
        previous->next = next;
    else
        registry->first = next;

    if (next != nullptr)
        next->previous = previous;
}

juce::Array<juce::NamedValueSet::NamedValue>& ScriptCallScope::getPropertyStorage() noexcept
{
    return storageOf (getProperties());
}

void ScriptCallScope::clearKeepingRoom() noexcept
{
    getPropertyStorage().clearQuick();
}

void ScriptCallScope::reserveProperties (int numProperties)
{
    getPropertyStorage().ensureStorageAllocated (numProperties);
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
