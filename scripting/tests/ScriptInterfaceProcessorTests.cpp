// The interface script processor with its content: components made in onInit, the Engine
// object, values across a recompile and control callbacks from a host thread.

#include "ScriptProcessorTestSupport.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/engine/RootObject.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <cmath>

namespace
{
using namespace quor;
using namespace quor::script_processor_test;

juce::String interfaceScript()
{
    juce::String s = "Content.makeFrontInterface(600, 400);\n"
                     "const var Knob1 = Content.addKnob(\"Knob1\", 10, 10);\n"
                     "Test.hit(\"init\", Engine.getSampleRate());\n";
    s << "function onNoteOn()\n{\n\t\n}\nfunction onNoteOff()\n{\n\t\n}\nfunction onController()\n{\n\t\n}\n"
      << "function onTimer()\n{\n\t\n}\nfunction onControl(number, value)\n{\n\tTest.hit(\"control\", value);\n}\n";
    return s;
}

TEST (ScriptInterfaceProcessor, ContentKnobsSurviveRecompileAndHostChangesRunOnTheScriptThread)
{
    MainController mc;
    AudioHarness audio (mc);
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (interfaceScript())) << p.getLastParseError();

    auto r = compileAndWait (p);
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* content = p.getScriptingContent();
    ASSERT_NE (content, nullptr);
    ASSERT_EQ (content->getNumComponents(), 1);
    EXPECT_EQ (p.getComponentNameForIndex (0).toString(), "Knob1");
    EXPECT_TRUE (p.isFront()) << "makeFrontInterface reaches the processor";

    auto inits = p.hitsNamed ("init");
    ASSERT_EQ (inits.size(), 1);
    EXPECT_EQ ((double) inits[0].value, 44100.0);
    EXPECT_EQ (inits[0].threadName, "Javascript Thread");

    // The attribute is the knob's value; it survives a recompile.
    p.setControlValue (0, 0.25f);
    EXPECT_FLOAT_EQ (p.getAttribute (0), 0.25f);

    r = compileAndWait (p);
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    ASSERT_EQ (p.getScriptingContent()->getNumComponents(), 1);
    EXPECT_FLOAT_EQ (p.getAttribute (0), 0.25f);
    EXPECT_EQ (p.hitsNamed ("init").size(), 2);

    // A host thread sets the value: set at once, the callback runs later on the pool.
    std::thread host ([&] { p.setControlValue (0, 0.5f); });
    host.join();
    EXPECT_FLOAT_EQ (p.getAttribute (0), 0.5f);

    auto ranWithHalf = [&]
    {
        for (auto& h : p.hitsNamed ("control"))
            if ((double) h.value == 0.5)
                return true;

        return false;
    };

    ASSERT_TRUE (test::pumpUntil (ranWithHalf, 5000)) << "the control callback did not run";

    for (auto& h : p.hitsNamed ("control"))
        EXPECT_EQ (h.threadName, "Javascript Thread");

    // The processor tree carries the knob's value and the content's properties.
    const auto saved = p.saveToValueTree();
    const auto ui = saved.getChildWithName ("UIData");
    ASSERT_EQ (saved.getChildWithName ("Content").getNumChildren(), 1);
    EXPECT_EQ (ui.getNumChildren(), 1) << "one \"UIData\" entry";
    EXPECT_EQ (ui.getChild (0).getChild (0)["id"], juce::var ("Knob1"));
}

TEST (ScriptInterfaceProcessor, RestoredTreeGivesTheKnobItsSavedValue)
{
    MainController mc;
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (interfaceScript()));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    p.setControlValue (0, 0.75f);

    const auto saved = p.saveToValueTree();

    InterfaceProcessor q (&mc);
    q.loadFromValueTree (saved); // the engine is not running: compiles at once
    ASSERT_TRUE (q.wasLastCompileOK()) << q.getLastErrorMessage().getErrorMessage();
    ASSERT_EQ (q.getScriptingContent()->getNumComponents(), 1);
    EXPECT_FLOAT_EQ (q.getAttribute (0), 0.75f);
}

} // namespace

TEST (ScriptInterfaceProcessor, FrontInterfaceValuesTravelWithUserPresets)
{
    test::TemporaryAppData appData;
    MainController mc;
    auto& presets = mc.getUserPresetHandler();
    const auto file = appData.getFolder().getChildFile ("Knob.preset");

    {
        InterfaceProcessor p (&mc);
        ASSERT_TRUE (p.parseSnippetsFromString (interfaceScript()));
        ASSERT_TRUE (compileAndWait (p).r.wasOk());
        ASSERT_EQ (presets.getInterfaceContent()->getInterfaceProcessorId(), "Interface")
            << "makeFrontInterface hands the content to the preset handler";

        p.setControlValue (0, 0.3f);
        const auto preset = presets.buildPresetTree();
        ASSERT_TRUE (preset.isValid());
        ASSERT_TRUE (UserPresetFiles::writePresetText (preset, file).wasOk());

        p.setControlValue (0, 0.8f);
        ASSERT_TRUE (presets.loadPresetFile (file).wasOk());
        EXPECT_FLOAT_EQ (p.getAttribute (0), 0.3f);

        auto ranWith = [&] (double v)
        {
            for (auto& h : p.hitsNamed ("control"))
                if (std::abs ((double) h.value - v) < 1.0e-6)
                    return true;

            return false;
        };

        EXPECT_TRUE (test::pumpUntil ([&] { return ranWith (0.3); }, 5000)) << "the preset load runs the control callback";
    }

    EXPECT_EQ (presets.getInterfaceContent(), nullptr) << "the handler holds the processor's content weakly";
    EXPECT_FALSE (presets.buildPresetTree().isValid());
}

// ".defer" holds back the synchronous notifications of the matching processor sources for
// the length of its block; leaving the block delivers them.
TEST (ScriptInterfaceProcessor, DeferHoldsBackSynchronousNotificationsForTheBlock)
{
    struct Recorder : public Processor::AttributeListener
    {
        using Processor::AttributeListener::AttributeListener;
        void attributeChanged (Processor*, int index) override { heard.add (index); }
        juce::Array<int> heard;
    };

    MainController mc;
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (interfaceScript()));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());

    Recorder recorder (p);
    const uint16_t knob = 0;
    ASSERT_TRUE (recorder.addToProcessor (&knob, 1, dispatch::DispatchType::sync));

    // The script sets the knob's attribute with a synchronous notification, and records
    // what the listener has heard at each point.
    auto registration = p.apiObjectRegistration;
    p.apiObjectRegistration = [&, registration] (JavascriptMidiProcessor& jp, QuorJavascriptEngine& engine)
    {
        registration (jp, engine);
        auto* probe = new juce::DynamicObject();
        probe->setMethod ("setKnob", [&p] (const juce::var::NativeFunctionArgs& a)
        {
            p.setAttribute (0, (float) a.arguments[0], dispatch::DispatchType::sync);
            return juce::var();
        });
        probe->setMethod ("heard", [&recorder] (const juce::var::NativeFunctionArgs&) { return recorder.heard.size(); });
        engine.registerNativeObject ("Probe", juce::var (probe));
    };

    juce::String script = "Content.makeFrontInterface(600, 400);\n"
                          "const var Knob1 = Content.addKnob(\"Knob1\", 10, 10);\n"
                          "reg plain = 0; reg inside = 0; reg after = 0; reg other = 0;\n"
                          "function check() {\n"
                          "  Probe.setKnob(0.1); plain = Probe.heard();\n"
                          "  { .defer(\"modules.Interface\") Probe.setKnob(0.2); Probe.setKnob(0.3); inside = Probe.heard(); }\n"
                          "  after = Probe.heard();\n"
                          "  { .defer(\"modules.SomeoneElse\") Probe.setKnob(0.4); other = Probe.heard(); }\n"
                          "}\n";
    script << "function onNoteOn()\n{\n\t\n}\nfunction onNoteOff()\n{\n\t\n}\nfunction onController()\n{\n\t\n}\n"
           << "function onTimer()\n{\n\t\n}\nfunction onControl(number, value)\n{\n\t\n}\n";
    ASSERT_TRUE (p.parseSnippetsFromString (script));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    recorder.heard.clear();

    juce::Result r = juce::Result::ok();
    p.getScriptEngine()->callExternalFunction (p.getScriptEngine()->getRootObject()->getProperty ("check"), juce::var::NativeFunctionArgs ({}, nullptr, 0), &r);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto reg = [&] (const char* name) { return (int) p.getScriptEngine()->getRootObject()->evaluate (name); };
    EXPECT_EQ (reg ("plain"), 1) << "without .defer the listener hears the change at once";
    EXPECT_EQ (reg ("inside"), 1) << "inside the block nothing more arrives";
    EXPECT_EQ (reg ("after"), 2) << "leaving the block delivers what was held (the changes of one slot as one)";
    EXPECT_EQ (reg ("other"), 3) << "a path naming another processor holds nothing back";
    EXPECT_FLOAT_EQ (p.getAttribute (0), 0.4f);
}
