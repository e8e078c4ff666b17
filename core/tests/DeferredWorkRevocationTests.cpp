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
        manager.revokeBoundWork (*this);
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
        ~Marker() override { manager.revokeBoundWork (*this); }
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
    EXPECT_LT (violations.callsStarted.load(), 150 * 3) << "calls queued for destroyed targets were dropped";
}

TEST (DeferredWorkRevocation, PendingEntriesOfARevokedTargetReadAsGone)
{
    MainController mc;
    auto& manager = mc.getSampleManager();
    Violations violations;

    auto target = std::make_unique<WorkTarget> (manager, violations);
    auto* raw = target.get();

    // Held back until the first call has started: the second one stays pending.
    ASSERT_TRUE (manager.addDeferredFunction (raw, &WorkTarget::work));
    ASSERT_TRUE (manager.addDeferredFunction (raw, &WorkTarget::work));
    EXPECT_TRUE (manager.hasPendingFunction (raw));

    target.reset();
    EXPECT_FALSE (manager.hasPendingFunction (raw)) << "a revoked target has no pending work";

    ASSERT_TRUE (runsLastInQueue (manager));
    EXPECT_EQ (violations.callsAfterRevocation.load(), 0);
    EXPECT_EQ (violations.destroyedDuringCall.load(), 0);
}
