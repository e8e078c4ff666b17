/*
 * Exercises two notification paths of a MainController: tree changes sent to processor change
 * listeners, and module insertions or removals that reach a processor's delete listeners. Several
 * sends are made from a short-lived thread that is joined at once, so the call is queued while the
 * test body, which is the message thread, has not yet run it. Pumping messages then lets the
 * queued work happen, and the recorders on the test's stack are read afterwards. Removed
 * processors are followed through weak references, because the notifier ends their life and the
 * test must not delete them.
 */
#include "TestProcessors.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;
using namespace quor::test;

namespace
{
// Keeps the calls in order of arrival. The optional hook runs inside the callback, so a test can
// look at engine state at that very moment instead of after the pass.
struct ProcessorListRecorder : public ProcessorChangeHandler::Listener
{
    void processorListChanged (Processor* p, ProcessorChangeHandler::EventType type) override
    {
        calls.push_back ({ p, type });
        // Calling an empty std::function throws, and a recorder without a hook leaves onCall
        // empty.
        if (onCall)
            onCall();
    }

    std::vector<std::pair<Processor*, ProcessorChangeHandler::EventType>> calls;
    std::function<void()> onCall;
};

// Stores ids instead of pointers, because the processors it hears about are gone by the time the
// test compares the list.
struct ListDeleteWatcher : public Processor::DeleteListener
{
    void processorDeleted (Processor* p) override { deleted.add (p->getId()); }
    void updateChildEditorList (bool) override { ++childListUpdates; }

    juce::StringArray deleted;
    int childListUpdates = 0;
};
} // namespace

TEST (ProcessorChangeHandler, SendsCollapseIntoTheLastAndReset)
{
    MainController mc;
    TestGain gain (&mc, "Gain");
    auto& handler = mc.getProcessorChangeHandler();
    ProcessorListRecorder recorder;
    handler.addProcessorChangeListener (&recorder);

    // Starts as false and is set by the hook alone, so the later check also fails when the hook
    // never ran.
    bool suspendedDuringCall = false;
    recorder.onCall = [&] { suspendedDuringCall = (mc.getRootDispatcher().getState() == dispatch::State::suspended); };

    // The join fixes the order: treeCleared is pending before treeChanged is sent. Nothing is
    // pumped in between, so both sends meet in one pass, and one call with the later type is
    // expected.
    std::thread ([&] { handler.sendProcessorChangeMessage (&gain, ProcessorChangeHandler::treeCleared); }).join();
    handler.sendProcessorChangeMessage (&gain, ProcessorChangeHandler::treeChanged);
    pumpMessages (40);

    // Must be an ASSERT, since the next lines index calls[0].
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_EQ (recorder.calls[0].first, &gain);
    EXPECT_EQ (recorder.calls[0].second, ProcessorChangeHandler::treeChanged);
    EXPECT_TRUE (suspendedDuringCall) << "dispatch is suspended while listeners are told";
    EXPECT_NE (mc.getRootDispatcher().getState(), dispatch::State::suspended);
    EXPECT_EQ (handler.getPendingProcessor(), nullptr);
    EXPECT_EQ (handler.getPendingEventType(), ProcessorChangeHandler::noEvent);

    handler.sendProcessorChangeMessage (&gain, ProcessorChangeHandler::treeCleared, true);
    EXPECT_EQ (recorder.calls.size(), 2u) << "a synchronous send on the message thread tells at once";

    // The event type is a real one, but there is no processor to go with it. The pass still has to
    // clear the pending type, or the handler would go on reporting treeChanged.
    handler.sendProcessorChangeMessage (nullptr, ProcessorChangeHandler::treeChanged);
    pumpMessages (40);
    EXPECT_EQ (recorder.calls.size(), 2u) << "no pending processor: nobody is called";
    EXPECT_EQ (handler.getPendingEventType(), ProcessorChangeHandler::noEvent);
}

// A listener may die without removing itself. The dead one is registered beside a living one, and
// the living one must still get exactly one call.
TEST (ProcessorChangeHandler, DeadListenersAreDropped)
{
    MainController mc;
    TestGain gain (&mc, "Gain");
    auto dead = std::make_unique<ProcessorListRecorder>();
    ProcessorListRecorder alive;
    mc.getProcessorChangeHandler().addProcessorChangeListener (dead.get());
    mc.getProcessorChangeHandler().addProcessorChangeListener (&alive);
    dead.reset();

    // The synchronous send goes through the listener list inside this call, so no pumping is
    // needed before the check.
    mc.getProcessorChangeHandler().sendProcessorChangeMessage (&gain, ProcessorChangeHandler::treeChanged, true);
    EXPECT_EQ (alive.calls.size(), 1u);
}

TEST (ModuleListNotifier, RemovedProcessorIsMarkedAndDeletedOnTheMessageThread)
{
    MainController mc;
    TestChain parent (&mc, "Parent");
    ListDeleteWatcher parentWatch, childWatch;
    parent.addDeleteListener (&parentWatch);

    // A bare new without a matching delete: the removal hands the chain over to the notifier. The
    // third argument gives it one internal chain, which stands for the children that have to be
    // marked along with it.
    auto* removed = new TestChain (&mc, "Removed", { "Inner" });
    removed->setParentProcessor (&parent);
    removed->addDeleteListener (&childWatch);
    // A weak reference turns null when its processor is deleted, so the test can ask whether it is
    // alive without touching freed memory.
    juce::WeakReference<Processor> watch (removed);
    juce::WeakReference<Processor> inner (removed->getInternalChain (0));

    // The message thread is not pumped between this join and the checks below, so the deletion
    // can't have run yet and removed may still be dereferenced.
    std::thread ([&] { mc.getModuleListNotifier().processorInsertedOrRemoved (removed, false); }).join();

    ASSERT_NE (watch.get(), nullptr) << "alive until its queued call ran";
    EXPECT_TRUE (removed->isWaitingForDeletion());
    EXPECT_TRUE (inner->isWaitingForDeletion()) << "children are marked too";

    // From here on removed dangles. The checks that follow read only what the two watchers copied.
    ASSERT_TRUE (pumpUntil ([&] { return watch.get() == nullptr; }, 1000));
    EXPECT_EQ (childWatch.deleted, juce::StringArray ("Removed"));
    EXPECT_GE (parentWatch.childListUpdates, 1) << "the former parent hears of its changed child list";
}

TEST (ModuleListNotifier, InsertionTellsTheParent)
{
    MainController mc;
    TestChain parent (&mc, "Parent");
    ListDeleteWatcher parentWatch;
    parent.addDeleteListener (&parentWatch);
    TestGain child (&mc, "Child");
    // The parent link is set by hand, as the child is never added to the chain. It is the only tie
    // between the two in this test.
    child.setParentProcessor (&parent);

    mc.getModuleListNotifier().processorInsertedOrRemoved (&child, true);
    pumpMessages (40);
    EXPECT_EQ (parentWatch.childListUpdates, 1);
}

// Queued work can be dropped without being run. The processor must then die with the dropped call,
// since nobody else owns it any more.
TEST (ModuleListNotifier, ClearingTheQueueStillDeletesRemovedProcessors)
{
    MainController mc;
    ListDeleteWatcher watch;
    auto* removed = new TestGain (&mc, "Removed");
    removed->addDeleteListener (&watch);
    juce::WeakReference<Processor> alive (removed);

    std::thread ([&] { mc.getModuleListNotifier().processorInsertedOrRemoved (removed, false); }).join();
    ASSERT_NE (alive.get(), nullptr);

    mc.getLockFreeDispatcher().clearQueue();
    EXPECT_EQ (alive.get(), nullptr) << "no leak when the queued call is dropped";
    EXPECT_EQ (watch.deleted, juce::StringArray ("Removed"));
}

// Fault mended: chains removed their children through a second path of their own (a message
// posted with callAsync), so the notifier's tested behaviour was not what ran.
TEST (ModuleListNotifier, AChainsRemovedChildrenGoThroughTheNotifier)
{
    TreeFixture f;
    auto& chain = *f.root;
    chain.setLiveFlagRecursive (true);

    ListDeleteWatcher watch;
    juce::Array<juce::WeakReference<Processor>> children;

    for (auto* id : { "A", "B" })
    {
        auto* p = f.addTo<TestGain> (chain, id);
        p->addDeleteListener (&watch);
        children.add (p);
    }

    // The counter is static and therefore shared by the whole process, so it is compared with a
    // baseline and not with zero: two more after the clear, and back to the baseline once both
    // children are gone.
    const int pendingBefore = ModuleListNotifier::getNumPendingDeletions();
    std::thread ([&] { chain.getHandler()->clearAsync (&chain); }).join();

    EXPECT_EQ (ModuleListNotifier::getNumPendingDeletions(), pendingBefore + 2);

    for (auto& c : children)
    {
        ASSERT_NE (c.get(), nullptr) << "alive until the notifier's queued call runs";
        EXPECT_TRUE (c->isWaitingForDeletion());
    }

    // Clearing the dispatcher's queue drops the notifier's calls, which deletes what they own.
    f.mc.getLockFreeDispatcher().clearQueue();

    for (auto& c : children)
        EXPECT_EQ (c.get(), nullptr);

    // Sorting makes the comparison independent of which of the two children is deleted first.
    watch.deleted.sort (false);
    EXPECT_EQ (watch.deleted, juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (ModuleListNotifier::getNumPendingDeletions(), pendingBefore);
}

// The same clear as above, but called on the message thread itself. The child is marked at once
// and outlives the call, and it dies only when the test lets the dispatcher run.
TEST (ModuleListNotifier, ARemovalOnTheMessageThreadLeavesTheProcessorToItsCallerUntilTheNextPass)
{
    TreeFixture f;
    auto& chain = *f.root;
    auto* child = f.addTo<TestGain> (chain, "Child");
    juce::WeakReference<Processor> alive (child);

    chain.getHandler()->clearAsync (&chain);
    ASSERT_NE (alive.get(), nullptr) << "the caller may still use it until it returns";
    EXPECT_TRUE (child->isWaitingForDeletion());

    EXPECT_TRUE (pumpUntil ([&] { return alive.get() == nullptr; }, 5000)) << "a dispatcher pass deletes it";
}

TEST (ProcessorChangeHandler, TheRoutingManagerIsMadeOnceAndAnnounced)
{
    using Manager = nodeflow::routing::GlobalRoutingManager;
    MainController mc;
    auto& handler = mc.getProcessorChangeHandler();
    EXPECT_EQ (mc.getGlobalRoutingManager(), nullptr);

    auto m = Manager::getOrCreate (&mc);
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (mc.getGlobalRoutingManager(), m.get());
    // Nothing is pumped after the creation, so the announcement is still pending and can be read
    // straight from the handler, with the main synth chain as its processor.
    EXPECT_EQ (handler.getPendingEventType(), ProcessorChangeHandler::treeChanged);
    EXPECT_EQ (handler.getPendingProcessor(), static_cast<Processor*> (mc.getMainSynthChain()));

    EXPECT_EQ (Manager::getOrCreate (&mc), m);
    EXPECT_EQ (Manager::getOrCreate (nullptr), nullptr);
}
