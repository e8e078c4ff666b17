/*
 * Queues property changes under a lock on whichever thread reports them, then triggers the
 * dispatcher handler, whose update drains the queue one entry at a time.
 */
#include "AsyncValueTreePropertyListener.h"

namespace quor
{

AsyncValueTreePropertyListener::AsyncValueTreePropertyListener (juce::ValueTree treeToWatch, UpdateDispatcher* dispatcher)
    : state (treeToWatch), handler (*this, dispatcher)
{
    pendingChanges.reserve (reservedPendingChanges);
    state.addListener (this);
}

AsyncValueTreePropertyListener::AsyncValueTreePropertyListener (UpdateDispatcher* dispatcher)
    : handler (*this, dispatcher)
{
    pendingChanges.reserve (reservedPendingChanges);
}

AsyncValueTreePropertyListener::~AsyncValueTreePropertyListener()
{
    state.removeListener (this);
}

void AsyncValueTreePropertyListener::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    {
        const juce::ScopedLock sl (pendingLock);

        // Only waiting pairs count as duplicates: a pair already taken out for delivery is queued
        // again, so a change made during its callback is not lost.
        const auto alreadyPending = std::any_of (pendingChanges.begin(), pendingChanges.end(),
                                                 [&] (const PendingChange& c) { return c.tree == tree && c.id == id; });

        if (! alreadyPending)
            pendingChanges.push_back ({ tree, id });
    }

    handler.triggerAsyncUpdate();
}

void AsyncValueTreePropertyListener::deliverPendingChanges()
{
    for (;;)
    {
        PendingChange next;

        {
            const juce::ScopedLock sl (pendingLock);

            if (pendingChanges.empty())
                return;

            next = pendingChanges.front();
            pendingChanges.erase (pendingChanges.begin());
        }

        // Called with the lock released, so writers on other threads are not held up; changes they
        // add meanwhile are delivered by this same loop.
        asyncValueTreePropertyChanged (next.tree, next.id);
    }
}

} // namespace quor
