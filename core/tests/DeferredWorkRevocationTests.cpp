// Targets of deferred work destroyed while their work runs on the loading thread: the
// destructor's revocation waits for a running call and stops every queued one. Run under
// the thread and address sanitizers (QUOR_SANITIZE) to check the handshake itself.

#include "core/main_controller/MainController.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace quor;

namespace
{
/** Counts what the stress test must never see. */
struct Violations
{
    std::atomic<int> callsAfterRevocation { 0 };
    std::atomic<int> destroyedDuringCall { 0 };
    std::atomic<int> callsStarted { 0 };
};

/** A target whose work writes into its own heap memory, as a sampler's does. */
class WorkTarget : public Dispatchable
{
public:
    WorkTarget (SampleManager& m, Violations& v) : manager (m), violations (v) {}

    ~WorkTarget() override
    {
        Dispatchable::BoundWork::revoke (*this);
        revoked.store (true);

        if (inCall.load())
            violations.destroyedDuringCall.fetch_add (1);
    }

    static Dispatchable::Status work (Dispatchable* d)
    {
        auto* t = static_cast<WorkTarget*> (d);
        t->violations.callsStarted.fetch_add (1);

        if (t->revoked.load())
            t->violations.callsAfterRevocation.fetch_add (1);

        t->inCall.store (true);
        t->started.store (true);

        for (int pass = 0; pass < 200; ++pass)
            for (auto& x : t->data)
                x += pass;

        t->inCall.store (false);
        return Dispatchable::OK;
    }

    SampleManager& manager;
    Violations& violations;
    std::vector<int> data = std::vector<int> (256, 0);
    std::atomic<bool> started { false }, inCall { false }, revoked { false };
};
/** Queues a call on a target of its own and waits until it has run. */
bool runsLastInQueue (SampleManager& manager)
{
    struct Marker : Dispatchable
    {
        explicit Marker (SampleManager& m) : manager (m) {}
        ~Marker() override { Dispatchable::BoundWork::revoke (*this); }
        SampleManager& manager;
    };

    Marker marker (manager);
    std::atomic<bool> ran { false };

    manager.addDeferredFunction (&marker, [&ran] (Dispatchable*) { ran.store (true); return Dispatchable::OK; });
    return test::pumpUntil ([&] { return ran.load(); }, 10000);
}
} // namespace

TEST (DeferredWorkRevocation, TargetsDestroyedWhileTheirWorkRunsAreNeverTouchedAgain)
{
    MainController mc;
    auto& manager = mc.getSampleManager();
    Violations violations;

    for (int round = 0; round < 150; ++round)
    {
        auto target = std::make_unique<WorkTarget> (manager, violations);

        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (manager.addDeferredFunction (target.get(), &WorkTarget::work));

        // Every other round the target goes while its first call runs, else (most likely)
        // before any call started.
        if (round % 2 == 0)
            while (! target->started.load())
                std::this_thread::yield();

        target.reset();
    }

    // The queue drains in order: once a last call has run, every call before it either ran
    // on a live target or was dropped.
    ASSERT_TRUE (runsLastInQueue (manager));

    EXPECT_EQ (violations.callsAfterRevocation.load(), 0);
    EXPECT_EQ (violations.destroyedDuringCall.load(), 0);
    EXPECT_GE (violations.callsStarted.load(), 75) << "the rounds that waited saw their call start";

    // Calls queued for a target that goes before they run are dropped: shown with the worker
    // held by a call of its own (on a loaded machine the rounds above may run every call
    // before its target goes).
    struct Gate : Dispatchable
    {
        ~Gate() override { Dispatchable::BoundWork::revoke (*this); }
        std::atomic<bool> entered { false }, open { false };
    };

    Gate gate;
    ASSERT_TRUE (manager.addDeferredFunction (&gate, [] (Dispatchable* d) {
        auto* g = static_cast<Gate*> (d);
        g->entered.store (true);

        while (! g->open.load())
            std::this_thread::yield();

        return Dispatchable::OK;
    }));

    const bool held = test::pumpUntil ([&] { return gate.entered.load(); }, 10000);
    const auto startedBefore = violations.callsStarted.load();
    auto target = std::make_unique<WorkTarget> (manager, violations);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (manager.addDeferredFunction (target.get(), &WorkTarget::work));

    target.reset();
    gate.open.store (true);
    ASSERT_TRUE (held) << "the worker never ran the gate";
    ASSERT_TRUE (runsLastInQueue (manager));
    EXPECT_EQ (violations.callsStarted.load(), startedBefore) << "calls queued for a destroyed target were dropped";
}

TEST (DeferredWorkRevocation, ARevokedTargetLosesItsPendingWorkAndItsRunningCallIsAwaited)
{
    MainController mc;
    auto& manager = mc.getSampleManager();
    Violations violations;
    std::atomic<bool> destroying { false }, release { false };

    auto target = std::make_unique<WorkTarget> (manager, violations);
    auto* raw = target.get();

    // The first call holds the loading thread until the target is being destroyed, so the
    // second one is still pending then.
    ASSERT_TRUE (manager.addDeferredFunction (raw, [&release] (Dispatchable* d) {
        static_cast<WorkTarget*> (d)->started.store (true);

        while (! release.load())
            std::this_thread::yield();

        return WorkTarget::work (d);
    }));
    ASSERT_TRUE (manager.addDeferredFunction (raw, &WorkTarget::work));

    while (! raw->started.load())
        std::this_thread::yield();

    EXPECT_TRUE (manager.hasPendingFunction (raw));

    std::thread releaser ([&] {
        while (! destroying.load())
            std::this_thread::yield();

        release.store (true);
    });

    destroying.store (true);
    target.reset(); // waits for the first call
    releaser.join();

    EXPECT_FALSE (manager.hasPendingFunction (raw)) << "a revoked target has no pending work";
    ASSERT_TRUE (runsLastInQueue (manager));
    EXPECT_EQ (violations.callsStarted.load(), 1) << "the second call was dropped";
    EXPECT_EQ (violations.callsAfterRevocation.load(), 0);
    EXPECT_EQ (violations.destroyedDuringCall.load(), 0);
}

namespace
{
/** What the sample manager sees of a sampler: its preload factor and a pending preload. */
struct FakeSampler : SampleManager::SamplerHandle
{
    void setPreloadScaleFactor (int f) override { factor = f; ++factorCalls; }
    int getPreloadScaleFactor() const override { return factor; }
    bool isPreloadPending() const override { return pending; }
    void runPendingPreload() override { pending = false; ++preloads; }

    int factor = 1, factorCalls = 0, preloads = 0;
    bool pending = false;
};
} // namespace

TEST (SampleManagerSamplers, DiskModeReachesOnlySamplersWhoseFactorChanges)
{
    MainController mc;
    auto& manager = mc.getSampleManager();
    FakeSampler a, b;
    b.factor = 2; // already streaming with the doubled preload
    manager.registerSampler (&a);
    manager.registerSampler (&b);

    manager.setDiskMode (0);
    EXPECT_FALSE (mc.isChanged()) << "the current mode changes nothing";
    EXPECT_EQ (a.factorCalls + b.factorCalls, 0);

    manager.setDiskMode (1);
    EXPECT_TRUE (mc.isChanged());
    EXPECT_EQ (a.factor, 2);
    EXPECT_EQ (a.factorCalls, 1);
    EXPECT_EQ (b.factorCalls, 0) << "a sampler at the new factor is not refreshed";

    mc.setChanged (false);
    manager.setDiskMode (1);
    EXPECT_FALSE (mc.isChanged());
    EXPECT_EQ (a.factorCalls, 1);

    manager.setDiskMode (2); // any mode but 1 is the plain one
    EXPECT_EQ (a.factor, 1);
    EXPECT_EQ (b.factor, 1);
    manager.unregisterSampler (&a);
    manager.unregisterSampler (&b);
}

TEST (SampleManagerSamplers, DeferredPreloadsRunOnceAndOnlyWhileSkipped)
{
    MainController mc;
    auto& manager = mc.getSampleManager();
    FakeSampler pending, idle;
    pending.pending = true;
    manager.registerSampler (&pending);
    manager.registerSampler (&idle);

    manager.preloadDeferredSamplers();
    EXPECT_EQ (pending.preloads, 0) << "nothing was deferred";

    manager.setShouldSkipPreloading (true);
    manager.preloadDeferredSamplers();
    EXPECT_FALSE (manager.isPreloadingSkipped());
    EXPECT_EQ (pending.preloads, 1);
    EXPECT_EQ (idle.preloads, 0);

    pending.pending = true;
    manager.preloadDeferredSamplers();
    EXPECT_EQ (pending.preloads, 1) << "the flag was cleared by the first run";
    manager.unregisterSampler (&pending);
    manager.unregisterSampler (&idle);
}
