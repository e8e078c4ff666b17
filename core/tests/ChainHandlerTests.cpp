/*
 * Checks what a chain's handler reports and guarantees while its processors are added, removed and
 * cleared. Small listeners record the calls they get, so that a test can compare whole sequences.
 * Synchronous changes are checked directly, while clearAsync is checked twice: right after the
 * call, when the children are detached but alive, and after the deferred deletions have run. The
 * last test uses two threads to show that a change to a live chain waits for the audio lock.
 */
#include "core/tests/TestProcessors.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
// Stores the id as text and not the pointer, since a reported processor may be gone by the time
// the log is read. A call without a processor is logged as "null".
struct EventLog : Chain::Handler::Listener
{
    void processorChanged (Chain::Handler::EventType t, Processor* p) override
    {
        events.push_back ({ (int) t, p != nullptr ? p->getId() : juce::String ("null") });
    }

    std::vector<std::pair<int, juce::String>> events;
};

struct DeletionWatcher : Processor::DeleteListener
{
    void processorDeleted (Processor* p) override { deleted.add (p->getId()); }
    void updateChildEditorList (bool) override { ++childListUpdates; }
    juce::StringArray deleted;
    int childListUpdates = 0;
};
} // namespace

TEST (ChainHandler, ListenersHearAddRemoveAndClearWithTheirCodes)
{
    TreeFixture f;
    auto& chain = *f.root->getInternalChain (0);
    auto* handler = chain.getHandler();

    EventLog log;
    handler->addListener (&log);
    handler->addListener (&log); // once only
    EXPECT_EQ (handler->getNumListeners(), 1);

    auto* a = f.addTo<TestGain> (chain, "A");
    auto* c = f.addTo<TestGain> (chain, "C");
    auto* b = new TestGain (&f.mc, "B");
    // Inserting B before C gives the order A, B, C, so B is found at index 1.
    handler->add (b, c); // before its sibling
    EXPECT_EQ (handler->getProcessor (1), b);

    handler->remove (a, true);
    // Clearing reports one Cleared event without a processor, not a ProcessorDeleted for each of B
    // and C.
    handler->clear();

    using E = Chain::Handler;
    const std::vector<std::pair<int, juce::String>> expected {
        { E::ProcessorAdded, "A" }, { E::ProcessorAdded, "C" }, { E::ProcessorAdded, "B" },
        { E::ProcessorDeleted, "A" }, { E::Cleared, "null" },
    };

    EXPECT_EQ (log.events, expected);
    // The log compares plain integers, so the numbers themselves are pinned here: reordering the
    // enum would fail the test.
    EXPECT_EQ (0, (int) E::ProcessorAdded);
    EXPECT_EQ (1, (int) E::ProcessorDeleted);
    EXPECT_EQ (2, (int) E::ProcessorBypassChanged);
    EXPECT_EQ (3, (int) E::Cleared);
}

TEST (ChainHandler, DeadListenersAreSkippedAndListsAreSeparate)
{
    TreeFixture f;
    auto* handler = f.root->getHandler();

    EventLog primary, secondary;
    handler->addListener (&primary);
    handler->addSecondaryListener (&secondary);

    {
        // This listener is destroyed without being removed, so the handler must notice by itself
        // that it is gone.
        EventLog shortLived;
        handler->addListener (&shortLived);
    }

    // Each list gets a different event, so one that reached the wrong list would show in the sizes
    // and codes below.
    handler->notifyListeners (Chain::Handler::ProcessorBypassChanged, f.root.get());
    handler->notifySecondaryListeners (Chain::Handler::Cleared, nullptr);

    ASSERT_EQ (primary.events.size(), 1u);
    EXPECT_EQ (primary.events[0].first, 2);
    ASSERT_EQ (secondary.events.size(), 1u);
    EXPECT_EQ (secondary.events[0].first, 3);

    handler->removeListener (&primary);
    handler->notifyListeners (Chain::Handler::ProcessorAdded, f.root.get());
    EXPECT_EQ (primary.events.size(), 1u);
}

TEST (ChainHandler, ClearAsyncEmptiesAtOnceAndDeletesOnTheMessageThread)
{
    TreeFixture f;
    auto& chain = *f.root;
    chain.setLiveFlagRecursive (true);

    chain.getHandler()->clearAsync (&chain); // empty: nothing happens
    EXPECT_EQ (tree_services::getNumPendingDeletions(), 0);
    // Sets the flag again, so that the later check for a cleared flag does not depend on what the
    // empty call did.
    chain.setLiveFlagRecursive (true);

    DeletionWatcher watcher, parentWatcher;
    // Weak references turn null when a processor is deleted, which lets the test tell a detached
    // child from a deleted one.
    juce::Array<juce::WeakReference<Processor>> children;

    for (auto* id : { "A", "B", "C" })
    {
        auto* p = f.addTo<TestContainer> (chain, id);
        p->addDeleteListener (&watcher);
        children.add (p);
    }

    // A processor one level down shows that the pending-delete mark reaches the whole subtree.
    auto* grandChild = f.addTo<TestGain> (*static_cast<TestChain*> (children[0].get()), "Grand");
    chain.addDeleteListener (&parentWatcher);

    chain.getHandler()->clearAsync (&chain);

    EXPECT_EQ (chain.getHandler()->getNumProcessors(), 0);
    EXPECT_FALSE (chain.isLive());
    EXPECT_TRUE (grandChild->isPendingDelete());

    for (auto& c : children)
    {
        ASSERT_NE (c.get(), nullptr); // still alive until the message thread runs
        EXPECT_TRUE (c->isPendingDelete());
        EXPECT_FALSE (c->isLive());
    }

    ASSERT_TRUE (TreeFixture::waitForDeferredDeletions());

    for (auto& c : children)
        EXPECT_EQ (c.get(), nullptr);

    // Sorted first, so the check does not depend on the order of deletion.
    watcher.deleted.sort (false);
    EXPECT_EQ (watcher.deleted, juce::StringArray ({ "A", "B", "C" }));
    // Each deletion posts a child-list change on the former parent; on the message thread
    // the post is delivered at once, so each one arrives.
    EXPECT_EQ (parentWatcher.childListUpdates, 3);
}

TEST (ChainHandler, TreeChangesOnALiveChainTakeTheTreeLocks)
{
    TreeFixture f;
    auto& chain = *f.root;
    chain.setLiveFlagRecursive (true);

    // Another thread holding the audio lock keeps the change waiting.
    std::atomic<bool> holding { false }, release { false };
    std::thread audio ([&] {
        const juce::ScopedLock sl (f.mc.getAudioLockSection());
        holding = true;
        while (! release)
            std::this_thread::yield();
    });

    // The changer may start only once the lock is held; otherwise it could finish before the audio
    // thread takes it.
    while (! holding)
        std::this_thread::yield();

    std::atomic<bool> added { false };
    std::thread changer ([&] {
        f.addTo<TestGain> (chain, "Live");
        added = true;
    });

    // Gives the changer time to reach the lock. The flag is set only after the add returns, so it
    // must still be false.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (added.load());

    // Must come before the joins: the audio thread spins until it sees the release, and the
    // changer waits for its lock.
    release = true;
    audio.join();
    changer.join();
    EXPECT_TRUE (added.load());
    // A processor added to a live chain becomes live itself. Two other children of the root come
    // before it.
    EXPECT_TRUE (chain.getChildProcessor (2)->isLive());
}
