/*
 * Changes component values through the processor from different threads and checks where the
 * control callbacks run, and how often. On the script thread a callback runs in place; a change
 * from the message thread becomes a task, and one from a host or audio thread goes into a queue of
 * fixed size that the script thread empties later. The tests hold the script lock on another
 * thread to show that a caller does not wait for it, then release it and pump messages until the
 * count arrives. The rest covers what a change sets off beyond its own callback, such as radio
 * groups, links and macros.
 */
#include "ContentTestProcessor.h"
#include "LockHeldElsewhere.h"
#include "scripting/content/ScriptButton.h"
#include "quor_test/MessagePump.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/HangGuard.h"

#include <atomic>
#include <thread>

using namespace quor;
using quor::content_test::ContentTestProcessor;

namespace
{
    /** Holds the processor's script lock on a thread of its own (see LockHeldElsewhere). */
    struct ScriptLockHeldElsewhere : quor::test::LockHeldElsewhere
    {
        explicit ScriptLockHeldElsewhere (ProcessorWithScriptingContent& p) : LockHeldElsewhere (p.getScriptLock()) {}
    };

    /** A knob "K" and a button "B" whose callbacks count their calls and keep the last value
        and the thread they ran on. */
    const char* countingScript =
        "reg calls = 0; reg last = -1; reg onScriptThread = 0;\n"
        "const var k = Content.addKnob(\"K\", 0, 0);\n"
        "inline function onK(component, value) { calls = calls + 1; last = value; }\n"
        "k.setControlCallback(onK);\n";
}

TEST (ContentHolder, IndexedValuesWithoutContentOrComponent)
{
    ProcessorWithScriptingContent bare;
    // 1.0 is the answer for a value that cannot be looked up, be it for want of a content or, as
    // below, because the index is out of range.
    EXPECT_EQ (bare.getComponentValue (0), 1.0f);
    EXPECT_EQ (bare.countContentComponents(), 0);

    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("Content.addKnob(\"A\"); Content.addKnob(\"B\");").wasOk());
    EXPECT_EQ (p.getComponentValue (2), 1.0f);
    EXPECT_EQ (p.getComponentValue (-1), 1.0f);
    EXPECT_EQ (p.getComponentIndexForName ("B"), 1);
    EXPECT_EQ (p.getComponentNameForIndex (1).toString(), "B");
    EXPECT_EQ (p.countContentComponents(), 2);
    EXPECT_TRUE (p.getComponentNameForIndex (5).isNull());
}

TEST (ContentHolder, NamesComeFromTheStoredTreeBeforeOnInit)
{
    ContentTestProcessor p;
    juce::ValueTree processorTree ("Processor");
    juce::ValueTree ui ("UIData");
    juce::ValueTree props ("ContentProperties");
    props.setProperty ("DeviceType", "Desktop", nullptr);
    props.appendChild (juce::ValueTree ("Component", { { "type", "ScriptSlider" }, { "id", "Stored" }, { "x", 1 }, { "y", 2 } }), nullptr);
    ui.appendChild (props, nullptr);
    processorTree.appendChild (ui, nullptr);

    // With false the tree is stored but no component is built from it. The name at index 0 can
    // then come only from the tree.
    p.getContent().setContentPropertyTree (props, false);
    EXPECT_EQ (p.getContent().getNumComponents(), 0);
    EXPECT_EQ (p.getComponentNameForIndex (0).toString(), "Stored");
    EXPECT_TRUE (p.getComponentNameForIndex (1).isNull());
}

TEST (ContentHolder, CallbackFromScriptThreadRunsInPlace)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (countingScript).wasOk());

    p.runOnScriptThread ([&] { p.setComponentValue (0, 0.25f); });
    EXPECT_EQ ((int) p.eval ("calls"), 1) << "ran at once on the scripting thread";
    // 0.25 has an exact float form, so it survives the trip from float to double and can be
    // compared with EXPECT_EQ. The same goes for 0.5 in the next test.
    EXPECT_EQ ((double) p.eval ("last"), 0.25);
    // The four are the compile, the runOnScriptThread() call and the two evals above. An eval
    // added before this line changes the number.
    EXPECT_EQ (p.numTasksQueued.load(), 4) << "no task beyond the test's own";
}

TEST (ContentHolder, CallbackFromMessageThreadBecomesOneTask)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (countingScript).wasOk());
    // Read after the compile, so that the difference shows the change alone.
    const auto before = p.numTasksQueued.load();

    p.setComponentValue (0, 0.5f);
    EXPECT_EQ (p.numTasksQueued.load(), before + 1);
    ASSERT_TRUE (p.waitForScriptThread (test::hangTimeoutMs));
    EXPECT_EQ ((int) p.eval ("calls"), 1);
    EXPECT_EQ ((double) p.eval ("last"), 0.5);
}

TEST (ContentHolder, HostThreadNeverWaitsForTheScriptLock)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (countingScript).wasOk());

    // With the lock held from here on, a caller that needs it cannot get through, and no queued
    // callback can run before the release.
    ScriptLockHeldElsewhere held (p);
    ASSERT_TRUE (held.taken);

    bool returnedWhileHeld = false;
    std::thread host ([&]
    {
        for (int i = 1; i <= 100; ++i)
            p.setComponentValue (0, (float) i / 100.0f);

        // Read on the host thread right after its last call, while the test is still waiting in
        // join(). If the lock is still held at this point, none of the 100 calls needed it.
        returnedWhileHeld = held.isHolding();
    });

    host.join();
    EXPECT_TRUE (returnedWhileHeld) << "the host thread waited for the script lock";
    // The value does not wait for the callback: it is already 1.0 although the script has not
    // heard of a single change yet.
    EXPECT_FLOAT_EQ ((float) (double) p.component ("K")->getValue(), 1.0f) << "the value is set at once";

    held.release();

    // The lock-free trigger hands the queued calls to the script thread.
    quor::test::pumpUntil ([&] { return p.waitForScriptThread (10) && (int) p.eval ("calls") == 100; }, test::hangTimeoutMs);
    // One callback per change, with nothing merged, and the last value is 100 / 100 = 1. The drop
    // count of 0 confirms that the queue had room for them.
    ASSERT_EQ ((int) p.eval ("calls"), 100);
    EXPECT_EQ ((double) p.eval ("last"), (double) 1.0f);
    EXPECT_EQ (p.getNumDroppedControlCallbacks(), 0);
}

// A host call that settles the queue may come on any thread: the queue runs there only off
// the audio thread with the script lock free at once, else it stays for its trigger.
TEST (ContentHolder, TryingToRunTheQueueRunsItOnlyOffTheAudioThreadAndWithTheLockFree)
{
    struct Row
    {
        const char* caller;
        bool onAudioThread, lockHeldElsewhere, runsHere;
    };

    const Row rows[] {
        { "a host thread", false, false, true },
        { "a host thread, the lock held elsewhere", false, true, false },
        { "the audio thread", true, false, false },
        { "the audio thread, the lock held elsewhere", true, true, false },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.caller);
        ContentTestProcessor p;
        ASSERT_TRUE (p.compile (countingScript).wasOk());

        // compile() returns once the script thread has run the compile, before that thread
        // lets go of the script lock: the host-thread row needs the lock free at once.
        ASSERT_TRUE (p.waitForScriptThread (test::hangTimeoutMs));

        // Created only for the rows that need it; where it stays null the lock is free.
        std::unique_ptr<ScriptLockHeldElsewhere> held;

        if (row.lockHeldElsewhere)
        {
            held = std::make_unique<ScriptLockHeldElsewhere> (p);
            ASSERT_TRUE (held->taken);
        }

        bool ran = false, returnedWhileHeld = false;
        // Keeps -1 in the rows where the lock is held, in which the count is not read.
        int callsAtReturn = -1;

        std::thread caller ([&]
        {
            p.setComponentValue (0, 0.25f); // queued: this thread is neither the script's nor the message thread

            // The thread takes on the audio role only after its change is queued, so the role
            // affects nothing but the attempt to run the queue.
            if (row.onAudioThread)
                p.audioThreadId.store (juce::Thread::getCurrentThreadId());

            ran = p.tryToRunQueuedControlCallbacks();
            returnedWhileHeld = held != nullptr && held->isHolding();
        });

        caller.join();

        // An eval needs the script, which cannot run while the lock is held elsewhere. The count
        // is read before any messages are pumped, so a 1 here comes from the call itself and not
        // from the later trigger.
        if (! row.lockHeldElsewhere)
            callsAtReturn = (int) p.eval ("calls");

        EXPECT_EQ (ran, row.runsHere);

        if (row.lockHeldElsewhere)
            EXPECT_TRUE (returnedWhileHeld) << "the call waited for the script lock";
        else
            EXPECT_EQ (callsAtReturn, row.runsHere ? 1 : 0) << "when the call returned";

        // Destroying the holder releases the lock, without which the queued change could not be
        // delivered below. It does nothing in the rows that hold no lock.
        held.reset();
        // The count must be 1 in each row: a queue that was run by the caller must not be run
        // again by the trigger, and one that was refused must not be lost.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return p.waitForScriptThread (10) && (int) p.eval ("calls") == 1; }, test::hangTimeoutMs))
            << "the change reaches the script once, in the end";
        EXPECT_EQ ((double) p.eval ("last"), 0.25);
    }
}

// Within a scope of queued callbacks a change on any thread but the script's goes into the
// queue behind the ones queued before, the message thread's too (which else becomes a task of
// its own): nothing waits for the script lock, and the script hears the changes in order.
TEST (ContentHolder, QueuedCallbacksGoBehindTheEarlierChangesOnEveryThread)
{
    struct Row
    {
        const char* caller;
        bool onMessageThread, onAudioThread;
    };

    const Row rows[] {
        { "the message thread", true, false },
        { "a host thread", false, false },
        { "the audio thread", false, true },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.caller);
        ContentTestProcessor p;
        ASSERT_TRUE (p.compile (countingScript).wasOk());

        ScriptLockHeldElsewhere held (p);
        ASSERT_TRUE (held.taken);

        // Puts 0.2 into the queue first, from a thread that is neither the script's nor the
        // message thread. It is joined at once so that the order of the two changes is fixed.
        std::thread earlier ([&] { p.setComponentValue (0, 0.2f); });
        earlier.join();

        // Taken after the earlier change, so that only the change inside the scope could raise it.
        const auto tasksBefore = p.numTasksQueued.load();
        bool returnedWhileHeld = false;

        const auto change = [&]
        {
            if (row.onAudioThread)
                p.audioThreadId.store (juce::Thread::getCurrentThreadId());

            // The scope lasts as long as this object, which is destroyed when the lambda returns.
            // The change has to happen before that.
            const ProcessorWithScriptingContent::ScopedQueuedCallbacks queued (p);
            EXPECT_TRUE (p.areCallbacksQueued());
            p.setComponentValue (0, 0.7f);
            returnedWhileHeld = held.isHolding();
        };

        if (row.onMessageThread)
        {
            // The test body itself runs on the message thread, so that row calls the lambda
            // directly while the others need a new thread.
            change();
        }
        else
        {
            std::thread t (change);
            t.join();
        }

        EXPECT_FALSE (p.areCallbacksQueued()) << "the scope ended";
        EXPECT_TRUE (returnedWhileHeld) << "the change waited for the script lock";
        EXPECT_EQ (p.numTasksQueued.load(), tasksBefore) << "no task of its own: it went into the queue";

        held.release();
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return p.waitForScriptThread (10) && (int) p.eval ("calls") == 2; }, test::hangTimeoutMs));
        // Had the second change overtaken the queue, the last value would be 0.2. The tolerance
        // allows for 0.7f, which is about 1.2e-8 away from 0.7.
        EXPECT_NEAR ((double) p.eval ("last"), 0.7, 1e-6) << "the later change ran last";
    }
}

TEST (ContentHolder, AudioThreadChangeAllocatesNothingAndQueues)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (countingScript).wasOk());

    int allocations = -1;
    std::thread audio ([&]
    {
        // Set before the first change, so that all 65 changes count as coming from the audio
        // thread.
        p.audioThreadId.store (juce::Thread::getCurrentThreadId());
        p.setComponentValue (0, 0.1f); // the first change warms nothing up: all storage is preallocated

        // The counter lives from here to the end of the lambda. It is read before the thread
        // finishes, so the cost of starting and ending the thread stays out of the number.
        quor::test::ScopedAllocationCounter counter;

        for (int i = 0; i < 64; ++i)
            p.setComponentValue (0, 0.3f);

        allocations = counter.getNumAllocations();
    });

    audio.join();
    EXPECT_EQ (allocations, 0);
    // 65 is the one change before the counter plus the 64 in the loop. Repeating the same 0.3
    // still gives a callback each time.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return p.waitForScriptThread (10) && (int) p.eval ("calls") == 65; }, test::hangTimeoutMs));
}

TEST (ContentHolder, FullQueueCountsAndReportsDrops)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (countingScript).wasOk());

    // Nothing can leave the queue while the lock is held, which makes the number of drops exact:
    // capacity plus 10 changes leave 10 without a place.
    ScriptLockHeldElsewhere held (p);
    ASSERT_TRUE (held.taken);

    std::thread host ([&]
    {
        for (int i = 0; i < ProcessorWithScriptingContent::controlQueueCapacity + 10; ++i)
            p.setComponentValue (0, 0.5f);
    });

    host.join();
    EXPECT_EQ (p.getNumDroppedControlCallbacks(), 10);
    held.release();

    // The thread that drops a call only counts it. The message appears after the lock is released,
    // so the test waits for the first error to show up.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return p.waitForScriptThread (10) && ! p.errors.isEmpty(); }, test::hangTimeoutMs));
    EXPECT_TRUE (p.errors[0].contains ("10 control callbacks were dropped")) << p.errors[0];
}

TEST (ContentHolder, RadioGroupClearsTheOthersWithoutCallbacks)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("reg calls = 0;\n"
                            "inline function cb(c, v) { calls = calls + 1; }\n"
                            "const var a = Content.addButton(\"A\"); a.set(\"radioGroup\", 1); a.setControlCallback(cb);\n"
                            "const var b = Content.addButton(\"B\"); b.set(\"radioGroup\", 1); b.setControlCallback(cb);\n"
                            "const var c = Content.addButton(\"C\"); c.set(\"radioGroup\", 2); c.setControlCallback(cb);\n").wasOk());

    // "B" and "C" start out pressed in different groups, set by setValue(), which runs no
    // callback. Index 0 is "A", and 0.4 is too low to count as pressing it.
    p.runOnScriptThread ([&]
    {
        p.component ("B")->setValue (1);
        p.component ("C")->setValue (1);
        p.setComponentValue (0, 0.4f);
    });

    EXPECT_EQ ((int) p.component ("B")->getValue(), 1) << "0.4 is not a press: the group stays";

    p.runOnScriptThread ([&] { p.setComponentValue (0, 1.0f); });
    EXPECT_EQ ((int) p.component ("A")->getValue(), 1);
    EXPECT_EQ ((int) p.component ("B")->getValue(), 0);
    EXPECT_EQ ((int) p.component ("C")->getValue(), 1) << "another group";
    // One callback for 0.4 and one for 1.0, both on "A". Clearing "B" adds none; if it did, the
    // count would be 3.
    EXPECT_EQ ((int) p.eval ("calls"), 2) << "only the pressed button's callbacks";
}

TEST (ContentHolder, LinkedComponentTakesValueAndCallback)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("reg who = \"\";\n"
                            "inline function cb(c, v) { who = c.getId(); }\n"
                            "const var target = Content.addKnob(\"Target\"); target.set(\"max\", 5); target.setControlCallback(cb);\n"
                            "const var mirror = Content.addKnob(\"Mirror\"); mirror.set(\"linkedTo\", \"Target\");\n").wasOk());

    auto* mirror = p.component ("Mirror");
    // The script sets max on "Target" only, before the link is made, so 5 on "Mirror" must have
    // come through the link.
    EXPECT_EQ ((double) mirror->getPropertyValue ("max"), 5.0) << "takes over the target's range";
    EXPECT_FALSE ((bool) mirror->getPropertyValue ("saveInPreset"));
    // The range belongs to the target while the link lasts, so it no longer appears among the
    // linked component's own properties.
    EXPECT_FALSE (mirror->getAllPropertyNames().contains ("min"));

    // Index 1 is "Mirror". The change goes on to "Target", whose callback runs, and "Target" then
    // hands the value back to "Mirror".
    p.runOnScriptThread ([&] { p.setComponentValue (1, 3.0f); });
    EXPECT_EQ ((double) p.component ("Target")->getValue(), 3.0);
    EXPECT_EQ ((double) mirror->getValue(), 3.0) << "the target passes its value to the linked one";
    EXPECT_EQ (p.eval ("who").toString(), "Target");

    // A link back to the linking component is refused (values would circle for ever).
    p.runOnScriptThread ([&] { p.component ("Target")->handlePropertyChange ("linkedTo", "Mirror", juce::sendNotification); });
    EXPECT_EQ (p.component ("Target")->getLinkedComponent(), nullptr);
    // After the refusal the first link must still work, so a change of "Target" reaches "Mirror"
    // as before.
    p.runOnScriptThread ([&] { p.setComponentValue (0, 2.0f); });
    EXPECT_EQ ((double) mirror->getValue(), 2.0);
}

TEST (ContentHolder, MacroTakesTheChangeInsteadOfTheCallback)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile ("reg calls = 0;\n"
                            "inline function cb(c, v) { calls = calls + 1; }\n"
                            "const var k = Content.addKnob(\"K\"); k.set(\"max\", 500); k.set(\"macroControl\", \"Macro 2\");\n"
                            "k.setControlCallback(cb);").wasOk());

    // Macro names count from 1 and indices from 0, so "Macro 2" is index 1.
    EXPECT_EQ (p.component ("K")->getConnectedMacroIndex(), 1);
    p.runOnScriptThread ([&] { p.setComponentValue (0, 200.0f); });
    ASSERT_EQ (p.macroValues.size(), 1);
    EXPECT_EQ (p.macroValues[0].first, 1);
    // The 200 is cut off at 127 and not scaled by the knob's range: 200 of 500 would give 50.8.
    EXPECT_EQ (p.macroValues[0].second, 127.0f);
    EXPECT_EQ ((int) p.eval ("calls"), 0);
}

TEST (ContentHolder, OnControlRunsWhenThereIsNoOwnCallback)
{
    ContentTestProcessor p;
    // The second argument is the body of onControl, which sees the changed component and its
    // value. The script sets no callback on the knob, so the change ends up there.
    ASSERT_TRUE (p.compile ("reg seen = \"\";\nconst var k = Content.addKnob(\"K\");",
                            "seen = component.getId() + \":\" + value;").wasOk());

    p.runOnScriptThread ([&] { p.setComponentValue (0, 0.5f); });
    EXPECT_EQ (p.eval ("seen").toString(), "K:0.5");
}

TEST (ContentHolder, ChangedRunsOneCallbackWithTheLatestValue)
{
    ContentTestProcessor p;
    ASSERT_TRUE (p.compile (countingScript).wasOk());

    // From the message thread: three changed() calls before the tick give one callback.
    auto* k = p.component ("K");
    // No messages are pumped between these calls, so the three requests are still pending together
    // when the first delivery comes.
    k->setValue (0.1); k->changed();
    k->setValue (0.2); k->changed();
    k->setValue (0.3); k->changed();

    ASSERT_TRUE (quor::test::pumpUntil ([&] { return p.waitForScriptThread (10) && (int) p.eval ("calls") >= 1; }, test::hangTimeoutMs));
    // The wait above ends at the first callback. Pumping on gives a second one the time to show
    // up, without which the count of 1 would prove little.
    quor::test::pumpMessages (100);
    p.waitForScriptThread (test::hangTimeoutMs);
    EXPECT_EQ ((int) p.eval ("calls"), 1);
    // The tolerance is tighter than a float allows, as 0.3f is off by about 1.2e-8. A value set by
    // setValue() has to keep its double precision on the way to the callback.
    EXPECT_NEAR ((double) p.eval ("last"), 0.3, 1e-9);

    // From the script: at once.
    p.eval ("k.setValue(0.7)");
    p.eval ("k.changed()");
    // No pumping is needed this time: the callback has run by the time the eval returns.
    EXPECT_EQ ((int) p.eval ("calls"), 2);
}

TEST (ContentHolder, ChangedDuringOnInitRunsNothing)
{
    ContentTestProcessor p;
    quor::content_test::ErrorLog log;
    // The call sits at the end of the script, so the callback is already set. What stops it is
    // that onInit is still running, and the log says so.
    ASSERT_TRUE (p.compile (juce::String (countingScript) + "k.changed();").wasOk());
    EXPECT_EQ ((int) p.eval ("calls"), 0);
    EXPECT_TRUE (log.contains ("Skipping changed() callback during onInit for K"));
}

TEST (ContentHolder, HostAndAudioThreadsStress)
{
    ContentTestProcessor p;
    const juce::String script = "reg calls = 0;\n"
                                "inline function cb(c, v) { calls = calls + 1; }\n"
                                "for (i = 0; i < 8; i++) { Content.addKnob(\"K\" + i).setControlCallback(cb); }\n"
                                "const var b1 = Content.addButton(\"R1\"); b1.set(\"radioGroup\", 3);\n"
                                "const var b2 = Content.addButton(\"R2\"); b2.set(\"radioGroup\", 3);\n";
    ASSERT_TRUE (p.compile (script).wasOk());

    std::atomic<bool> stop { false };
    std::atomic<int> numChanges { 0 };
    // Plain floats are enough: each slot is written by one worker and read by the test only after
    // both threads have been joined.
    float lastWritten[8] = {};

    // The host thread owns knobs 0..3, the audio thread knobs 4..7; both press radio buttons.
    auto worker = [&] (bool isAudio, int seed)
    {
        if (isAudio)
            p.audioThreadId.store (juce::Thread::getCurrentThreadId());

        juce::Random r (seed);
        const int first = isAudio ? 4 : 0;

        while (! stop.load())
        {
            // The host thread draws from 0 to 3 and the audio thread from 4 to 7, so that a knob
            // has a single writer and its last value is known.
            const auto index = first + r.nextInt (4);
            const auto v = r.nextFloat();
            p.setComponentValue (index, v);
            // The loop looks at stop only at its top, so a value that was set is also recorded
            // before the worker ends.
            lastWritten[index] = v;
            // Indices 8 and 9 are the two buttons of one radio group. Both threads press them, so
            // their final state depends on timing and is not checked.
            p.setComponentValue (8 + r.nextInt (2), 1.0f);
            (void) p.getComponentValue (r.nextInt (10));
            numChanges.fetch_add (1);
        }
    };

    // Until both threads are joined the test uses EXPECT and not ASSERT: leaving the function
    // early would destroy a joinable std::thread, which terminates the program.
    std::thread host (worker, false, 1), audio (worker, true, 2);

    // On a loaded machine the workers may get little time: they reach a real amount of
    // changes first.
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return numChanges.load() > 100; }, 20000));

    // Meanwhile the script thread recompiles and the message thread delivers.
    for (int i = 0; i < 3; ++i)
    {
        // The first recompile starts at once, and the later ones come after some messages have
        // been delivered, so the compiles meet the queue in different states.
        if (i > 0)
            quor::test::pumpMessages (60);

        EXPECT_TRUE (p.compile (script).wasOk());
    }

    // The workers stop right after the last recompile, so their last writes may have come
    // between its keep and its restore of the values: the restore must leave them (as a
    // thread that the machine did not run again before the end would show).
    stop.store (true);
    host.join();
    audio.join();
    // 10 is the eight knobs and the two buttons, after four compiles of the same script.
    ASSERT_EQ (p.getContent().getNumComponents(), 10) << "recompiles reused every component";

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (p.getComponentValue (i), lastWritten[i]) << "knob " << i << " holds its thread's last value";

    // Every queued call is delivered or counted as dropped; the queue drains.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return p.waitForScriptThread (10); }, test::hangTimeoutMs));
    // Messages still under way may bring more work for the script thread, so the test pumps once
    // more and waits again before it reads the errors.
    quor::test::pumpMessages (100);
    ASSERT_TRUE (p.waitForScriptThread (test::hangTimeoutMs));

    // With two threads writing without a pause the queue may fill up, so reports of drops are
    // accepted. Any other error fails the test.
    for (auto& e : p.errors)
        EXPECT_TRUE (e.contains ("control callbacks were dropped")) << e;
}
