// The script modulators (envelope, time-variant, voice-start) and the polyphonic script
// effect: where their values come from, their voices, events and hostile scripts.

#include "ScriptModuleTestSupport.h"
#include "quor_test/HangGuard.h"
#include "quor_test/ThreadCpuTime.h"
#include "scripting/processors/JavascriptEnvelopeModulator.h"
#include "scripting/processors/JavascriptPolyphonicEffect.h"
#include "scripting/processors/JavascriptTimeVariantModulator.h"
#include "scripting/processors/JavascriptVoiceStartModulator.h"

namespace quor::script_modulator_tests
{
using namespace script_module_test;
using F = midi_script_test::MidiScriptFixture;
using TimeVariant = WithTestNodes<JavascriptTimeVariantModulator>;
using Envelope = WithTestNodes<JavascriptEnvelopeModulator>;
using VoiceStart = WithTestNodes<JavascriptVoiceStartModulator>;
using PolyFX = WithTestNodes<JavascriptPolyphonicEffect>;

// The largest block announced to prepareToPlay. The tests render 64 samples at a time, so the
// modules also work on blocks shorter than the prepared one.
constexpr int blockSize = 512;

struct ModulatorFixture
{
    // Ends the audio runner before the other members go, as it was built on mc.
    ~ModulatorFixture() { audio.reset(); }

    // Callers capture locals by reference and read them on the next line, so this relies on run
    // returning only after f has finished.
    void onAudio (std::function<void()> f) { audio->run (std::move (f)); }

    MainController mc;
    test::DeferredDeletionWaiter waiter;
    // Must stay declared after mc: members are initialised in the order of declaration, and this
    // initialiser uses mc.
    std::unique_ptr<midi_script_test::AudioThreadRunner> audio { std::make_unique<midi_script_test::AudioThreadRunner> (mc) };
};

/** The raw values a time-variant modulator computes for one block (the destination starts at 1). */
std::vector<float> renderRaw (JavascriptTimeVariantModulator& m, int n = 64)
{
    // The modulator leaves its own values in scratch and applies them to values. Scratch starts at
    // -7, which no test expects, so samples that were not written stand out.
    std::vector<float> values ((size_t) n, 1.0f), scratch ((size_t) n, -7.0f);
    m.render (values.data(), scratch.data(), 0, n);
    return scratch;
}

TEST (ScriptTimeVariantModulator, ANetworksOutputIsLimitedToZeroToOneAScriptsIsNot)
{
    ModulatorFixture f;

    // One value above the range, one below and one inside: 1.7 must come out as 1, -0.5 as 0, and
    // 0.25 unchanged.
    for (double constant : { 1.7, -0.5, 0.25 })
    {
        TimeVariant m (&f.mc, "tv", Modulation::GainMode);
        m.setNetwork ({ makeConstantTree ("c", constant) });
        m.prepareToPlay (44100.0, blockSize);
        EXPECT_EQ (m.getActiveNetwork()->getCurrentSpecs().numChannels, 1);

        std::vector<float> raw;
        f.onAudio ([&] { raw = renderRaw (m); });
        EXPECT_FLOAT_EQ (raw[10], (float) juce::jlimit (0.0, 1.0, constant)) << constant;
    }

    TimeVariant m (&f.mc, "tv", Modulation::GainMode);
    m.prepareToPlay (44100.0, blockSize);
    // The first three samples probe a value above 1, one below 0 and a NaN. The loop fills the
    // rest with 0.5, so sample 63 shows that the script reached the end of the 64-sample buffer.
    const auto r = compileModule (m, { { "processBlock", "buffer[0] = 1.7; buffer[1] = -3.0; buffer[2] = Math.sqrt(-1); for (i = 3; i < buffer.length; i++) buffer[i] = 0.5;" } });
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    std::vector<float> raw;
    f.onAudio ([&] { raw = renderRaw (m); });
    EXPECT_FLOAT_EQ (raw[0], 1.7f);
    EXPECT_FLOAT_EQ (raw[1], -3.0f);
    EXPECT_EQ (raw[2], 0.0f) << "NaN written by the script becomes 0";
    EXPECT_FLOAT_EQ (raw[63], 0.5f);
}

TEST (ScriptTimeVariantModulator, WithoutNetworkOrScriptTheChainsValuesPassUnchanged)
{
    ModulatorFixture f;

    for (auto mode : { Modulation::GainMode, Modulation::PitchMode })
    {
        TimeVariant m (&f.mc, "tv", mode);
        m.prepareToPlay (44100.0, blockSize);
        // A script is compiled, but it has only onInit. A successful compile alone must not make
        // the modulator take over the values; that needs a processBlock or a network.
        ASSERT_TRUE (compileModule (m, { { "onInit", "var x = 1;" } }).r.wasOk());

        // 0.8 is neither 0 nor 1, so values that were cleared or overwritten with a neutral factor
        // would be noticed.
        std::vector<float> values (64, 0.8f), scratch (64, 0.0f);
        f.onAudio ([&] { m.render (values.data(), scratch.data(), 0, 64); });

        for (auto v : values)
            ASSERT_FLOAT_EQ (v, 0.8f);
    }
}

TEST (ScriptTimeVariantModulator, EventCallbacksSeeTheEventAndAnEndlessBlockStopsAfterItsTimeOut)
{
    ModulatorFixture f;
    TimeVariant m (&f.mc, "tv", Modulation::GainMode);
    m.prepareToPlay (44100.0, blockSize);

    // The knob is the test's window into the script: the callbacks write to it and getAttribute
    // (0) reads it. Controller values are shifted by 500, so 33 arrives as 533 and cannot be
    // mistaken for a note number; the range up to 1000 leaves room for both.
    const auto r = compileModule (m, { { "onInit", "const var k = Content.addKnob(\"k\", 0, 0); k.setRange(0, 1000, 1);" },
                                       { "onNoteOn", "k.setValue(Message.getNoteNumber());" },
                                       { "onController", "k.setValue(500 + Message.getControllerValue());" },
                                       { "processBlock", "while (true) {}" } });
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    f.onAudio ([&] { m.handleQuorEvent (F::noteOn (61, 0, 1)); });
    EXPECT_FLOAT_EQ (m.getAttribute (0), 61.0f);
    f.onAudio ([&] { m.handleQuorEvent (F::controller (1, 33, 0)); });
    EXPECT_FLOAT_EQ (m.getAttribute (0), 533.0f);

    // The script's audio budget is processor time: so is this bound on the three blocks.
    std::vector<float> raw;
    double audioSeconds = -1.0;
    // The time is taken inside the audio call because it counts the processor time of the thread
    // it runs on; around onAudio it would measure the waiting test thread.
    f.onAudio ([&] { audioSeconds = test::threadSecondsFor ([&] { raw = renderRaw (m); raw = renderRaw (m); raw = renderRaw (m); }); });

    EXPECT_LT (audioSeconds, 1.0 * test::sanitizerTimeFactor) << "three blocks: one time-out of 50 ms, then the script is skipped";
    // Checked before the message loop is pumped: the stop takes effect on the audio thread at
    // once, while the error text appears only later.
    EXPECT_TRUE (m.areAudioCallbacksStopped());

    // The message thread forms the error from the record the audio thread left.
    EXPECT_TRUE (test::pumpUntil ([&] { return ! m.isLastResultOk(); }, test::hangTimeoutMs));
    EXPECT_TRUE (m.getLastErrorMessage().getErrorMessage().contains ("timed out")) << m.getLastErrorMessage().getErrorMessage();

    // The event callbacks stop too, until the next compile.
    f.onAudio ([&] { m.handleQuorEvent (F::noteOn (70, 0, 2)); });
    // Still the controller's 533: note 70 did not reach onNoteOn.
    EXPECT_FLOAT_EQ (m.getAttribute (0), 533.0f);

    ASSERT_TRUE (compileModule (m, { { "onInit", "const var k = Content.addKnob(\"k\", 0, 0); k.setRange(0, 1000, 1);" },
                                     { "onNoteOn", "k.setValue(Message.getNoteNumber());" } }).r.wasOk());
    // The new compile clears the stop, and its script has no endless processBlock that could set
    // it again.
    EXPECT_FALSE (m.areAudioCallbacksStopped());
    f.onAudio ([&] { m.handleQuorEvent (F::noteOn (72, 0, 3)); });
    EXPECT_FLOAT_EQ (m.getAttribute (0), 72.0f);
}

TEST (ScriptVoiceStartModulator, TheScriptsReturnValueIsTheVoicesValueAndOtherResultsGiveZero)
{
    struct Case
    {
        const char* body;
        float expected;
    };

    // With voice 3 the first body gives 0.2 + 3 * 0.1 = 0.5. The others return text, NaN, infinity
    // or nothing, or fail while running. The last one still compiles, since the unknown function
    // is looked up only when a voice starts.
    const Case cases[] = {
        { "return 0.2 + voiceIndex * 0.1;", 0.5f },
        { "return \"text\";", 0.0f },
        { "return Math.sqrt(-1);", 0.0f },
        { "return 1.0 / 0.0;", 0.0f },
        { "var x = 1;", 0.0f },
        { "undefinedFunction();", 0.0f },
    };

    ModulatorFixture f;

    for (const auto& c : cases)
    {
        VoiceStart m (&f.mc, "vs", 16, Modulation::GainMode);
        ASSERT_TRUE (compileModule (m, { { "onVoiceStart", c.body } }).r.wasOk()) << c.body;

        // Starts at a value no case expects, so a 0 has to come from startVoice.
        float value = -100.0f;
        f.onAudio ([&] { value = m.startVoice (3); });
        EXPECT_FLOAT_EQ (value, c.expected) << c.body;
        // The returned value and the one stored for the voice must agree, as either may be read
        // later.
        EXPECT_FLOAT_EQ (m.getVoiceStartValue (3), c.expected) << c.body;
    }
}

TEST (ScriptVoiceStartModulator, OnVoiceStopHearsTheStoppedVoiceAndAGlobalContainerGivesMinusOne)
{
    ModulatorFixture f;
    VoiceStart m (&f.mc, "vs", 16, Modulation::GainMode);
    ASSERT_TRUE (compileModule (m, { { "onInit", "const var k = Content.addKnob(\"k\", 0, 0); k.setRange(0, 100, 1);" },
                                     { "onVoiceStop", "k.setValue(voiceIndex);" } }).r.wasOk());

    // Voice 7 rather than 0, so that a callback given no index, or always the first one, would be
    // caught.
    f.onAudio ([&] { m.startVoice (7); m.stopVoice (7); });
    EXPECT_FLOAT_EQ (m.getAttribute (0), 7.0f) << "onVoiceStop used to receive 0 whatever voice stopped";
    // Stopping also drops the stored start value: it reads -1 afterwards.
    EXPECT_FLOAT_EQ (m.getVoiceStartValue (7), -1.0f);

    // In a global modulator container a start that no script run preceded gives -1.
    VoiceStart global (&f.mc, "global", 16, Modulation::GainMode);
    // No script is compiled for this modulator. The first start hands out the initial 1 and resets
    // it, so the second finds -1; both starts must stay in this order.
    global.setResetUnsavedValueAfterUse();
    float first = 0.0f, second = 0.0f;
    f.onAudio ([&] { first = global.startVoice (0); second = global.startVoice (1); });
    EXPECT_FLOAT_EQ (first, 1.0f);
    EXPECT_FLOAT_EQ (second, -1.0f);
}

TEST (ScriptEnvelopeModulator, VoiceStatesFollowStartReleaseAndTheNetworksReset)
{
    ModulatorFixture f;
    Envelope m (&f.mc, "env", 16, Modulation::GainMode);
    // The probe records the events that reach each voice, and the constant gives the envelope a
    // known output of 0.3.
    m.setNetwork ({ nodeflow::testfamily::makeNodeTree ("modtest.voice_probe", "probe"), makeConstantTree ("c", 0.3) });
    m.prepareToPlay (44100.0, blockSize);

    // Without a polyphonic network there would be no separate voices for the probe to tell apart.
    ASSERT_TRUE (m.getActiveNetwork()->isPolyphonic());
    EXPECT_EQ (m.getActiveNetwork()->getRootVoiceHandler()->getVoiceResetter(), &m) << "the envelope is its networks' resetter";
    auto& probe = m.nodeObject<VoiceProbe> ("probe");

    std::vector<float> values (64, 1.0f), scratch (64, 0.0f);

    // Each note-on comes directly before its startVoice, which is how the voice gets its event id:
    // 5 belongs to voice 1 and 6 to voice 2. Swapping the calls would break the link that the
    // NoteOff depends on.
    f.onAudio ([&]
    {
        m.handleQuorEvent (F::noteOn (60, 0, 5));
        m.startVoice (1);
        m.handleQuorEvent (F::noteOn (62, 0, 6));
        m.startVoice (2);
        // Discards what the note-ons recorded, so that the later take holds the NoteOff alone.
        probe.take ('e');
        // This only releases the voice. It goes on playing, and can still be rendered below, until
        // resetVoices ends it.
        m.stopVoice (2);
        m.handleQuorEvent (F::noteOff (62, 0, 6));
        m.render (2, values.data(), scratch.data(), 0, 64);
    });

    const auto events = probe.take ('e');
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].voice, 2) << "the NoteOff reaches only the voice whose note-on had its event id";
    EXPECT_FLOAT_EQ (scratch[20], 0.3f) << "the network writes the voice's values, unlimited";

    EXPECT_TRUE (m.getVoiceState (1)->isPlaying);
    EXPECT_FALSE (m.getVoiceState (1)->isReleased);
    EXPECT_TRUE (m.getVoiceState (2)->isPlaying);
    EXPECT_TRUE (m.getVoiceState (2)->isReleased);
    EXPECT_EQ (m.activeVoiceCount(), 2) << "released voices still count as playing";

    // With false only the given voice ends, as when a network reports that one voice has finished.
    f.onAudio ([&] { m.resetVoices (false, 2); });
    EXPECT_FALSE (m.isPlaying (2));
    // The modulator's own state and the shared voice list must both let go of the voice.
    EXPECT_FALSE (m.getVoiceList().containsVoice (2));
    EXPECT_EQ (m.activeVoiceCount(), 1);

    // With true every voice ends; -1 names no single voice.
    f.onAudio ([&] { m.resetVoices (true, -1); });
    EXPECT_EQ (m.activeVoiceCount(), 0);
    EXPECT_EQ (m.getVoiceList().activeVoiceCount(), 0);
    // Holds with no voice left, so it does not depend on what is playing.
    EXPECT_TRUE (m.hasVoiceTail());
}

TEST (ScriptPolyphonicEffect, AVoiceSilentPastTheThresholdIsSuspendedAndANoteOffReachesOnlyItsVoice)
{
    ModulatorFixture f;
    PolyFX fx (&f.mc, "poly", 16);
    EXPECT_TRUE (fx.isSuspendedOnSilence()) << "without a network it can be suspended";

    fx.setNetwork ({ nodeflow::testfamily::makeNodeTree ("modtest.voice_probe", "probe"), nodeflow::testfamily::makeGainTree ("g", 0.5) });
    // A juce::ValueTree is a handle to shared data, so setting the property on this copy changes
    // the network's own tree. The nullptr means that no undo manager records it.
    juce::ValueTree (fx.getActiveNetwork()->getValueTree()).setProperty ("SuspendOnSilence", true, nullptr);
    fx.prepareToPlay (44100.0, blockSize);
    ASSERT_TRUE (fx.isSuspendedOnSilence());
    EXPECT_EQ (fx.getActiveNetwork()->getRootVoiceHandler()->getVoiceResetter(), &fx);

    auto& probe = fx.nodeObject<VoiceProbe> ("probe");
    juce::AudioBuffer<float> block (2, 64);

    // Here startVoice receives the note-on itself, which ties voice 2 to event id 22. The take
    // throws away what the starts recorded, leaving only the NoteOff to be counted.
    f.onAudio ([&]
    {
        fx.startVoice (1, F::noteOn (60, 0, 21));
        fx.startVoice (2, F::noteOn (64, 0, 22));
        probe.take ('e');
        fx.handleQuorEvent (F::noteOff (64, 0, 22));
    });

    const auto events = probe.take ('e');
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].voice, 2);

    const int threshold = fx.getNumSilentBlocksToSuspend();

    f.onAudio ([&]
    {
        // Runs threshold + 2 times, so a threshold of 10 would give 12 silent blocks, which is
        // past the limit and not just at it.
        for (int i = 0; i <= threshold + 1; ++i)
        {
            // Cleared on each pass because renderVoice works in place, and the input has to be
            // silent every time.
            block.clear();
            fx.renderVoice (1, block, 0, 64);
        }
    });

    EXPECT_TRUE (fx.getVoiceState (1).suspended);
    // Voice 2 was never rendered here, so the silence counted for voice 1 must not suspend it.
    EXPECT_FALSE (fx.getVoiceState (2).suspended);

    // A sounding input wakes it: the network processes the block again.
    f.onAudio ([&]
    {
        // Only the left channel sounds, which is enough to wake the voice.
        juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.0f, 64);
        fx.renderVoice (1, block, 0, 64);
    });

    // The input of 1.0 times the gain of 0.5: a block that skipped the network would not give this
    // value.
    EXPECT_FLOAT_EQ (block.getSample (0, 10), 0.5f);
    EXPECT_EQ (fx.getVoiceState (1).silentBlocks, 0);

    // One silent block after the wake-up counts as the first again, not as one more on top of the
    // earlier run.
    f.onAudio ([&] { block.clear(); fx.renderVoice (1, block, 0, 64); });
    EXPECT_FALSE (fx.getVoiceState (1).suspended) << "the count starts again after a sounding block";

    f.onAudio ([&] { fx.resetVoices (false, 1); });
    // Only voice 1 was reset, so voice 2 remains, although its note was already released.
    EXPECT_EQ (fx.activeVoiceCount(), 1);
}

} // namespace quor::script_modulator_tests
