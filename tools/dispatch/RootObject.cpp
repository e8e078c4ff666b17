/*
 * Keeps a list of source managers, which it does not own, and passes suspend, resume and shutdown
 * states down to them. Managers enter and leave through addChild and removeChild, while a Child of
 * any kind is merely counted in numChildren. Children write to the root from their destructors, so
 * the root must outlive them.
 */
#include "tools/dispatch/RootObject.h"
#include "tools/dispatch/Source.h"

namespace quor::dispatch
{

RootObject::Child::Child (RootObject& r) noexcept : root (r)
{
    root.numChildren.fetch_add (1);
}

RootObject::Child::~Child()
{
    root.numChildren.fetch_sub (1);
}

RootObject::ScopedGlobalSuspender::ScopedGlobalSuspender (RootObject& r, const HashedCharPtr& why)
    : root (r),
      reason (why),
      previousState (r.getState()),
      didSuspend (previousState != State::suspended)
{
    if (! didSuspend)
        return;

    root.setState (HashedPath::makeAllWildcards(), State::suspended);
    // setState stores the root's own state only for shutdown, so suspension is stored here. A
    // nested suspender reads it, and its constructor and destructor then change nothing.
    root.state.store (static_cast<int> (State::suspended));
}

RootObject::ScopedGlobalSuspender::~ScopedGlobalSuspender()
{
    if (! didSuspend)
        return;

    root.setState (HashedPath::makeAllWildcards(), previousState);
    root.state.store (static_cast<int> (previousState));
}

RootObject::RootObject (PooledUIUpdater* u) : updater (u)
{
    managers.ensureStorageAllocated (200);
}

RootObject::~RootObject()
{
    state.store (static_cast<int> (State::shutdown));

    const juce::ScopedWriteLock sl (managerLock);
    managers.clear();
}

void RootObject::setState (const HashedPath& path, State newState)
{
    if (newState == State::shutdown)
        state.store (static_cast<int> (State::shutdown));

    const juce::ScopedReadLock sl (managerLock);

    for (auto* m : managers)
        m->setState (path, newState);
}

void RootObject::addChild (Child* c)
{
    if (auto* m = dynamic_cast<SourceManager*> (c))
    {
        const juce::ScopedWriteLock sl (managerLock);
        managers.addIfNotAlreadyThere (m);
    }
}

void RootObject::removeChild (Child* c)
{
    // ~SourceManager calls this from its own body, where the cast still succeeds; from ~Child it
    // would give null and leave a dangling pointer listed.
    if (auto* m = dynamic_cast<SourceManager*> (c))
    {
        const juce::ScopedWriteLock sl (managerLock);
        managers.removeAllInstancesOf (m);
    }
}

int RootObject::getNumSourceManagers() const
{
    const juce::ScopedReadLock sl (managerLock);
    return managers.size();
}

} // namespace quor::dispatch
