/*
 * Exercises the processor base class through small test processors in a fixture's tree: defaults,
 * ids, attribute and bypass notifications, parent links, subtree flags and child-list messages.
 * Recorder listeners append what they hear to vectors, so a test can compare both the content and
 * the order of deliveries. Synchronous changes are checked straight after the call, while
 * asynchronous ones stay pending until the test pumps the message loop. After waiting for an
 * expected delivery, several tests pump a little longer so that a surplus one would be noticed.
 */
#include "core/processors/ProcessorTree.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/tests/TestProcessors.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;
using dispatch::DispatchType;
using dispatch::QueueIndex;

namespace
{
juce::StringArray makeNames (int n)
{
    juce::StringArray names;

    for (int i = 0; i < n; ++i)
        names.add ("P" + juce::String (i));

    return names;
}

// Inherits the listener's constructors and hears nothing until addToProcessor names the indices
// and the dispatch type. Entries keep their order of arrival, which the coalescing test compares.
struct AttributeRecorder : Processor::AttributeListener
{
    using AttributeListener::AttributeListener;
    void attributeChanged (Processor* p, int index) override { heard.push_back ({ p, index }); }
    std::vector<std::pair<Processor*, int>> heard;
};

// Built from the root dispatcher, not from one processor, so the stored pointer tells which
// processor a change came from. Registration is a separate call to addBypassListener.
struct BypassRecorder : Processor::BypassListener
{
    using BypassListener::BypassListener;
    void bypassStateChanged (Processor* p, bool state) override { heard.push_back ({ p, state }); }
    std::vector<std::pair<Processor*, bool>> heard;
};

// Several recorders write to one log held by reference, so the order between listeners shows up as
// the order of the strings. The log must outlive each recorder, and the name tells their entries
// apart.
struct DeleteRecorder : Processor::DeleteListener
{
    DeleteRecorder (std::vector<juce::String>& l, juce::String n) : log (l), name (std::move (n)) {}
    void processorDeleted (Processor* p) override { log.push_back (name + " deleted " + p->getId()); }
    void updateChildEditorList (bool) override { log.push_back (name + " update"); }
    std::vector<juce::String>& log;
    juce::String name;
};
} // namespace

TEST (ProcessorBase, FreshProcessorDefaults)
{
    TreeFixture f;
    TestGain g (&f.mc, "Gain");

    EXPECT_TRUE (g.getEditorState (Processor::BodyShown));
    EXPECT_TRUE (g.getEditorState (Processor::Visible));
    EXPECT_FALSE (g.getEditorState (Processor::Solo));
    EXPECT_FALSE (g.getEditorState (Processor::Folded));
    // A state that was not set reads as false above and has no entry in the stored values either.
    EXPECT_FALSE (g.getEditorStateValues().contains ("Folded"));
    // An index without an editor state gives the null identifier.
    EXPECT_EQ (g.getEditorStateIdentifier (7), juce::Identifier());

    EXPECT_FLOAT_EQ (g.getDefaultValue (0), 1.0f);
    // An index past the parameters gets the same 1.0 default as a real one, with no failure.
    EXPECT_FLOAT_EQ (g.getDefaultValue (99), 1.0f);
    EXPECT_EQ (g.getColour(), juce::Colour (0xff808080));
    EXPECT_EQ (g.getNumInternalChains(), 0);
    EXPECT_TRUE (g.getSymbol().isEmpty());
    // Rate and block size are -1 until prepareToPlay stores real values, as checked at the end of
    // this test.
    EXPECT_EQ (g.getSampleRate(), -1.0);
    EXPECT_EQ (g.getLargestBlockSize(), -1);
    EXPECT_FALSE (g.isLive());
    EXPECT_FALSE (g.isPendingDelete());

    TestFilter filter (&f.mc, "F");
    EXPECT_EQ (filter.getName(), "TestFilter"); // the base names a module by its type id

    EXPECT_EQ (g.getAttributeId (1), juce::Identifier ("Balance"));
    EXPECT_EQ (g.getAttributeId (2), juce::Identifier());
    EXPECT_EQ (g.getAttributeId (-1), juce::Identifier());
    EXPECT_EQ (g.getAttributeIndex ("Balance"), 1);
    EXPECT_EQ (g.getAttributeIndex ("Nope"), -1);
    EXPECT_EQ (getParameterDisplayName (&g, 0), "Gain");
    EXPECT_EQ (getParameterDisplayName (nullptr, 0), "");

    g.prepareToPlay (48000.0, 256);
    EXPECT_EQ (g.getSampleRate(), 48000.0);
    EXPECT_EQ (g.getLargestBlockSize(), 256);
}

TEST (ProcessorBase, IdentifierFormOnlyForValidIds)
{
    TreeFixture f;
    TestGain g (&f.mc, "Osc1");
    EXPECT_EQ (g.getIdAsIdentifier(), juce::Identifier ("Osc1"));

    struct IdWatcher : dispatch::Listener
    {
        IdWatcher (dispatch::RootObject& r, dispatch::ListenerOwner& o) : Listener (r, o) {}
        // Disconnects while the watcher is still a complete object. The owner is declared before
        // the watcher below and so is destroyed after it.
        ~IdWatcher() override { disconnectAllSources(); }
        void slotChanged (const EventData&) override { ++calls; }
        int calls = 0;
    };

    dispatch::ListenerOwner owner;
    IdWatcher watcher (f.mc.getRootDispatcher(), owner);
    ASSERT_TRUE (watcher.registerForSender (g.getDispatcher(), dispatch::library::Processor::nameAndColourSender, DispatchType::sync));

    g.setId ("Gain Mod");
    EXPECT_EQ (g.getId(), "Gain Mod");
    // The space makes "Gain Mod" invalid as an identifier, so this form is null while getId still
    // returns the full text.
    EXPECT_EQ (g.getIdAsIdentifier(), juce::Identifier());
    EXPECT_EQ (watcher.calls, 1); // synchronous id notification
    // The dispatcher keeps an id of its own, which has to follow the rename.
    EXPECT_TRUE (g.getDispatcher().getDispatchId().matches (dispatch::HashedCharPtr::fromCString ("Gain Mod")));

    g.setId ("Osc2");
    EXPECT_EQ (g.getIdAsIdentifier(), juce::Identifier ("Osc2"));
    EXPECT_EQ (watcher.calls, 2);
}

TEST (ProcessorBase, AttributeNotificationsOnlyForAllocatedSlots)
{
    TreeFixture f;

    // 40 names with the default slot count: attribute 35 is slot 3 of the second sender.
    TestWide forty (&f.mc, "Forty", makeNames (40));
    forty.setAttribute (35, 0.5f, DispatchType::async);
    EXPECT_FLOAT_EQ (forty.getAttribute (35), 0.5f);
    auto* second = forty.getDispatcher().getSlotSender (dispatch::library::Processor::firstAttributeSender + 1);
    ASSERT_NE (second, nullptr);
    // Slots come in blocks of 32: 35 = 32 + 3, so bit 3 of the second sender is set. The message
    // loop has not been pumped yet, so the bit is still pending, and equality shows that no other
    // slot was marked.
    EXPECT_EQ (second->getPendingBits (QueueIndex::async), 1u << 3);

    // Each index lies outside the allocated slots but could alias a real one if narrowed. 8195 /
    // 32 is block 256, which becomes 0 in 8 bits, and 65539 becomes 3 in 16 bits; both would then
    // hit slot 3 of the first block.
    struct Case { const char* label; int numSlots; int index; };
    const std::vector<Case> cases {
        { "beyond the first block", 32, 40 },
        { "beyond the last block's slots", 40, 45 },
        { "negative index", 32, -1 },
        { "an index that would wrap to block 0", 32, 8192 + 3 },
        { "an index past 16 bits", 32, 65536 + 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TestWide small (&f.mc, "Small", makeNames (1));
        // The slot count is set apart from the single parameter name, and before the listener
        // registers for those slots.
        small.updateParameterSlots (c.numSlots);

        AttributeRecorder all (small);
        std::vector<uint16_t> indices;
        for (int i = 0; i < c.numSlots; ++i)
            indices.push_back ((uint16_t) i);
        // Listening to every allocated slot means a wrongly mapped index is heard wherever it
        // lands.
        ASSERT_TRUE (all.addToProcessor (indices.data(), (int) indices.size(), DispatchType::sync));

        // Sent synchronously, so a wrong delivery would already be recorded when the next line
        // looks.
        small.setAttribute (c.index, 1.0f, DispatchType::sync);
        EXPECT_TRUE (all.heard.empty());
    }
}

TEST (ProcessorBase, AttributeAndBypassChangesReachListenersCoalesced)
{
    TreeFixture f;
    TestFilter filter (&f.mc, "Filter");

    AttributeRecorder attributes (filter);
    const uint16_t wanted[] = { 0, 2 };
    ASSERT_TRUE (attributes.addToProcessor (wanted, 2, DispatchType::async));

    BypassRecorder bypass (f.mc.getRootDispatcher());
    ASSERT_TRUE (filter.addBypassListener (&bypass, DispatchType::async));

    for (int i = 0; i < 5; ++i)
    {
        filter.setAttribute (0, (float) i, DispatchType::async);
        filter.setAttribute (2, (float) i, DispatchType::async);
        filter.setAttribute (1, (float) i, DispatchType::async); // not listened to
    }

    filter.setBypassed (true, DispatchType::async);
    EXPECT_TRUE (attributes.heard.empty()); // asynchronous: nothing before the flush

    ASSERT_TRUE (pumpUntil ([&] { return attributes.heard.size() >= 2 && ! bypass.heard.empty(); }));
    // Leaves time for a repeated delivery to arrive, so the exact counts below prove that five
    // changes became one.
    pumpMessages (100);

    ASSERT_EQ (attributes.heard.size(), 2u);
    EXPECT_EQ (attributes.heard[0], std::make_pair ((Processor*) &filter, 0));
    EXPECT_EQ (attributes.heard[1], std::make_pair ((Processor*) &filter, 2));
    ASSERT_EQ (bypass.heard.size(), 1u);
    EXPECT_EQ (bypass.heard[0], std::make_pair ((Processor*) &filter, true));
    // Coalescing drops notifications, not values: the last write, 4, is what remains.
    EXPECT_FLOAT_EQ (filter.getAttribute (0), 4.0f);
}

TEST (ProcessorBase, BypassChangesOnlyWhenTheFlagChanges)
{
    TreeFixture f;
    TestGain g (&f.mc, "Gain");
    BypassRecorder bypass (f.mc.getRootDispatcher());
    ASSERT_TRUE (g.addBypassListener (&bypass, DispatchType::sync));

    // A nonzero level is planted so that the reset made by bypassing can be seen.
    g.getDisplayValues().outL = 0.5f;
    g.setBypassed (true, DispatchType::sync);
    EXPECT_EQ (g.getDisplayValues().outL, 0.0f);

    g.getDisplayValues().outL = 0.25f;
    g.setBypassed (true, DispatchType::sync);
    EXPECT_EQ (g.getDisplayValues().outL, 0.25f); // the second call changes nothing
    ASSERT_EQ (bypass.heard.size(), 1u);

    g.removeBypassListener (&bypass);
    g.setBypassed (false, DispatchType::sync);
    EXPECT_EQ (bypass.heard.size(), 1u);
}

TEST (ProcessorBase, AudioSidePathAllocatesNothing)
{
    TreeFixture f;
    TestWide wide (&f.mc, "Wide", makeNames (100));
    AttributeRecorder listener (wide);
    // With 32 slots to a block, 1 lies in the first block and 70 = 64 + 6 in the third, so the
    // loop passes both watched and unwatched slots.
    const uint16_t wanted[] = { 1, 70 };
    ASSERT_TRUE (listener.addToProcessor (wanted, 2, DispatchType::async));

    int allocations = 0;
    {
        const ScopedAllocationCounter counter;

        for (int i = 0; i < 1000; ++i)
        {
            wide.setAttribute (i % 100, (float) i, DispatchType::async);
            wide.setAttribute (i % 100, (float) i, DispatchType::asyncHiPriority);
            // The lowest bit of i alternates, so from the second pass on each call really changes
            // the flag and takes the notifying path.
            wide.setBypassed ((i & 1) != 0, DispatchType::async);
            wide.sendOtherChangeMessage (i % 6, DispatchType::async);
        }

        // Read inside the scope, before the test macro runs, so that allocations of the macro are
        // not counted.
        allocations = counter.getNumAllocations();
    }

    EXPECT_EQ (allocations, 0);
}

TEST (ProcessorBase, OtherChangesReachTheirSlotListener)
{
    TreeFixture f;
    TestGain g (&f.mc, "Gain");

    struct Recorder : Processor::OtherListener
    {
        using OtherListener::OtherListener;
        void otherChange (Processor* p) override { heard.push_back (p); }
        std::vector<Processor*> heard;
    };

    Recorder any (g);
    Recorder slot2 (g, 2);

    g.sendOtherChangeMessage (1, DispatchType::async);
    g.sendOtherChangeMessage (9, DispatchType::async); // ignored
    ASSERT_TRUE (pumpUntil ([&] { return ! any.heard.empty(); }));
    // Gives a delivery to the wrong slot, or one for the ignored index 9, time to appear.
    pumpMessages (60);
    EXPECT_EQ (any.heard.size(), 1u);
    EXPECT_TRUE (slot2.heard.empty());

    g.sendOtherChangeMessage (2, DispatchType::async);
    ASSERT_TRUE (pumpUntil ([&] { return ! slot2.heard.empty(); }));
    EXPECT_EQ (slot2.heard[0], &g);
}

TEST (ProcessorBase, ParentLinksAndSubtreeFlags)
{
    TreeFixture f;
    auto* inner = f.addTo<TestContainer> (*f.root, "Inner");
    auto* gain = f.addTo<TestGain> (*inner->getInternalChain (0), "Gain");

    EXPECT_EQ (gain->getParentProcessor(), inner->getInternalChain (0));
    // The qualified name calls the base class's version directly, without virtual dispatch.
    EXPECT_EQ (inner->getInternalChain (0)->Processor::getParentProcessor(), inner);
    EXPECT_EQ (findParentProcessor (gain), inner->getInternalChain (0));
    EXPECT_EQ (findParentProcessor (f.root.get()), nullptr);

    f.root->setLiveFlagRecursive (true);
    EXPECT_TRUE (gain->isLive());

    auto* late = f.addTo<TestGain> (*inner, "Late");
    EXPECT_TRUE (late->isLive()); // a chain gives a new child its live state

    // Marks inner and what lies below it, including gain inside its internal chain, but nothing
    // above it.
    inner->markPendingDeleteRecursive();
    EXPECT_TRUE (gain->isPendingDelete());
    EXPECT_TRUE (inner->isWaitingForDeletion());
    EXPECT_FALSE (f.root->isPendingDelete());

    // The live flag still reaches late, although its parent is already marked for deletion.
    f.root->setLiveFlagRecursive (false);
    EXPECT_FALSE (late->isLive());
}

TEST (ProcessorBase, TypeIteratorSkipsProcessorsThatDied)
{
    TreeFixture f;
    f.addTo<TestGain> (*f.root->getInternalChain (0), "G1");
    f.addTo<TestFilter> (*f.root, "F1");
    auto* g2 = f.addTo<TestGain> (*f.root, "G2");

    ProcessorTypeIterator<TestGain> gains (f.root.get());
    EXPECT_EQ (gains.getNumCollected(), 2);

    // The iterator has already collected g2, so getNext must notice that it is gone. The pointer
    // g2 must not be used after this.
    f.root->getHandler()->remove (g2, true);

    auto* first = gains.getNext();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getId(), "G1");
    EXPECT_EQ (gains.getNext(), nullptr);
    // Asking again after the end stays null and does not restart the walk.
    EXPECT_EQ (gains.getNext(), nullptr);

    ProcessorTypeIterator<Processor> all (f.root.get());
    EXPECT_EQ (all.getNumCollected(), 5); // root, FX, G1, Mods, F1
}

TEST (ProcessorBase, ChildListChangeMessagesAreCoalesced)
{
    TreeFixture f;
    auto* inner = f.addTo<TestContainer> (*f.root, "Inner");
    auto* chain = inner->getInternalChain (0);

    std::vector<juce::String> log;
    DeleteRecorder rootListener (log, "root"), innerListener (log, "inner"), chainListener (log, "chain");
    f.root->addDeleteListener (&rootListener);
    inner->addDeleteListener (&innerListener);
    inner->addDeleteListener (&innerListener); // once only
    chain->addDeleteListener (&chainListener);

    // Posting from another thread queues; two posts on one processor give one delivery.
    auto postFromThread = [] (Processor* p) {
        bool posted = false;
        // Joining before the result is read makes the plain bool safe to share between the two
        // threads.
        std::thread t ([&] { posted = p->postPendingChangeMessage(); });
        t.join();
        return posted;
    };

    EXPECT_TRUE (postFromThread (inner));
    EXPECT_FALSE (postFromThread (inner));
    EXPECT_FALSE (postFromThread (chain)); // an ancestor has one pending
    ASSERT_TRUE (pumpUntil ([&] { return ! inner->hasPendingChangeMessage(); }));
    // Only inner's own listener hears the message: it passes neither up to root nor down to the
    // chain.
    EXPECT_EQ (log, (std::vector<juce::String> { "inner update" }));

    // A post on the child, then on its parent: two deliveries.
    log.clear();
    // A pending post blocks later ones on the same processor or below it, not above, so the
    // parent's post after this one is accepted too.
    EXPECT_TRUE (postFromThread (chain));
    EXPECT_TRUE (postFromThread (inner));
    ASSERT_TRUE (pumpUntil ([&] { return ! inner->hasPendingChangeMessage() && ! chain->hasPendingChangeMessage(); }));
    EXPECT_EQ (log.size(), 2u);

    // Delete notices run from the last listener to the first, skipping dead ones.
    log.clear();
    {
        DeleteRecorder temporary (log, "temporary");
        // This listener goes out of scope while still registered, so the list holds a dead entry
        // when the notice is sent.
        inner->addDeleteListener (&temporary);
    }
    DeleteRecorder second (log, "second");
    inner->addDeleteListener (&second);
    // Only sends the notice; inner itself stays alive and is used again below. The listener added
    // twice appears once in the log.
    inner->sendDeleteMessage();
    EXPECT_EQ (log, (std::vector<juce::String> { "second deleted Inner", "inner deleted Inner" }));

    inner->removeDeleteListener (&second);
    log.clear();
    inner->sendDeleteMessage();
    EXPECT_EQ (log.size(), 1u);
}

TEST (ProcessorBase, ClearingThePendingFlagStopsAtTheFirstClearProcessor)
{
    TreeFixture f;
    auto* inner = f.addTo<TestContainer> (*f.root, "Inner");
    auto* chain = inner->getInternalChain (0);

    // Posted from another thread, so the message waits in the queue and the flag stays set until
    // this thread pumps.
    std::thread ([&] { f.root->postPendingChangeMessage(); }).join();
    ASSERT_TRUE (f.root->hasPendingChangeMessage());

    // The walk starts at the chain and stops there, so it never reaches root's flag two levels up.
    chain->clearPendingChangeMessageUpwards(); // its own flag is clear: nothing changes
    EXPECT_TRUE (f.root->hasPendingChangeMessage());

    ASSERT_TRUE (pumpUntil ([&] { return ! f.root->hasPendingChangeMessage(); }));
}
