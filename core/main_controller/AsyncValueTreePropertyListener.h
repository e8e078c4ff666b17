#pragma once

#include "core/main_controller/UpdateDispatcher.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** Watches a value tree and reports its changed properties one by one on the message
    thread, each (tree, property) pair once however often it changed before the update,
    in the order of the first change of each.

    Thread contract: property changes may arrive on any thread (the pending list is guarded
    by a lock); asyncValueTreePropertyChanged is always called on the message thread.
    Construct and destroy on the message thread.
*/
class AsyncValueTreePropertyListener : public juce::ValueTree::Listener
{
public:
    static constexpr int reservedPendingChanges = 1024;

    AsyncValueTreePropertyListener (juce::ValueTree treeToWatch, UpdateDispatcher* dispatcher);

    /** Watches no tree itself: its changes come from whoever calls valueTreePropertyChanged
        (a valuetree::PropertyChangeRelay, when the tree is written on another thread than the one
        making and freeing this listener). */
    explicit AsyncValueTreePropertyListener (UpdateDispatcher* dispatcher);

    ~AsyncValueTreePropertyListener() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    /** One changed property, on the message thread. */
    virtual void asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) = 0;

    const juce::ValueTree& getWatchedTree() const noexcept { return state; }

private:
    struct AsyncHandler : public UpdateDispatcher::Listener
    {
        AsyncHandler (AsyncValueTreePropertyListener& o, UpdateDispatcher* d) : Listener (d), owner (o) {}
        void handleAsyncUpdate() override { owner.deliverPendingChanges(); }
        AsyncValueTreePropertyListener& owner;
    };

    struct PendingChange
    {
        juce::ValueTree tree;
        juce::Identifier id;
    };

    void deliverPendingChanges();

    juce::ValueTree state;
    AsyncHandler handler;
    juce::CriticalSection pendingLock;
    std::vector<PendingChange> pendingChanges;
};

} // namespace quor
