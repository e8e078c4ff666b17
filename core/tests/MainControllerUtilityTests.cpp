/*
 * Checks the controller's helper functions and services one by one: balance maths, key colours,
 * guarded calls, timers, the registry of controlled objects and the dispatcher for the message
 * thread. Deferred work is reached by pumping the message loop from the test body, so a count read
 * before the pump shows what ran synchronously. Several tests also depend on destruction order,
 * ending a target or a controller while a call, job or registration still refers to it.
 */
#include "MainControllerTestSupport.h"
#include "core/main_controller/DelayedFunctionCaller.h"
#include "core/main_controller/MainControllerOf.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;

namespace
{
// Lets a test report a pending deletion while the object is still alive, which keeps that case
// apart from a target already destroyed.
struct DeletableTarget : public Dispatchable
{
    bool isWaitingForDeletion() const noexcept override { return waiting; }
    bool waiting = false;
};

// Counts deletion notices. The inherited constructors let each test choose through the second
// argument whether the object registers itself.
struct NotifiedObject : public ControlledObject
{
    using ControlledObject::ControlledObject;
    void mainControllerIsDeleted() override { ++notifications; }
    int notifications = 0;
};
} // namespace

TEST (BalanceUtilities, TextAndConstantPowerGains)
{
    EXPECT_EQ (formatBalanceText (0), "C");
    EXPECT_EQ (formatBalanceText (-100), "100 L");
    EXPECT_EQ (formatBalanceText (25), "25 R");

    struct Case { float balance, left, right; };
    // Expected gains follow sqrt(2) times cosine (left) or sine (right) of an angle running from 0
    // to 90 degrees. Balance 50 gives 67.5 degrees, so 1.41421 * 0.38268 = 0.54120 and 1.41421 *
    // 0.92388 = 1.30656. The 250 row expects the same as 100: values past the end are limited.
    const std::vector<Case> cases {
        { 0.0f, 1.0f, 1.0f },
        { -100.0f, 1.4142135f, 0.0f },
        { 100.0f, 0.0f, 1.4142135f },
        { 250.0f, 0.0f, 1.4142135f },
        { 50.0f, 0.5411961f, 1.3065630f },
    };

    for (auto& c : cases)
    {
        EXPECT_NEAR (getBalanceGain (c.balance, true), c.left, 1e-5) << c.balance;
        EXPECT_NEAR (getBalanceGain (c.balance, false), c.right, 1e-5) << c.balance;

        if (c.balance != 0.0f) // constant power: l^2 + r^2 == 2
        {
            EXPECT_NEAR (std::pow (getBalanceGain (c.balance, true), 2.0f) + std::pow (getBalanceGain (c.balance, false), 2.0f), 2.0f, 1e-5);
        }
    }
}

TEST (KeyboardState, KeyColoursCoverEveryNoteUpToTheTopOne)
{
    MainController mc;
    auto& k = mc.getKeyboardState();

    EXPECT_EQ (k.getLowestKeyToDisplay(), 40);
    EXPECT_FALSE (k.isColourDefinedForKey (60));

    mc.setKeyColour (60, juce::Colours::red);
    EXPECT_TRUE (k.isColourDefinedForKey (60));
    EXPECT_EQ (k.getColourForSingleKey (60), juce::Colours::red);

    // The top note has its own entry: setting it reads back and touches no other key.
    k.setColourForSingleKey (127, juce::Colours::blue);
    // Notes outside 0 to 127 must be ignored. The colours differ so that a clamped index would
    // show: -1 landing on key 0 fails the loop below, and 128 landing on key 127 would turn it
    // green.
    k.setColourForSingleKey (-1, juce::Colours::blue);
    k.setColourForSingleKey (128, juce::Colours::green);

    for (int n = 0; n < 127; ++n)
        EXPECT_EQ (k.isColourDefinedForKey (n), n == 60) << n;

    EXPECT_EQ (k.getColourForSingleKey (127), juce::Colours::blue);
    EXPECT_FALSE (k.isColourDefinedForKey (128));
}

TEST (SafeFunctionCall, CallsOnlyLiveTargetsThatAreNotBeingDeleted)
{
    int calls = 0;
    auto f = [&] (Dispatchable*) { ++calls; return Dispatchable::OK; };

    auto target = std::make_unique<DeletableTarget>();
    // The same call object is used before, during and after the target's deletion, so it has to
    // notice the target's state at each call.
    SafeFunctionCall live (target.get(), f);
    EXPECT_EQ (live.call(), (int) Dispatchable::OK);
    EXPECT_EQ (calls, 1);

    target->waiting = true;
    EXPECT_EQ (live.call(), (int) SafeFunctionCall::noProcessor);

    target.reset();
    // A destroyed target has its own result code; one waiting for deletion and one that was null
    // from the start share noProcessor.
    EXPECT_EQ (live.call(), (int) SafeFunctionCall::processorGone);
    EXPECT_EQ (SafeFunctionCall (nullptr, f).call(), (int) SafeFunctionCall::noProcessor);
    EXPECT_EQ (calls, 1);
}

TEST (DelayedFunctionCaller, FiresOnceAfterAtLeastOneMillisecond)
{
    int calls = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    double firedAt = 0;

    // No pointer is kept because the caller frees itself. The negative delay must still end up as
    // at least one millisecond.
    new DelayedFunctionCaller ([&] { ++calls; firedAt = juce::Time::getMillisecondCounterHiRes(); }, -5);
    new DelayedFunctionCaller ({}, 0); // only deletes itself

    EXPECT_EQ (calls, 0);
    ASSERT_TRUE (test::pumpUntil ([&] { return calls > 0; }, 1000));
    // Pumping on after the first call gives a repeating timer the chance to fire again; without it
    // the count of 1 would prove little.
    test::pumpMessages (30);

    EXPECT_EQ (calls, 1);
    EXPECT_GE (firedAt - start, 1.0);
}

TEST (AutoSaver, IntervalAndEnableSettings)
{
    juce::var enabled (true), interval (0);
    // The lambda captures both settings by reference, so later assignments are seen at the next
    // query.
    AutoSaver saver (nullptr, [&] (const juce::Identifier& id) { return id == juce::Identifier ("EnableAutosave") ? enabled : interval; });

    // Values from 1 to 30 are taken as minutes and others fall back to 5. The pair with 12 must
    // stay last, since the timer check below expects 12 * 60000 = 720000 ms.
    const std::vector<std::pair<int, int>> intervals { { 0, 5 }, { 31, 5 }, { -1, 5 }, { 1, 1 }, { 30, 30 }, { 12, 12 } };

    for (auto [value, minutes] : intervals)
    {
        interval = value;
        EXPECT_EQ (saver.getAutosaveIntervalMinutes(), minutes) << value;
    }

    EXPECT_FALSE (saver.isRunning());
    saver.updateAutosaveTimer();
    EXPECT_TRUE (saver.isRunning());
    EXPECT_EQ (saver.getIntervalMilliseconds(), 12 * 60000);

    enabled = false;
    saver.updateAutosaveTimer();
    EXPECT_FALSE (saver.isRunning());

    MainController mc;
    EXPECT_FALSE (mc.getAutoSaver().isRunning()) << "constructed stopped";
    EXPECT_FALSE (mc.getAutoSaver().isAutosaveEnabled());
}

TEST (ControlledObjects, RegistryAndDeletionNotice)
{
    NotifiedObject* survivor = nullptr;

    {
        MainController mc;
        NotifiedObject unregistered (&mc, false);
        EXPECT_EQ (mc.getNumControlledObjects(), 0);

        NotifiedObject twice (&mc, true);
        // The registry doesn't filter duplicates: the constructor made one entry and this adds a
        // second, while a single removal clears both.
        mc.addControlledObject (&twice);
        EXPECT_EQ (mc.getNumControlledObjects(), 2);
        mc.removeControlledObject (&twice);
        EXPECT_EQ (mc.getNumControlledObjects(), 0) << "both entries go";

        // Allocated on the heap so that it outlives the controller's scope.
        survivor = new NotifiedObject (&mc, true);
        {
            // Leaving the inner scope must unregister it, taking the count from 2 back to 1.
            NotifiedObject shortLived (&mc, true);
            EXPECT_EQ (mc.getNumControlledObjects(), 2);
        }
        EXPECT_EQ (mc.getNumControlledObjects(), 1);

        // Notifies the registered objects and empties the registry, which detaches the survivor
        // before the controller dies.
        mc.notifyControlledObjectsOfDeletion();
        EXPECT_EQ (survivor->notifications, 1);
        EXPECT_EQ (mc.getNumControlledObjects(), 0);
        EXPECT_EQ (unregistered.notifications, 0);
    }

    // The controller is gone; the notified object no longer touches it.
    EXPECT_FALSE (survivor->isRegistered());
    delete survivor;
}

// The controller of an object seen through another of its bases: the controlled object's own
// controller, and none for an object that is not controlled, for a controlled object made
// without a controller, and for no object.
TEST (ControlledObjects, TheControllerOfAnObjectSeenThroughAnotherBase)
{
    // The virtual destructor makes the type polymorphic, which a run-time cast from it to an
    // unrelated base requires.
    struct Owner
    {
        virtual ~Owner() = default;
    };
    struct ControlledOwner : public Owner, public ControlledObject
    {
        using ControlledObject::ControlledObject;
    };

    MainController mc;
    ControlledOwner controlled (&mc);
    ControlledOwner withoutController (nullptr);
    Owner plain;

    struct Case
    {
        const char* name;
        Owner* object;
        MainController* expected;
    };
    const Case cases[] = {
        { "controlled", &controlled, &mc },
        { "controlled without a controller", &withoutController, nullptr },
        { "not controlled", &plain, nullptr },
        { "no object", nullptr, nullptr },
    };

    for (const auto& c : cases)
        EXPECT_EQ (mainControllerOf (c.object), c.expected) << c.name;
}

TEST (LockFreeDispatcher, RunsNowOnTheMessageThreadOrLaterFromElsewhere)
{
    test::TestController mc;
    auto& d = mc.getLockFreeDispatcher();
    int calls = 0;
    auto f = [&] (Dispatchable*) { ++calls; return Dispatchable::OK; };

    // True means the job ran during the call; false means it did not, either because it was queued
    // or because it was refused.
    EXPECT_TRUE (d.runOnMessageThread (&mc.getEngineTarget(), f));
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (d.runOnMessageThread (nullptr, f)) << "a null target counts as gone, as it does in the queue";
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (d.runOnMessageThread (&mc.getEngineTarget(), f));
    EXPECT_EQ (calls, 2);

    std::thread ([&] { EXPECT_FALSE (d.runOnMessageThread (&mc.getEngineTarget(), f)); }).join();
    // The job is still pending here, as this thread has not pumped messages since the other one
    // queued it.
    EXPECT_EQ (calls, 2);
    ASSERT_TRUE (test::pumpUntil ([&] { return calls == 3; }, 1000));

    auto target = std::make_unique<Dispatchable>();
    // Joining before the reset guarantees that the job is queued while its target still lives.
    std::thread ([&] { d.runOnMessageThread (target.get(), f); }).join();
    target.reset();
    test::pumpMessages (80);
    EXPECT_EQ (calls, 3) << "a job whose target died is dropped";

    // Suspended audio holds dispatching back until the audio returns.
    mc.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    juce::MidiBuffer m;
    mc.processBlockChunked (b, m);
    // Blocks are rendered before and after the ticket request, so the suspension is requested from
    // running audio and the following callbacks can act on it.
    const auto ticket = mc.getKillStateHandler().requestTicket();
    mc.processBlockChunked (b, m);
    mc.processBlockChunked (b, m);
    ASSERT_FALSE (d.canDispatch());

    // While suspended, even a call on the message thread is deferred. The job is kept, not
    // dropped: it brings the count to 4 once the ticket is returned and another block is
    // processed.
    EXPECT_FALSE (d.runOnMessageThread (&mc.getEngineTarget(), f));
    test::pumpMessages (80);
    EXPECT_EQ (calls, 3);

    mc.getKillStateHandler().returnTicket (ticket);
    mc.processBlockChunked (b, m);
    ASSERT_TRUE (test::pumpUntil ([&] { return calls == 4; }, 1000));
}

TEST (LockFreeDispatcher, DestroyingItRunsNoQueuedJob)
{
    int calls = 0;

    {
        MainController mc;
        // Queued from another thread and never pumped, so the job is still waiting when the
        // controller is destroyed at the end of the scope.
        std::thread ([&] { mc.getLockFreeDispatcher().runOnMessageThread (&mc.getEngineTarget(), [&] (Dispatchable*) { ++calls; return Dispatchable::OK; }); }).join();
    }

    // The counter lives outside the scope, so a job that survived the dispatcher would be counted
    // here.
    test::pumpMessages (60);
    EXPECT_EQ (calls, 0);
}
