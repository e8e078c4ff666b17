#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** Watches a tree of component properties (a content's "ContentProperties") and tells one
    listener, with one call and no details, when the layout may have changed: a child tree was
    added, removed or moved, or the "id" or "parentComponent" property of a tree changed.
    Other property changes (colours, positions) are not reported.

    Batches: code that changes many trees at once holds the reports back with a ScopedDelayer;
    the batch gives at most one call, at the end of the outermost delayer. Delayers nest (a
    depth count), and the held-back report is cleared once it was sent, so a later delayer
    without changes ends without a call.

    Changes that the listener makes during its own call give no further call.

    Threads: none of its own. The watcher is told on the thread that changes the tree (after
    the lock is let go when the change is a valuetree::GuardedTreeWrite), and delayers are used
    on that thread (the scripting thread, or the message thread while no script runs); the
    flags are plain members.
*/
class ValueTreeUpdateWatcher : public juce::ValueTree::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() { masterReference.clear(); }

        /** The watched tree changed its layout (see the class note). */
        virtual void valueTreeNeedsUpdate() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Holds the watcher's reports back while it exists; a watcher deleted meanwhile is
        skipped at the end. A null watcher does nothing. */
    class ScopedDelayer
    {
    public:
        explicit ScopedDelayer (ValueTreeUpdateWatcher* watcher);
        ~ScopedDelayer();

    private:
        juce::WeakReference<ValueTreeUpdateWatcher> watcher;

        JUCE_DECLARE_NON_COPYABLE (ScopedDelayer)
    };

    /** The listener may be null: the watcher then reacts to changes without calling anything. */
    ValueTreeUpdateWatcher (const juce::ValueTree& treeToWatch, Listener* listener);
    ~ValueTreeUpdateWatcher() override;

    bool isDelayed() const noexcept { return delayDepth > 0; }
    bool hasPendingUpdate() const noexcept { return pending; }

    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { reportChange(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { reportChange(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { reportChange(); }
    void valueTreeParentChanged (juce::ValueTree&) override {}

private:
    /** triggerUpdate at once, or after the guarded write under way on this thread. */
    void reportChange();
    void triggerUpdate();

    int delayDepth = 0;
    bool pending = false;
    bool notifying = false;
    juce::ValueTree tree;
    juce::WeakReference<Listener> listener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ValueTreeUpdateWatcher)
    JUCE_DECLARE_NON_COPYABLE (ValueTreeUpdateWatcher)
};

} // namespace quor
