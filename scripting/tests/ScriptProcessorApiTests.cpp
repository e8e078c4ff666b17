// The interface script processor with its API objects inside a synth: the owner synth's
// effects, attributes and the plug-in latency from the script's own compile, and the
// events that reach the Synth and Message objects.

#include "ApiTestTree.h"
#include "ScriptProcessorTestSupport.h"
#include "core/tests/SynthTestProcessors.h"
#include "scripting/api_objects/ScriptingApiMessage.h"
#include "scripting/api_objects/ScriptingApiSynth.h"

namespace
{
using namespace quor;
using namespace quor::script_processor_test;

/** A sine synth whose effect chain holds "OrvoClipFX" and whose MIDI chain holds the
    interface script processor. */
struct SynthWithInterface
{
    // The controller knows the plugin before any module is built. The two add calls hand fx and
    // script to the synth's chains, so the raw pointers kept here are valid only while synth
    // lives.
    SynthWithInterface()
    {
        mc.setAudioProcessor (&plugin);
        synth = std::make_unique<test::TestSineSynth> (&mc, "Synth");
        fx = new test::TestGainFx (&mc, "OrvoClipFX");
        synth->getEffectChain()->getHandler()->add (fx, nullptr);
        script = new JavascriptMidiProcessor (&mc, "Interface");
        synth->getMidiProcessorChain()->getHandler()->add (script, nullptr);
    }

    // The synth and its modules go first, while mc and plugin still exist. Members are destroyed
    // in reverse order, so plugin dies before mc, and the controller's pointer to it has to be
    // cleared here.
    ~SynthWithInterface()
    {
        synth.reset();
        mc.setAudioProcessor (nullptr);
    }

    // A parse error comes back as a failed Result just like a compile error, and then nothing is
    // compiled.
    juce::Result compile (const juce::String& onInit)
    {
        if (! script->parseSnippetsFromString (makeScript (onInit)))
            return juce::Result::fail (script->getLastParseError());

        return compileAndWait (*script).r;
    }

    // Reads a variable that the script declared with var in onInit. It uses the engine without a
    // null check, so call it after compile.
    juce::var scriptValue (const juce::String& name)
    {
        return script->getScriptEngine()->getRootObject()->getProperty (juce::Identifier (name));
    }

    MainController mc;
    // The place between mc and plugin matters: the waiter is destroyed after the synth and the
    // plugin, but while the controller is still alive.
    test::DeferredDeletionWaiter waiter;
    api_test::LatencyCountingProcessor plugin;
    std::unique_ptr<test::TestSineSynth> synth;
    test::TestGainFx* fx = nullptr;
    JavascriptMidiProcessor* script = nullptr;
};

TEST (ScriptProcessorApi, OnInitReachesTheOwnerSynthsEffectAndThePluginLatency)
{
    SynthWithInterface t;
    ASSERT_EQ (t.script->getOwnerSynth(), t.synth.get());

    const auto r = t.compile ("const var fx = Synth.getAllEffects(\"OrvoClipFX\");\n"
                              "var numFx = fx.length;\n"
                              "fx[0].setAttribute(0, 0.25);\n"
                              "var gain = fx[0].getAttribute(0);\n"
                              "Engine.setLatencySamples(130);\n");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_EQ ((int) t.scriptValue ("numFx"), 1);
    // Read from the native effect itself, so the write is proven without relying on the script's
    // getAttribute.
    EXPECT_FLOAT_EQ (t.fx->gain, 0.25f);
    // 0.25 is exact in binary, so it compares equal as a double even after passing through a
    // float. A value such as 0.1 would not.
    EXPECT_DOUBLE_EQ ((double) t.scriptValue ("gain"), 0.25);
    EXPECT_EQ (t.plugin.getLatencySamples(), 130);
    EXPECT_EQ (t.plugin.numLatencyNotifications, 1);

    // Objects may be made in onInit only.
    EXPECT_FALSE (t.script->objectsCanBeCreated());
    ASSERT_NE (t.script->getApiObjects().synth, nullptr);
    EXPECT_EQ (t.script->getApiObjects().synth->getOwnerSynth(), t.synth.get());
}

TEST (ScriptProcessorApi, EventsReachTheSynthTrackingAndTheMessageObject)
{
    SynthWithInterface t;
    const auto r = t.compile ("var offs = 0;\nMessage.setAllNotesOffCallback(function() { offs = offs + 1; });\n");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* synthObject = t.script->getApiObjects().synth.get();
    ASSERT_NE (synthObject, nullptr);

    QuorEvent on (QuorEvent::Type::NoteOn, 60, 100, 1);
    QuorEvent pedal (QuorEvent::Type::Controller, 64, 127, 1);
    // The events go straight into the processor on the test's thread; no audio thread runs here.
    t.script->processQuorEvent (on);
    t.script->processQuorEvent (pedal);
    // The pedal is controller 64 with value 127. It sets the pedal state but must not count as a
    // pressed key, hence 1 and not 2.
    EXPECT_EQ (synthObject->getNumPressedKeys(), 1);
    EXPECT_TRUE (synthObject->isKeyDown (60));
    EXPECT_TRUE (synthObject->isSustainPedalDown());

    // No note-off is sent for key 60, so the count can drop to 0 only through the all-notes-off
    // event.
    QuorEvent off (QuorEvent::Type::AllNotesOff, 0, 0, 1);
    t.script->processQuorEvent (off);
    EXPECT_EQ (synthObject->getNumPressedKeys(), 0);
    // Nothing pumps messages after the event, so the callback registered in onInit must have run
    // inside processQuorEvent, and exactly once.
    EXPECT_EQ ((int) t.scriptValue ("offs"), 1);

    // Outside a callback Message has no event.
    EXPECT_EQ (t.script->getCurrentMidiEvent(), nullptr);
}

} // namespace
