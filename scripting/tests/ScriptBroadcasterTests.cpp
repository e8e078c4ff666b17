// The broadcaster: construction, the send pipeline (change check, queue, bypass, realtime and
// asynchronous delivery), script targets, the mouse-event source and the delayed sends.
#include "BroadcasterTestFixture.h"
#include "ScriptTestSupport.h"

#include "quor_test/MessagePump.h"
#include "scripting/api_objects/ScriptBroadcaster.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/content/ScriptSlider.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace quor::broadcaster_test
{
// An object with "args" names its arguments, any other object gives names with start values, an
// array gives names alone, and a single value makes one argument. When "args" is not an array the
// result is a broadcaster without arguments.
TEST_F (BroadcasterFixture, ConstructionFormsGiveTheirArgumentsAndValues)
{
    struct Case { const char* definition; int numArgs; const char* id; const char* values; };
    const Case cases[] = {
        { "{\"id\": \"bcKnobMouse\", \"args\": [\"component\", \"event\"]}", 2, "bcKnobMouse", "[undefined,undefined]" },
        { "{\"a\": 1, \"b\": 2}", 2, "", "[1,2]" },
        { "[\"x\", \"y\"]", 2, "", "[undefined,undefined]" },
        { "5", 1, "", "[5]" },
        { "{\"id\": \"x\", \"args\": \"a\"}", 0, "x", "[]" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.definition);
        ASSERT_TRUE (compile (c.definition).wasOk());
        // Every compile makes a new broadcaster, so the pointer is fetched again for each case.
        auto* bc = broadcaster();
        ASSERT_NE (bc, nullptr);
        EXPECT_EQ (bc->getNumArguments(), c.numArgs);
        EXPECT_EQ (bc->getMetadata().id.toString(), juce::String (c.id));

        juce::StringArray values;

        // Void and undefined are written the same way, because the test does not distinguish
        // between the two kinds of empty value.
        for (auto& v : bc->getLastValues())
            values.add (v.isVoid() || v.isUndefined() ? juce::String ("undefined") : v.toString());

        EXPECT_EQ ("[" + values.joinIntoString (",") + "]", juce::String (c.values));
    }

    // The arguments are properties of the broadcaster; an unknown one reads as void.
    ASSERT_TRUE (compile ("{\"a\": 1, \"b\": 2}").wasOk());
    EXPECT_EQ ((int) processor.eval ("bc.b"), 2);
    script_test::LogCapture log;
    EXPECT_TRUE (processor.eval ("bc.c").isVoid());
    EXPECT_TRUE (log.lastScriptError().contains ("This broadcaster doesn't have a c property"));
}

// Covers the forms that metadata can take, a text or an object with an id, and shows that two
// forms with the same id are interchangeable when comparing and removing.
TEST_F (BroadcasterFixture, MetadataColoursAndRemovalByMetadata)
{
    // A colour of -1 asks for one derived from the id. The object without a colour and the plain
    // text get two different fixed greys.
    ScriptBroadcaster::Metadata derived (juce::JSON::parse ("{\"id\": \"a\", \"colour\": -1}"), true);
    ScriptBroadcaster::Metadata plain (juce::JSON::parse ("{\"id\": \"a\"}"), true);
    ScriptBroadcaster::Metadata text (juce::var ("a"), true);
    ScriptBroadcaster::Metadata empty (juce::var (""), true);
    ScriptBroadcaster::Metadata noId (juce::JSON::parse ("{\"comment\": \"c\"}"), true);

    // The casts keep the low 32 bits of the hash as a colour. Brightness and saturation are then
    // set to fixed values, so the hash decides the hue and the alpha.
    const auto expected = juce::Colour ((juce::uint32) (juce::uint64) juce::String ("a").hashCode64()).withBrightness (0.7f).withSaturation (0.6f);
    EXPECT_EQ (derived.colour, expected.getARGB());
    EXPECT_EQ (plain.colour, 0xffd3d3d3u);
    EXPECT_EQ (text.colour, 0xff808080u);
    EXPECT_TRUE (derived == text) << "the same id is the same metadata";
    // Bad metadata does not throw; the reason is kept in the object's result.
    EXPECT_EQ (empty.r.getErrorMessage(), "metadata string must not be empty");
    EXPECT_EQ (noId.r.getErrorMessage(), "metadata must have at least a id property");

    ASSERT_TRUE (compile ("[\"a\"]",
                         "bc.addListener(\"\", \"first\", function(a) { calls.push(1); });\n"
                         "bc.addListener(\"\", {\"id\": \"second\"}, function(a) { calls.push(2); });\n").wasOk());
    // An unknown id returns false and removes nothing, so both listeners are still there for the
    // two calls below.
    EXPECT_FALSE ((bool) processor.eval ("bc.removeListener(\"none\")"));
    // Removed in the other form than it was added: "first" was given as text, "second" as an
    // object.
    EXPECT_TRUE ((bool) processor.eval ("bc.removeListener({\"id\": \"first\"})"));
    EXPECT_TRUE ((bool) processor.eval ("bc.removeListener(\"second\")"));
    EXPECT_EQ (broadcaster()->getNumTargets(), 0);
}

// Runs one broadcaster through a sequence of modes. The steps build on each other, since the call
// list and the last values carry over from one to the next.
TEST_F (BroadcasterFixture, SynchronousSendsAreCheckedForChangesAndDefinedValues)
{
    ASSERT_TRUE (compile ("[\"a\", \"b\"]", "bc.addListener(\"\", \"t\", function(a, b) { calls.push([a, b]); });\n").wasOk());
    EXPECT_EQ (numCalls(), 0) << "a new target gets no first call while the values are undefined";

    run ("bc.sendSyncMessage([1, 2]); bc.sendSyncMessage([1, 2]);");
    EXPECT_EQ (callsText(), "[[1,2]]") << "an unchanged message is dropped";

    run ("bc.sendSyncMessage([3, undefined]);");
    EXPECT_EQ (numCalls(), 1) << "an undefined value stores but calls nobody";
    // The incomplete message has replaced the stored values even though no target was called.
    EXPECT_TRUE (broadcaster()->getLastValues()[1].isUndefined());

    // A shorter array is reported; its missing value is undefined, so nothing is delivered.
    script_test::LogCapture log;
    run ("bc.sendSyncMessage([4]);");
    EXPECT_TRUE (log.lastScriptError().contains ("argument amount mismatch. Expected: 2"));
    EXPECT_EQ (numCalls(), 1);
    // The value that was given is stored in spite of the error.
    EXPECT_EQ ((int) broadcaster()->getLastValues()[0], 4);

    // The stored values are now 4 and undefined, so the first [5, 6] would count as a change
    // anyway. The second is the one that needs queue mode to get through.
    run ("bc.setEnableQueue(true); bc.sendSyncMessage([5, 6]); bc.sendSyncMessage([5, 6]);");
    EXPECT_EQ (callsText(), "[[1,2],[5,6],[5,6]]") << "queue mode sends unchanged messages too";

    // Bypassed: stored, not delivered; enabling again with a synchronous resend delivers.
    run ("bc.setEnableQueue(false); bc.setBypassed(true, false, false); bc.sendSyncMessage([7, 8]);");
    EXPECT_EQ (numCalls(), 3);
    // The second argument asks for a resend of the stored values, which are the [7, 8] that
    // arrived during the bypass.
    run ("bc.setBypassed(false, true, SyncNotification);");
    EXPECT_EQ (callsText(), "[[1,2],[5,6],[5,6],[7,8]]");

    // Realtime mode reaches the targets even while bypassed.
    run ("bc.setBypassed(true, false, false); bc.setRealtimeMode(true); bc.sendSyncMessage([9, 10]);");
    // Four calls from before plus the one made in realtime mode.
    EXPECT_EQ (numCalls(), 5);
}

// Without the queue, the waiting job reads the newest value when it runs, so two sends give one
// call. With the queue, each message keeps its own value and its own call.
TEST_F (BroadcasterFixture, AsynchronousSendsMergeUnlessQueued)
{
    ASSERT_TRUE (compile ("[\"a\"]", "bc.addListener(\"\", \"t\", function(a) { calls.push(a); });\n").wasOk());

    // Both sends happen inside one script task; the job runs after it, with the newest value.
    run ("bc.sendAsyncMessage(1); bc.sendAsyncMessage(2);");
    // The sends return before the target is called; the list is complete once the script thread
    // has worked off its jobs.
    ASSERT_TRUE (processor.waitForScriptThread());
    EXPECT_EQ (callsText(), "[2]");

    run ("bc.setEnableQueue(true); bc.sendAsyncMessage(3); bc.sendAsyncMessage(4);");
    ASSERT_TRUE (processor.waitForScriptThread());
    EXPECT_EQ (callsText(), "[2,3,4]");
}

// Mouse events are not merged like other asynchronous sends, even though queue mode is off here:
// losing the press because a release followed quickly would break the targets' logic.
TEST_F (BroadcasterFixture, EveryMouseEventReachesTheTargetsWithItsOwnValues)
{
    ASSERT_TRUE (compile ("{\"id\": \"bcKnobMouse\", \"args\": [\"component\", \"event\"]}",
                          "bc.attachToComponentMouseEvents([\"k1\", \"k2\", \"nothing\"], \"Clicks Only\", \"\");\n"
                          "bc.addListener(\"\", \"t\", function(c, e) { calls.push(c.getId() + (e.clicked ? \":down\" : \":up\")); });\n")
                    .wasOk());

    // The source registered the broadcaster on the two knobs that exist, at "Clicks Only".
    for (auto* name : { "k1", "k2" })
    {
        // The third name in the script, "nothing", belongs to no component and is passed over
        // without failing the compile.
        auto listeners = processor.component (name)->getMouseListeners();
        ASSERT_EQ (listeners.size(), 1) << name;
        EXPECT_EQ (listeners[0].level, MouseListenerRegistration::clicksOnly);
    }

    auto* bc = broadcaster();
    ASSERT_NE (bc, nullptr);
    // Two components attached in one call count as one source.
    EXPECT_EQ (bc->getNumSources(), 1);

    auto eventObject = [] (bool clicked)
    {
        // The var returned below takes over the new object by reference counting.
        auto* o = new juce::DynamicObject();
        o->setProperty ("clicked", clicked);
        o->setProperty ("mouseUp", ! clicked);
        return juce::var (o);
    };

    // The script thread is busy while a press and a release come in: both arrive, in order.
    juce::WaitableEvent release, started;
    // Occupies the script thread from inside a task, so that both events below must wait. The wait
    // is limited to five seconds, so the task ends even if nobody signals it.
    std::thread busy ([&] { processor.runOnScriptThread ([&] { started.signal(); release.wait (5000); }); });
    // Goes on when the task is really running; otherwise the first event could be handled before
    // the second arrives.
    ASSERT_TRUE (started.wait (5000));

    const juce::var k1 (processor.component ("k1"));
    bc->mouseCallbackReceived (k1, eventObject (true));
    bc->mouseCallbackReceived (k1, eventObject (false));
    release.signal();
    busy.join();

    ASSERT_TRUE (processor.waitForScriptThread());
    EXPECT_EQ (callsText(), "[\"k1:down\",\"k1:up\"]");

    // An unknown level is reported and admits nothing.
    script_test::LogCapture log;
    run ("bc.attachToComponentMouseEvents(\"k1\", \"clicks only\", \"\");");
    // Level names are compared with their case, so "clicks only" is not "Clicks Only".
    EXPECT_TRUE (log.lastScriptError().contains ("illegal callback level: clicks only"));
    // The registration is still added, but with level -1, which matches no event.
    EXPECT_EQ (processor.component ("k1")->getMouseListeners().getLast().level, -1);
}

// A delayed message replaces the one still waiting, and the same holds for delayed calls. The test
// pumps for longer than the delay, so that a call which should have been dropped has time to show
// up.
TEST_F (BroadcasterFixture, DelayedMessagesSendOnlyTheLastAndDelayedCallsCancel)
{
    ASSERT_TRUE (compile ("[\"a\", \"b\"]",
                          "bc.addListener(\"\", \"t\", function(a, b) { calls.push([a, b]); });\n"
                          "var delayed = [];\n").wasOk());

    run ("bc.sendMessageWithDelay([1, 2], 100); bc.sendMessageWithDelay([3, 4], 100);");
    ASSERT_TRUE (test::pumpUntil ([&] { return numCalls() > 0; }, 5000));
    // 250 ms is well past the 100 ms delay, so a first message that was not replaced would have
    // arrived by now.
    test::pumpMessages (250);
    EXPECT_EQ (callsText(), "[[3,4]]");

    run ("bc.callWithDelay(50, [1], function(x) { delayed.push(x); });");
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) processor.eval ("delayed.length") == 1; }, 5000));

    script_test::LogCapture log;
    // The second call passes 1 where an array is needed. It has already cancelled the waiting call
    // when the error is reported, so after 300 ms the list still has its one entry.
    run ("bc.callWithDelay(100, [2], function(x) { delayed.push(x); }); bc.callWithDelay(100, 1, function(x) { delayed.push(x); });");
    EXPECT_TRUE (log.lastScriptError().contains ("argArray must be an array"));
    test::pumpMessages (300);
    EXPECT_EQ ((int) processor.eval ("delayed.length"), 1) << "the second call cancelled the first and made none";
}

// A queued job must notice that its broadcaster is gone and report it instead of calling into it.
// Keeping the script thread busy makes the order certain: send, release, then run the job.
TEST_F (BroadcasterFixture, AJobOutlivingItsBroadcasterReportsADanglingListener)
{
    ASSERT_TRUE (compile ("[\"a\"]", "bc.addListener(\"\", \"t\", function(a) { calls.push(a); });\n").wasOk());

    juce::WaitableEvent release, started;
    std::thread busy ([&] { processor.runOnScriptThread ([&] { started.signal(); release.wait (5000); }); });
    ASSERT_TRUE (started.wait (5000));

    {
        // This is the sole reference, so the broadcaster goes away at the closing brace while its
        // job is still waiting behind the busy task.
        ScriptBroadcaster::Ptr own (new ScriptBroadcaster (&processor, juce::var ("x")));
        own->sendAsyncMessage (juce::var (1));
    }

    release.signal();
    busy.join();
    ASSERT_TRUE (processor.waitForScriptThread());
    // The report arrives in the processor's error list, because no caller is left to receive a
    // result.
    EXPECT_TRUE (processor.errors.contains ("dangling listener")) << processor.errors.joinIntoString (" | ");
}

namespace
{
/** A C++ target that fails for the value "bad" in the first argument and counts its calls. */
struct JudgingTarget : public ScriptBroadcaster::TargetBase
{
    JudgingTarget() : TargetBase ({}, ScriptBroadcaster::Metadata (juce::var ("judge"), true)) {}

    juce::Identifier getItemId() const override { return "Judge"; }

    // Judges the first argument alone; an empty list passes. The call is counted before the
    // decision, so failed calls count too.
    juce::Result callSync (const juce::Array<juce::var>& args) override
    {
        calls.fetch_add (1);
        return ! args.isEmpty() && args.getReference (0).toString() == "bad" ? juce::Result::fail ("bad value")
                                                                             : juce::Result::ok();
    }

    // Atomic because two threads may send at the same time.
    std::atomic<int> calls { 0 };
};

// Calls the broadcaster in the way a native callback is called. The argument object just points
// into the array, so the values must stay alive until call() returns, which the caller's array
// does.
juce::Result callAsCallback (ScriptBroadcaster& b, const juce::Array<juce::var>& values)
{
    const juce::var::NativeFunctionArgs args (juce::var(), values.getRawDataPointer(), values.size());
    return b.call (nullptr, args, nullptr);
}
} // namespace

// What a call of the broadcaster as a callback, or a forwarding broadcaster, returns belongs to
// that call: a send that failed before on another thread (the script's) is not reported again
// by a later call that sends nothing or only queues its message.
TEST_F (BroadcasterFixture, EveryEntryReturnsTheResultOfItsOwnSendNotAnEarlierOne)
{
    struct Case
    {
        const char* name;
        const char* definition;
        const char* setUp;
        // Takes the fixture as an argument, since the table is built before the broadcaster of the
        // case exists.
        std::function<juce::Result (BroadcasterFixture&)> entry;
    };

    // In the first case "bad" equals the stored value, so the change check drops the call and the
    // judge is not asked again. The others queue or pass on a message, and their result is due
    // before any target has judged it.
    const Case cases[] = {
        { "a synchronous call with the values the failed send left", "[\"a\"]", "",
          [] (BroadcasterFixture& f) { return callAsCallback (*f.broadcaster(), { "bad" }); } },
        { "a call that queues its message (the broadcaster has a source)", "[\"a\"]",
          "bc.attachToComponentValue(\"k1\", \"src\");",
          [] (BroadcasterFixture& f) { return callAsCallback (*f.broadcaster(), { "good" }); } },
        { "a call of a radio group's broadcaster", "[\"a\"]",
          "const var r1 = Content.addButton(\"r1\", 0, 120); r1.set(\"radioGroup\", 3); bc.attachToRadioGroup(3, \"radio\");",
          [] (BroadcasterFixture& f) { return callAsCallback (*f.broadcaster(), { f.processor.eval ("r1"), true }); } },
        { "a forwarding target whose receiver queues", "[\"a\"]",
          "const var fw = Engine.createBroadcaster({\"v\": 0}); bc.attachToOtherBroadcaster(fw, 0, false, \"fw\");",
          [] (BroadcasterFixture& f)
          {
              auto* fw = dynamic_cast<ScriptBroadcaster*> (f.processor.eval ("fw").getObject());
              // attachToOtherBroadcaster gave fw a target that forwards to bc. It is the last one
              // in fw's list and is called here directly, as a send of fw would do.
              return fw != nullptr ? fw->getTarget (fw->getNumTargets() - 1)->callSync ({ "good" }) : juce::Result::fail ("no fw");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (compile (c.definition, c.setUp).wasOk());
        auto* b = broadcaster();
        ASSERT_NE (b, nullptr);

        auto* judge = new JudgingTarget();
        // Must be in place before the failing send, as it is the target that makes it fail.
        b->appendTargetUnsorted (judge);

        // The script thread's send fails (the forwarding case sends straight, as the script would).
        std::thread ([b] { b->sendMessageInternal (juce::var (juce::Array<juce::var> { "bad" }), true); }).join();
        // Shows that the earlier failure is really stored in the broadcaster; without it the check
        // below would prove nothing.
        ASSERT_TRUE (b->getLastResult().failed());

        const auto r = c.entry (*this);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        // Lets messages queued by this case arrive before the next compile replaces the
        // broadcaster.
        ASSERT_TRUE (processor.waitForScriptThread());
    }
}

// Calls from two threads at once (the message thread's component callback, another thread's):
// each gets the result of its own send, and its targets see its own values.
TEST_F (BroadcasterFixture, CallsFromTwoThreadsAtOnceEachGetTheirOwnResult)
{
    ASSERT_TRUE (compile ("[\"a\", \"i\"]").wasOk());
    auto* b = broadcaster();
    ASSERT_NE (b, nullptr);
    b->setEnableQueue (true); // every call sends, changed or not
    auto* judge = new JudgingTarget();
    b->appendTargetUnsorted (judge);

    // Hides the fixture's numCalls() within this test; the calls are counted by the judge instead.
    constexpr int numCalls = 20000;
    // A start gate: each thread adds itself and waits for the count to reach two, so that their
    // loops overlap.
    std::atomic<int> ready { 0 };
    // Counted apart, as a failure lost and a failure picked up from the other thread are different
    // errors.
    std::atomic<int> wrongBad { 0 }, wrongGood { 0 };
    juce::CriticalSection firstWrongLock;
    juce::String firstWrong;

    auto caller = [&] (const char* value, std::atomic<int>& wrong)
    {
        ready.fetch_add (1);

        while (ready.load() < 2)
            std::this_thread::yield();

        for (int i = 0; i < numCalls; ++i)
        {
            // The running number makes each message of a thread distinct and helps to place a
            // wrong result in the failure text.
            const auto r = callAsCallback (*b, { juce::var (value), juce::var (i) });

            // A result is wrong when "bad" is ok or "good" is not. The counter rises for each
            // wrong result, but its old value is 0 just once per thread, so the text keeps the
            // first of each.
            if (r.wasOk() != (juce::String (value) != "bad") && wrong.fetch_add (1) == 0)
            {
                // Both threads may write their first wrong result at the same time, and a
                // juce::String can't be changed from two threads at once.
                const juce::ScopedLock sl (firstWrongLock);
                firstWrong << value << " " << i << ": " << (r.wasOk() ? juce::String ("ok") : r.getErrorMessage()) << "\n";
            }
        }
    };

    std::thread bad ([&] { caller ("bad", wrongBad); });
    std::thread good ([&] { caller ("good", wrongGood); });
    // Both threads must have ended before the counters and the text are read without the lock.
    bad.join();
    good.join();

    EXPECT_EQ (wrongBad.load(), 0) << "failed sends reported as passed\n" << firstWrong;
    EXPECT_EQ (wrongGood.load(), 0) << "passed sends reported as failed";
    // 20000 calls from each thread make 40000 at the target, so none was dropped, merged or
    // delivered twice.
    EXPECT_EQ (judge->calls.load(), 2 * numCalls);
}

} // namespace quor::broadcaster_test
