/*
 * Exercises the dispatch library end to end with small test doubles: a change sent on a slot
 * sender is marked pending, flushed by queue, filtered by each listener's registrations and
 * recorded for the assertions. Most tests build a Fixture, register Recording listeners on its
 * source, send changes and call tick(), which stands in for the timer. Pending bits, journals and
 * registrations persist between sends, so the order of register, send and tick decides each
 * expected result. Further tests cover ids, paths and the bit map alone, then suspension, the
 * object tree, a real updater and late attachment to a manager.
 */
#include "tools/dispatch/Listener.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace dispatch_notification_tests_testfile
{

using namespace quor::dispatch;

namespace dispatch_core_tests
{
// One object fills both owner roles, so a test can hand the same owner to its sources and its
// listeners.
struct Owner : SourceOwner, ListenerOwner {};

/** A source with two senders of 16 slots ("first", "second"). */
struct TwoSenderSource : Source
{
    // The slot counts are set in the body because the senders are members, which are constructed
    // only after the Source base.
    TwoSenderSource (SourceManager& m, SourceOwner& o, const HashedCharPtr& id) : Source (m, o, id)
    {
        first.setNumSlots (16);
        second.setNumSlots (16);
    }

    // Detaching has to happen in this destructor: once its body ends, the two senders are
    // destroyed and the overrides below stop applying, while the base part still exists.
    ~TwoSenderSource() override { detachFromManager(); }

    int getNumSlotSenders() const override { return 2; }
    // An index other than 0 or 1 yields nullptr. The test that registers on sender 7 relies on
    // this and expects a refusal, not a crash.
    SlotSender* getSlotSender (int i) override { return i == 0 ? &first : i == 1 ? &second : nullptr; }

    // The index given to each sender must agree with getSlotSender(), since tests compare it with
    // the senderIndex of the events they receive.
    SlotSender first { *this, 0, "first" };
    SlotSender second { *this, 1, "second" };
};

// A listener that stores what it hears. Several of them can share one journal, which then shows
// the order of calls across listeners, something their separate event lists cannot show.
struct Recording : Listener
{
    Recording (RootObject& r, ListenerOwner& o, std::vector<std::string>* journal = nullptr, std::string tag = {})
        : Listener (r, o), log (journal), name (std::move (tag)) {}

    // Disconnects while the members are still alive; they are destroyed right after this body, and
    // a later callback would write into a dead vector.
    ~Recording() override { disconnectAllSources(); }

    void slotChanged (const EventData& e) override
    {
        // The event is stored before the hook runs, so a callback that removes this listener or
        // sends again still leaves its own delivery counted. It is a copy, so tests can inspect it
        // after the flush.
        events.push_back (e);
        if (log != nullptr)
            log->push_back (name);
        if (onCall)
            onCall (e);
    }

    // Lists the changed slots of one stored event in ascending order: changes to slots 5 and 3
    // give { 3, 5 }. An eventIndex beyond the stored events throws from at(). Whole-sender and
    // whole-source events give an empty list because their bits are cleared.
    std::vector<int> setBits (size_t eventIndex) const
    {
        std::vector<int> bits;
        const auto& e = events.at (eventIndex);
        for (int i = 0; i < 32; ++i)
            if (e.changed.isBitSet (i))
                bits.push_back (i);
        return bits;
    }

    std::vector<EventData> events;
    // Not owned and may be null. A journal has to outlive the listeners writing to it, so tests
    // declare it before them.
    std::vector<std::string>* log;
    std::string name;
    // Optional hook that lets a test act from within a delivery, for example to resend or to
    // remove a registration.
    std::function<void (const EventData&)> onCall;
};

/** A root without a pooled updater: tests flush by calling the manager's timer callback. */
struct Fixture
{
    // The member order matters: the manager needs the root, and the source needs the manager and
    // the owner. Destruction runs in reverse, so the source detaches while its manager still
    // exists.
    RootObject root { nullptr };
    SourceManager manager { root, "testmanager" };
    Owner owner;
    TwoSenderSource source { manager, owner, "source" };

    // Flushes whatever is still pending on the three queues, in the order sync, high priority,
    // async.
    void tick() { manager.timerCallback(); }
};
} // namespace dispatch_core_tests

using dispatch_core_tests::Fixture;
using dispatch_core_tests::Recording;
using dispatch_core_tests::TwoSenderSource;
using Bits = std::vector<int>;

// Checks the hash value and the recorded kind for each way of making an id. Equal text must hash
// equally however it was supplied.
TEST (DispatchHashedCharPtr, HashesLikeThirtyOneTimesSignedBytes)
{
    // Reference values of the same polynomial hash (Java's String.hashCode for ASCII).
    struct Case { HashedCharPtr id; int32_t hash; HashedCharPtr::Kind kind; };

    // The two-byte row pins down signed arithmetic: 0xc3 is -61 and 0xbc is -68, so the hash is
    // -61 * 31 - 68 = -1959, where unsigned bytes would give 6233. The row with length 5 hashes
    // only "hello" out of "hello world".
    const std::vector<Case> cases {
        { HashedCharPtr ("hello"), 99162322, HashedCharPtr::Kind::literal },
        { HashedCharPtr ("*"), 42, HashedCharPtr::Kind::wildcard },
        { HashedCharPtr (""), 0, HashedCharPtr::Kind::literal },
        { HashedCharPtr ("\xc3\xbc"), -61 * 31 - 68, HashedCharPtr::Kind::literal },
        { HashedCharPtr::fromCString ("hello"), 99162322, HashedCharPtr::Kind::measuredString },
        { HashedCharPtr ("hello world", 5), 99162322, HashedCharPtr::Kind::pointerWithLength },
        { HashedCharPtr::makeWildcard(), 42, HashedCharPtr::Kind::wildcard },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.id.getHash(), c.hash) << c.id.toString();
        EXPECT_EQ (c.id.getKind(), c.kind) << c.id.toString();
    }

    EXPECT_EQ (HashedCharPtr::makeWildcard().toString(), "*");
    EXPECT_EQ (HashedCharPtr::makeWildcard().length(), 1u);
}

TEST (DispatchHashedCharPtr, MatchingNeedsTwoSetElementsAndEqualHashesOrAWildcard)
{
    const HashedCharPtr unset, modules ("modules"), other ("other"), star = HashedCharPtr::makeWildcard();

    EXPECT_TRUE (modules.matches (HashedCharPtr ("modules")));
    EXPECT_FALSE (modules.matches (other));
    EXPECT_TRUE (modules.matches (star));
    EXPECT_TRUE (star.matches (other));
    // A wildcard does not make up for an unset element, whichever side it is on, and two unset
    // elements do not match each other either.
    EXPECT_FALSE (unset.matches (star));
    EXPECT_FALSE (star.matches (unset));
    EXPECT_FALSE (unset.matches (unset));
}

// A path has four elements. Missing ones stay unset, and those after the fourth are dropped
// without an error, so "a.b.c.d.e.f" ends at "d". Each dot needs a token after it, and a star must
// be followed by a dot or the end of the text.
TEST (DispatchPath, ParsingTable)
{
    // A null error marks a row that must parse. Rows that must fail carry no elements.
    struct Case { const char* text; const char* error; std::vector<std::string> elements; };

    // "" = unset, "*" = wildcard, otherwise the id text.
    const std::vector<Case> cases {
        { "modules.*", nullptr, { "modules", "*", "", "" } },
        { "modules.Gain.attribute.*", nullptr, { "modules", "Gain", "attribute", "*" } },
        { "a.b.c.d.e.f", nullptr, { "a", "b", "c", "d" } },
        { "*.*.*.*", nullptr, { "*", "*", "*", "*" } },
        { "single", nullptr, { "single", "", "", "" } },
        { ".modules", "expected token", {} },
        { "modules..x", "expected token", {} },
        { "modules.", "expected token", {} },
        { "*a.b", "expected '.'", {} },
        { "modules.*x", "expected '.'", {} },
    };

    for (const auto& c : cases)
    {
        try
        {
            const auto path = HashedPath::parse (c.text);
            // ASSERT leaves the test here if a bad path was accepted, before the loop below would
            // index the empty element list of such a row.
            ASSERT_EQ (c.error, nullptr) << c.text << " should have failed";

            for (int i = 0; i < 4; ++i)
            {
                const auto& e = path.elements[i];
                const std::string& expected = c.elements[(size_t) i];

                if (expected.empty())
                    EXPECT_FALSE (e.isValid()) << c.text << " element " << i;
                else if (expected == "*")
                    EXPECT_TRUE (e.isWildcard()) << c.text << " element " << i;
                else
                    EXPECT_EQ (e.toString().toStdString(), expected) << c.text << " element " << i;
            }
        }
        catch (const juce::Result& r)
        {
            // Stops when a path that should parse has thrown, as there is then no expected message
            // to compare with.
            ASSERT_NE (c.error, nullptr) << c.text << " failed with " << r.getErrorMessage();
            EXPECT_EQ (r.getErrorMessage(), juce::String (c.error)) << c.text;
        }
    }
}

TEST (DispatchVoiceBitMap, SetTestClearAndBounds)
{
    quor::VoiceBitMap<32> m;
    EXPECT_TRUE (m.isEmpty());
    EXPECT_FALSE (m.isBitSet (3));

    m.setBit (3);
    m.setBit (31);
    EXPECT_FALSE (m.isEmpty());
    EXPECT_TRUE (m.isBitSet (3));
    EXPECT_TRUE (m.isBitSet (31));
    // Slot n lives in byte n / 8 at bit n % 8: slot 3 is 1 << 3 = 0x08 in byte 0, and slot 31 is
    // bit 7 of byte 3, or 0x80.
    EXPECT_EQ (m.getByte (0), 0x08);
    EXPECT_EQ (m.getByte (3), 0x80);

    // Valid indexes run from 0 to 31. Both writing and reading outside that range throw instead of
    // being ignored.
    EXPECT_THROW (m.setBit (32), std::out_of_range);
    EXPECT_THROW (m.isBitSet (-1), std::out_of_range);

    m.clear();
    EXPECT_TRUE (m.isEmpty());
    EXPECT_FALSE (m.isBitSet (3));
}

TEST (DispatchSender, ChangesBeforeAFlushCoalesce)
{
    Fixture f;
    Recording l (f.root, f.owner);
    ASSERT_TRUE (l.registerUnfiltered (f.source, DispatchType::async));

    f.source.first.sendChangeMessage (3, DispatchType::async);
    f.source.first.sendChangeMessage (3, DispatchType::async);
    f.tick();
    ASSERT_EQ (l.events.size(), 1u);
    EXPECT_EQ (l.setBits (0), (Bits { 3 }));

    // Changes sent with different types still merge, because each is marked on the async queue
    // that this listener reads. One event with slots 3 and 5 arrives, not two.
    f.source.first.sendChangeMessage (3, DispatchType::async);
    f.source.first.sendChangeMessage (5, DispatchType::asyncHiPriority);
    f.tick();
    ASSERT_EQ (l.events.size(), 2u);
    EXPECT_EQ (l.setBits (1), (Bits { 3, 5 }));
    EXPECT_EQ (l.events[1].mode, ConnectionMode::unfiltered);
    EXPECT_EQ (l.events[1].source, &f.source);

    // The previous flush emptied the pending bits, so a tick without a new change calls nobody.
    f.tick();
    EXPECT_EQ (l.events.size(), 2u);
}

TEST (DispatchSender, SlotsAtOrBeyondTheCountAreRefused)
{
    Fixture f;
    // With 16 slots the valid range is 0 to 15. A refused change returns false and must leave no
    // pending bit behind, which the loop below confirms.
    EXPECT_FALSE (f.source.first.sendChangeMessage (16, DispatchType::sync));
    EXPECT_FALSE (f.source.first.sendChangeMessage (-1, DispatchType::sync));
    EXPECT_TRUE (f.source.first.sendChangeMessage (15, DispatchType::async));

    // The accepted change was sent as async, yet it is pending on each of the three queues. The
    // type controls when a queue is flushed, not which queues learn of the change.
    for (auto q : { QueueIndex::sync, QueueIndex::asyncHiPriority, QueueIndex::async })
        EXPECT_EQ (f.source.first.getPendingBits (q), 1u << 15);
}

TEST (DispatchSender, QueuesDeliverByTypeAndInPriorityOrder)
{
    Fixture f;
    std::vector<std::string> journal;
    Recording syncL (f.root, f.owner, &journal, "sync");
    Recording hiL (f.root, f.owner, &journal, "hi");
    Recording asyncL (f.root, f.owner, &journal, "async");

    // Registered in reverse so that the order comes from the flush, not from registration.
    asyncL.registerForSender (f.source, 0, DispatchType::async);
    hiL.registerForSender (f.source, 0, DispatchType::asyncHiPriority);
    syncL.registerForSender (f.source, 0, DispatchType::sync);

    struct Case { DispatchType type; std::vector<std::string> atOnce; std::vector<std::string> afterTick; };

    // Only sync and allQueues deliver at once, and then just to the sync listener; the other
    // queues wait for the tick. The remaining types, even dontDispatch, leave the change pending,
    // so the next tick delivers it on all three queues.
    const std::vector<Case> cases {
        { DispatchType::sync, { "sync" }, { "hi", "async" } },
        { DispatchType::allQueues, { "sync" }, { "hi", "async" } },
        { DispatchType::async, {}, { "sync", "hi", "async" } },
        { DispatchType::asyncHiPriority, {}, { "sync", "hi", "async" } },
        { DispatchType::dontDispatch, {}, { "sync", "hi", "async" } },
    };

    for (const auto& c : cases)
    {
        journal.clear();
        f.source.first.sendChangeMessage (2, c.type);
        EXPECT_EQ (journal, c.atOnce) << (int) c.type;

        // Clearing here separates what arrived during the send from what the tick adds. The tick
        // also drains the queues, so the next row starts with nothing pending.
        journal.clear();
        f.tick();
        EXPECT_EQ (journal, c.afterTick) << (int) c.type;
    }

    EXPECT_TRUE (syncL.events.back().changed.isEmpty()); // whole-sender mode clears the bits
    EXPECT_EQ (syncL.events.back().mode, ConnectionMode::wholeSender);
}

// Each row pairs one registration with a set of changes and states how many calls result and what
// the first one carries.
TEST (DispatchListener, ModesFilterTable)
{
    struct Case
    {
        const char* name;
        std::function<bool (Listener&, Source&)> registration;
        std::vector<std::pair<int, int>> changes; // (sender, slot)
        int expectedCalls;
        // Empty for whole-sender and whole-source rows, since those modes clear the bits. The slot
        // index below is nonzero only for a single-slot registration.
        Bits firstBits;
        int firstSlotIndex;
    };

    // Two lambdas in the table capture this array by reference, so it must live as long as the
    // table does.
    const uint8_t twoAndNine[] = { 2, 9 };

    // A slot filter decides whether the listener is called, not which bits it sees: registered for
    // slot 5 with slots 4 and 5 changed, it gets one call carrying { 4, 5 }. A whole-source
    // registration gets one call per changed sender and queue, so one changed sender on three
    // queues makes three calls.
    const std::vector<Case> cases {
        { "single slot 5, slot 4 changes",
          [] (Listener& l, Source& s) { return l.registerForSlot (s, 0, 5, DispatchType::async); },
          { { 0, 4 } }, 0, {}, 0 },
        { "single slot 5, slots 4 and 5 change",
          [] (Listener& l, Source& s) { return l.registerForSlot (s, 0, 5, DispatchType::async); },
          { { 0, 4 }, { 0, 5 } }, 1, { 4, 5 }, 5 },
        { "slots {2, 9}, slots 9 and 12 change",
          [&] (Listener& l, Source& s) { return l.registerForSlots (s, 0, twoAndNine, 2, DispatchType::async); },
          { { 0, 9 }, { 0, 12 } }, 1, { 9, 12 }, 0 },
        { "slots {2, 9}, slot 3 changes",
          [&] (Listener& l, Source& s) { return l.registerForSlots (s, 0, twoAndNine, 2, DispatchType::async); },
          { { 0, 3 } }, 0, {}, 0 },
        { "whole sender 1, sender 0 changes",
          [] (Listener& l, Source& s) { return l.registerForSender (s, 1, DispatchType::async); },
          { { 0, 3 } }, 0, {}, 0 },
        { "whole sender 1, sender 1 changes",
          [] (Listener& l, Source& s) { return l.registerForSender (s, 1, DispatchType::async); },
          { { 1, 3 } }, 1, {}, 0 },
        { "whole source, both senders change",
          [] (Listener& l, Source& s) { return l.registerForSource (s, DispatchType::async); },
          { { 0, 1 }, { 1, 2 } }, 2, {}, 0 },
        { "whole source on all queues hears each sender once per queue",
          [] (Listener& l, Source& s) { return l.registerForSource (s, DispatchType::allQueues); },
          { { 0, 1 } }, 3, {}, 0 },
        { "slot 5 of sender 1 ignores slot 5 of sender 0",
          [] (Listener& l, Source& s) { return l.registerForSlot (s, 1, 5, DispatchType::async); },
          { { 0, 5 } }, 0, {}, 0 },
    };

    for (const auto& c : cases)
    {
        // A new fixture per row keeps registrations and pending bits of one row out of the next.
        Fixture f;
        Recording l (f.root, f.owner);
        ASSERT_TRUE (c.registration (l, f.source)) << c.name;

        // All changes go out before the single tick, so those on the same sender merge into one
        // event.
        for (auto [sender, slot] : c.changes)
            f.source.getSlotSender (sender)->sendChangeMessage (slot, DispatchType::async);

        f.tick();
        ASSERT_EQ ((int) l.events.size(), c.expectedCalls) << c.name;

        if (c.expectedCalls > 0)
        {
            EXPECT_EQ (l.setBits (0), c.firstBits) << c.name;
            EXPECT_EQ (l.events[0].slotIndex, c.firstSlotIndex) << c.name;
        }
    }
}

TEST (DispatchListener, ADeliveryUsesOnlyTheRecordsOfTheEmittingQueue)
{
    // Records on both senders and on two queues of one source: a change reaches the
    // listener once per matching record of the queue that emits it, with the bits of
    // the sender that changed (never another sender's slot numbers).
    Fixture f;
    Recording l (f.root, f.owner);
    const uint8_t twoAndNine[] = { 2, 9 };
    ASSERT_TRUE (l.registerForSlots (f.source, 0, twoAndNine, 2, DispatchType::async));
    ASSERT_TRUE (l.registerForSlot (f.source, 1, 5, DispatchType::async));
    ASSERT_TRUE (l.registerForSlot (f.source, 0, 5, DispatchType::asyncHiPriority));
    ASSERT_TRUE (l.registerForSlot (f.source, 1, 9, DispatchType::asyncHiPriority));

    struct Case { const char* name; int sender; int slot; int calls; int senderIndex; Bits bits; };

    // Take sender 1, slot 5: the async record for that slot matches, while the high-priority
    // records ask for slot 5 of sender 0 and slot 9 of sender 1, so there is one call. Mixing up
    // senders or queues would raise that count.
    const std::vector<Case> cases {
        { "sender 1 slot 5: the async record of sender 1 only", 1, 5, 1, 1, { 5 } },
        { "sender 0 slot 9: the async slot set of sender 0 only", 0, 9, 1, 0, { 9 } },
        { "sender 0 slot 5: the high-priority record of sender 0 only", 0, 5, 1, 0, { 5 } },
        { "sender 1 slot 9: the high-priority record of sender 1 only", 1, 9, 1, 1, { 9 } },
        { "sender 1 slot 2: no record of sender 1 asks for it", 1, 2, 0, 0, {} },
    };

    for (const auto& c : cases)
    {
        // The registrations are shared by all rows, but the events are not: index 0 must be the
        // delivery of the current row.
        l.events.clear();
        f.source.getSlotSender (c.sender)->sendChangeMessage (c.slot, DispatchType::async);
        f.tick();

        ASSERT_EQ ((int) l.events.size(), c.calls) << c.name;

        if (c.calls == 1)
        {
            EXPECT_EQ (l.events[0].senderIndex, c.senderIndex) << c.name;
            EXPECT_EQ (l.setBits (0), c.bits) << c.name;
        }
    }
}

TEST (DispatchListener, SlotsAbove31AreRejected)
{
    Fixture f;
    Recording l (f.root, f.owner);
    // The first entry is valid and the second is not, so the connection count of 0 below also
    // proves that a rejected set leaves nothing registered.
    const uint8_t bad[] = { 1, 32 };
    EXPECT_THROW (l.registerForSlot (f.source, 0, 32, DispatchType::async), std::out_of_range);
    EXPECT_THROW (l.registerForSlots (f.source, 0, bad, 2, DispatchType::async), std::out_of_range);
    EXPECT_EQ (l.getNumConnections(), 0);
    // An unknown sender is reported by returning false, unlike a slot above 31, which throws.
    EXPECT_FALSE (l.registerForSender (f.source, 7, DispatchType::async)); // no such sender
}

TEST (DispatchListener, EveryRegistrationThatFitsIsDeliveredAndTheRestIsRefused)
{
    Fixture f;
    Recording l (f.root, f.owner);

    // Sixteen slots on each of two senders make 32 registrations, which fills the listener exactly
    // to maxConnections.
    for (int i = 0; i < 16; ++i)
    {
        ASSERT_TRUE (l.registerForSlot (f.source, 0, i, DispatchType::async));
        ASSERT_TRUE (l.registerForSlot (f.source, 1, i, DispatchType::async));
    }

    EXPECT_EQ (l.getNumConnections(), Listener::maxConnections);
    EXPECT_FALSE (l.registerForSlot (f.source, 0, 0, DispatchType::sync));
    EXPECT_FALSE (l.registerForSource (f.source, DispatchType::sync)); // all or nothing
    EXPECT_EQ (l.getNumConnections(), Listener::maxConnections);

    // Slot 15 of the second sender was registered last. Exactly one event also shows that the
    // refused whole-source registration left no sync record that would have fired as well.
    f.source.second.sendChangeMessage (15, DispatchType::async); // the 32nd registration
    f.tick();
    ASSERT_EQ (l.events.size(), 1u);
    EXPECT_EQ (l.events[0].senderIndex, 1);
    EXPECT_EQ (l.events[0].slotIndex, 15);
}

TEST (DispatchListener, ResendFromInsideAListenerIsKeptForTheNextFlush)
{
    Fixture f;
    Recording l (f.root, f.owner);
    l.registerUnfiltered (f.source, DispatchType::async);

    bool resent = false;
    l.onCall = [&] (const Listener::EventData&) {
        // exchange returns the old value, so only the first delivery resends. Without this guard
        // each tick would cause another change.
        if (! std::exchange (resent, true))
            f.source.first.sendChangeMessage (7, DispatchType::async);
    };

    f.source.first.sendChangeMessage (1, DispatchType::async);
    f.tick();
    ASSERT_EQ (l.events.size(), 1u);
    EXPECT_EQ (l.setBits (0), (Bits { 1 }));

    // The change to slot 7 was made while the flush was running. It must neither join that flush
    // nor be lost with the bits being cleared, so it arrives alone on this tick.
    f.tick();
    ASSERT_EQ (l.events.size(), 2u);
    EXPECT_EQ (l.setBits (1), (Bits { 7 }));
}

TEST (DispatchListener, RemovedDuringADeliveryIsNotCalledAfterwards)
{
    Fixture f;
    Recording remover (f.root, f.owner);
    auto removed = std::make_unique<Recording> (f.root, f.owner);

    // The remover registers first, so that its callback runs while both records of the other
    // listener are still waiting in the same flush.
    remover.registerForSender (f.source, 0, DispatchType::async);
    removed->registerForSender (f.source, 0, DispatchType::async);
    removed->registerForSlot (f.source, 0, 1, DispatchType::async);

    remover.onCall = [&] (const Listener::EventData&) { removed->removeFromSource (f.source, DispatchType::allQueues); };
    f.source.first.sendChangeMessage (1, DispatchType::async);
    f.tick();

    EXPECT_EQ (remover.events.size(), 1u);
    EXPECT_TRUE (removed->events.empty());
    EXPECT_TRUE (removed->hasNoRegistrations());

    // Removing its own registrations from inside its callback stops the rest of the delivery.
    auto self = std::make_unique<Recording> (f.root, f.owner);
    // Both records match a change of slot 2 and would make two calls; the removal in the first
    // call has to cancel the second. The change is on the second sender, so the remover,
    // registered on the first, stays out of this part.
    self->registerForSender (f.source, 1, DispatchType::async);
    self->registerForSlot (f.source, 1, 2, DispatchType::async);
    self->onCall = [&] (const Listener::EventData&) { self->removeFromSource (f.source, DispatchType::async); };
    f.source.second.sendChangeMessage (2, DispatchType::async);
    f.tick();
    EXPECT_EQ (self->events.size(), 1u);

    // A destroyed listener is gone from every queue.
    removed = std::make_unique<Recording> (f.root, f.owner);
    removed->registerForSender (f.source, 0, DispatchType::sync);
    // The hook refers to the pointer that is about to be reset, and the remover is still called on
    // the tick below, so the hook has to go first.
    remover.onCall = nullptr;
    removed.reset();
    f.source.first.sendChangeMessage (1, DispatchType::sync);
    f.tick();
}

TEST (DispatchListener, RemovingFromASourceCutsTheQueuesOfTheTypeOnEverySenderOfThatSourceOnly)
{
    struct Case
    {
        const char* name;
        bool fromOther;
        DispatchType type;
        int connectionsLeft; // of 7: three queues on each of two senders, and the other source
        int deliveriesLeft;  // of a change on the first sender, delivered on all three queues
    };

    // The listener holds 2 * 3 records on the main source and 1 on the other. Cutting one queue
    // removes a record per sender, leaving 7 - 2 = 5, and a change on the first sender then
    // arrives on 2 of its 3 queues. Cutting all queues leaves only the other source's record,
    // which that change does not reach.
    const Case cases[] = {
        { "sync", false, DispatchType::sync, 5, 2 },
        { "async", false, DispatchType::async, 5, 2 },
        { "high priority", false, DispatchType::asyncHiPriority, 5, 2 },
        { "all queues", false, DispatchType::allQueues, 1, 0 },
        { "all queues of the other source", true, DispatchType::allQueues, 6, 3 },
        { "a queue of the other source it is not on", true, DispatchType::sync, 7, 3 },
    };

    // The removal reads the listener's own records only: a call into the source would run
    // under the listener's record lock.
    struct CountingSource : TwoSenderSource
    {
        using TwoSenderSource::TwoSenderSource;
        SlotSender* getSlotSender (int i) override { ++numLookUps; return TwoSenderSource::getSlotSender (i); }
        int numLookUps = 0;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        CountingSource other (f.manager, f.owner, "other");
        Recording l (f.root, f.owner);

        for (int sender = 0; sender < 2; ++sender)
            for (auto type : { DispatchType::sync, DispatchType::async, DispatchType::asyncHiPriority })
                ASSERT_TRUE (l.registerForSender (f.source, sender, type));

        ASSERT_TRUE (l.registerForSender (other, 0, DispatchType::async));
        ASSERT_EQ (l.getNumConnections(), 7);

        // Discards the lookups made so far, so that the count covers the removal alone.
        other.numLookUps = 0;
        // In rows about the main source this removes the sync queue from a source registered only
        // for async. It changes no count but still checks that no sender is looked up.
        l.removeFromSource (other, c.fromOther ? c.type : DispatchType::sync);
        EXPECT_EQ (other.numLookUps, 0) << "the source was asked for its senders during the removal";

        if (! c.fromOther)
            l.removeFromSource (f.source, c.type);

        EXPECT_EQ (l.getNumConnections(), c.connectionsLeft);

        // The sync delivery happens within this call and the other two on the tick, so the count
        // covers all three queues.
        f.source.first.sendChangeMessage (1, DispatchType::allQueues);
        f.tick();
        EXPECT_EQ ((int) l.events.size(), c.deliveriesLeft);
    }
}

TEST (DispatchSuspension, GlobalSuspensionCollectsChangesUntilResumed)
{
    Fixture f;
    std::vector<std::string> journal;
    Recording syncL (f.root, f.owner, &journal, "sync");
    Recording asyncL (f.root, f.owner, &journal, "async");
    syncL.registerUnfiltered (f.source, DispatchType::sync);
    asyncL.registerUnfiltered (f.source, DispatchType::async);

    {
        // Suspenders nest: the root stays suspended until the outermost one is destroyed. Sends
        // and ticks in between only gather bits.
        RootObject::ScopedGlobalSuspender outer (f.root, "outer");
        EXPECT_EQ (f.root.getState(), State::suspended);

        {
            RootObject::ScopedGlobalSuspender inner (f.root, "inner");
            f.source.first.sendChangeMessage (1, DispatchType::sync);
            f.source.first.sendChangeMessage (2, DispatchType::async);
            f.tick();
        }

        EXPECT_EQ (f.root.getState(), State::suspended); // only the outer one resumes
        f.source.first.sendChangeMessage (3, DispatchType::sync);
        f.tick();
        EXPECT_TRUE (journal.empty());
    }

    EXPECT_EQ (f.root.getState(), State::running);
    // Resuming flushes the sync queue at once, while the async listener waits for the next tick.
    // Both get a single event with slots 1, 2 and 3, including those sent with the other type.
    ASSERT_EQ (journal, std::vector<std::string> { "sync" }); // during the resume
    EXPECT_EQ (syncL.setBits (0), (Bits { 1, 2, 3 }));

    f.tick();
    ASSERT_EQ (journal, (std::vector<std::string> { "sync", "async" }));
    EXPECT_EQ (asyncL.setBits (0), (Bits { 1, 2, 3 }));
}

TEST (DispatchSuspension, PathsSelectWhatIsSuspended)
{
    Fixture f;
    dispatch_core_tests::Owner otherOwner;
    TwoSenderSource other (f.manager, otherOwner, "other");
    Recording l (f.root, f.owner);
    l.registerForSender (f.source, 0, DispatchType::async);
    l.registerForSender (other, 0, DispatchType::async);

    // The second path element picks the source by id, so only this source is held back while the
    // other one, under the same manager, still delivers.
    f.root.setState (HashedPath::parse ("testmanager.source.*.*"), State::suspended);
    f.source.first.sendChangeMessage (1, DispatchType::async);
    other.first.sendChangeMessage (1, DispatchType::async);
    f.tick();
    ASSERT_EQ (l.events.size(), 1u);
    EXPECT_EQ (l.events[0].source, &other);

    f.root.setState (HashedPath::parse ("othermanager.*.*.*"), State::running); // matches nothing
    f.tick();
    EXPECT_EQ (l.events.size(), 1u);

    // The change made during the suspension was kept and is delivered by the tick after the
    // matching path is set running again.
    f.root.setState (HashedPath::parse ("testmanager.source.*.*"), State::running);
    f.tick();
    ASSERT_EQ (l.events.size(), 2u);
    EXPECT_EQ (l.events[1].source, &f.source);
}

TEST (DispatchSuspension, ShutDownRootFlushesNothing)
{
    Fixture f;
    Recording l (f.root, f.owner);
    l.registerUnfiltered (f.source, DispatchType::async);

    // A path of wildcards applies the state to the root itself as well. Changes can still be sent
    // afterwards, but a tick delivers none of them.
    f.root.setState (HashedPath::makeAllWildcards(), State::shutdown);
    EXPECT_EQ (f.root.getState(), State::shutdown);
    f.source.first.sendChangeMessage (1, DispatchType::async);
    f.tick();
    EXPECT_TRUE (l.events.empty());
}

TEST (DispatchTree, ChildrenAndManagersAreCountedAndRemoved)
{
    RootObject root (nullptr);
    EXPECT_EQ (root.getNumChildren(), 0);

    {
        SourceManager m (root, "m");
        dispatch_core_tests::Owner owner;
        auto s = std::make_unique<TwoSenderSource> (m, owner, "s");
        Recording l (root, owner);

        // The three children are the manager, the source and the listener. Slot senders and the
        // owner are not counted.
        EXPECT_EQ (root.getNumChildren(), 3);
        EXPECT_EQ (root.getNumSourceManagers(), 1);
        EXPECT_EQ (m.getNumSources(), 1);
        // The path names only a manager and a source. Its two unset trailing elements do not
        // prevent the match.
        EXPECT_TRUE (s->matchesPath (HashedPath::parse ("m.s")));
        EXPECT_FALSE (s->matchesPath (HashedPath::parse ("m.t")));
        EXPECT_EQ (l.getDispatchId().toString(), "listener");

        l.registerForSource (*s, DispatchType::allQueues);
        s.reset(); // destroyed before its listener: the listener must not touch it later
        EXPECT_EQ (m.getNumSources(), 0);
    }

    EXPECT_EQ (root.getNumChildren(), 0);
    EXPECT_EQ (root.getNumSourceManagers(), 0);
}

TEST (DispatchTree, ManagerFlushesOnTheTicksOfThePooledUpdater)
{
    // Declared before the root that receives its address, so that it is destroyed after everything
    // that uses it.
    quor::PooledUIUpdater updater;
    RootObject root (&updater);
    SourceManager manager (root, "m");
    dispatch_core_tests::Owner owner;
    TwoSenderSource source (manager, owner, "s");
    Recording l (root, owner);
    l.registerForSlot (source, 1, 4, DispatchType::async);

    EXPECT_TRUE (manager.isTimerRunning());
    source.second.sendChangeMessage (4, DispatchType::async);
    // No manual tick here: the flush has to come from the updater's timer, which needs the message
    // loop to run.
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return ! l.events.empty(); }));
    EXPECT_EQ (l.events[0].slotIndex, 4);
}

} // namespace dispatch_notification_tests_testfile

namespace dispatch_notification_tests_testfile
{
using namespace quor::dispatch;

namespace dispatch_core_tests
{
/** A source that joins its manager only once its constructor is done. */
struct LateSource : Source
{
    LateSource (SourceManager& m, SourceOwner& o, int& seenAtConstruction) : Source (m, o, "late", false)
    {
        // The count is read before attaching, so it shows whether the base constructor already
        // joined the manager.
        seenAtConstruction = m.getNumSources();
        // At this point the members exist and the overrides of this class are in force, neither of
        // which holds while the base constructor runs.
        attachToManager();
        attachToManager(); // idempotent
    }

    ~LateSource() override { detachFromManager(); }

    // Having no senders is enough here, because the test looks only at the manager's source count.
    int getNumSlotSenders() const override { return 0; }
    SlotSender* getSlotSender (int) override { return nullptr; }
};
} // namespace dispatch_core_tests

TEST (DispatchSources, ASourceCanJoinItsManagerAtTheEndOfItsConstructor)
{
    using namespace dispatch_core_tests;
    RootObject root { nullptr };
    SourceManager manager { root, "latemanager" };
    Owner owner;
    // Starts at a value that no count can have, so the 0 checked below must have been written by
    // the constructor.
    int seen = -1;

    {
        LateSource s (manager, owner, seen);
        EXPECT_EQ (seen, 0) << "not flushable while its senders are being built";
        // The constructor attached twice, so a count of 1 shows that the second call added no
        // duplicate entry.
        EXPECT_EQ (manager.getNumSources(), 1);
    }

    EXPECT_EQ (manager.getNumSources(), 0);
}
} // namespace dispatch_notification_tests_testfile
