/*
 * Drives a processor's slot senders through a handler and checks which listeners hear a change,
 * and when. Three fixed senders come first and attributes follow in blocks of 32 slots, so
 * attribute n belongs to sender 3 + n / 32, slot n & 31. An async change leaves a pending bit that
 * the handler's timer callback delivers and clears, while a sync change reaches a sync listener
 * inside the sending call. The tests call that timer callback by hand, so each one decides when a
 * flush happens.
 */
#include "tools/dispatch/library/ProcessorNotifications.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace dispatch_processor_tests
{
using namespace quor::dispatch;
using library::Processor;
using library::ProcessorHandler;

// Has both bases, so one object can be the owner of the processor as a source and of the
// listeners.
struct Owner : SourceOwner, ListenerOwner {};

struct ProcessorFixture
{
    // The order of these members matters: the handler is built from the root, and the processor
    // from the handler and the owner. Destruction runs the other way, so the processor goes while
    // its handler and root still exist.
    RootObject root { nullptr };
    ProcessorHandler handler { root };
    Owner owner;
    Processor processor { handler, owner, "Gain" };

    void tick() { handler.timerCallback(); }
};

TEST (DispatchProcessor, FixedSendersAndHandlerId)
{
    ProcessorFixture f;
    EXPECT_EQ (f.handler.getDispatchId().toString(), "modules");
    EXPECT_EQ (f.processor.getNumSlotSenders(), 4);

    struct Row { int index; const char* id; int slots; };
    for (const auto& r : { Row { 0, "namecolour", 2 }, Row { 1, "bypassed", 1 }, Row { 2, "other", 5 }, Row { 3, "attribute", 0 } })
    {
        auto* s = f.processor.getSlotSender (r.index);
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->getId().toString(), r.id);
        EXPECT_EQ (s->getNumSlots(), r.slots);
        EXPECT_EQ (s->getIndex(), r.index);
    }

    // Index 4 is one past the last sender of a new processor; the lookup answers with null there.
    EXPECT_EQ (f.processor.getSlotSender (4), nullptr);
    EXPECT_TRUE (f.processor.matchesPath (HashedPath::parse ("modules.Gain.*.*")));
}

TEST (DispatchProcessor, EnsureSlotBlocksTable)
{
    // A call with n gives 3 + n / 32 + 1 senders, with n & 31 slots in the last one. For 70 that
    // is 6 senders and blocks of 32, 32 and 6. An exact multiple still opens the next block, so 64
    // ends in a block with 0 slots.
    struct Case { std::vector<int> calls; int senders; std::vector<int> slotsPerAttributeSender; };

    const std::vector<Case> cases {
        { { 10 }, 4, { 10 } },
        { { 10, 5 }, 4, { 10 } }, // counts only grow
        { { 32 }, 5, { 32, 0 } },
        { { 40 }, 5, { 32, 8 } },
        { { 64 }, 6, { 32, 32, 0 } },
        { { 70 }, 6, { 32, 32, 6 } },
        { { 70, 40 }, 6, { 32, 32, 8 } }, // the last block is raised to 40 & 31
    };

    for (const auto& c : cases)
    {
        // Each case needs a new processor, because slot counts never shrink and would carry over
        // from the case before.
        ProcessorFixture f;
        for (int n : c.calls)
            f.processor.ensureSlotBlocks ((uint16_t) n);

        EXPECT_EQ (f.processor.getNumSlotSenders(), c.senders) << c.calls.back();

        for (size_t b = 0; b < c.slotsPerAttributeSender.size(); ++b)
        {
            auto* s = f.processor.getSlotSender (3 + (int) b);
            ASSERT_NE (s, nullptr);
            EXPECT_EQ (s->getNumSlots(), c.slotsPerAttributeSender[b]) << c.calls.back() << " block " << b;
            EXPECT_EQ (s->getIndex(), 3 + (int) b);
            EXPECT_EQ (s->getId().toString(), "attribute");
        }
    }
}

TEST (DispatchProcessor, AttributeChangesFindTheirBlockOrNothing)
{
    ProcessorFixture f;
    // Makes attributes 0 to 39: 32 slots in block 0 and 8 in block 1. Attribute 39 is then block
    // 39 / 32 = 1, slot 39 & 31 = 7. Attribute 8192 gives block 256, whose low eight bits are 0,
    // so a block number cut to a byte would hit block 0.
    f.processor.ensureSlotBlocks (40);

    struct Case { int attribute; bool sent; int sender; int slot; };

    const std::vector<Case> cases {
        { 0, true, 3, 0 },
        { 31, true, 3, 31 },
        { 40 - 1, true, 4, 7 },
        { 40, false, 0, 0 },   // beyond the 8 slots of block 1
        { 70, false, 0, 0 },   // no block 2
        { 8192, false, 0, 0 }, // must not wrap onto block 0
        { 65535, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (f.processor.sendAttributeChange ((uint16_t) c.attribute, DispatchType::async), c.sent) << c.attribute;

        if (c.sent)
        {
            auto* s = f.processor.getSlotSender (c.sender);
            EXPECT_EQ (s->getPendingBits (QueueIndex::async), 1u << c.slot) << c.attribute;
            f.tick();
        }

        // Holds for both outcomes: the flush has cleared the bit of an accepted change, and a
        // refused one must not have marked a sender.
        for (int i = 0; i < f.processor.getNumSlotSenders(); ++i)
            EXPECT_EQ (f.processor.getSlotSender (i)->getPendingBits (QueueIndex::async), 0u) << c.attribute;
    }

    // Attribute 1 has a slot, so it is the dispatch type that makes this call return false and
    // leave no bit behind.
    EXPECT_FALSE (f.processor.sendAttributeChange (1, DispatchType::dontDispatch));
    EXPECT_EQ (f.processor.getSlotSender (3)->getPendingBits (QueueIndex::async), 0u);
}

TEST (DispatchProcessor, AttributeListenerReportsAttributeIndices)
{
    ProcessorFixture f;
    f.processor.ensureSlotBlocks (100);

    std::vector<int> heard;
    ProcessorHandler::AttributeListener l (f.root, f.owner, [&] (Processor* p, uint16_t index) {
        EXPECT_EQ (p, &f.processor);
        heard.push_back (index);
    });

    // Unsorted on purpose of the grouping: 2 and 1 share block 0, 40 is slot 8 of block 1 and 70
    // is slot 6 of block 2.
    const uint16_t wanted[] = { 2, 40, 1, 70 };
    ASSERT_TRUE (f.processor.addAttributeListener (l, wanted, 4, DispatchType::async));
    EXPECT_EQ (l.getNumConnections(), 3); // {1, 2} as a slot set, 40 and 70 as single slots

    struct Case { std::vector<int> changes; std::vector<int> expected; };

    // Attribute 5 alone is not heard, since the slot set wakes only for 1 or 2. Attributes 8 and
    // 40 are both slot 8, in different blocks, so the case with both shows that the block counts
    // as well as the slot.
    const std::vector<Case> cases {
        { { 40 }, { 40 } },
        { { 70 }, { 70 } },
        { { 1 }, { 1 } },
        { { 5 }, {} },
        { { 1, 5 }, { 1, 5 } }, // a slot set hears its block's other pending changes
        { { 8, 40, 41 }, { 40 } },
        { { 1, 40, 70 }, { 1, 40, 70 } },
    };

    for (const auto& c : cases)
    {
        heard.clear();
        for (int a : c.changes)
            f.processor.sendAttributeChange ((uint16_t) a, DispatchType::async);
        f.tick();
        EXPECT_EQ (heard, c.expected) << c.changes.front();
    }

    heard.clear();
    f.processor.removeListener (l);
    f.processor.sendAttributeChange (1, DispatchType::async);
    f.tick();
    EXPECT_TRUE (heard.empty());
}

TEST (DispatchProcessor, SynchronousAttributeChangesArriveBeforeTheSetterReturns)
{
    ProcessorFixture f;
    f.processor.ensureSlotBlocks (8);

    // No uint16_t index can be -1, so this value means that nothing was heard.
    int heard = -1;
    ProcessorHandler::AttributeListener l (f.root, f.owner, [&] (Processor*, uint16_t index) { heard = index; });
    const uint16_t one[] = { 6 };
    f.processor.addAttributeListener (l, one, 1, DispatchType::sync);

    // There is no tick before the check, so the callback must have run inside this call.
    f.processor.sendAttributeChange (6, DispatchType::sync);
    EXPECT_EQ (heard, 6);
}

TEST (DispatchProcessor, BypassIsSentOnlyWhenItChanges)
{
    ProcessorFixture f;
    std::vector<bool> states;
    ProcessorHandler::BypassListener l (f.root, f.owner, [&] (Processor*, bool b) { states.push_back (b); });
    ASSERT_TRUE (f.processor.addBypassListener (l, DispatchType::sync));

    f.processor.setBypassed (true, DispatchType::sync);
    f.processor.setBypassed (true, DispatchType::sync);
    EXPECT_EQ (states, std::vector<bool> { true });
    EXPECT_TRUE (f.processor.isBypassed());

    f.processor.setBypassed (false, DispatchType::dontDispatch); // marked, delivered by the next flush
    EXPECT_EQ (states.size(), 1u);
    f.tick();
    EXPECT_EQ (states, (std::vector<bool> { true, false }));
}

TEST (DispatchProcessor, OtherChangeListenerFiltersBySlot)
{
    // Filter 0 lets changes of slots 2 and 3 through, while filter 3 passes slot 3 alone.
    for (const int filter : { 0, 3 })
    {
        ProcessorFixture f;
        int calls = 0;
        ProcessorHandler::OtherChangeListener l (f.root, f.owner, [&] (Processor*) { ++calls; }, filter);
        ASSERT_TRUE (l.attachTo (f.processor));

        f.processor.getSlotSender (Processor::otherSender)->sendChangeMessage (2, DispatchType::async);
        f.tick();
        EXPECT_EQ (calls, filter == 0 ? 1 : 0) << filter;

        f.processor.getSlotSender (Processor::otherSender)->sendChangeMessage (3, DispatchType::async);
        f.tick();
        EXPECT_EQ (calls, filter == 0 ? 2 : 1) << filter;
    }
}

TEST (DispatchProcessor, NameAndColourChanges)
{
    ProcessorFixture f;
    std::vector<int> slots;

    struct SlotRecorder : Listener
    {
        using Listener::Listener;
        // Disconnects while the slotChanged override still exists, before the base destructor
        // runs.
        ~SlotRecorder() override { disconnectAllSources(); }
        void slotChanged (const EventData& e) override { for (int i = 0; i < 32; ++i) if (e.changed.isBitSet (i)) (*out).push_back (i); }
        std::vector<int>* out = nullptr;
    } l (f.root, f.owner);

    // slotChanged writes through this pointer, which starts as null, so it has to be set before
    // the listener is registered.
    l.out = &slots;
    l.registerUnfiltered (f.processor, DispatchType::sync);

    f.processor.setId ("Gain2");
    EXPECT_EQ (slots, std::vector<int> { 0 });
    EXPECT_EQ (f.processor.getDispatchId().toString(), "Gain2");

    // The name change arrived at once, but the colour change waits for the tick, although the
    // listener is registered as sync.
    f.processor.sendColourChange();
    EXPECT_EQ (slots.size(), 1u);
    f.tick();
    EXPECT_EQ (slots, (std::vector<int> { 0, 1 }));
}

TEST (DispatchProcessor, ListenerOutlivingItsProcessorIsSafe)
{
    RootObject root (nullptr);
    ProcessorHandler handler (root);
    Owner owner;
    int calls = 0;
    // Declared outside the inner block, so the listener is still there when the processor is
    // destroyed with the change of attribute 33 pending. That change must be dropped with its
    // source: the later flush calls nobody.
    ProcessorHandler::AttributeListener l (root, owner, [&] (Processor*, uint16_t) { ++calls; });

    {
        Processor p (handler, owner, "Temp");
        p.ensureSlotBlocks (64);
        const uint16_t all[] = { 0, 33 };
        p.addAttributeListener (l, all, 2, DispatchType::async);
        p.sendAttributeChange (33, DispatchType::async);
    }

    EXPECT_EQ (handler.getNumSources(), 0);
    handler.timerCallback();
    EXPECT_EQ (calls, 0);
}

} // namespace dispatch_processor_tests
