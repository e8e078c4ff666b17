// Threads on one cable and one signal slot at once, for the thread sanitizer: senders on
// "audio" threads while targets and run-time listeners come and go (none hears a value once
// its removal returned), push and pull while the send node is re-prepared with other sizes.
// Bounded by iteration counts, not by time.

#include "nodeflow/routing/GlobalRoutingManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace nodeflow;
using namespace nodeflow::routing;

namespace routingstress_test
{
using Manager = GlobalRoutingManager;

struct CountingTarget : public Manager::CableTargetBase
{
    void sendValue (double v) override
    {
        if (v >= 0.0 && v <= 1.0)
            numValues.fetch_add (1, std::memory_order_relaxed);
    }

    juce::String getTargetId() const override { return "count"; }
    std::atomic<int> numValues { 0 };
};

struct NodeStandIn : public Manager::SelectableTargetBase
{
    juce::String getTargetId() const override { return "node"; }
};

TEST (GlobalRoutingStress, SendersAndTargetChangesShareACable)
{
    Manager::Ptr m = new Manager();
    Manager::Cable::Ptr cable = static_cast<Manager::Cable*> (m->getOrCreateSlot ("c", Manager::SlotType::Cable).get());
    CountingTarget steady;
    cable->addTarget (&steady);

    std::atomic<bool> stop { false };
    std::vector<std::thread> senders;

    for (int t = 0; t < 2; ++t)
        senders.emplace_back ([&, t] {
            for (int i = 0; i < 20000 && ! stop.load(); ++i)
                cable->sendValue (nullptr, (double) ((i + t) % 100) / 99.0);
        });

    for (int round = 0; round < 2000; ++round)
    {
        auto passing = std::make_unique<CountingTarget>();
        cable->addTarget (passing.get());
        cable->removeTarget (passing.get()); // detached before it goes
    }

    stop.store (true);

    for (auto& s : senders)
        s.join();

    EXPECT_GT (steady.numValues.load(), 0);
    cable->removeTarget (&steady);
}

/** A target (or run-time listener) that counts the values it hears after its owner was told
    it is detached: the owner sets `detached` right after removeTarget returned, before it
    frees the object. */
struct DetachCheckingTarget : public Manager::CableTargetBase
{
    void sendValue (double) override { hear(); }
    juce::String getTargetId() const override { return "checked"; }

    void hear()
    {
        heard.fetch_add (1, std::memory_order_relaxed);

        if (detached.load (std::memory_order_relaxed))
            lateValues.fetch_add (1, std::memory_order_relaxed);
    }

    static void listen (void* object, double) { static_cast<DetachCheckingTarget*> (object)->hear(); }

    std::atomic<int> heard { 0 };
    std::atomic<bool> detached { false };
    static inline std::atomic<int> lateValues { 0 };
};

constexpr int numSenders = 80;

/** Holds each delivery until every sender has either arrived in one or had its send return
    without one. */
struct GatheringTarget : public Manager::CableTargetBase
{
    void sendValue (double) override
    {
        if (! gathering.load())
            return;

        delivered = true;
        arrived.fetch_add (1);

        while (arrived.load() + undelivered.load() < numSenders)
            std::this_thread::yield();
    }

    juce::String getTargetId() const override { return "gather"; }

    std::atomic<bool> gathering { false };
    std::atomic<int> arrived { 0 }, undelivered { 0 };
    static inline thread_local bool delivered = false;
};

// More threads than a host usually brings are inside sends of one cable at the same moment
// (each held inside its delivery until every thread has either arrived there or had its
// send return without one): every send is delivered, none is refused for want of room to
// track the thread's sends. The wait is on that count, so it ends either way.
TEST (GlobalRoutingStress, ManyThreadsInsideSendsAtOnceAreAllDelivered)
{
    Manager::Ptr m = new Manager();
    auto cable = static_cast<Manager::Cable*> (m->getOrCreateSlot ("many", Manager::SlotType::Cable).get());
    GatheringTarget target;
    cable->addTarget (&target);
    target.gathering = true;

    std::vector<std::thread> threads;

    for (int i = 0; i < numSenders; ++i)
        threads.emplace_back ([&] {
            GatheringTarget::delivered = false;
            cable->sendValue (nullptr, 0.5);

            if (! GatheringTarget::delivered)
                target.undelivered.fetch_add (1);
        });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (target.arrived.load(), numSenders);
    EXPECT_EQ (target.undelivered.load(), 0);
    cable->removeTarget (&target);
}

TEST (GlobalRoutingStress, NoSendReachesATargetOrListenerOnceItsRemovalReturned)
{
    Manager::Ptr m = new Manager();
    Manager::Cable::Ptr cable = static_cast<Manager::Cable*> (m->getOrCreateSlot ("c", Manager::SlotType::Cable).get());
    const auto connection = cable->createConnection();
    DetachCheckingTarget::lateValues.store (0);

    std::atomic<bool> stop { false };
    std::vector<std::thread> senders;

    for (int t = 0; t < 3; ++t)
        senders.emplace_back ([&, t] {
            for (int i = 0; ! stop.load (std::memory_order_relaxed); ++i)
            {
                // A compiled node sends through its connection, others straight into the cable.
                if (t == 2)
                    connection.sendValue ((double) (i % 100) / 99.0);
                else
                    cable->sendValue (nullptr, (double) (i % 100) / 99.0);
            }
        });

    for (int round = 0; round < 300; ++round)
    {
        auto target = std::make_unique<DetachCheckingTarget>();
        auto listened = std::make_unique<DetachCheckingTarget>();
        RuntimeTargetListener listener { listened.get(), &DetachCheckingTarget::listen };

        cable->addTarget (target.get());
        ASSERT_TRUE (connection.connect (&listener));

        // Both hear the senders before they go (addTarget's own delivery counts once).
        while (target->heard.load() < 3 || listened->heard.load() < 2)
            std::this_thread::yield();

        cable->removeTarget (target.get());
        target->detached.store (true);
        ASSERT_TRUE (connection.disconnect (&listener));
        listened->detached.store (true);

        // Freed at once, as owners do: a late call would also be a use after free.
        target.reset();
        listened.reset();
    }

    stop.store (true);

    for (auto& s : senders)
        s.join();

    EXPECT_EQ (DetachCheckingTarget::lateValues.load(), 0);
    EXPECT_EQ (cable->getNumTargets(), 1); // only the run-time bridge is left
}

TEST (GlobalRoutingStress, PushAndPullSurviveReconfiguration)
{
    Manager::Ptr m = new Manager();
    Manager::Signal::Ptr slot = static_cast<Manager::Signal*> (m->getOrCreateSlot ("bus", Manager::SlotType::Signal).get());
    NodeStandIn send;
    slot->setSendNode (&send, { 44100.0, 64, 2, nullptr });

    std::atomic<bool> stop { false };

    std::thread audio ([&] {
        std::vector<float> a (512, 0.5f), b (512, 0.25f), outA (512), outB (512);
        float* in[] = { a.data(), b.data() };
        float* out[] = { outA.data(), outB.data() };
        int position = 0;

        for (int i = 0; i < 20000 && ! stop.load(); ++i)
        {
            ProcessBlockData pushed { in, nullptr, 64, 0, 2 };
            ProcessBlockData pulled { out, nullptr, 64, 0, 2 };
            std::fill (outA.begin(), outA.end(), 0.0f);
            slot->push (pushed, 1.0f);
            position = slot->pull (pulled, 0.5f, position);
            ASSERT_LE (outA[0], 0.25f); // half of the pushed 0.5, or nothing while reconfigured
        }
    });

    for (int round = 0; round < 500; ++round)
        slot->setSendNode (&send, { 44100.0, (round % 2 == 0) ? 512 : 64, 1 + round % 16, nullptr });

    stop.store (true);
    audio.join();
    EXPECT_TRUE (slot->isSendNode (&send));
}

} // namespace routingstress_test
