// The interface script processor with its content: components made in onInit, the Engine
// object, values across a recompile and control callbacks from a host thread.

#include "ScriptProcessorTestSupport.h"
#include "scripting/content/ContentDisplayReadings.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting_base/engine/RootObject.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "core/main_controller/presets/DefaultPresetManager.h"
#include "scripting/display/ScriptedControlAudioParameter.h"
#include "quor_test/StubAudioProcessor.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <cmath>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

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

/** Records the attribute indices whose change messages reach it. */
struct Recorder : public Processor::AttributeListener
{
    using Processor::AttributeListener::AttributeListener;
    void attributeChanged (Processor*, int index) override { heard.add (index); }
    juce::Array<int> heard;
};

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

// A compile request drops the callable objects registered with the processor and tells
// the recompile listeners, before anything is compiled.
TEST (ScriptInterfaceProcessor, ACompileRequestTellsTheRecompileListeners)
{
    MainController mc;
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (interfaceScript()));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());

    struct Target { JUCE_DECLARE_WEAK_REFERENCEABLE (Target) } target;
    juce::Array<bool> told;
    p.recompileBroadcaster.addListener (target, [&] (Target&, bool b) { told.add (b); }, false);

    ASSERT_TRUE (p.getScriptEngine()->execute ("function f() { return 1; }").wasOk());
    p.addCallable (dynamic_cast<WeakCallbackHolder::CallableObject*> (p.getScriptEngine()->getRootObject()->getProperty ("f").getObject()));
    ASSERT_EQ (p.getNumCallables(), 1);

    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    EXPECT_EQ (told, juce::Array<bool> { true });
    EXPECT_EQ (p.getNumCallables(), 0);
    p.recompileBroadcaster.removeListener (target);
}

// A host parameter's default is the default user preset's value when there is one, and a
// host value reaches the listeners of the processor's attribute.
TEST (ScriptInterfaceProcessor, HostParametersReadTheDefaultPresetAndSendTheAttributeChange)
{
    MainController mc;
    InterfaceProcessor p (&mc);
    juce::String script = "Content.makeFrontInterface(600, 400);\n"
                          "const var Knob1 = Content.addKnob(\"Knob1\", 10, 10);\n"
                          "Knob1.set(\"max\", 10); Knob1.set(\"defaultValue\", 2); Knob1.set(\"isPluginParameter\", true);\n"
                          "const var Knob2 = Content.addKnob(\"Knob2\", 10, 60);\n"
                          "Knob2.set(\"max\", 10); Knob2.set(\"defaultValue\", 3); Knob2.set(\"isPluginParameter\", true);\n";
    script << "function onNoteOn()\n{\n\t\n}\nfunction onNoteOff()\n{\n\t\n}\nfunction onController()\n{\n\t\n}\n"
           << "function onTimer()\n{\n\t\n}\nfunction onControl(number, value)\n{\n\t\n}\n";
    ASSERT_TRUE (p.parseSnippetsFromString (script));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());

    quor::test::StubAudioProcessor plugin;
    addParametersForContent (plugin, p);
    ASSERT_EQ (plugin.getParameters().size(), 2);
    auto* knob1 = plugin.getParameters()[0];
    auto* knob2 = plugin.getParameters()[1];

    EXPECT_FLOAT_EQ (knob1->getDefaultValue(), 0.2f) << "without a default preset: the control's default";
    EXPECT_FLOAT_EQ (knob2->getDefaultValue(), 0.3f);

    // The manager is made with the first default preset; a product without a default-preset
    // name keeps none, so the name comes first.
    mc.getUserPresetHandler().setDefaultPreset ({});
    auto* defaults = mc.getUserPresetHandler().getDefaultPresetManager();
    ASSERT_NE (defaults, nullptr);
    EXPECT_FLOAT_EQ (knob1->getDefaultValue(), 0.2f) << "a manager without a default preset";
    defaults->setDefaultPresetName ("Default");
    juce::ValueTree preset ("Preset"), content ("Content");
    content.appendChild (juce::ValueTree ("Control", { { "type", "ScriptSlider" }, { "id", "Knob1" }, { "value", 5.0 } }), nullptr);
    preset.appendChild (content, nullptr);
    defaults->takeDefaultPreset (preset);

    EXPECT_FLOAT_EQ (knob1->getDefaultValue(), 0.5f) << "the default preset's value";
    EXPECT_FLOAT_EQ (knob2->getDefaultValue(), 0.0f) << "a control the default preset does not hold";

    Recorder recorder (p);
    const uint16_t index = 1;
    ASSERT_TRUE (recorder.addToProcessor (&index, 1, dispatch::DispatchType::async));
    knob2->setValue (0.7f);
    EXPECT_FLOAT_EQ (p.getAttribute (1), 7.0f);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return recorder.heard.contains (1); }, 5000)) << "no attribute change message";
}

// Content methods that read the display work without one, and sizes
// a script gives are kept inside their range.
TEST (ScriptInterfaceProcessor, ContentMethodsOfThisBuild)
{
    MainController mc;
    AudioHarness audio (mc);
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (interfaceScript()));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    auto* engine = p.getScriptEngine();

    // No window of this program lies under the mouse: no component, no tooltip (the real
    // mouse over a widget is the front end's input test).
    ASSERT_TRUE (engine->execute ("var underMouse = Content.getComponentUnderMouse(); var tip = Content.getCurrentTooltip();").wasOk());
    EXPECT_EQ (engine->getRootObject()->getProperty ("underMouse"), juce::var (""));
    EXPECT_EQ (engine->getRootObject()->getProperty ("tip"), juce::var (""));

    // Without a shown interface the display's methods do nothing: no drag to name or refresh,
    // no folder to write a screenshot into.
    ASSERT_TRUE (engine->execute ("var under = Content.getComponentUnderDrag(); var refreshed = Content.refreshDragImage();"
                                  "Content.createScreenshot(); Content.showModalTextInput({}, function(ok, text) {});").wasOk());
    EXPECT_EQ (engine->getRootObject()->getProperty ("under").toString(), "");
    EXPECT_FALSE ((bool) engine->getRootObject()->getProperty ("refreshed"));

    // The bounds of the main display (all zero without a display).
    ASSERT_TRUE (engine->execute ("var area = Content.getScreenBounds(true);").wasOk());
    const auto area = engine->getRootObject()->getProperty ("area");
    ASSERT_TRUE (area.isArray());
    EXPECT_EQ (area.size(), 4);

    // Sizes a script gives stay inside 1..8192.
    auto* content = p.getScriptingContent();
    ASSERT_TRUE (engine->execute ("Content.setWidth(0); Content.setHeight(100000);").wasOk());
    EXPECT_EQ (content->getContentWidth(), 1);
    EXPECT_EQ (content->getContentHeight(), 8192);
    ASSERT_TRUE (engine->execute ("Content.setWidth(-40); Content.setHeight(300);").wasOk());
    EXPECT_EQ (content->getContentWidth(), 1);
    EXPECT_EQ (content->getContentHeight(), 300);

    // A delayed call runs the function later on the script thread, with its this-object.
    p.clearHits();

    runOnScriptThreadOf (p, mc, "Content.callAfterDelay(20, function() { Test.hit(\"delayed\", this.x); }, {x: 5});");
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return ! p.hitsNamed ("delayed").isEmpty(); }, 5000));

    if (! p.hitsNamed ("delayed").isEmpty())
    {
        EXPECT_EQ ((int) p.hitsNamed ("delayed")[0].value, 5);
        EXPECT_EQ (p.hitsNamed ("delayed")[0].threadName, "Javascript Thread");
    }

    // The suspend-timer callback hears the interface timers stop and start again.
    runOnScriptThreadOf (p, mc, "Content.setSuspendTimerCallback(function(suspended) { Test.hit(\"suspended\", suspended); }); Test.hit(\"set\");");
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! p.hitsNamed ("set").isEmpty(); }, 5000));
    p.onSuspendStateChange (true);
    p.onSuspendStateChange (false);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return p.hitsNamed ("suspended").size() == 2; }, 5000));

    if (p.hitsNamed ("suspended").size() == 2)
    {
        EXPECT_TRUE ((bool) p.hitsNamed ("suspended")[0].value);
        EXPECT_FALSE ((bool) p.hitsNamed ("suspended")[1].value);
    }
}

// With the script's own user-preset model, the front interface's values follow the model:
// a recompile keeps the model's state (with its persistent object) instead of the control
// values, and a restored processor tree hands the model its "CustomJSON" state.
/** The bounds a script's Content.getScreenBounds(false) gave, as {x, y, w, h}. */
juce::var screenBoundsOf (InterfaceProcessor& p) { return p.getScriptEngine()->getRootObject()->getProperty ("bounds"); }

TEST (ScriptInterfaceProcessor, OnlyTheFirstContentOfTheProcessReadsTheDisplaysAheadAndEveryAskStillGetsAReading)
{
    // Reading the displays starts the window system's desktop where none exists (on Linux a
    // child process asks the desktop's settings): a plug-in's instances after the first read
    // nothing ahead of a script's ask.
    MainController mc;
    AudioHarness audio (mc);
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (interfaceScript()));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    ASSERT_GT (getNumContentDisplayReadings(), 0) << "the process's first content reads ahead";

    struct Case
    {
        const char* what;
        std::function<void()> act;
        int moreReadings;
    };

    const Case cases[] = {
        { "contents made after a reading", [&]
          {
              for (int i = 0; i < 3; ++i)
                  InterfaceProcessor later (&mc);
          }, 0 },
        { "an ask on the message thread reads at once", [&]
          {
              ASSERT_TRUE (p.getScriptEngine()->execute ("var bounds = Content.getScreenBounds(false);").wasOk());
          }, 1 },
        { "an ask on the script thread gets the last reading and asks the message thread for one", [&]
          {
              p.getScriptEngine()->getRootObject()->setProperty ("bounds", juce::var());
              runOnScriptThreadOf (p, mc, "bounds = Content.getScreenBounds(false);");
              ASSERT_TRUE (test::pumpUntil ([&] { return screenBoundsOf (p).isArray(); }, 5000));
          }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = getNumContentDisplayReadings();
        c.act();

        // A reading asked of the message thread runs before a message posted after it.
        auto flushed = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([flushed] { flushed->store (true); });
        ASSERT_TRUE (test::pumpUntil ([flushed] { return flushed->load(); }, 5000));

        EXPECT_EQ (getNumContentDisplayReadings() - before, c.moreReadings);
    }

    // Both threads' answers are the same reading.
    const auto fromScriptThread = screenBoundsOf (p);
    ASSERT_TRUE (p.getScriptEngine()->execute ("var bounds = Content.getScreenBounds(false);").wasOk());
    ASSERT_TRUE (fromScriptThread.isArray());
    EXPECT_EQ (juce::JSON::toString (fromScriptThread, true), juce::JSON::toString (screenBoundsOf (p), true));
}

/** A message queue the test drives: it refuses what it is handed, or keeps it for the test
    to run or to drop unrun. */
struct HeldMessages
{
    MessageThreadRequest::Poster poster()
    {
        return [this] (std::function<void()> message)
        {
            ++numPosted;

            if (refuse)
                return false; // the message goes with this call, unrun

            kept.push_back (std::move (message));
            return true;
        };
    }

    void runKept()
    {
        for (auto& m : std::exchange (kept, {}))
        {
            m();
            ++numRun;
        }
    }

    bool refuse = false;
    int numRun = 0;
    int numPosted = 0; // written by the asking thread, read after it was joined
    std::vector<std::function<void()>> kept;
};

/** Asks a reading from a thread other than the message thread, as a script thread does. */
void askOffTheMessageThread (const std::function<void()>& ask)
{
    std::thread asker (ask);
    asker.join();
}

/** Every fate of a reading's message: refused by the queue, destroyed unrun, or run. None may
    leave the reading marked as asked for, or no later ask would ever post again. */
template <typename Reading>
void expectEveryFateOfAReadingsMessageLetsTheNextAskPost (const std::function<void (Reading&)>& ask,
                                                          const std::function<int (Reading&, const HeldMessages&)>& numReadings)
{
    enum class Fate { refused, droppedUnrun, run };
    struct Case { const char* what; Fate fate; };
    const Case cases[] = { { "refused by the queue", Fate::refused },
                           { "destroyed unrun", Fate::droppedUnrun },
                           { "run on the message thread", Fate::run } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HeldMessages queue;
        queue.refuse = c.fate == Fate::refused;
        Reading reading (queue.poster());

        askOffTheMessageThread ([&] { ask (reading); });
        ASSERT_EQ (queue.numPosted, 1);

        if (c.fate != Fate::refused)
        {
            EXPECT_TRUE (reading.isReadingRequested());
            askOffTheMessageThread ([&] { ask (reading); });
            EXPECT_EQ (queue.numPosted, 1) << "an ask while one waits posts nothing more";
        }

        if (c.fate == Fate::droppedUnrun)
            queue.kept.clear();

        if (c.fate == Fate::run)
            queue.runKept();

        EXPECT_FALSE (reading.isReadingRequested());
        EXPECT_EQ (numReadings (reading, queue), c.fate == Fate::run ? 1 : 0);

        queue.refuse = false;
        askOffTheMessageThread ([&] { ask (reading); });
        EXPECT_EQ (queue.numPosted, 2) << "the next ask posts again";
        queue.runKept();
        EXPECT_EQ (numReadings (reading, queue), c.fate == Fate::run ? 2 : 1);
    }
}

TEST (ScriptInterfaceProcessor, AReadingMessageThatIsRefusedOrDroppedLetsTheNextAskPostAgain)
{
    // The screen bounds count their own readings; a look under the mouse shows only in its
    // result (empty here, with no widget under the mouse), so the queue's runs count for it.
    expectEveryFateOfAReadingsMessageLetsTheNextAskPost<ContentScreenBounds> (
        [] (ContentScreenBounds& r) { r.get (false); },
        [] (ContentScreenBounds& r, const HeldMessages&) { return r.getNumReadings(); });

    expectEveryFateOfAReadingsMessageLetsTheNextAskPost<ContentUnderMouse> (
        [] (ContentUnderMouse& r) { r.get(); },
        [] (ContentUnderMouse&, const HeldMessages& q) { return q.numRun; });
}

TEST (ScriptInterfaceProcessor, TheCustomPresetModelKeepsItsOwnStateAcrossACompile)
{
    struct Model : public UserPresetHandler::Listener
    {
        void userPresetLoaded (const juce::File&) override {}
        void userPresetListRefreshed() override {}

        juce::var collectCustomPresetData (const juce::String&) override
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("level", level.load());
            return juce::var (o);
        }

        void restoreCustomPresetData (const juce::var& state) override
        {
            const juce::ScopedLock sl (lock);
            restored.add (state["level"]);
        }

        juce::Array<juce::var> getRestored() const { const juce::ScopedLock sl (lock); return restored; }

        std::atomic<int> level { 0 };
        juce::CriticalSection lock;
        juce::Array<juce::var> restored;
    };

    MainController mc;
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (interfaceScript()));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    ASSERT_TRUE (p.isFront());
    ASSERT_EQ (p.getCustomPresetModel(), nullptr) << "no custom model switched on";

    auto& presets = mc.getUserPresetHandler();
    Model model;
    presets.addPresetListener (&model);
    presets.enableCustomDataModel (true);
    ASSERT_EQ (p.getCustomPresetModel(), &presets);

    // Persistent object: the model's state goes through the compile.
    model.level = 7;
    p.setControlValue (0, 0.25f);
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    ASSERT_EQ (model.getRestored().size(), 1);
    EXPECT_EQ ((int) model.getRestored()[0], 7);

    // A processor tree restores the model's state, not the control values.
    juce::ValueTree processorTree ("Processor");
    juce::ValueTree customState ("CustomJSON");
    customState.setProperty ("level", 3, nullptr);
    processorTree.appendChild (customState, nullptr);
    juce::ValueTree values ("Content");
    values.appendChild (juce::ValueTree ("Control", { { "type", "ScriptSlider" }, { "id", "Knob1" }, { "value", 0.5 } }), nullptr);
    processorTree.appendChild (values, nullptr);

    ASSERT_TRUE (p.restoreControlValues (processorTree).wasOk());
    ASSERT_EQ (model.getRestored().size(), 2);
    EXPECT_EQ ((int) model.getRestored()[1], 3);
    EXPECT_FLOAT_EQ (p.getAttribute (0), 0.25f) << "the tree's control values are not applied";

    // Without the persistent object nothing is kept or restored.
    presets.enableCustomDataModel (false);
    p.setControlValue (0, 0.75f);
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    ASSERT_TRUE (p.restoreControlValues (processorTree).wasOk());
    EXPECT_EQ (model.getRestored().size(), 2);
    EXPECT_FLOAT_EQ (p.getAttribute (0), 0.75f) << "the tree's control values are not applied";

    presets.removePresetListener (&model);
}
