/*
 * Runs the event classes the way a plugin does, with one thread marking changes at audio rate
 * while the message thread delivers them. Engine bundles the senders, processBlock marks all of
 * them once per block, and the first stress test pumps messages meanwhile, then checks that the
 * marking allocated nothing and that the last state arrived. The second stress test uses
 * synchronous sends and destroys listeners while another thread is sending. Values shared between
 * threads are atomics, while the plain counters of the first stress test are read by the thread
 * that pumps the messages.
 */
#include "quor_test/AllocationCounter.h"

#include "tools/dispatch/library/ProcessorNotifications.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/events/LockfreeAsyncUpdater.h"
#include "tools/events/PooledUIUpdater.h"
#include "tools/events/QuorEventBuffer.h"

#include "quor_test/MessagePump.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace events_realtime_stress_tests
{
using namespace quor;
using dispatch::DispatchType;
using dispatch::library::Processor;
using dispatch::library::ProcessorHandler;

struct Owner : dispatch::SourceOwner, dispatch::ListenerOwner {};

struct CountingPooledListener : PooledUIUpdater::Listener
{
    void onPooledChange (PooledUIUpdater::Broadcaster*) override { ++calls; }
    int calls = 0;
};

struct CountingAsync : LockfreeAsyncUpdater
{
    void handleAsyncUpdate() override { ++calls; }
    int calls = 0;
};

struct Display
{
    // Block numbers start at 0, so -1 means that nothing was delivered yet.
    int lastBlock = -1;
    int calls = 0;
    JUCE_DECLARE_WEAK_REFERENCEABLE (Display)
};

/** What the audio thread of the stress test touches: one engine's worth of senders. */
struct Engine
{
    // processBlock steps through the attributes with strides 1 and 3. Neither shares a factor with
    // 40, so both strides reach all 40 indices.
    static constexpr int numAttributes = 40;

    PooledUIUpdater updater;
    // The order of these members matters: root takes the address of updater, handler takes root,
    // and processor takes handler and owner. Destruction runs in reverse, so the processor goes
    // before everything it was built from.
    dispatch::RootObject root { &updater };
    ProcessorHandler handler { root };
    Owner owner;
    Processor processor { handler, owner, "Stress" };
    PooledUIUpdater::Broadcaster pooled;
    CountingAsync async;
    LambdaBroadcaster<int> blocks;
    // One event is pushed per block, so the 200 blocks of the test stay below 512 even if the
    // reader falls behind.
    LockfreeQueue<QuorEvent> midiOut { 512 };

    Engine()
    {
        // All setup happens in the constructor, on the creating thread and before the audio thread
        // starts its allocation counter.
        processor.ensureSlotBlocks (numAttributes);
        pooled.setHandler (&updater);
        blocks.usePooledUpdater (&updater);
    }
};

/** One audio block: only the calls that the audio thread is allowed to make. */
void processBlock (Engine& e, QuorEventBuffer& buffer, int block)
{
    buffer.clear();
    for (int i = 0; i < 8; ++i)
    {
        QuorEvent ev (QuorEvent::Type::NoteOn, (uint8_t) (60 + i), 100, 1);
        // The timestamps wrap at 256, so events are not always added in time order. Block 30 gives
        // 210, 223, 236, 249 and then 6, 19, 32, 45.
        ev.setTimestamp ((block * 7 + i * 13) % 256);
        buffer.addEvent (ev);
    }

    // In 200 blocks this line marks each of the 40 attributes five times, which the final check on
    // attributesHeard relies on. The next line marks a different index in most blocks: block 5
    // marks 5 here and 15 there.
    e.processor.sendAttributeChange ((uint16_t) (block % Engine::numAttributes), DispatchType::async);
    e.processor.sendAttributeChange ((uint16_t) ((block * 3) % Engine::numAttributes), DispatchType::asyncHiPriority);
    // The state flips every 16 blocks: false for blocks 0 to 15, true for 16 to 31. The calls in
    // between repeat the same value.
    e.processor.setBypassed ((block / 16) % 2 == 1, DispatchType::async);
    e.pooled.sendPooledChangeMessage();
    e.async.triggerAsyncUpdate();
    e.blocks.sendMessage (juce::sendNotificationAsync, block);
    e.midiOut.push (buffer.getEvent (0));
}

TEST (EventsRealtimeStress, AllocationCounterSeesAllocationsOfItsOwnThreadOnly)
{
    test::ScopedAllocationCounter counter;
    auto owned = std::make_unique<std::vector<int>> (100, 1);
    EXPECT_EQ (owned->size(), 100u);
    // Joining inside the statement ends the other thread before the counter is read, so its
    // allocation has certainly happened by then.
    std::thread ([] { auto elsewhere = std::make_unique<int> (5); EXPECT_EQ (*elsewhere, 5); }).join();
    EXPECT_GE (counter.getNumAllocations(), 2); // the vector object and its storage, not the other thread's int
    EXPECT_LE (counter.getNumAllocations(), 4); // starting the thread may allocate its state
}

TEST (EventsRealtimeStress, AudioThreadMarksWhileTheMessageThreadDelivers)
{
    Engine e;
    Display display;
    CountingPooledListener pooledListener;
    e.pooled.addPooledListener (&pooledListener);
    e.blocks.addListener (display, [] (Display& d, int block) { d.lastBlock = block; ++d.calls; });

    std::vector<int> attributesHeard (Engine::numAttributes, 0);
    int bypassCalls = 0;
    // Both listeners are declared after the engine and the counters that their lambdas refer to,
    // so they are destroyed first.
    ProcessorHandler::AttributeListener attributes (e.root, e.owner, [&] (Processor*, uint16_t i) { ++attributesHeard[i]; });
    ProcessorHandler::BypassListener bypass (e.root, e.owner, [&] (Processor*, bool) { ++bypassCalls; });

    std::vector<uint16_t> all;
    for (int i = 0; i < Engine::numAttributes; ++i)
        all.push_back ((uint16_t) i);
    ASSERT_TRUE (e.processor.addAttributeListener (attributes, all.data(), (int) all.size(), DispatchType::async));
    ASSERT_TRUE (e.processor.addBypassListener (bypass, DispatchType::async));

    constexpr int numBlocks = 200;
    const auto blockPeriod = std::chrono::microseconds (1500); // 64 samples at about 44.1 kHz
    std::atomic<bool> audioDone { false };
    // Starts at -1 so that the check for 0 cannot pass unless the audio thread has stored a real
    // count.
    std::atomic<int> audioAllocations { -1 };
    std::atomic<int> lastBlock { -1 };

    std::thread audio ([&] {
        QuorEventBuffer buffer;
        // Created inside the thread because it counts its own thread's allocations, and after the
        // buffer so that building the buffer is left out.
        test::ScopedAllocationCounter counter;
        auto next = std::chrono::steady_clock::now();

        for (int block = 0; block < numBlocks; ++block)
        {
            processBlock (e, buffer, block);
            lastBlock = block;
            next += blockPeriod;
            // Waiting for an absolute time keeps a late block from delaying all later ones; the
            // loop catches up instead.
            std::this_thread::sleep_until (next);
        }

        audioAllocations = counter.getNumAllocations();
        // Set last, so the count is already stored when the message loop sees this flag and ends.
        audioDone = true;
    });

    // Meanwhile the message thread delivers, and listeners come and go.
    int midiEvents = 0;
    std::vector<int> churnCalls;

    while (! audioDone)
    {
        {
            int calls = 0;
            // Registered and destroyed again in each round while the audio thread may be marking
            // the same attributes. The counter is declared first because the lambda writes to it.
            ProcessorHandler::AttributeListener transient (e.root, e.owner, [&] (Processor*, uint16_t) { ++calls; });
            const uint16_t some[] = { 1, 2, 33 };
            e.processor.addAttributeListener (transient, some, 3, DispatchType::asyncHiPriority);
            test::pumpMessages (7);
            churnCalls.push_back (calls);
        }

        // Events pushed after the last pass through this loop stay in the queue, so the test can
        // only ask for more than zero.
        QuorEvent ev;
        while (e.midiOut.pop (ev))
            ++midiEvents;
    }

    audio.join();
    // The audio thread may finish before its last marks are delivered. Block 199 must still
    // arrive, since merging may drop intermediate values but not the last one.
    EXPECT_TRUE (test::pumpUntil ([&] { return display.lastBlock == numBlocks - 1 && e.async.calls > 0; }));
    test::pumpMessages (70);

    EXPECT_EQ (audioAllocations.load(), 0) << "the audio-side calls allocated";
    EXPECT_EQ (display.lastBlock, numBlocks - 1);
    EXPECT_LT (display.calls, numBlocks); // coalesced per tick
    EXPECT_GT (pooledListener.calls, 0);
    EXPECT_LE (pooledListener.calls, numBlocks);
    EXPECT_GT (bypassCalls, 0);
    EXPECT_GT (midiEvents, 0);

    for (int i = 0; i < Engine::numAttributes; ++i)
        EXPECT_GT (attributesHeard[(size_t) i], 0) << "attribute " << i << " was never delivered";

    // Nothing stays pending once the audio thread stopped and a tick ran.
    for (int k = 0; k < e.processor.getNumSlotSenders(); ++k)
        EXPECT_EQ (e.processor.getSlotSender (k)->getPendingBits (dispatch::QueueIndex::async), 0u);
}

TEST (EventsRealtimeStress, ListenersDestroyedWhileAnotherThreadDeliversSynchronously)
{
    // No updater is given, as this test sends with DispatchType::sync throughout.
    dispatch::RootObject root (nullptr);
    ProcessorHandler handler (root);
    Owner owner;
    Processor processor (handler, owner, "Sync");
    processor.ensureSlotBlocks (8);

    // Counts its deliveries, and separately those that arrive while the removed flag is set. The
    // flag is raised after the removal call has returned, so one late call means that removal did
    // not wait for a running delivery.
    struct Guarded : ProcessorHandler::AttributeListener
    {
        Guarded (dispatch::RootObject& r, Owner& o, std::atomic<int>& late, std::atomic<int>& heard, std::atomic<bool>& removedFlag)
            : AttributeListener (r, o, [&late, &heard, &removedFlag] (Processor*, uint16_t) {
                  heard.fetch_add (1);
                  if (removedFlag.load())
                      late.fetch_add (1);
              })
        {
        }
    };

    std::atomic<bool> stop { false };
    std::atomic<int> callsAfterRemoval { 0 };
    std::atomic<int> sends { 0 };
    std::atomic<int> delivered { 0 };

    std::thread sender ([&] {
        while (! stop)
        {
            processor.sendAttributeChange ((uint16_t) (sends.fetch_add (1) % 8), DispatchType::sync);
            std::this_thread::yield();
        }
    });

    // Waits for the first send, so the rounds below really compete with a running sender.
    while (sends.load() == 0)
        std::this_thread::yield();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);

    // Runs at least 300 rounds, then continues until 100 deliveries were counted or the two
    // seconds are over. The deadline keeps a slow machine from looping forever.
    for (int round = 0; round < 300 || (delivered.load() < 100 && std::chrono::steady_clock::now() < deadline); ++round)
    {
        // Declared before the listener, whose lambda holds a reference to it.
        std::atomic<bool> removed { false };
        auto l = std::make_unique<Guarded> (root, owner, callsAfterRemoval, delivered, removed);
        const uint16_t slots[] = { 0, 1, 2, 3, 4, 5, 6, 7 };
        processor.addAttributeListener (*l, slots, 8, DispatchType::sync);
        std::this_thread::yield();

        if (round % 2 == 0)
            processor.removeListener (*l); // returns once no delivery to it runs elsewhere
        else
            l->disconnectAllSources();

        // Raised before the listener is destroyed, so a delivery in the gap between removal and
        // destruction is counted as late.
        removed = true;
        l.reset();
    }

    stop = true;
    // The sender uses the processor and the counters above, so it has to end before they are read
    // for the last time and destroyed.
    sender.join();

    EXPECT_GT (delivered.load(), 0); // the listeners were really reached from the other thread
    EXPECT_EQ (callsAfterRemoval.load(), 0);
}

} // namespace events_realtime_stress_tests
