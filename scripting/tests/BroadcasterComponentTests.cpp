// The broadcaster's targets and its interface, call and forwarding sources, with scripts run
// by a content test processor.
#include "BroadcasterTestFixture.h"
#include "ScriptTestSupport.h"

#include "quor_test/MessagePump.h"
#include "scripting/api_objects/BroadcasterItems.h"
#include "scripting/content/ScriptComponent.h"

namespace quor::broadcaster_test
{
namespace
{

// Two targets on one broadcaster are compared: a delay of 0 must act like a plain listener and see
// each send, while a delay of 80 ms must collapse a burst of sends into one late call.
TEST_F (BroadcasterFixture, ADelayedTargetOfZeroIsAListenerAndLaterOnesCallOnceWithTheNewestValues)
{
    // These scripts use bc, calls, k1 and k2 without declaring them, so the fixture's compile has
    // to supply them. The value 1 given for "a" is what makes the first call of the undelayed
    // target possible.
    ASSERT_TRUE (compile ("{\"a\": 1}",
                          "var late = [];\n"
                          "bc.addDelayedListener(0, \"\", \"now\", function(a) { calls.push(a); });\n"
                          "bc.addDelayedListener(80, \"\", \"later\", function(a) { late.push(a); });\n").wasOk());

    EXPECT_EQ (callsText(), "[1]") << "a delay of 0 is addListener, with its first call";
    EXPECT_EQ ((int) processor.eval ("late.length"), 0) << "a delayed target gets no first call";
    EXPECT_EQ (broadcaster()->getTarget (1)->getItemId().toString(), "Delayed Callback");

    // Both sends run in one script call, well inside the 80 ms wait. The undelayed target gets 2
    // and then 3, while the delayed one keeps the newest value and ends with [3].
    run ("bc.sendSyncMessage(2); bc.sendSyncMessage(3);");
    // The pump stops as soon as the first late call has arrived. The further 200 ms is longer than
    // the delay, so a second call still waiting for the value 2 or 3 would show up before the list
    // is compared.
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) processor.eval ("late.length") > 0; }, 5000));
    test::pumpMessages (200);
    EXPECT_EQ (processor.eval ("trace(late)").toString().removeCharacters (" \r\n\t"), "[3]");
    EXPECT_EQ (callsText(), "[1,2,3]");

    // A target removed with a waiting call never calls.
    run ("bc.sendSyncMessage(4); bc.removeListener(\"later\");");
    // The wait has to be longer than the 80 ms delay, or a call that was still due would be missed
    // and the unchanged length would prove nothing.
    test::pumpMessages (250);
    EXPECT_EQ ((int) processor.eval ("late.length"), 1);
}

// With 0 in place of a function the components take the message's last value. With a function they
// take its return value, and a missing return ends the run with an error. The three targets are
// used one after another, with the earlier one removed first so that a single target writes the
// values.
TEST_F (BroadcasterFixture, ComponentValueTargetsSetValuesOrFailAtTheFirstMissingReturn)
{
    // The list mixes two real components with an unknown name and a number. Neither stray entry
    // may fail the compile or keep k1 and k2 from being set.
    ASSERT_TRUE (compile ("[\"a\", \"b\"]",
                          "bc.addComponentValueListener([\"k1\", \"k2\", \"nothing\", 5], \"plain\", 0);\n").wasOk());

    run ("bc.sendSyncMessage([0.25, 0.5]);");
    EXPECT_DOUBLE_EQ ((double) processor.component ("k1")->getValue(), 0.5) << "the last value of the message";
    EXPECT_DOUBLE_EQ ((double) processor.component ("k2")->getValue(), 0.5);

    // The function gets the component's index in the list and then the message values. No send is
    // needed, because adding the target replays [0.25, 0.5]: k1 gets 0.5 * (0 + 2) = 1.0 and k2
    // gets 0.5 * (1 + 2) = 1.5.
    run ("bc.removeAllListeners(); bc.addComponentValueListener([\"k1\", \"k2\"], \"scaled\", function(i, a, b) { return b * (i + 2); });");
    EXPECT_DOUBLE_EQ ((double) processor.component ("k1")->getValue(), 1.0) << "the first call replays the values";
    EXPECT_DOUBLE_EQ ((double) processor.component ("k2")->getValue(), 1.5);

    run ("bc.removeAllListeners(); bc.addComponentValueListener([\"k1\", \"k2\"], \"silent\", function(i, a, b) { });");
    run ("bc.sendSyncMessage([0.1, 0.2]);");
    // The error is read from the broadcaster's last result, since a failing target does not show
    // in the script call itself. The values 1.0 and 1.5 checked next are those left by the
    // "scaled" target.
    EXPECT_EQ (broadcaster()->getLastResult().getErrorMessage(), "You need to return a value");
    EXPECT_DOUBLE_EQ ((double) processor.component ("k1")->getValue(), 1.0) << "the first component failed: nothing set";
    EXPECT_DOUBLE_EQ ((double) processor.component ("k2")->getValue(), 1.5);
}

// The first message value names the component that caused the change. A property target skips that
// component, so linked components can follow one another without writing back to the sender.
TEST_F (BroadcasterFixture, PropertyTargetsLeaveTheSendingComponentAlone)
{
    ASSERT_TRUE (compile ("[\"component\", \"property\", \"value\"]",
                          "bc.addComponentPropertyListener([\"k1\", \"k2\"], \"text\", \"p\", 0);\n").wasOk());

    // k1 is both a listed target and the sender here, so the text reaches k2 alone.
    run ("bc.sendSyncMessage([k1, \"text\", \"Hello\"]);");
    EXPECT_EQ (processor.component ("k2")->getPropertyValue ("text").toString(), "Hello");
    EXPECT_NE (processor.component ("k1")->getPropertyValue ("text").toString(), "Hello") << "message value 0 is never changed";

    // A switched-off target does nothing; an unknown property is reported once and fails.
    broadcaster()->getTarget (0)->enabled = false;
    run ("bc.sendSyncMessage([k1, \"text\", \"Off\"]);");
    EXPECT_EQ (processor.component ("k2")->getPropertyValue ("text").toString(), "Hello");

    // The capture has to exist before the script runs, because the unknown property is logged
    // while the listener is being added.
    script_test::LogCapture log;
    run ("bc.addComponentPropertyListener(\"k2\", [\"text\", \"nope\"], \"q\", 0);");
    EXPECT_TRUE (log.lines.joinIntoString ("\n").contains ("illegal property: nope"));
    // Target "p" is still switched off, so the failure comes from "q", the target just added with
    // the unknown property.
    run ("bc.sendSyncMessage([k1, \"text\", \"Again\"]);");
    EXPECT_EQ (broadcaster()->getLastResult().getErrorMessage(), "illegal property nope");

    // The broadcaster now has one argument where a property target needs three. The compile still
    // reports success, so the refusal has to be looked for in the log.
    ASSERT_TRUE (compile ("[\"a\"]", "bc.addComponentPropertyListener(\"k1\", \"text\", \"p\", 0);\n").wasOk());
    EXPECT_TRUE (log.lastScriptError().contains ("A Component property target must be added to a broadcaster with three arguments"));
}

TEST_F (BroadcasterFixture, RefreshTargetsRunTheirModeAndAnUnknownModeDoesNothing)
{
    ASSERT_TRUE (compile ("[\"a\"]", "bc.addComponentRefreshListener([\"k1\", \"k2\"], \"repaint\", \"r\");\n").wasOk());
    // The count is taken after the compile, so repaints requested while the components and the
    // target were set up do not enter the comparison.
    const int before = processor.component ("k1")->numRepaintRequests.load();
    run ("bc.sendSyncMessage(1);");
    EXPECT_EQ (processor.component ("k1")->numRepaintRequests.load(), before + 1);
    EXPECT_EQ (processor.component ("k2")->numRepaintRequests.load(), before + 1);

    // The knob is first moved to 0.7 so that the reset is visible: the send must bring it back to
    // 0. The earlier "repaint" target stays attached and runs on this send too.
    run ("k1.setValue(0.7); bc.addComponentRefreshListener(\"k1\", \"resetValueToDefault\", \"d\"); bc.sendSyncMessage(2);");
    EXPECT_DOUBLE_EQ ((double) processor.component ("k1")->getValue(), 0.0);

    script_test::LogCapture log;
    run ("bc.addComponentRefreshListener(\"k2\", \"x\", \"u\"); bc.addComponentRefreshListener(\"nothing\", \"repaint\", \"n\");");
    const auto lines = log.lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("Unknown refresh mode: x"));
    EXPECT_TRUE (lines.contains ("Can't find components for the given componentId object"));
    // The four are "r", "d", "u" and "n". A bad mode or an unknown component is logged but does
    // not keep the target from being added.
    EXPECT_EQ (broadcaster()->getNumTargets(), 4) << "both are still added";
    // Unlike an unknown property, the unknown mode and the missing component leave the result of a
    // later send ok.
    run ("bc.sendSyncMessage(3);");
    EXPECT_TRUE (broadcaster()->getLastResult().wasOk());
}

// Attaching to another broadcaster makes a source on bc and a target on the other one, and a send
// on the other travels through that target to bc's listeners. The test checks both ends, then the
// filter a transform function puts in between.
TEST_F (BroadcasterFixture, ForwardingTargetsPassMessagesOnOrOnlyWhatTheTransformReturnsAsAnArray)
{
    ASSERT_TRUE (compile ("[\"a\"]",
                          "const var o1 = Engine.createBroadcaster({\"v\": 1});\n"
                          "const var o2 = Engine.createBroadcaster({\"v\": 2});\n"
                          "bc.addListener(\"\", \"t\", function(a) { calls.push(a); });\n"
                          "bc.attachToOtherBroadcaster([o1, 7, \"o2\", o2], 0, true, \"others\");\n").wasOk());

    // bc was created without values, so its listener got no call when it was added. The 1 and the
    // 2 are the values of o1 and o2, delivered by the attach.
    EXPECT_EQ (callsText(), "[1,2]") << "one initial call per other broadcaster, with its values";
    auto* o1 = dynamic_cast<ScriptBroadcaster*> (processor.eval ("o1").getObject());
    ASSERT_NE (o1, nullptr);
    EXPECT_EQ (o1->getNumTargets(), 1);
    EXPECT_EQ (broadcaster()->getSource (0)->createChildArray().size(), 2) << "the number and the text are skipped";

    run ("o1.sendSyncMessage(5);");
    EXPECT_EQ (callsText(), "[1,2,5]");

    // A transform that returns no array forwards nothing and succeeds.
    run ("const var o3 = Engine.createBroadcaster({\"v\": 1}); bc.attachToOtherBroadcaster(o3, function(v) { return 5; }, true, \"o3\");");
    // The transform returns the number 5, not an array, so the 9 goes no further. The 1 that o3
    // did add to the list came with the attach, which passes o3's own value on without the
    // transform's result.
    run ("o3.sendSyncMessage(9);");
    EXPECT_TRUE (processor.eval ("o3").getObject() != nullptr);
    EXPECT_EQ (callsText(), "[1,2,5,1]") << "only o3's initial call";
    EXPECT_TRUE (dynamic_cast<ScriptBroadcaster*> (processor.eval ("o3").getObject())->getLastResult().wasOk());
}

// Two broadcasters forward to each other, first with a transform that changes the value at each
// step and then through their queues. Both rings must come to an end: the first is checked by its
// number of calls and errors, the second by a count that stops growing.
TEST_F (BroadcasterFixture, ForwardingCyclesAreCutAtAFixedDepthWithOneError)
{
    script_test::LogCapture log;

    // Synchronous: each step changes the value, so without a cut this would recurse forever.
    ASSERT_TRUE (compile ("[\"a\"]",
                          "const var other = Engine.createBroadcaster([\"a\"]);\n"
                          "bc.attachToOtherBroadcaster(other, function(a) { return [a + 1]; }, true, \"from other\");\n"
                          "other.attachToOtherBroadcaster(bc, function(a) { return [a + 1]; }, true, \"from bc\");\n"
                          "bc.addListener(\"\", \"t\", function(a) { calls.push(a); });\n").wasOk());
    run ("bc.sendSyncMessage(0);");
    // The listener sits on bc, which is reached at every second step of the ring, so about half
    // the permitted depth shows up as calls. The 2 added leaves room for calls at the ends of the
    // chain.
    EXPECT_LE (numCalls(), ScriptBroadcaster::maxForwardDepth / 2 + 2);
    // Without a lower bound the test would also pass if nothing were forwarded at all.
    EXPECT_GT (numCalls(), 2);

    int cycleErrors = 0;

    for (const auto& l : log.lines)
        if (l.contains ("forwarding broadcasters (a cycle?)"))
            ++cycleErrors;

    EXPECT_GE (cycleErrors, 1);
    EXPECT_LE (cycleErrors, 2) << "one per broadcaster at most, however often the cycle is cut";

    // Queued: the job stream ends too.
    ASSERT_TRUE (compile ("[\"a\"]",
                          "const var other = Engine.createBroadcaster([\"a\"]);\n"
                          "bc.setEnableQueue(true); other.setEnableQueue(true);\n"
                          "bc.attachToOtherBroadcaster(other, 0, false, \"from other\");\n"
                          "other.attachToOtherBroadcaster(bc, 0, false, \"from bc\");\n"
                          "bc.addListener(\"\", \"t\", function(a) { calls.push(a); });\n").wasOk());
    run ("bc.sendAsyncMessage(1);");
    // More than two calls from one send show that the message really went round the ring before
    // the test checks that it stops.
    ASSERT_TRUE (test::pumpUntil ([&] { return numCalls() > 2; }, 5000));
    ASSERT_TRUE (processor.waitForScriptThread());
    test::pumpMessages (100);
    // The count is taken once the script thread has finished and 100 ms of messages have been
    // handled. It is compared again after another 200 ms, and a ring still running would have
    // raised it by then.
    const int settled = numCalls();
    test::pumpMessages (200);
    EXPECT_EQ (numCalls(), settled) << "no endless job stream";
    EXPECT_LE (settled, ScriptBroadcaster::maxForwardDepth);
}

// Both broadcasters attach to the value of k1. The one attached last receives the later reports,
// and the first one's count must stay as it was.
TEST_F (BroadcasterFixture, AValueSourceTakesOverTheComponentsReports)
{
    ASSERT_TRUE (compile ("[\"component\", \"value\"]",
                          "const var second = Engine.createBroadcaster([\"component\", \"value\"]);\n"
                          "var secondCalls = [];\n"
                          "bc.addListener(\"\", \"t\", function(c, v) { calls.push(v); });\n"
                          "second.addListener(\"\", \"t\", function(c, v) { secondCalls.push(v); });\n"
                          "bc.attachToComponentValue(\"k1\", \"first\");\n"
                          "second.attachToComponentValue(\"k1\", \"second\");\n").wasOk());
    EXPECT_EQ (numCalls(), 2) << "the attach reports the current value, then the source's initial call";
    ASSERT_TRUE (processor.waitForScriptThread());
    // Taken after the script thread has finished, so calls left over from the two attaches are not
    // mistaken for a report of the new value.
    const auto before = numCalls();

    run ("k1.setValue(0.5);");
    // The wait is for the newer broadcaster's call. Once 0.5 has arrived there, the report has
    // been delivered, so an unchanged count on the first one is not just a matter of time.
    ASSERT_TRUE (test::pumpUntil ([&] { processor.waitForScriptThread(); return processor.eval ("trace(secondCalls)").toString().contains ("0.5"); }, 5000));
    EXPECT_EQ (numCalls(), before) << "the component reports to the newer broadcaster only";

    // A value change on the audio thread is reported from the message thread.
    processor.audioThreadId = juce::Thread::getCurrentThreadId();
    // The processor has been told that the current thread is its audio thread, so this call takes
    // the audio-thread path, which marks the report as pending and does not send it at once.
    processor.component ("k1")->setValue (0.75);
    // Reset before the messages are pumped, because the report is sent from this same thread,
    // which must count as the message thread again by then.
    processor.audioThreadId = nullptr;
    EXPECT_TRUE (processor.component ("k1")->isValueReportPending());
    ASSERT_TRUE (test::pumpUntil ([&] { processor.waitForScriptThread(); return processor.eval ("trace(secondCalls)").toString().contains ("0.75"); }, 5000));
}

// The group's current index starts from the broadcaster's default and then follows the button that
// turns on. The index counts the group's buttons from 0, so b2 is sent as 2.
TEST_F (BroadcasterFixture, RadioGroupsStartFromTheDefaultAndFollowTheButtonThatTurnsOn)
{
    ASSERT_TRUE (processor.compile ("var calls = [];\n"
                                    "const var b0 = Content.addButton(\"b0\", 0, 0); b0.set(\"radioGroup\", 5);\n"
                                    "const var b1 = Content.addButton(\"b1\", 0, 30); b1.set(\"radioGroup\", 5);\n"
                                    "const var b2 = Content.addButton(\"b2\", 0, 60); b2.set(\"radioGroup\", 5);\n"
                                    "const var bc = Engine.createBroadcaster({\"index\": 1});\n"
                                    "bc.addListener(\"\", \"t\", function(i) { calls.push(i); });\n"
                                    "bc.attachToRadioGroup(5, \"group\");\n").wasOk());
    EXPECT_EQ (callsText(), "[1,1]") << "the target's first call, then the group's initial call [1]";
    auto* radio = dynamic_cast<ScriptBroadcaster::RadioGroupListener*> (broadcaster()->getSource (0));
    ASSERT_NE (radio, nullptr);
    EXPECT_EQ (radio->buttons.size(), 3);
    EXPECT_EQ (radio->currentIndex, 1);

    run ("b2.setValue(1);");
    // The two calls from the setup plus one for b2 make three. Waiting for exactly that number
    // also fails if the button change is sent more than once.
    ASSERT_TRUE (test::pumpUntil ([&] { processor.waitForScriptThread(); return numCalls() == 3; }, 5000));
    EXPECT_EQ (callsText(), "[1,1,2]");
    EXPECT_FALSE ((bool) processor.component ("b1")->getValue()) << "the group moved to the new index";

    run ("b0.setValue(0);");
    ASSERT_TRUE (processor.waitForScriptThread());
    EXPECT_EQ (numCalls(), 3) << "a button turning off sends nothing";

    script_test::LogCapture log;
    run ("bc.attachToRadioGroup(9, \"none\");");
    EXPECT_TRUE (log.lastScriptError().contains ("No buttons with radio group 9 found"));
}

// The first part hides a parent and expects a message about its child. The second attaches to
// several properties at once and expects the messages to merge into one delivery of the newest.
TEST_F (BroadcasterFixture, VisibilityFollowsTheParentsAndPropertiesCoalesceIntoOneDelivery)
{
    ASSERT_TRUE (processor.compile ("var calls = [];\n"
                                    "const var p = Content.addPanel(\"p\", 0, 0);\n"
                                    "const var k = Content.addKnob(\"k\", 0, 0); k.set(\"parentComponent\", \"p\");\n"
                                    "const var bc = Engine.createBroadcaster([\"id\", \"visible\"]);\n"
                                    "bc.addListener(\"\", \"t\", function(id, v) { calls.push([id, v]); });\n"
                                    "bc.attachToComponentVisibility(\"k\", \"vis\");\n"
                                    "const var props = Engine.createBroadcaster([\"c\", \"p\", \"v\"]);\n"
                                    "var propCalls = [];\n"
                                    "props.addListener(\"\", \"t\", function(c, id, v) { propCalls.push(id); });\n").wasOk());
    ASSERT_TRUE (processor.waitForScriptThread());
    const auto before = numCalls();

    // Only the panel is hidden and the knob's own property is not touched, so the message for "k"
    // has to come from looking at its parents as well.
    run ("p.set(\"visible\", false);");
    ASSERT_TRUE (test::pumpUntil ([&] { processor.waitForScriptThread(); return numCalls() > before; }, 5000));
    // The last bracket closes the list of calls, so the text ends with two: one for the pair and
    // one for the list.
    EXPECT_TRUE (callsText().endsWith ("[\"k\",false]]")) << callsText();

    // The first attach names a component that does not exist and adds no call. The second produces
    // one message for each of "text", "min" and "max", and "max" is the newest when the delivery
    // happens.
    run ("props.attachToComponentProperties(\"k1nope\", \"text\", \"none\"); props.attachToComponentProperties(\"k\", [\"text\", \"min\", \"max\"], \"three\");");
    ASSERT_TRUE (test::pumpUntil ([&] { processor.waitForScriptThread(); return (int) processor.eval ("propCalls.length") > 0; }, 5000));
    // A first delivery has arrived at this point. The extra 100 ms gives separate deliveries of
    // the other two properties time to show.
    test::pumpMessages (100);
    ASSERT_TRUE (processor.waitForScriptThread());
    EXPECT_EQ (processor.eval ("trace(propCalls)").toString().removeCharacters (" \r\n\t"), "[\"max\"]") << "three messages, one delivery";

    script_test::LogCapture log;
    run ("props.attachToComponentProperties(\"k\", [\"text\", \"bogus\"], \"bad\");");
    // The log is polled because the error need not be there yet when the script call returns.
    ASSERT_TRUE (test::pumpUntil ([&] { return log.lines.joinIntoString ("\n").contains ("Illegal property id: bogus"); }, 5000));
}

TEST_F (BroadcasterFixture, TheSizeSourceStartsWithTheInterfaceSize)
{
    ASSERT_TRUE (processor.compile ("var calls = [];\n"
                                    "Content.makeFrontInterface(1120, 740);\n"
                                    "const var bc = Engine.createBroadcaster([\"w\", \"h\"]);\n"
                                    "bc.addListener(\"\", \"t\", function(w, h) { calls.push([w, h]); });\n"
                                    "bc.attachToInterfaceSize(\"size\");\n"
                                    "var first = trace(calls[0]);\n").wasOk());
    // The listener is added while the broadcaster has no values, so it gets no call then. The
    // first entry in the list is therefore the one made by the attach, with the size set at the
    // top of the script.
    EXPECT_EQ (processor.eval ("first").toString().removeCharacters (" \r\n\t"), "[1120,740]");
    EXPECT_EQ (broadcaster()->getSource (0)->getItemId().toString(), "InterfaceSizeListener");
}

// Locations in the script that call the broadcaster are gathered under one source, while each
// object that uses it as a callback gets a source of its own. The difference shows in the first
// calls of a target added later.
TEST_F (BroadcasterFixture, CallLocationsMakeOneSourceAndObjectsUsingTheBroadcasterMakeOneEach)
{
    ASSERT_TRUE (compile ("[\"a\", \"b\"]").wasOk());
    auto* bc = broadcaster();
    ASSERT_NE (bc, nullptr);

    EXPECT_TRUE (bc->addLocationForFunctionCall ("sendMessage", "Script.js", 10));
    // "a" is accepted because it is one of the broadcaster's two arguments. It joins the source
    // made by the call before it.
    EXPECT_TRUE (bc->addLocationForFunctionCall ("a", "Script.js", 20));
    EXPECT_FALSE (bc->addLocationForFunctionCall ("sendMessage", "Script.js", 10)) << "a repeat is refused";
    EXPECT_FALSE (bc->addLocationForFunctionCall ("reset", "Script.js", 30)) << "only sendMessage and the arguments";
    ASSERT_EQ (bc->getNumSources(), 1);
    EXPECT_EQ (bc->getSource (0)->getItemId().toString(), "ScriptFunctionCalls");
    EXPECT_EQ (bc->getSource (0)->metadata.colour, 0xFFC65638u);
    EXPECT_EQ (bc->getSource (0)->createChildArray().size(), 2);

    // Two objects that take the broadcaster as their callback: two sources. A target added
    // before the message is complete gets no first call; afterwards it does.
    bc->registerCaller (nullptr, "onClick");
    bc->registerCaller (nullptr, "onTimer");
    // One source for all the call locations and two for the registered callers.
    EXPECT_EQ (bc->getNumSources(), 3);
    EXPECT_EQ (bc->getSource (2)->getItemId().toString(), "onTimer");
    run ("bc.addListener(\"\", \"early\", function(a, b) { calls.push(a); });");
    EXPECT_EQ (numCalls(), 0);
    run ("bc.sendSyncMessage([1, 2]); bc.addListener(\"\", \"late\", function(a, b) { calls.push(a * 10); });");
    // The 1 is the early target's call for the message. The late target then gets 1 * 10 from
    // "onClick" and again from "onTimer", while the source of the call locations adds no first
    // call.
    EXPECT_EQ (callsText(), "[1,10,10]") << "the late target's first call comes from each object source";
}

} // namespace
} // namespace quor::broadcaster_test

namespace quor::broadcaster_test
{
namespace
{
// The menu's states come from a script function that is asked at certain moments, with the answers
// kept for later reads. The count of "enabled" questions shows when it is asked: at the attach,
// after a send and on an explicit refresh.
TEST_F (BroadcasterFixture, ContextMenusCacheTheirStatesAndEveryComponentShowsTheFirstSource)
{
    ASSERT_TRUE (compile ("[\"component\", \"index\"]",
                          "var enabledAsked = 0;\n"
                          "bc.attachToContextMenu([\"k1\", \"k2\"], function(state, i) { if (state == \"enabled\") enabledAsked++;\n"
                          "    return state == \"text\" ? \"t\" + i : (state == \"enabled\" ? i != 1 : i == 0); },\n"
                          "    [\"A\", \"B\", \"C {DYNAMIC}\"], \"first\", false);\n"
                          "bc.attachToContextMenu(\"k2\", function(state, i) { return true; }, [\"X\"], \"second\", true);\n").wasOk());

    auto* bc = broadcaster();
    EXPECT_TRUE (bc->isQueueEnabled());
    // The function of the second menu does not touch the counter, so the three come from the items
    // of "first" alone.
    EXPECT_EQ ((int) processor.eval ("enabledAsked"), 3) << "one refresh of three items at the attach";

    for (auto* name : { "k1", "k2" })
    {
        SCOPED_TRACE (name);
        const auto listeners = processor.component (name)->getMouseListeners();
        // k2 was given two menus and still has one registration, the one made by "second".
        ASSERT_EQ (listeners.size(), 1) << "a second menu on the component replaces the first registration";
        const auto& r = listeners[0];
        EXPECT_EQ (r.level, MouseListenerRegistration::contextMenu);
        EXPECT_EQ (r.delayMs, 60);
        // For k2 this is the less obvious case: its registration was made with the single item
        // "X", yet the list it gives is that of "first".
        EXPECT_EQ (r.itemListFunction(), juce::StringArray ({ "A", "B", "C {DYNAMIC}" })) << "the first source's items";
        // The script function's last branch answers the tick state, which is true for item 0
        // alone. The enabled state is true for all items but number 1.
        EXPECT_TRUE ((bool) r.tickFunction (0));
        EXPECT_FALSE ((bool) r.tickFunction (1));
        EXPECT_TRUE ((bool) r.enabledFunction (0));
        EXPECT_FALSE ((bool) r.enabledFunction (1));
        EXPECT_TRUE ((bool) r.enabledFunction (2));
        EXPECT_EQ (r.itemTextFunction (2).toString(), "t2");
        EXPECT_FALSE ((bool) r.tickFunction (7)) << "out of range";
    }

    // The last argument of the attach picks the mouse button. k2 opens on the left because the
    // later registration, made with true, replaced the earlier one; k1 keeps the right button of
    // "first".
    EXPECT_EQ (processor.component ("k2")->getMouseListeners()[0].popupModifiers, (int) juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (processor.component ("k1")->getMouseListeners()[0].popupModifiers, (int) juce::ModifierKeys::rightButtonModifier);

    // A choice arrives as (component, index); after the send the states are asked again.
    run ("bc.addListener(\"\", \"t\", function(c, i) { calls.push(c.getId() + i); });");
    bc->mouseCallbackReceived (juce::var (processor.component ("k1")), 2);
    ASSERT_TRUE (processor.waitForScriptThread());
    // The listener joins the component's id and the chosen index, so "k1" and 2 read as "k12".
    EXPECT_EQ (callsText(), "[\"k12\"]");
    // Three questions at the attach and three after the send. The reads through the registrations
    // above added none, which shows that they use the kept answers.
    EXPECT_EQ ((int) processor.eval ("enabledAsked"), 6);
    run ("bc.refreshContextMenuState();");
    EXPECT_EQ ((int) processor.eval ("enabledAsked"), 9);

    // Removing the first source takes its registrations along.
    run ("bc.removeSource(\"first\");");
    // k1 had its registration from "first" alone, so its list must now be empty.
    EXPECT_TRUE (processor.component ("k1")->getMouseListeners().isEmpty());
}
} // namespace
} // namespace quor::broadcaster_test
