// Script references to global cables and to the routing manager: input ranges, callbacks
// (synchronous only for inline functions, asynchronous ones coalesced per tick), macro and
// module-parameter targets, and the event-data table.

#include "ApiTestTree.h"
#include "ScriptObjectFixture.h"
#include "scripting/api_objects/GlobalCableReference.h"
#include "scripting/api_objects/GlobalRoutingManagerReference.h"

#include <thread>

namespace quor::api_test
{
namespace
{
using Manager = nodeflow::routing::GlobalRoutingManager;

Manager::Cable* cableOf (MainController& mc, const char* id)
{
    auto* m = mc.getGlobalRoutingManager();
    auto slot = m != nullptr ? m->getSlot (id, Manager::SlotType::Cable) : nullptr;
    return static_cast<Manager::Cable*> (slot.get());
}
} // namespace

TEST (GlobalCableScript, InputRangesConvertBothWays)
{
    ApiTreeFixture f;
    ASSERT_EQ (f.run ("const var rm = Engine.getGlobalRoutingManager();\n"
                      "const var c = rm.getCable(\"ranged\");"),
               "");

    // Each row: the statements, then the expected normalised value and value in range.
    struct Row { const char* code; double normalised, value; };
    const Row rows[] = {
        { "c.setValue(0.3);", 0.3, 0.3 },                                   // a fresh reference is the identity
        { "c.setValue(1.7);", 1.0, 1.0 },                                   // the cable clamps
        { "c.setRange(0, 100); c.setValue(50);", 0.5, 50.0 },
        { "c.setValue(250);", 1.0, 100.0 },
        { "c.setRangeWithStep(0, 10, 2); c.setValue(5);", 0.4, 4.0 },        // 5 is cut to 4 first
        { "c.setValueNormalised(0.55);", 0.55, 4.0 },                        // 5.5 stepped to 4
        { "c.setRangeWithStep(0, 1, 0.25); c.setValue(0.3);", 0.3, 0.3 },    // 0..1 with a step is the identity
        { "c.setRangeWithSkew(0, 1, 0.5); c.setValue(0.3);", 0.3, 0.3 },     // skew 1: the identity
        { "c.setRangeWithSkew(0, 100, 25); c.setValue(25);", 0.5, 25.0 },
        { "c.setRange(100, 0); c.setValue(25);", 0.75, 25.0 },              // a descending range
        { "c.setRangeWithStep(0, 10, 0); c.setValue(5);", 0.5, 5.0 },        // step 0 is no step
    };

    for (const auto& r : rows)
    {
        ASSERT_EQ (f.run (r.code), "") << r.code;
        EXPECT_NEAR ((double) f.eval ("c.getValueNormalised()"), r.normalised, 1e-9) << r.code;
        EXPECT_NEAR ((double) f.eval ("c.getValue()"), r.value, 1e-9) << r.code;
    }

    // A range without extent or with a mid point outside: located errors, the range stays.
    for (auto* bad : { "c.setRange(3, 3);", "c.setRangeWithStep(Math.sqrt(-1), 1, 0);", "c.setRangeWithSkew(0, 10, 20);" })
    {
        const auto error = f.run (bad);
        EXPECT_TRUE (error.startsWith ("Line 1, column ")) << bad << ": " << error;
    }

    EXPECT_NEAR ((double) f.eval ("c.getValue()"), 5.0, 1e-9);

    // Two references to one cable: a value set through one is read through the other.
    ASSERT_EQ (f.run ("const var d = rm.getCable(\"ranged\"); d.setValueNormalised(0.25);"), "");
    EXPECT_NEAR ((double) f.eval ("c.getValueNormalised()"), 0.25, 1e-12);
    EXPECT_FALSE ((bool) f.eval ("c == d"));
}

TEST (GlobalCableScript, SynchronousCallbacksRunOnlyForInlineFunctions)
{
    ApiTreeFixture f;
    ASSERT_EQ (f.run ("var heardInline = [];\n"
                      "var heardPlain = [];\n"
                      "inline function onInline(v) { heardInline.push(v); }\n"
                      "function onPlain(v) { heardPlain.push(v); }\n"
                      "const var c = Engine.getGlobalRoutingManager().getCable(\"sync\");\n"
                      "c.setRange(0, 10);\n"
                      "c.setValue(2);\n"
                      "c.registerCallback(onPlain, SyncNotification);\n"
                      "c.registerCallback(onInline, true);"),
               "");

    EXPECT_EQ ((int) f.eval ("heardInline.length"), 1) << "once at registration";
    EXPECT_NEAR ((double) f.eval ("heardInline[0]"), 2.0, 1e-9);

    // A send from another thread (a node on the audio thread, say) runs it there, at once.
    auto* cable = cableOf (f.tree.mc, "sync");
    ASSERT_NE (cable, nullptr);
    std::thread sender ([cable] { cable->sendValue (nullptr, 0.5); });
    sender.join();

    EXPECT_EQ ((int) f.eval ("heardInline.length"), 2);
    EXPECT_NEAR ((double) f.eval ("heardInline[1]"), 5.0, 1e-9);
    EXPECT_EQ ((int) f.eval ("heardPlain.length"), 0) << "an ordinary function never runs synchronously";

    // Deregistering: the first holder of the function; a function never registered: false.
    EXPECT_TRUE ((bool) f.eval ("c.deregisterCallback(onInline)"));
    EXPECT_FALSE ((bool) f.eval ("c.deregisterCallback(onInline)"));
    ASSERT_EQ (f.run ("c.setValue(9);"), "");
    EXPECT_EQ ((int) f.eval ("heardInline.length"), 2);
    EXPECT_FALSE ((bool) f.eval ("c.deregisterCallback(5)"));
}

TEST (GlobalCableScript, MacroTargetsFollowTheCable)
{
    ApiTreeFixture f;
    auto* macros = f.tree.mc.getMacroManager().getMacroChain();
    ASSERT_NE (macros, nullptr);
    auto* macro2 = macros->getMacroControlData (2);
    ASSERT_NE (macro2, nullptr);

    ASSERT_EQ (f.run ("const var c = Engine.getGlobalRoutingManager().getCable(\"macro\");\n"
                      "c.connectToMacroControl(2, false, true);"),
               "");
    auto* cable = cableOf (f.tree.mc, "macro");
    EXPECT_EQ (cable->getNumOwnedTargets(), 0) << "not a target: nothing changes";

    ASSERT_EQ (f.run ("c.connectToMacroControl(2, true, true); c.connectToMacroControl(2, true, true); c.setValueNormalised(0.5);"), "");
    EXPECT_EQ (cable->getNumOwnedTargets(), 1) << "macro 2 twice: one target";
    EXPECT_FLOAT_EQ (macro2->getValue(), 63.5f);

    // With repetitions filtered, the same value is not passed on again.
    macro2->setValue (10.0f);
    ASSERT_EQ (f.run ("c.setValueNormalised(0.5);"), "");
    EXPECT_FLOAT_EQ (macro2->getValue(), 10.0f);

    ASSERT_EQ (f.run ("c.connectToMacroControl(2, true, false); c.setValueNormalised(0.5);"), "");
    EXPECT_FLOAT_EQ (macro2->getValue(), 63.5f) << "without the filter every value is passed on";

    ASSERT_EQ (f.run ("c.connectToMacroControl(5, true, false); c.connectToMacroControl(-1, true, false);"), "");
    EXPECT_EQ (cable->getNumOwnedTargets(), 0) << "-1 removes every macro target and adds none";

    // An index without a macro: a target that does nothing.
    ASSERT_EQ (f.run ("c.connectToMacroControl(99, true, false); c.setValueNormalised(0.1);"), "");
    EXPECT_EQ (cable->getNumOwnedTargets(), 1);
}

TEST (GlobalCableScript, ModuleParameterTargetsApplyTheirRangeAndRamp)
{
    ApiTreeFixture f;
    ASSERT_EQ (f.run ("const var c = Engine.getGlobalRoutingManager().getCable(\"param\");\n"
                      "c.connectToModuleParameter(\"OrvoClipFX\", \"Ceiling\", {\"MinValue\": 1, \"MaxValue\": 0});\n"
                      "c.setValueNormalised(0.25);"),
               "");
    EXPECT_FLOAT_EQ (f.clip->values[1], 0.75f) << "an inverted range";

    auto* cable = cableOf (f.tree.mc, "param");
    ASSERT_EQ (f.run ("c.connectToModuleParameter(\"OrvoClipFX\", 0, {\"MinValue\": 0, \"MaxValue\": 10});\n"
                      "c.connectToModuleParameter(\"Gain1\", 0, {});"),
               "");
    EXPECT_EQ (cable->getNumOwnedTargets(), 3);
    EXPECT_FLOAT_EQ (f.clip->values[0], 2.5f);
    EXPECT_FLOAT_EQ (f.gain->gain, 0.25f);

    ASSERT_EQ (f.run ("c.connectToModuleParameter(\"OrvoClipFX\", -1, {});"), "");
    EXPECT_EQ (cable->getNumOwnedTargets(), 1) << "that module's targets go";

    ASSERT_EQ (f.run ("c.connectToModuleParameter(\"\", -1, {});"), "");
    EXPECT_EQ (cable->getNumOwnedTargets(), 0) << "every module target goes";

    {
        script_test::LogCapture log;
        ASSERT_EQ (f.run ("c.connectToModuleParameter(\"Nowhere\", 0, {}); c.connectToModuleParameter(\"Gain1\", \"Bogus\", {});"), "");
        const auto text = log.lines.joinIntoString ("\n");
        EXPECT_TRUE (text.contains ("Can't find module with ID Nowhere")) << text;
        EXPECT_TRUE (text.contains ("Can't find parameter ID Bogus")) << text;
        EXPECT_EQ (cable->getNumOwnedTargets(), 0);
    }

    // Smoothing over four blocks of 10 ms: the module hears each value one ramp step behind.
    f.clip->prepareToPlay (44100.0, 441);
    ASSERT_EQ (f.run ("c.setValueNormalised(0);\n"
                      "c.connectToModuleParameter(\"OrvoClipFX\", 2, {\"SmoothingTime\": 40});"),
               "");
    EXPECT_FLOAT_EQ (f.clip->values[2], 0.0f);

    const float expected[] = { 0.0f, 0.25f, 0.4375f, 0.578125f };

    for (auto e : expected)
    {
        ASSERT_EQ (f.run ("c.setValueNormalised(1);"), "");
        EXPECT_NEAR (f.clip->values[2], e, 1e-6);
    }
}

TEST (GlobalCableScript, EventDataIsKeptPerEventAndSlot)
{
    ApiTreeFixture f;
    ASSERT_EQ (f.run ("const var rm = Engine.getGlobalRoutingManager(); rm.setEventData(5, 3, 0.25);"), "");

    EXPECT_EQ ((double) f.eval ("rm.getEventData(5, 3)"), 0.25);
    EXPECT_TRUE (f.eval ("rm.getEventData(5, 4)").isUndefined());
    EXPECT_TRUE (f.eval ("rm.getEventData(1029, 3)").isUndefined()) << "same row, another id";

    ASSERT_EQ (f.run ("rm.setEventData(1029, 3, 1.0);"), "");
    EXPECT_TRUE (f.eval ("rm.getEventData(5, 3)").isUndefined());
    EXPECT_EQ ((double) f.eval ("rm.getEventData(1029, 3)"), 1.0);

    ASSERT_EQ (f.run ("rm.setEventData(0, 2, 0.5); rm.setEventData(7, 17, 0.75);"), "");
    EXPECT_TRUE (f.eval ("rm.getEventData(0, 2)").isUndefined()) << "event id 0 reads as not written";
    EXPECT_EQ ((double) f.eval ("rm.getEventData(7, 1)"), 0.75) << "slot 17 is slot 1";

    // Ids and slots beyond the table wrap into it.
    ASSERT_EQ (f.run ("rm.setEventData(70000, -1, 2.0); rm.setEventData(-5, 1000000, 3.0);"), "");
    EXPECT_EQ ((double) f.eval ("rm.getEventData(70000, 15)"), 2.0);
    EXPECT_EQ ((double) f.eval ("rm.getEventData(-5, 1000000)"), 3.0);
}

} // namespace quor::api_test

namespace quor::script_processor_test
{

TEST_F (ScriptObjectFixture, AsynchronousCableCallbacksGetTheLastValueOfATick)
{
    ASSERT_TRUE (run ("const var rm = Engine.getGlobalRoutingManager();\n"
                      "const var c = rm.getCable(\"async\");\n"
                      "const var marker = rm.getCable(\"marker\");\n"
                      "c.registerCallback(function(v) { Test.hit(\"c\", v); }, AsyncNotification);\n"
                      "marker.registerCallback(function(v) { Test.hit(\"marker\", v); }, false);")
                    .wasOk());

    // Registration hands over the current value, 0, which equals the callbacks' last value:
    // no call.
    // Five values inside one job, while the message thread (this one) does not tick.
    auto sent = std::make_shared<std::atomic<bool>> (false);
    mc.getJavascriptThreadPool().addJob (JavascriptThreadPool::Task::HighPriorityCallback, &p, [sent] (JavascriptProcessor* jp)
    {
        auto r = jp->getScriptEngine()->execute ("for (i = 1; i <= 5; i++) c.setValue(i * 0.1);", false);
        sent->store (true);
        return r;
    });

    while (! sent->load())
        std::this_thread::yield();

    ASSERT_TRUE (waitForHits ("c", 1));

    // The same value again, then a marker: everything before the marker has arrived with it.
    ASSERT_TRUE (run ("c.setValue(0.5); marker.setValue(0.7);").wasOk());
    ASSERT_TRUE (waitForHits ("marker", 1));

    const auto heard = p.hitsNamed ("c");
    ASSERT_EQ (heard.size(), 1);
    EXPECT_NEAR ((double) heard[0].value, 0.5, 1e-6);
    EXPECT_EQ (heard[0].threadName, "Javascript Thread");
}

} // namespace quor::script_processor_test

namespace quor::api_test
{
namespace
{
MainController* lastViewerController = nullptr;

std::unique_ptr<juce::Component> makeNamedViewer (MainController* mc)
{
    lastViewerController = mc;
    auto c = std::make_unique<juce::Component>();
    c->setName ("Global Routing Viewer");
    return c;
}

TEST (GlobalCableScript, TheManagerObjectsDebugDisplayIsTheControllersRoutingViewer)
{
    using Manager = nodeflow::routing::GlobalRoutingManager;
    ApiTreeFixture f;
    const auto rm = f.eval ("Engine.getGlobalRoutingManager()");
    auto* ref = dynamic_cast<ScriptingObjects::GlobalRoutingManagerReference*> (rm.getObject());
    ASSERT_NE (ref, nullptr);
    juce::Component parent;
    const auto e = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &parent, &parent, juce::Time(), {}, juce::Time(), 1, false);

    // Without a registered maker there is no display, and nothing is made.
    Manager::setDebugComponentFactory (nullptr);
    EXPECT_EQ (ref->createPopupComponent (e, &parent), nullptr);

    Manager::setDebugComponentFactory (&makeNamedViewer);
    std::unique_ptr<juce::Component> display (ref->createPopupComponent (e, &parent));
    Manager::setDebugComponentFactory (nullptr);
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getName(), "Global Routing Viewer");
    EXPECT_EQ (lastViewerController, &f.tree.mc) << "the viewer of the script's own controller";
}
} // namespace
} // namespace quor::api_test
