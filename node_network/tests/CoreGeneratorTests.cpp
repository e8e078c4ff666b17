// The core generators run inside networks: the oscillator's waveforms, the phasors, fm,
// the ramp and the clock ramp against numpy; the oscillator's muting above half the sample
// rate, its channels and gate; phases that stay bounded; bad parameter values; no
// allocation while they run.

#include "ControlTestSupport.h"

#include "node_network/nodes/core/ClockRamp.h"
#include "nodeflow/nodes/core/Fm.h"
#include "nodeflow/nodes/core/Oscillator.h"
#include "nodeflow/nodes/core/Phasor.h"
#include "nodeflow/nodes/core/Ramp.h"
#include "quor_test/AllocationCounter.h"
#include "tools/clock/TempoTable.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace generators_test
{
// Runs one generator node at a time in a small network and compares its audio with a numpy
// reference or with values worked out by hand. A typical test creates the node with its
// parameters, renders through the network and looks at the samples, at the voice state of the
// hosted object or at a sink connected to the node's output. Rendering continues from the state
// the last call left, so a test that needs a fresh phase creates the node again or toggles its
// gate. Reference and network must get the same rate, parameters and input.
struct CoreGenerators : public LibraryNodeFixture
{
    /** The node "n" alone in a network (or inside a frame container), with its parameters set
        through the network (so a preparation sends them again), prepared. */
    NodeBase* createWith (const juce::String& path, const std::map<juce::String, double>& parameters, double sampleRate = 44100.0,
                          int numChannels = 2, bool frames = false, bool poly = false)
    {
        // With frames set, the same node sits one level deeper in a frame container; the lookup by
        // id finds it in both places.
        auto tree = makeNodeTree (path, "n");
        build (makeNetworkTree ("net", { frames ? makeNodeTree ("container.frame2_block", "frames", { tree }) : tree }), poly);
        auto* n = network->getNodeWithId ("n");
        EXPECT_NE (n, nullptr) << path;

        // The map is sorted by name, so parameters are applied in that order and not as written:
        // "Freq Ratio" comes before "Frequency", "Frequency" before "Gain".
        for (const auto& [name, value] : parameters)
        {
            auto* p = n->getParameterFromName (name);
            EXPECT_NE (p, nullptr) << name;

            if (p != nullptr)
                p->setValueNow (value);
        }

        prepare (sampleRate, 512, numChannels);
        return n;
    }

    /** Runs the network over numSamples of the given input (silence when empty) in blocks. */
    juce::AudioBuffer<float> render (int numSamples, int numChannels = 2, const std::vector<float>& input = {}, int blockSize = 512)
    {
        // The input is copied to every channel, and whatever lies past its end stays silent. The
        // network then works in place on this buffer.
        juce::AudioBuffer<float> audio (numChannels, numSamples);
        audio.clear();

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < (int) input.size() && i < numSamples; ++i)
                audio.setSample (c, i, input[(size_t) i]);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            // The last block takes what is left: 6000 samples give eleven blocks of 512 and one of
            // 368.
            const auto n = juce::jmin (blockSize, numSamples - start);
            // The pointers start at the block's offset, so the network sees every block as
            // starting at sample 0.
            std::vector<float*> channels;

            for (int c = 0; c < numChannels; ++c)
                channels.push_back (audio.getWritePointer (c, start));

            network->process (channels.data(), numChannels, n);
        }

        return audio;
    }

    std::vector<double> reference (juce::DynamicObject::Ptr request)
    {
        // Callers compare the size of the result with the number of samples before they use it,
        // because maxError reads one expected value per sample.
        return toDoubles (runNumpyReference ("core/generators.py", request.get())["samples"]);
    }

    static juce::DynamicObject::Ptr makeRequest (const juce::String& kind, int numSamples, const std::map<juce::String, juce::var>& values)
    {
        // The object stays open for more properties: the phasor test adds its "input" to the
        // finished request.
        juce::DynamicObject::Ptr r (new juce::DynamicObject());
        r->setProperty ("kind", kind);
        r->setProperty ("numSamples", numSamples);

        for (const auto& [k, v] : values)
            r->setProperty (k, v);

        return r;
    }

    /** The largest distance between channel c and the reference. */
    static double maxError (const juce::AudioBuffer<float>& audio, int c, const std::vector<double>& expected)
    {
        double worst = 0.0;

        // Reads expected at every sample of the audio, so the reference must be at least as long
        // as the buffer.
        for (int i = 0; i < audio.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs ((double) audio.getSample (c, i) - expected[(size_t) i]));

        return worst;
    }

    static std::vector<float> noiseInput (int numSamples, float level)
    {
        // The fixed seed gives the same noise on every run. nextFloat lies in 0 to below 1, so the
        // values spread over -level to level.
        juce::Random r (7);
        std::vector<float> v ((size_t) numSamples);

        for (auto& x : v)
            x = level * (2.0f * r.nextFloat() - 1.0f);

        return v;
    }
};
} // namespace generators_test

using namespace generators_test;

TEST_F (CoreGenerators, EveryOscillatorWaveformMatchesNumpyInBlocksAndFrames)
{
    // No multiple of 512, so the shorter last block is compared as well.
    constexpr int numSamples = 6000;
    // The position in this list is also the value sent to "Mode", so the order must match the
    // node's modes.
    const juce::StringArray modes { "Sine", "Saw", "Triangle", "Square" };

    for (int m = 0; m < modes.size(); ++m)
    {
        // The tones lie at 440, 6200 and 320 Hz (frequency times ratio), all below half the sample
        // rate, so muting plays no part here. The second and third sets also start at a phase
        // other than 0.
        for (const auto& [frequency, ratio, phase, gain] : { std::tuple { 440.0, 1.0, 0.0, 1.0 }, std::tuple { 3100.0, 2.0, 0.3, 0.5 },
                                                             std::tuple { 20.0, 16.0, 0.9, 0.25 } })
        {
            const auto expected = reference (makeRequest ("oscillator", numSamples, { { "mode", modes[m] }, { "sampleRate", 44100.0 },
                                                                                      { "frequency", frequency }, { "ratio", ratio },
                                                                                      { "phase", phase }, { "gain", gain } }));
            ASSERT_EQ ((int) expected.size(), numSamples);

            // One reference serves both runs: processing frame by frame must give the same samples
            // as whole blocks.
            for (const bool frames : { false, true })
            {
                SCOPED_TRACE (modes[m] + " " + juce::String (frequency) + (frames ? " frames" : " blocks"));
                createWith ("core.oscillator", { { "Mode", (double) m }, { "Frequency", frequency }, { "Freq Ratio", ratio },
                                                 { "Phase", phase }, { "Gain", gain } },
                            44100.0, 2, frames);
                const auto out = render (numSamples);
                EXPECT_LT (maxError (out, 0, expected), 1.0e-6);
                // In stereo both channels carry the tone, unlike the four-channel case in the next
                // test.
                EXPECT_LT (maxError (out, 1, expected), 1.0e-6);
            }
        }
    }
}

TEST_F (CoreGenerators, OscillatorNoiseMutingChannelsAndGate)
{
    // Noise: the node's own generator, values within the gain.
    createWith ("core.oscillator", { { "Mode", 4.0 }, { "Gain", 0.5 } });
    const auto noise = render (4096);
    // Starting the minimum high and the maximum low lets the first samples replace both.
    float lo = 1.0f, hi = -1.0f;

    for (int i = 0; i < 4096; ++i)
    {
        lo = juce::jmin (lo, noise.getSample (0, i));
        hi = juce::jmax (hi, noise.getSample (0, i));
    }

    // The first two checks keep the noise within the gain. The next two ask that it fills the
    // range: each outer tenth is missed by all 4096 values with a chance that is practically nil.
    EXPECT_GE (lo, -0.5f);
    EXPECT_LT (hi, 0.5f);
    EXPECT_LT (lo, -0.4f);
    EXPECT_GT (hi, 0.4f);

    // Above half the sample rate the voice is muted: 20 kHz x 2 at 44.1 kHz (increment
    // 1857.6) is silent, 11,025 Hz x 2 (exactly 1024) still sounds.
    createWith ("core.oscillator", { { "Frequency", 20000.0 }, { "Freq Ratio", 2.0 } });
    EXPECT_EQ (render (2048).getMagnitude (0, 2048), 0.0f);
    createWith ("core.oscillator", { { "Frequency", 20000.0 }, { "Freq Ratio", 1.0 } });
    // The same frequency at ratio 1 has an increment of 928.8, below 1024, so the silence before
    // came from the ratio and not from the frequency alone.
    EXPECT_GT (render (2048).getMagnitude (0, 2048), 0.5f);
    // At 1024 table positions per sample a sine is read at two points half a period apart. From
    // phase 0 both are zero crossings and a sounding voice would look muted; phase 0.25 reads the
    // peaks instead.
    createWith ("core.oscillator", { { "Frequency", 11025.0 }, { "Freq Ratio", 2.0 }, { "Phase", 0.25 } });
    EXPECT_GT (render (2048).getMagnitude (0, 2048), 0.5f);

    // A note-on far above the range (note 127 transposed by +100) mutes, never aliases.
    auto* n = createWith ("core.oscillator", {});
    quor::QuorEvent note (quor::QuorEvent::Type::NoteOn, 127, 100, 1);
    // The note comes to 127 + 100 = 227, far outside the MIDI range of 0 to 127.
    note.setTransposeAmount (100);
    n->handleEvent (note);
    EXPECT_EQ (render (2048).getMagnitude (0, 2048), 0.0f);

    // Four channels: only channel 0 gets the tone, added to what it holds.
    createWith ("core.oscillator", { { "Frequency", 1000.0 } }, 44100.0, 4);
    // An input of 1.0 separates adding from replacing: the sum peaks near 2, while a replaced
    // channel couldn't exceed 1.
    const std::vector<float> ones (1024, 1.0f);
    const auto four = render (1024, 4, ones);
    EXPECT_GT (four.getMagnitude (0, 0, 1024), 1.5f);
    EXPECT_NEAR (four.getSample (0, 0), 1.0f, 1.0e-6f) << "the sine starts at 0 and is added";

    for (int c = 1; c < 4; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (four.getSample (c, i), 1.0f);

    // Gate 0 -> 1 restarts the phase; 1 -> 1 does not.
    auto* g = createWith ("core.oscillator", { { "Frequency", 1000.0 } });
    render (100);
    // A reference to the live state, so the reads below follow what the gate does.
    auto& voice = object<core::oscillator<1>> (*g).getVoiceState();
    EXPECT_GT (voice.uptime, 0.0);
    // Setting the gate to 1 while it is already open must leave this phase exactly where it is.
    const auto running = voice.uptime;
    set (*g, "Gate", 1.0);
    EXPECT_EQ (voice.uptime, running);
    set (*g, "Gate", 0.0);
    // A closed gate is silent at once; opening it again then puts the phase back to exactly 0.
    EXPECT_EQ (render (64).getMagnitude (0, 64), 0.0f);
    set (*g, "Gate", 1.0);
    EXPECT_EQ (voice.uptime, 0.0);
}

TEST_F (CoreGenerators, PhasesStayWithinOnePeriodHoweverLongTheyRun)
{
    auto* o = createWith ("core.oscillator", { { "Frequency", 19999.0 } });
    auto* f = [&] { return o; }();
    juce::ignoreUnused (f);

    // 200 x 4096 = 819,200 samples at about 929 positions each: without wrapping, the phase would
    // reach roughly 761 million.
    for (int k = 0; k < 200; ++k)
        render (512 * 8);

    EXPECT_GE (object<core::oscillator<1>> (*o).getVoiceState().uptime, 0.0);
    EXPECT_LT (object<core::oscillator<1>> (*o).getVoiceState().uptime, 2048.0);

    auto* p = createWith ("core.phasor_fm", { { "Frequency", 19999.0 }, { "Freq Ratio", 16.0 } });
    // An input of 3 makes the rate four times as fast, so the phase moves by 19999 x 16 x 4 /
    // 44100, about 29 periods per sample. Subtracting a single period per sample couldn't keep it
    // below 1.
    render (512 * 64, 2, std::vector<float> (512 * 64, 3.0f));
    EXPECT_LT (object<core::phasor_fm<1>> (*p).getVoiceState().uptime, 1.0);

    auto* m = createWith ("core.fm", { { "Frequency", 19999.0 }, { "Modulator", 1.0 }, { "FreqMultiplier", 12.0 } });
    // Noise between -1000 and 1000 can drive the phase backwards as well as forwards, so both ends
    // of the range are checked.
    render (512 * 64, 2, noiseInput (512 * 64, 1000.0f));
    const auto uptime = object<core::fm> (*m).getVoiceState().uptime;
    EXPECT_GE (uptime, 0.0);
    EXPECT_LT (uptime, 2048.0);
}

TEST_F (CoreGenerators, PhasorsMatchNumpyAndTheFmInputBendsTheirRate)
{
    constexpr int numSamples = 3000;
    const auto input = noiseInput (numSamples, 0.9f);
    // The reference gets the very same float values, widened to double, so no difference comes
    // from the input.
    std::vector<double> inputAsDouble (input.begin(), input.end());

    // The plain phasor is also run on the noisy input but its reference gets none, which shows
    // that it ignores what its channel holds.
    for (const auto& [path, fmInput] : { std::pair { "core.phasor", false }, std::pair { "core.phasor_fm", true } })
    {
        auto request = makeRequest ("phasor", numSamples, { { "sampleRate", 48000.0 }, { "frequency", 330.0 }, { "ratio", 3.0 }, { "phase", 0.75 } });

        if (fmInput)
            request->setProperty ("input", toVar (inputAsDouble));

        const auto expected = reference (request);
        ASSERT_EQ ((int) expected.size(), numSamples);
        createWith (path, { { "Frequency", 330.0 }, { "Freq Ratio", 3.0 }, { "Phase", 0.75 } }, 48000.0);
        const auto out = render (numSamples, 2, input);
        EXPECT_LT (maxError (out, 0, expected), 1.0e-6) << path;

        // Channel 1 keeps the input: only channel 0 is replaced.
        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (out.getSample (1, i), input[(size_t) i]);
    }

    // Phase 0.75 starts at 0.75 and wraps to 0 after a quarter period (48000 / 480 / 4 = 25).
    createWith ("core.phasor", { { "Frequency", 480.0 }, { "Phase", 0.75 } }, 48000.0);
    // The step is 480 / 48000 = 0.01. Sample 24 therefore stands at 0.75 + 0.24 = 0.99, and sample
    // 25 would reach 1 and starts again at 0.
    const auto wrap = render (40);
    EXPECT_FLOAT_EQ (wrap.getSample (0, 0), 0.75f);
    EXPECT_GT (wrap.getSample (0, 24), 0.95f);
    EXPECT_NEAR (wrap.getSample (0, 25), 0.0f, 1.0e-6f);

    // phasor_fm: an input of -1 holds the phase, +1 doubles the rate.
    createWith ("core.phasor_fm", { { "Frequency", 480.0 } }, 48000.0);
    const auto held = render (64, 2, std::vector<float> (64, -1.0f));

    // The rate becomes zero, so the output is compared exactly: the phase may not creep at all.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (held.getSample (0, i), 0.0f);

    createWith ("core.phasor_fm", { { "Frequency", 480.0 } }, 48000.0);
    const auto doubled = render (64, 2, std::vector<float> (64, 1.0f));
    EXPECT_NEAR (doubled.getSample (0, 10), 0.2f, 1.0e-6f); // 10 x 2 x 0.01
}

TEST_F (CoreGenerators, FmMatchesNumpyAndIsAPureSineWithoutModulation)
{
    constexpr int numSamples = 4000;
    const auto input = noiseInput (numSamples, 1.0f);
    std::vector<double> inputAsDouble (input.begin(), input.end());

    // The request carries the noise for modulator 0 as well, so the match shows that both sides
    // then disregard it.
    for (const double modulator : { 0.0, 0.35 })
    {
        const auto expected = reference (makeRequest ("fm", numSamples, { { "sampleRate", 44100.0 }, { "frequency", 300.0 },
                                                                          { "multiplier", 3.0 }, { "modulator", modulator },
                                                                          { "input", toVar (inputAsDouble) } }));
        ASSERT_EQ ((int) expected.size(), numSamples);
        createWith ("core.fm", { { "Frequency", 300.0 }, { "FreqMultiplier", 3.0 }, { "Modulator", modulator } });
        EXPECT_LT (maxError (render (numSamples, 2, input), 0, expected), 1.0e-6) << modulator;
    }

    // Modulator 0: a sine at 900 Hz whatever the input (its zero crossings 49 samples apart).
    createWith ("core.fm", { { "Frequency", 300.0 }, { "FreqMultiplier", 3.0 } });
    // 44100 / 900 = 49 samples make one period, so sample 49 is back at the start of the sine.
    const auto pure = render (441, 2, input);
    EXPECT_NEAR (pure.getSample (0, 0), 0.0f, 1.0e-6f);
    EXPECT_NEAR (pure.getSample (0, 49), 0.0f, 2.0e-3f);

    // FreqMultiplier 12 with Frequency 1000 at 48 kHz: 512 table positions per sample, so
    // the output repeats every 4 samples (0, 1, 0, -1).
    auto* n = createWith ("core.fm", { { "Frequency", 1000.0 }, { "FreqMultiplier", 12.0 } }, 48000.0);
    const auto fast = render (8);
    // A quarter of the 2048 positions per sample puts sample 1 on the positive peak and sample 3
    // on the negative one.
    EXPECT_NEAR (fast.getSample (0, 1), 1.0f, 1.0e-6f);
    EXPECT_NEAR (fast.getSample (0, 3), -1.0f, 1.0e-6f);

    // Gate 0 passes the signal on and resets the phase.
    set (*n, "Gate", 0.0);
    // The phase goes back when the gate closes, before another block is run.
    EXPECT_EQ (object<core::fm> (*n).getVoiceState().uptime, 0.0);
    const auto passed = render (16, 2, std::vector<float> (16, 0.25f));
    EXPECT_EQ (passed.getSample (0, 7), 0.25f);

    // A frequency set before the first preparation (no rate yet) is applied there.
    build (makeNetworkTree ("net", { makeNodeTree ("core.fm", "n") }));
    // The network is built but not prepared, so the node gets its frequency while it has no sample
    // rate to turn it into an increment.
    auto* early = network->getNodeWithId ("n");
    early->getParameterFromName ("Frequency")->setValueNow (1000.0);
    // The increment stays 0 until then. Preparing at 48 kHz makes it 1000 / 48000 x 2048, about
    // 42.67.
    EXPECT_EQ (object<core::fm> (*early).getVoiceState().uptimeDelta, 0.0);
    prepare (48000.0, 512);
    EXPECT_NEAR (object<core::fm> (*early).getVoiceState().uptimeDelta, 1000.0 / 48000.0 * 2048.0, 1.0e-9);
}

TEST_F (CoreGenerators, TheRampPassesOneAfterItsPeriodAndLoopsFromItsStart)
{
    // Covers two full periods of 4,410 samples and the start of a third, so the loop start shows
    // in the comparison.
    constexpr int numSamples = 9000;

    for (const double loopStart : { 0.0, 0.5 })
    {
        const auto expected = reference (makeRequest ("ramp", numSamples, { { "sampleRate", 44100.0 }, { "period", 100.0 },
                                                                            { "loopStart", loopStart } }));
        ASSERT_EQ ((int) expected.size(), numSamples);
        auto* n = createWith ("core.ramp", { { "LoopStart", loopStart } });
        // The sink is connected before rendering so that it catches the values sent during the
        // blocks.
        auto& sink = listen (*n);
        const auto out = render (numSamples, 1);
        EXPECT_LT (maxError (out, 0, expected), 1.0e-6) << loopStart;
        EXPECT_FALSE (sink.take().empty()) << "a value per block";
    }

    // 100 ms at 44.1 kHz: 10 / 44100 per sample; 1 is passed after 4,410 samples, and the
    // sample that would lie above 1 restarts at the loop start.
    createWith ("core.ramp", {});
    const auto out = render (4420, 1);
    // Sample 4409 is the last one below 1, at about 0.99977; the sample after it is the restart.
    EXPECT_NEAR (out.getSample (0, 4409), 4409.0f / 4410.0f, 1.0e-6f);
    EXPECT_EQ (out.getSample (0, 4410), 0.0f);
    EXPECT_NEAR (out.getSample (0, 4411), 10.0f / 44100.0f, 1.0e-9f);

    // Toggling the gate restarts at 0; while closed the audio is unchanged and nothing is sent.
    auto* n = createWith ("core.ramp", {});
    auto& sink = listen (*n);
    // Moves the ramp well away from 0, so the restart at the end can't be mistaken for a ramp that
    // had not moved.
    render (1000, 1);
    set (*n, "Gate", 0.0);
    // Empties the sink of what was sent so far, so a value found later must come from the closed
    // block.
    sink.take();
    const std::vector<float> ones (512, 1.0f);
    const auto closed = render (512, 1, ones);
    EXPECT_EQ (closed.getMagnitude (0, 512), 1.0f);
    EXPECT_EQ (closed.getSample (0, 100), 1.0f);
    EXPECT_TRUE (sink.take().empty());
    set (*n, "Gate", 1.0);
    // One sample is enough: the first one after opening must be exactly 0.
    EXPECT_EQ (render (1, 1).getSample (0, 0), 0.0f);
}

TEST_F (CoreGenerators, TheClockRampFollowsTheHostClock)
{
    constexpr int numSamples = 30000;
    // The node keeps its defaults apart from AddToSignal, so the tempo of 120 and the quarter note
    // in this request have to agree with the starting values of the network and the node.
    const auto expected = reference (makeRequest ("clock_ramp", numSamples, { { "sampleRate", 44100.0 }, { "bpm", 120.0 }, { "quarters", 1.0 },
                                                                              { "multiplier", 1.0 }, { "ppq", 0.0 } }));
    ASSERT_EQ ((int) expected.size(), numSamples);

    auto* n = createWith ("core.clock_ramp", { { "AddToSignal", 1.0 } });
    auto& relay = network->getTempoSyncer();
    // Starts the clock at position 0 before the first block, as the request's ppq of 0 assumes.
    relay.onTransportChange (true, 0.0);
    const auto out = render (numSamples, 2);
    EXPECT_LT (maxError (out, 0, expected), 1.0e-6);
    EXPECT_EQ (out.getMagnitude (1, 0, numSamples), 0.0f) << "only channel 0 gets the ramp";

    // 120 bpm, a quarter note: it wraps once per 22,050 samples.
    int wraps = 0;

    // The ramp rises between wraps, so a sample lower than the one before it marks a wrap. 30,000
    // samples hold one full period of 22,050 and part of the next.
    for (int i = 1; i < numSamples; ++i)
        wraps += out.getSample (0, i) < out.getSample (0, i - 1) ? 1 : 0;

    EXPECT_EQ (wraps, 1);

    // AddToSignal "No" leaves the audio as it is while the value still moves.
    auto& sink = listen (*n);
    set (*n, "AddToSignal", 0.0);
    EXPECT_EQ (render (512, 2).getMagnitude (0, 512), 0.0f);
    // Also empties the sink, so the stopped cases below start with no values in it.
    EXPECT_FALSE (sink.take().empty());

    // Stopped: "One" reports 1, "Zero" 0, "Current" the last value, on every query.
    relay.onTransportChange (false, 0.0);
    // Read after the clock has stopped, as the value that "Current" must go on reporting.
    const auto last = object<core::clock_ramp<1>> (*n).getOutput();

    for (const auto& [inactive, value] : { std::pair { 2.0, 1.0 }, std::pair { 1.0, 0.0 }, std::pair { 0.0, (double) last } })
    {
        set (*n, "Inactive", inactive);
        // Two blocks must give two equal values: a stopped ramp still sends its value with every
        // block, although it doesn't change.
        render (512, 2);
        render (512, 2);
        EXPECT_EQ (sink.take(), std::vector<double> ({ value, value })) << inactive;
    }

    // A new sample rate gives a new step at once (96 kHz: 2 / 96000 quarters per sample).
    prepare (96000.0, 512);
    // 120 bpm are 2 quarters per second. Preparing alone must bring the new step, with no tempo or
    // transport message after it.
    EXPECT_DOUBLE_EQ (object<core::clock_ramp<1>> (*n).getQuarterDelta(), 2.0 / 96000.0);
}

TEST_F (CoreGenerators, BadParameterValuesAreSurvivedAndKeepTheOutputFinite)
{
    for (const auto* path : { "core.oscillator", "core.phasor", "core.phasor_fm", "core.fm", "core.ramp", "core.clock_ramp" })
    {
        for (const bool poly : { false, true })
        {
            SCOPED_TRACE (juce::String (path) + (poly ? " poly" : ""));
            auto* n = createWith (path, {}, 44100.0, 2, false, poly);

            // The values go straight into the callbacks, one after the other. The last one sent is
            // -1e9, so the render also shows that the earlier NaN and infinities left nothing
            // behind in the state.
            for (const auto& p : opaque (*n).parameters)
                for (auto v : getBadParameterValues())
                    p.callback.call (v);

            // The clock gets a bad tempo and a bad position too, which matters most for the clock
            // ramp.
            network->getTempoSyncer().tempoChanged (std::numeric_limits<double>::quiet_NaN());
            network->getTempoSyncer().onTransportChange (true, std::numeric_limits<double>::infinity());
            // An input near 1e30 is finite, but its square would overflow a float, so products
            // with the signal are put under strain as well.
            const auto out = render (2048, 2, noiseInput (2048, 1.0e30f));

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 2048; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << c << " " << i;
        }
    }
}

TEST_F (CoreGenerators, NoGeneratorAllocatesWhileItRuns)
{
    for (const auto* path : { "core.oscillator", "core.phasor", "core.phasor_fm", "core.fm", "core.ramp", "core.clock_ramp" })
    {
        // Five passes cover the oscillator's four waveforms and its noise. The other nodes run
        // once with their defaults and leave the loop on the second pass.
        for (int mode = 0; mode < 5; ++mode)
        {
            auto* n = createWith (path, {});

            if (juce::String (path) == "core.oscillator")
                set (*n, "Mode", (double) mode);
            else if (mode > 0)
                break;

            // Audio, channel pointers and the note are made before the counter, so their own
            // memory isn't counted.
            juce::AudioBuffer<float> audio (2, 512);
            audio.clear();
            float* channels[2] = { audio.getWritePointer (0), audio.getWritePointer (1) };
            quor::QuorEvent note (quor::QuorEvent::Type::NoteOn, 60, 100, 1);

            const quor::test::ScopedAllocationCounter counter;
            network->process (channels, 2, 512);
            // A note and a reset between the two blocks bring the restart of a voice into the
            // count.
            n->handleEvent (note);
            n->reset();
            network->process (channels, 2, 512);
            EXPECT_EQ (counter.getNumAllocations(), 0) << path << " " << mode;
        }
    }
}

TEST (OscillatorDisplay, TheDisplayBufferHoldsOnePeriodOfTheWaveform)
{
    // Works on the bare object with no network and no preparation: filling the display needs
    // neither a sample rate nor a running voice.
    core::oscillator<1> osc;
    osc.setMode (1.0); // Saw
    osc.setRatio (1.0);
    quor::SimpleRingBuffer::Ptr rb (new quor::SimpleRingBuffer());
    // Connecting is what gives the buffer its size and its property object, so the checks on it
    // come afterwards.
    osc.connectToRingBuffer (rb.get());

    EXPECT_EQ (rb->getPropertyObject()->getTypeCode(), 9000);
    EXPECT_EQ (rb->getLength(), 256);
    EXPECT_EQ (rb->getNumChannels(), 1);

    std::vector<float> display (256);
    osc.fillDisplay (display.data(), 256);

    // Increment 8: 256 samples span one period; the saw rises through 0 in the middle.
    EXPECT_NEAR (display[128], 0.0f, 1.0e-6f);
    EXPECT_LT (display[10], display[100]);
    // The last point is at 255 x 8 = 2040 of 2048 positions, about 0.992: the period ends just
    // before the jump and isn't closed with a repeated point.
    EXPECT_LT (display[255], 1.0f);

    // Ratio 2: two periods.
    osc.setRatio (2.0);
    // The increment is now 16, so a period takes 128 points and the rising zero crossings move to
    // 64 and 64 + 128 = 192.
    osc.fillDisplay (display.data(), 256);
    EXPECT_NEAR (display[64], 0.0f, 1.0e-6f);
    EXPECT_NEAR (display[192], 0.0f, 1.0e-6f);
}

// The oscillator and both phasors take their frequency by one rule (keepFrequency): the
// increment is the frequency over the sample rate in the node's period, a new sample rate
// applies the stored frequency again, and a frequency that is not finite changes nothing.
TEST_F (CoreGenerators, OscillatorsAndPhasorsTakeTheirFrequencyByOneRule)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    using VoiceOf = const core::osc_voice_state& (*) (NodeBase&);

    // The three nodes are different classes, so every case brings its own function to fetch the
    // voice state, and the period that its phase counts in.
    struct Case
    {
        const char* path;
        double period;
        VoiceOf voice;
    };

    const Case cases[] = {
        { "core.oscillator", 2048.0, [] (NodeBase& n) -> const core::osc_voice_state& { return object<core::oscillator<1>> (n).getVoiceState(); } },
        { "core.phasor", 1.0, [] (NodeBase& n) -> const core::osc_voice_state& { return object<core::phasor<1>> (n).getVoiceState(); } },
        { "core.phasor_fm", 1.0, [] (NodeBase& n) -> const core::osc_voice_state& { return object<core::phasor_fm<1>> (n).getVoiceState(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        auto* n = createWith (c.path, { { "Frequency", 600.0 } }, 48000.0);
        ASSERT_NE (n, nullptr);
        // 600 / 48000 = 0.0125 of a period per sample: 25.6 positions for the oscillator, 0.0125
        // for the phasors.
        EXPECT_DOUBLE_EQ (c.voice (*n).uptimeDelta, 600.0 / 48000.0 * c.period);

        for (auto v : { nan, inf, -inf })
            set (*n, "Frequency", v);

        EXPECT_DOUBLE_EQ (c.voice (*n).uptimeDelta, 600.0 / 48000.0 * c.period) << "a frequency that is not finite changes nothing";

        // At twice the rate the increment halves, to 12.8 and 0.00625. This also shows that the
        // refused values didn't replace the stored frequency.
        prepare (96000.0, 512, 2);
        EXPECT_DOUBLE_EQ (c.voice (*n).uptimeDelta, 600.0 / 96000.0 * c.period) << "the stored frequency at the new rate";
    }
}

TEST_F (CoreGenerators, NonFiniteFrequenciesPeriodsAndRatiosKeepThePreviousValue)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    auto* o = createWith ("core.oscillator", { { "Frequency", 1000.0 }, { "Freq Ratio", 3.0 } });
    auto& osc = object<core::oscillator<1>> (*o);
    // Copied by value, because the voice state is read again after the bad values.
    const auto delta = osc.getVoiceState().uptimeDelta;

    for (auto v : { nan, inf, -inf })
    {
        set (*o, "Frequency", v);
        set (*o, "Freq Ratio", v);
    }

    EXPECT_EQ (osc.getFrequency(), 1000.0);
    // Compared exactly: a bad value must leave the increment alone, and the ratio is kept apart
    // from it as the multiplier.
    EXPECT_EQ (osc.getVoiceState().uptimeDelta, delta);
    EXPECT_EQ (osc.getVoiceState().multiplier, 3.0);

    auto* p = createWith ("core.phasor", { { "Frequency", 500.0 } });
    set (*p, "Frequency", nan);
    // One phasor period is 1, so the increment is the plain quotient; the fm node below counts in
    // 2048 positions.
    EXPECT_DOUBLE_EQ (object<core::phasor<1>> (*p).getVoiceState().uptimeDelta, 500.0 / 44100.0);

    auto* f = createWith ("core.fm", { { "Frequency", 500.0 } });
    set (*f, "Frequency", inf);
    EXPECT_DOUBLE_EQ (object<core::fm> (*f).getVoiceState().uptimeDelta, 500.0 / 44100.0 * 2048.0);

    auto* r = createWith ("core.ramp", { { "PeriodTime", 50.0 } });
    // 50 ms at 44.1 kHz are 2,205 samples, so this step is about 1 / 2205.
    const auto step = object<core::ramp<1>> (*r).getVoiceState().uptimeDelta;

    // Zero and negative periods are refused along with the non-finite ones: a step derived from
    // them would be infinite or run backwards.
    for (auto v : { nan, inf, 0.0, -5.0 })
        set (*r, "PeriodTime", v);

    EXPECT_EQ (object<core::ramp<1>> (*r).getVoiceState().uptimeDelta, step);
}
