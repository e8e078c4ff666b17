#include "PropertyChangeRelay.h"

#include "tools/valuetree/GuardedTreeWrite.h"

#include <algorithm>

namespace quor::valuetree
{

PropertyChangeRelay::PropertyChangeRelay (const juce::ValueTree& treeToWatch)
    : watched (treeToWatch)
{
    watched.addListener (this);
}

PropertyChangeRelay::~PropertyChangeRelay()
{
    watched.removeListener (this);
}

namespace
{
/** The relays forTree gave out. A relay is deleted and taken out of the list under the
    lock, so while it is held every listed pointer stands (its last owner may have gone, in
    which case its deleter is waiting for the lock). Never destroyed: a relay whose last
    owner goes during static destruction still finds it. */
struct SharedRelays
{
    struct Entry
    {
        PropertyChangeRelay* relay;
        std::weak_ptr<PropertyChangeRelay> owners;
    };

    juce::CriticalSection lock;
    std::vector<Entry> entries;

    static SharedRelays& get()
    {
        static auto* instance = new SharedRelays();
        return *instance;
    }
};
} // namespace

PropertyChangeRelay::Ptr PropertyChangeRelay::forTree (const juce::ValueTree& tree)
{
    auto& shared = SharedRelays::get();
    const juce::ScopedLock sl (shared.lock);

    // Only the matching entry is locked, and what that gives is returned: no owner's share
    // is dropped while the list is walked (a last share dropped here would delete a relay,
    // and change the list, inside the walk).
    for (auto& entry : shared.entries)
        if (entry.relay->watched == tree)
            if (auto relay = entry.owners.lock())
                return relay;

    Ptr relay (new PropertyChangeRelay (tree), [] (PropertyChangeRelay* r)
    {
        auto& list = SharedRelays::get();
        const juce::ScopedLock deleting (list.lock);
        list.entries.erase (std::remove_if (list.entries.begin(), list.entries.end(),
                                            [r] (const SharedRelays::Entry& e) { return e.relay == r; }),
                            list.entries.end());
        delete r;
    });

    shared.entries.push_back ({ relay.get(), relay });
    return relay;
}

void PropertyChangeRelay::addListener (juce::ValueTree::Listener* l)
{
    const juce::ScopedLock sl (lock);

    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void PropertyChangeRelay::removeListener (juce::ValueTree::Listener* l)
{
    const juce::ScopedLock sl (lock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}

int PropertyChangeRelay::getNumListeners() const
{
    const juce::ScopedLock sl (lock);
    return (int) listeners.size();
}

void PropertyChangeRelay::setTreeLock (std::shared_ptr<ReadWriteSpinLock> lockOfTheTree)
{
    const juce::SpinLock::ScopedLockType sl (treeLockGuard);

    if (treeLock == nullptr)
        treeLock = std::move (lockOfTheTree);
}

std::shared_ptr<ReadWriteSpinLock> PropertyChangeRelay::getTreeLock() const
{
    const juce::SpinLock::ScopedLockType sl (treeLockGuard);
    return treeLock;
}

void PropertyChangeRelay::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // Children's changes bubble up to this tree's listeners too: only its own are relayed.
    if (tree != watched)
        return;

    relayOrDefer ([id] (juce::ValueTree::Listener& l, juce::ValueTree& t) { l.valueTreePropertyChanged (t, id); });
}

void PropertyChangeRelay::valueTreeParentChanged (juce::ValueTree& tree)
{
    if (tree != watched)
        return;

    relayOrDefer ([] (juce::ValueTree::Listener& l, juce::ValueTree& t) { l.valueTreeParentChanged (t); });
}

void PropertyChangeRelay::relayOrDefer (Call call)
{
    auto self = weak_from_this();

    // A relay that no shared pointer owns cannot be kept for later: it relays at once.
    if (getTreeLock() == nullptr || ! GuardedTreeWrite::isDeferring() || self.expired())
    {
        relay (call);
        return;
    }

    GuardedTreeWrite::deferDelivery ([self = std::move (self), call = std::move (call)]
    {
        if (auto r = self.lock())
            r->relay (call);
    });
}

void PropertyChangeRelay::relay (const Call& call)
{
    const juce::ScopedLock sl (lock);

    // A listener's call may add or remove relayed listeners: the walk goes over the list as
    // it was, and skips one that was removed meanwhile.
    const auto current = listeners;
    auto tree = watched;

    for (auto* l : current)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            call (*l, tree);
}

} // namespace quor::valuetree
