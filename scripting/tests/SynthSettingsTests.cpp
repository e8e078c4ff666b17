// The Synth object's synth settings (modulator attributes, macros, uniform voices, clock,
// retrigger), the Engine's voice, pitch and MPE methods, and the methods that raise the
// "not available in this build" error, and the integer conversion of script numbers.

#include "MidiScriptTestSupport.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/tests/TestModulators.h"
#include "scripting_base/api/UnavailableMethod.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingApiSynth.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using namespace quor;
using namespace quor::midi_script_test;
using T = QuorEvent::Type;
using F = MidiScriptFixture;

TEST (SynthSettings, ModulatorIntensityAndBypassByChain)
{
    F f (makeActionScript());
    // The envelope is entry 0 of the gain chain, which the script addresses as chain 1; the new
    // modulator becomes entry 0 of the pitch chain, chain 2.
    auto* gate = f.sine->envelope;
    auto* pitchMod = new test::FixedTimeVariant (&f.mc, "PitchLfo", 0.5f, Modulation::PitchMode);
    f.synth->getPitchChain()->getHandler()->add (pitchMod, nullptr);

    struct Case { const char* call; Modulation* target; float intensity; };
    // Attribute -12 is the intensity. The gain chain stores the value as given, while the pitch
    // chain takes semitones and stores the ratio 2^(value / 12): 12 gives 2, -12 gives 0.5 and 7
    // about 1.498. 24 is limited to 12 and so also gives 2.
    const Case cases[] = {
        { "Synth.setModulatorAttribute(2, 0, -12, 12);", pitchMod, 2.0f },
        { "Synth.setModulatorAttribute(2, 0, -12, 24);", pitchMod, 2.0f },
        { "Synth.setModulatorAttribute(2, 0, -12, -12);", pitchMod, 0.5f },
        { "Synth.setModulatorAttribute(2, 0, -12, 7);", pitchMod, (float) std::pow (2.0, 7.0 / 12.0) },
        { "Synth.setModulatorAttribute(1, 0, -12, 0.3);", gate, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        ASSERT_TRUE (f.execute (c.call).wasOk());
        EXPECT_FLOAT_EQ (c.target->getIntensity(), c.intensity);
    }

    // Attribute -13 is the bypass switch: 1 turns it on and 0.5 turns it off again.
    ASSERT_TRUE (f.execute ("Synth.setModulatorAttribute(1, 0, -13, 1);").wasOk());
    EXPECT_TRUE (gate->isBypassed());
    ASSERT_TRUE (f.execute ("Synth.setModulatorAttribute(1, 0, -13, 0.5);").wasOk());
    EXPECT_FALSE (gate->isBypassed());

    // Three refusals, each with its own message: a chain that does not exist, an index past the
    // end and a negative index. They are reported without failing the script, so execute() still
    // returns ok.
    ASSERT_TRUE (f.execute ("Synth.setModulatorAttribute(3, 0, -12, 1);").wasOk());
    EXPECT_TRUE (f.waitForConsoleLine ("No valid chainType - 1= GainModulation, 2=PitchModulation"));
    ASSERT_TRUE (f.execute ("Synth.setModulatorAttribute(1, 4, -12, 1);").wasOk());
    EXPECT_TRUE (f.waitForConsoleLine ("No Modulator found in GainModulation at index 4"));
    ASSERT_TRUE (f.execute ("Synth.setModulatorAttribute(2, -1, -12, 1);").wasOk());
    EXPECT_TRUE (f.waitForConsoleLine ("No Modulator found in PitchModulation at index -1"));
    // 0.3 is what the last row of the table stored.
    EXPECT_FLOAT_EQ (gate->getIntensity(), 0.3f) << "a refused call changes nothing";
}

TEST (SynthSettings, MacrosOnlyFromTheRootChainAndOnlyOneToEight)
{
    // This script sits in the root chain; the second fixture below uses the default host, where
    // the same call is refused.
    F root (makeActionScript(), Host::rootChain);
    auto* macros = root.mc.getMainSynthChain();

    ASSERT_TRUE (root.execute ("Synth.setMacroControl(8, 64);").wasOk());
    // Scripts count macros from 1 and the chain from 0, so macro 8 is entry 7.
    EXPECT_FLOAT_EQ (macros->getMacroControlData (7)->getValue(), 64.0f);

    for (const char* refused : { "Synth.setMacroControl(0, 64);", "Synth.setMacroControl(9, 64);" })
    {
        SCOPED_TRACE (refused);
        ASSERT_TRUE (root.execute (refused).wasOk());
        EXPECT_TRUE (root.waitForConsoleLine ("macroIndex must be between 1 and 8!"));

        // All eight are compared, because 0 and 9 would map to the entries -1 and 8, and a limited
        // index would wrongly change the first or the last macro.
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ (macros->getMacroControlData (i)->getValue(), i == 7 ? 64.0f : 0.0f);
    }

    F child (makeActionScript());
    ASSERT_TRUE (child.execute ("Synth.setMacroControl(1, 64);").wasOk());
    EXPECT_TRUE (child.waitForConsoleLine ("setMacroControl() can only be called on ModulatorSynthChains"));
    EXPECT_FLOAT_EQ (child.mc.getMainSynthChain()->getMacroControlData (0)->getValue(), 0.0f);
}

TEST (SynthSettings, ClockSpeedTable)
{
    F f (makeActionScript());
    EXPECT_EQ (f.synth->getClockSpeed(), ModulatorSynth::clockOff) << "off at construction";

    // The stored value is the base-2 logarithm of the argument less 2: 1 gives -2, 4 gives 0 and
    // 32 gives 3. Zero is a case of its own and switches the clock off.
    struct Case { int argument, stored; };
    for (const auto& c : { Case { 1, -2 }, Case { 2, -1 }, Case { 4, 0 }, Case { 8, 1 }, Case { 16, 2 }, Case { 32, 3 },
                           Case { 0, ModulatorSynth::clockOff } })
    {
        SCOPED_TRACE (c.argument);
        ASSERT_TRUE (f.execute ("Synth.setClockSpeed(" + juce::String (c.argument) + ");").wasOk());
        EXPECT_EQ (f.synth->getClockSpeed(), c.stored);
    }

    // The valid 8 first puts a known value, 1, in place, so that the refused 3 can be seen to
    // leave it alone.
    ASSERT_TRUE (f.execute ("Synth.setClockSpeed(8); Synth.setClockSpeed(3);").wasOk());
    EXPECT_EQ (f.synth->getClockSpeed(), 1) << "an unknown speed changes nothing";
    EXPECT_TRUE (f.waitForConsoleLine ("Unknown clockspeed. Use 1,2,4,8,16 or 32"));

    // Set to false and then to true, so both directions are seen whatever the default is.
    ASSERT_TRUE (f.execute ("Synth.setShouldKillRetriggeredNote(false);").wasOk());
    EXPECT_FALSE (f.synth->shouldKillRetriggeredNote());
    ASSERT_TRUE (f.execute ("Synth.setShouldKillRetriggeredNote(true);").wasOk());
    EXPECT_TRUE (f.synth->shouldKillRetriggeredNote());
}

TEST (SynthSettings, UniformVoiceHandlerByContainerId)
{
    F f (makeActionScript(), Host::rootChain);
    // The container is found by its id, so it has to be part of the main chain before the script
    // names it.
    auto* container = new ModulatorSynthChain (&f.mc, "Container", 8);
    f.mc.getMainSynthChain()->getHandler()->add (container, nullptr);

    ASSERT_TRUE (f.execute ("Synth.setUseUniformVoiceHandler(\"Container\", true);").wasOk());
    // Switching on creates a handler that the container owns, and switching off removes it, so the
    // pointer itself shows the state.
    EXPECT_NE (container->getOwnedUniformVoiceHandler(), nullptr);
    ASSERT_TRUE (f.execute ("Synth.setUseUniformVoiceHandler(\"Container\", false);").wasOk());
    EXPECT_EQ (container->getOwnedUniformVoiceHandler(), nullptr);

    ASSERT_TRUE (f.execute ("Synth.setUseUniformVoiceHandler(\"Nowhere\", true);").wasOk());
    EXPECT_TRUE (f.waitForConsoleLine ("Can't find Container with ID Nowhere"));
    // An unknown id must not fall back to the root chain.
    EXPECT_EQ (f.mc.getMainSynthChain()->getOwnedUniformVoiceHandler(), nullptr);
}

TEST (EngineVoices, NumVoicesAllNotesOffAndGlobalPitch)
{
    F f (makeActionScript(), Host::rootChain);
    auto* sine = new test::TestSineSynth (&f.mc, "Sine", 8);
    f.mc.getMainSynthChain()->getHandler()->add (sine, nullptr);
    // The sine is rendered directly below, so it is prepared here with the fixture's rate and
    // block size.
    sine->prepareToPlay (F::rate, F::blockSize);

    // The root chain counts the voices of its children (it does not render them itself).
    {
        juce::AudioBuffer<float> out (2, F::blockSize);
        QuorEventBuffer events;
        events.addEvent (F::noteOn (60, 0, 900));
        events.addEvent (F::noteOn (67, 0, 901));
        // Rendered on the audio thread under a try-lock. The two note-ons leave two voices
        // sounding in the child.
        f.audio->run ([&] { const juce::ScopedTryLock sl (f.mc.getAudioLockSection()); sine->renderNextBlock (out, events); });
    }

    ASSERT_TRUE (f.execute ("Out.voices = Engine.getNumVoices();").wasOk());
    EXPECT_EQ ((int) f.outValue ("voices"), 2);

    ASSERT_TRUE (f.execute ("Out.r = Engine.allNotesOff();").wasOk());
    EXPECT_TRUE (f.outValue ("r").isUndefined());
    // The call only leaves a request; the next engine block carries it out and clears it, as the
    // checks after the render show.
    EXPECT_TRUE (f.mc.isAllNotesOffPending());
    f.renderEngineBlocks (1);
    EXPECT_FALSE (f.mc.isAllNotesOffPending());
    const auto events = f.handledEvents();
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events[0].getType(), T::AllNotesOff);
    EXPECT_FALSE (events[0].isIgnored()) << "no channel filter takes it";

    // The script sets and reads semitones while the controller keeps the ratio 2^(semitones / 12).
    // Values are limited to one octave either way, so 24 reads back as 12 and -100 as -12.
    struct Case { const char* value; double factor, semitones; };
    for (const auto& c : { Case { "24", 2.0, 12.0 }, Case { "-7", std::pow (2.0, -7.0 / 12.0), -7.0 },
                           Case { "-100", 0.5, -12.0 }, Case { "0", 1.0, 0.0 } })
    {
        SCOPED_TRACE (c.value);
        ASSERT_TRUE (f.execute ("Engine.setGlobalPitchFactor(" + juce::String (c.value) + "); Out.p = Engine.getGlobalPitchFactor();").wasOk());
        EXPECT_NEAR (f.mc.getGlobalPitchFactor(), c.factor, 1e-12);
        EXPECT_NEAR ((double) f.outValue ("p"), c.semitones, 1e-9);
    }

    // The 5 gives the factor a value other than the neutral 1, so a NaN that reset it would be
    // noticed.
    ASSERT_TRUE (f.execute ("Engine.setGlobalPitchFactor(5); Engine.setGlobalPitchFactor(Math.sqrt(-1));").wasOk());
    EXPECT_NEAR (f.mc.getGlobalPitchFactor(), std::pow (2.0, 5.0 / 12.0), 1e-12) << "not-a-number changes nothing";

    ASSERT_TRUE (f.execute ("Out.mpe = Engine.isMpeEnabled();").wasOk());
    EXPECT_FALSE ((bool) f.outValue ("mpe"));
    // Switched on in the automation handler's own data, not by the script, to show that the method
    // reads the live state.
    f.mc.getMacroManager().getMidiControlAutomationHandler().getMPEData().setEnabled (true);
    ASSERT_TRUE (f.execute ("Out.mpe = Engine.isMpeEnabled();").wasOk());
    EXPECT_TRUE ((bool) f.outValue ("mpe"));
}

// A voice that starts under a global pitch factor plays transposed.
TEST (EngineVoices, GlobalPitchFactorTransposesNewVoices)
{
    F f (makeActionScript());
    ASSERT_TRUE (f.execute ("Engine.setGlobalPitchFactor(12);").wasOk());
    f.render ({ F::noteOn (57, 0, 900) });

    ASSERT_EQ (f.sine->getActiveVoices().size(), 1);

    // 12 semitones double the frequency, so the phase step per sample is twice that of the
    // untransposed note 57.
    for (auto* v : f.sine->getActiveVoices())
        EXPECT_NEAR (v->getStartUptimeDelta(), 2.0 * test::SineSynthFixture::phaseStep (57), 1e-12);
}

// Building modules waits for the builder: it raises the one shared error at the call, which
// ends the callback. Adding and removing go through the module manager, whose errors end the
// callback the same way, located.
TEST (UnavailableMethods, RaiseTheSharedLocatedError)
{
    F f (makeActionScript());

    struct Case { const char* call; juce::String error; };
    const Case cases[] = {
        { "Synth.addEffect(\"SimpleGain\", \"G\", -1);", "Module with type SimpleGain could not be generated." },
        { "Synth.addModulator(1, \"LFO\", \"L\");", "Module with type LFO could not be generated." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        // after is set to 0 before the call and to 1 behind it, so it stays 0 only if the error
        // ended the run at that point.
        const auto r = f.execute (juce::String ("Out.before = 1;\nOut.after = 0; ") + c.call + " Out.after = 1;");
        ASSERT_TRUE (r.failed());
        EXPECT_EQ (r.getErrorMessage(), c.error);
        EXPECT_EQ ((int) f.outValue ("after"), 0) << "the run ended at the call";
    }

    // Both methods get a plain number. The || reaches the second only because the first returns
    // false, and neither raises an error.
    EXPECT_TRUE (f.execute ("Out.removed = Synth.removeEffect(5) || Synth.removeModulator(5);").wasOk());
    EXPECT_FALSE ((bool) f.outValue ("removed")) << "anything but a reference removes nothing";

    // In a callback on the audio thread: the callback's located error names the line and
    // column of the call; nothing is created there.
    F g ("function onNoteOn()\n{\n\tvar x = 1;\n\tSynth.addEffect(\"SimpleGain\", \"G\", -1);\n}\n"
         "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
         "function onControl(number, value)\n{\n}\n");
    g.render ({ F::noteOn (60, 0, 900) });
    // The callback stops on the audio thread, but its result is set by the message thread, so the
    // test has to pump messages until it appears.
    ASSERT_TRUE (test::pumpUntil ([&g] { return ! g.script->isLastResultOk(); })) << "the message thread reports the stop";
    const auto message = g.script->getLastErrorMessage().getErrorMessage();
    // The call stands on the fourth line of the script, after the header, the brace and the
    // variable.
    EXPECT_TRUE (message.startsWith ("onNoteOn() - Line 4, column ")) << message;
    EXPECT_TRUE (message.contains ("Modules can't be added from the audio thread!")) << message;
}

} // namespace

namespace
{
// Script numbers reach int parameters saturated when they are floating point (where a plain
// cast is undefined), while 64-bit integers keep their low 32 bits (hex colours).
TEST (ApiWrapperConversions, FloatingPointSaturatesAndIntegersKeepTheirLowBits)
{
    using quor::api_wrapper::toIntSaturating;
    using quor::api_wrapper::toInt64Saturating;
    constexpr int intMax = std::numeric_limits<int>::max(), intMin = std::numeric_limits<int>::min();
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();

    // NaN becomes 0, values out of range stop at the nearest limit and fractions are cut towards
    // zero, so -3.7 gives -3. The 64-bit 0xFF00FF00 is 4278255360, above the int range, but as an
    // integer it keeps its bits and reads as -16711936. Numeric text is parsed, and an empty var
    // counts as 0.
    const struct
    {
        juce::var value;
        int expected;
    } cases[] = {
        { nan, 0 },          { inf, intMax },        { -inf, intMin },          { 1.0e12, intMax },
        { -1.0e12, intMin }, { 64.9, 64 },           { -3.7, -3 },              { juce::var ((juce::int64) 0xFF00FF00LL), (int) 0xFF00FF00u },
        { 42, 42 },          { juce::var ("17"), 17 }, { juce::var(), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toIntSaturating (c.value), c.expected) << c.value.toString();

    EXPECT_EQ (toInt64Saturating (inf), std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (toInt64Saturating (-1.0e300), std::numeric_limits<juce::int64>::min());
    EXPECT_EQ (toInt64Saturating (nan), 0);
    // The same number as above, this time as a double, fits in 64 bits and comes through
    // unchanged.
    EXPECT_EQ (toInt64Saturating (4278255360.0), 4278255360LL);
}
} // namespace

namespace
{
// Registers one and the same method under a fixed name and under a name chosen by the caller.
struct NamedTwice : quor::ApiClass
{
    explicit NamedTwice (const char* secondName) : quor::ApiClass (0)
    {
        quor::api_wrapper::add<&NamedTwice::answer> (*this, "answer");
        quor::api_wrapper::add<&NamedTwice::answer> (*this, secondName);
    }

    juce::Identifier getObjectName() const override { return "NamedTwice"; }
    int answer() { return 42; }
};

// A method's pooled name is looked up once per method; a method registered under a second
// name (a literal at another address, or text built at run time) still gets that name, and
// objects made on several threads at once all find both names.
TEST (ApiWrapperNames, AMethodRegisteredUnderTwoNamesHasBoth)
{
    // Kept in a named variable because the loop below uses the raw pointer into its text.
    const juce::String builtName = juce::String ("an") + "otherName";

    for (const char* second : { "alias", builtName.toRawUTF8() })
    {
        SCOPED_TRACE (second);
        std::vector<std::thread> threads;
        std::atomic<int> found { 0 };

        for (int t = 0; t < 4; ++t)
            threads.emplace_back ([&]
            {
                for (int i = 0; i < 50; ++i)
                {
                    // A new object on each pass, so registration itself, with its shared name
                    // lookup, runs on four threads at once.
                    NamedTwice o (second);
                    int slot = -1, numArguments = -1, slot2 = -1, numArguments2 = -1;

                    // Both names must lead to different slots without arguments, and calling
                    // through the second must reach the same method.
                    if (o.findFunction ("answer", slot, numArguments) && o.findFunction (juce::Identifier (second), slot2, numArguments2)
                        && slot != slot2 && numArguments == 0 && numArguments2 == 0 && (int) o.callFunction (slot2, nullptr, 0) == 42)
                        ++found;
                }
            });

        // Joined inside the loop body, because the threads refer to second and found, and the
        // count is complete only when all have ended.
        for (auto& t : threads)
            t.join();

        // 4 threads with 50 objects each; a single failed lookup makes the sum fall short.
        EXPECT_EQ (found.load(), 200);
    }
}
} // namespace
