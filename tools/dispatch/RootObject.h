#pragma once

#include "tools/dispatch/DispatchTypes.h"
#include "tools/dispatch/HashedCharPtr.h"

#include <atomic>
#include <juce_core/juce_core.h>

namespace quor
{
class PooledUIUpdater;
}

namespace quor::dispatch
{

class SourceManager;

/** The root of one engine's notification tree: it holds the source managers and hands
    state changes (suspension, shut-down) down to them.

    Thread contract: the manager list is guarded by a juce::ReadWriteLock (state changes
    take the read side, adding and removing managers the write side); the state and the
    child counter are atomics.
*/
class RootObject
{
public:
    /** Everything that belongs to a root. Constructing one counts it in the root. */
    class Child
    {
    public:
        explicit Child (RootObject& r) noexcept;
        virtual ~Child();

        virtual HashedCharPtr getDispatchId() const = 0;
        virtual bool matchesPath (const HashedPath&) const { return false; }

        RootObject& getRootObject() const noexcept { return root; }
        bool isBeingRemoved() const noexcept { return removed.load(); }

    protected:
        void markAsRemoved() noexcept { removed.store (true); }

    private:
        RootObject& root;
        std::atomic<bool> removed { false };

        JUCE_DECLARE_NON_COPYABLE (Child)
    };

    /** Suspends every notification of a root while it exists; nested suspenders leave the
        state to the outermost one. The reason serves diagnostics only. */
    class ScopedGlobalSuspender
    {
    public:
        ScopedGlobalSuspender (RootObject& root, const HashedCharPtr& reason);
        ~ScopedGlobalSuspender();

        const HashedCharPtr& getReason() const noexcept { return reason; }

    private:
        RootObject& root;
        const HashedCharPtr reason;
        const State previousState;
        const bool didSuspend;

        JUCE_DECLARE_NON_COPYABLE (ScopedGlobalSuspender)
    };

    /** Managers register their flush timers with the given updater (may be null). */
    explicit RootObject (PooledUIUpdater* updater);
    ~RootObject();

    /** Passes the state to every manager that matches the path; shutdown also shuts the root down. */
    void setState (const HashedPath& path, State newState);
    State getState() const noexcept { return static_cast<State> (state.load()); }

    /** Only source managers enter the list; other children are ignored. */
    void addChild (Child* c);
    void removeChild (Child* c);

    PooledUIUpdater* getUpdater() const noexcept { return updater; }
    int getNumChildren() const noexcept { return numChildren.load(); }
    int getNumSourceManagers() const;

private:
    friend class Child;

    std::atomic<int> state { static_cast<int> (State::running) };
    PooledUIUpdater* const updater;
    std::atomic<int> numChildren { 0 };
    juce::ReadWriteLock managerLock;
    juce::Array<SourceManager*> managers;

    JUCE_DECLARE_NON_COPYABLE (RootObject)
};

/** A child that can be queued for notification. */
class Queueable : public RootObject::Child
{
public:
    using Child::Child;
};

/** A child with a running state, inherited from its parent unless it keeps its own. */
class Suspendable : public Queueable
{
public:
    Suspendable (RootObject& r, Suspendable* parentObject) noexcept : Queueable (r), parent (parentObject) {}

    virtual void setState (const HashedPath& path, State newState) = 0;

    /** The parent's state, or running without a parent. */
    virtual State getState() const { return parent != nullptr ? parent->getState() : State::running; }

protected:
    Suspendable* const parent;
};

/** Mixins of the objects that own listeners and sources. */
class ListenerOwner
{
public:
    virtual ~ListenerOwner() = default;
};

class SourceOwner
{
public:
    virtual ~SourceOwner() = default;
};

} // namespace quor::dispatch
