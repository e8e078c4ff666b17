// The dynamics nodes against numpy models of their equations (gate, compressor and limiter
// of the kit, the up-down compressor's curve with its 30 ms RMS, the envelope follower),
// their modulation values, channel counts, bad input and processing without allocation.

#include "nodeflow/nodes/dynamics/DynamicsWrapper.h"
#include "nodeflow/nodes/dynamics/EnvelopeFollower.h"
#include "nodeflow/nodes/dynamics/UpDownComp.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace nodeflow::dynamics
{
namespace
{

// The nodes and the Python models must run at the same rate, so the tests prepare with this value
// and pass it on as the model's rate parameter.
constexpr double rate = 44100.0;

/** Frames of a stereo signal: left and right per frame. */
using Stereo = std::vector<std::pair<float, float>>;

/** Runs a model of dynamics_models.py; per frame (left, right, gain). */
std::vector<std::array<double, 3>> runModel (const juce::String& model, const Stereo& input, const std::map<juce::String, juce::String>& params)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    const juce::TemporaryFile in (".f32"), out (".f64");

    {
        // The inner scope closes the stream, which writes out its buffer, before the model opens
        // the file. The format is raw 32 bit floats, left and right in turn.
        juce::FileOutputStream os (in.getFile());

        for (auto [l, r] : input)
        {
            os.writeFloat (l);
            os.writeFloat (r);
        }
    }

    juce::StringArray args { "/usr/bin/python3", juce::File (root).getChildFile ("nodeflow/tests/dynamics_models.py").getFullPathName(),
                             model, in.getFile().getFullPathName(), out.getFile().getFullPathName() };

    for (const auto& [k, v] : params)
        args.add (k + "=" + v);

    juce::String output;
    const int code = quor::test::runProgram (args, &output, 120000);
    EXPECT_EQ (code, 0) << output;

    // Starts as one row of zeros per frame. After a failed run the callers can still index it by
    // frame, and the failure is reported here.
    std::vector<std::array<double, 3>> result (input.size());
    juce::MemoryBlock data;

    // The size must fit exactly, three doubles or 24 bytes per frame: 20000 frames make 480000
    // bytes. A shorter or longer file counts as a failure and is not copied.
    if (code == 0 && out.getFile().loadFileAsData (data) && data.getSize() == sizeof (double) * 3 * input.size())
        std::memcpy (result.data(), data.getData(), data.getSize());
    else
        ADD_FAILURE() << "the dynamics model wrote no result";

    return result;
}

/** Noise whose level steps between quiet and loud every 4000 frames. */
Stereo steppedNoise (int numFrames, int seed)
{
    juce::Random r (seed);
    Stereo x ((size_t) numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        // Frames 0 to 3999 peak near 0.05 (-26 dB), frames 4000 to 7999 near 0.8 (-2 dB), and so
        // on. The kit thresholds of -20, -18 and -6 dB lie between the two, so both attack and
        // release are exercised.
        const float level = (i / 4000) % 2 == 0 ? 0.05f : 0.8f;
        x[(size_t) i] = { (r.nextFloat() * 2.0f - 1.0f) * level, (r.nextFloat() * 2.0f - 1.0f) * level };
    }

    return x;
}

PlaybackSpecs specs (int numChannels, int blockSize = 64)
{
    PlaybackSpecs s;
    s.sampleRate = rate;
    s.blockSize = blockSize;
    s.numChannels = numChannels;
    return s;
}

/** Runs the node over the frames in blocks; returns (left, right, modulation value after
    the block) per frame. */
template <typename Node>
std::vector<std::array<double, 3>> runNode (Node& node, Stereo frames, int blockSize)
{
    std::vector<std::array<double, 3>> out (frames.size());
    std::vector<float> l (frames.size()), r (frames.size());

    for (size_t i = 0; i < frames.size(); ++i)
    {
        l[i] = frames[i].first;
        r[i] = frames[i].second;
    }

    double mod = 0.0; // the last value the node reported (none: no ducking)

    for (size_t start = 0; start < frames.size(); start += (size_t) blockSize)
    {
        const int n = (int) juce::jmin ((size_t) blockSize, frames.size() - start);
        float* ch[2] = { l.data() + start, r.data() + start };
        ProcessBlockData d;
        d.data = ch;
        d.numChannels = 2;
        d.numSamples = n;
        node.process (d);
        // Asked after the block, so the value belongs to the block's last frame although it is
        // stored for all of them. That is why the tests compare it only at frames such as 63 and
        // 127. If the node has nothing new, mod keeps its previous value.
        node.handleModulation (mod);

        for (int i = 0; i < n; ++i)
            out[start + (size_t) i] = { l[start + (size_t) i], r[start + (size_t) i], mod };
    }

    return out;
}

template <typename Node>
void setParameters (Node& node, const std::map<juce::String, double>& values)
{
    // Parameters that values does not name are set to their defaults through the same callbacks. A
    // name that no parameter has is ignored without an error, so the keys must be spelled as the
    // node spells them, such as "Threshhold".
    ParameterDataList list;
    node.createParameters (list);

    for (auto& p : list)
    {
        if (auto it = values.find (p.getName()); it != values.end())
            p.callback.call (it->second);
        else
            p.callback.call (p.defaultValue);
    }
}

template <typename Node>
void prepareAndReset (Node& node, int numChannels = 2, int blockSize = 64)
{
    // Values set before this call are in force from the first sample. The updown_comp glides to
    // values set after it, which the 50 ms test uses.
    node.prepare (specs (numChannels, blockSize));
    node.reset();
}

double maxSampleError (const std::vector<std::array<double, 3>>& a, const std::vector<std::array<double, 3>>& b)
{
    double e = 0.0;

    // Only left and right are compared. The third column has different meanings, a gain in the
    // model and a modulation value from the node, so the tests check it separately. b needs at
    // least as many frames as a.
    for (size_t i = 0; i < a.size(); ++i)
        e = juce::jmax (e, std::abs (a[i][0] - b[i][0]), std::abs (a[i][1] - b[i][1]));

    return e;
}

//==============================================================================
TEST (DynamicsKitNodes, GateCompressorAndLimiterMatchTheirEquations)
{
    const auto input = steppedNoise (20000, 3);

    // Each case holds its settings twice, once under the node's parameter names and once as text
    // for the model. Both must be changed together.
    struct Case { const char* model; std::map<juce::String, double> node; std::map<juce::String, juce::String> params; };
    const Case cases[] = {
        { "gate", { { "Threshhold", -20.0 }, { "Attack", 5.0 }, { "Release", 40.0 } },
          { { "threshold", "-20" }, { "attack", "5" }, { "release", "40" } } },
        { "comp", { { "Threshhold", -18.0 }, { "Attack", 10.0 }, { "Release", 80.0 }, { "Ratio", 4.0 } },
          { { "threshold", "-18" }, { "attack", "10" }, { "release", "80" }, { "ratio", "4" } } },
        { "limiter", { { "Threshhold", -6.0 }, { "Attack", 2.0 }, { "Release", 30.0 } },
          { { "threshold", "-6" }, { "attack", "2" }, { "release", "30" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.model);
        auto params = c.params;
        params["rate"] = juce::String (rate);
        const auto expected = runModel (c.model, input, params);

        auto check = [&] (auto& node) {
            setParameters (node, c.node);
            prepareAndReset (node);
            const auto out = runNode (node, input, 64);
            EXPECT_LT (maxSampleError (out, expected), 1.0e-6);

            // The modulation value after each block is the ducking amount 1 - gain.
            for (size_t i = 63; i < out.size(); i += 64)
                ASSERT_NEAR (out[i][2], juce::jlimit (0.0, 1.0, 1.0 - expected[i][2]), 1.0e-6) << i;
        };

        if (juce::String (c.model) == "gate") { gate n; check (n); }
        if (juce::String (c.model) == "comp") { comp n; check (n); }
        if (juce::String (c.model) == "limiter") { limiter n; check (n); }
    }
}

TEST (DynamicsKitNodes, ChannelCountsSidechainAndFrames)
{
    comp node;
    setParameters (node, { { "Threshhold", -30.0 }, { "Ratio", 8.0 }, { "Attack", 0.0 }, { "Sidechain", 2.0 } });
    prepareAndReset (node, 4);

    // Sidechain with four channels: a silent pair is not reduced by itself, but by a loud key.
    std::vector<std::vector<float>> ch (4, std::vector<float> (512, 0.1f));
    std::fill (ch[2].begin(), ch[2].end(), 0.0f);
    std::fill (ch[3].begin(), ch[3].end(), 0.0f);
    float* p[4] = { ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data() };
    ProcessBlockData d;
    d.data = p;
    d.numChannels = 4;
    d.numSamples = 512;
    node.process (d);
    // 0.1 is -20 dB, 10 dB above the threshold. That it passes unchanged shows that the first pair
    // is not measured here, only the key in channels 2 and 3.
    EXPECT_NEAR (ch[0][511], 0.1f, 1.0e-6f); // key silent: no reduction

    // Filled again because process() works in place. The key at 1.0 is 30 dB above the threshold,
    // and one loud key channel is enough.
    std::fill (ch[0].begin(), ch[0].end(), 0.1f);
    std::fill (ch[2].begin(), ch[2].end(), 1.0f);
    node.process (d);
    EXPECT_LT (ch[0][511], 0.05f);
    EXPECT_EQ (ch[2][511], 1.0f); // the key passes unchanged

    // Three channels pass unchanged; "Original" leaves the audio and still reports.
    d.numChannels = 3;
    std::fill (ch[0].begin(), ch[0].end(), 0.9f);
    node.process (d);
    EXPECT_EQ (ch[0][100], 0.9f);

    node.setSidechain (1.0);
    d.numChannels = 2;
    node.process (d);
    EXPECT_EQ (ch[0][100], 0.9f);
    double mod = 0.0;
    // 1 means that a new value was written to mod. Reading it uses it up, so the next call without
    // any processing in between returns 0.
    EXPECT_EQ (node.handleModulation (mod), 1);
    EXPECT_GT (mod, 0.5);

    // Frames update the modulation value each time.
    node.setSidechain (0.0);
    StereoFrame f { 0.0f, 0.0f };
    EXPECT_EQ (node.handleModulation (mod), 0);

    // About 0.45 s of silence, in which the gain recovers and the reported reduction falls back
    // below 0.5.
    for (int i = 0; i < 20000; ++i)
        node.processFrame (f);

    EXPECT_EQ (node.handleModulation (mod), 1);
    EXPECT_LT (mod, 0.5);
}

//==============================================================================
TEST (UpDownCompressor, CurveAndRmsMatchTheModel)
{
    const auto input = steppedNoise (16000, 9);

    struct Case { const char* name; std::map<juce::String, double> node; std::map<juce::String, juce::String> params; };
    // The first case sets nothing on the node and spells the values out for the model, so it also
    // pins the node's defaults. In the last one a low ratio below 1 makes an expander: it moves
    // levels under the threshold further away from it.
    const Case cases[] = {
        { "defaults", {}, { { "low", "-100" }, { "high", "0" }, { "lowratio", "1" }, { "highratio", "1" }, { "knee", "0.15" },
                            { "attack", "50" }, { "release", "50" }, { "rms", "1" } } },
        { "both ratios, knee", { { "LowThreshold", -30.0 }, { "LowRatio", 3.0 }, { "HighThreshold", -8.0 }, { "HighRatio", 6.0 },
                                 { "Knee", 0.1 }, { "Attack", 5.0 }, { "Release", 100.0 } },
          { { "low", "-30" }, { "high", "-8" }, { "lowratio", "3" }, { "highratio", "6" }, { "knee", "0.1" },
            { "attack", "5" }, { "release", "100" }, { "rms", "1" } } },
        { "peak, expander", { { "LowThreshold", -20.0 }, { "LowRatio", 0.5 }, { "Knee", 0.0 }, { "RMS", 0.0 }, { "Attack", 1.0 } },
          { { "low", "-20" }, { "high", "0" }, { "lowratio", "0.5" }, { "highratio", "1" }, { "knee", "0" },
            { "attack", "1" }, { "release", "50" }, { "rms", "0" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto params = c.params;
        params["rate"] = juce::String (rate);
        const auto expected = runModel ("updown", input, params);

        updown_comp node;
        setParameters (node, c.node);
        prepareAndReset (node);
        const auto out = runNode (node, input, 128);
        EXPECT_LT (maxSampleError (out, expected), 1.0e-5);

        // Here the value is the gain itself, limited to 0 to 1, and not 1 - gain as with the kit
        // nodes.
        for (size_t i = 127; i < out.size(); i += 128)
            ASSERT_NEAR (out[i][2], juce::jlimit (0.0, 1.0, expected[i][2]), 1.0e-5) << i;
    }
}

TEST (UpDownCompressor, SteadyLevelsGiveTheGainsOfTheCurve)
{
    struct Case { const char* name; std::map<juce::String, double> params; float level; float gain; };
    const float high = std::pow (10.0f, -12.0f / 20.0f);
    // Ratios act on linear amplitudes, not on decibels. In the first case the threshold is 0.01,
    // so 0.001 becomes (0.001 - 0.01) / 2 + 0.01 = 0.0055, a gain of 5.5. In the second the
    // threshold is 0.2512, so 0.5 becomes 0.0622 + 0.2512 = 0.3134, a gain of about 0.627.
    const Case cases[] = {
        { "upward 2:1 below -40 dB", { { "LowThreshold", -40.0 }, { "LowRatio", 2.0 }, { "Knee", 0.0 } }, 0.001f, 5.5f },
        { "4:1 above -12 dB", { { "HighThreshold", -12.0 }, { "HighRatio", 4.0 }, { "Knee", 0.0 } }, 0.5f,
          ((0.5f - high) / 4.0f + high) / 0.5f },
        { "defaults keep 1.05", {}, 1.05f, 1.0f / 1.05f },   // limited to 1 inside the knee too
        { "defaults pass 0.5", {}, 0.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        updown_comp node;
        setParameters (node, c.params);
        prepareAndReset (node, 1, 512);

        // One second at a constant level lets the RMS and the envelope settle, so only the last
        // sample is checked.
        std::vector<float> x ((size_t) rate, c.level);
        float* p[1] = { x.data() };
        ProcessBlockData d;
        d.data = p;
        d.numChannels = 1; // a mono block: only its own channel is read
        d.numSamples = (int) x.size();
        node.process (d);

        EXPECT_NEAR (x.back() / c.level, c.gain, 1.0e-4f);
        double mod = 0.0;
        EXPECT_EQ (node.handleModulation (mod), 1);
        // An upward gain of 5.5 is reported as 1, since the modulation value can't leave 0 to 1.
        EXPECT_NEAR (mod, juce::jlimit (0.0f, 1.0f, c.gain), 1.0e-4);
    }

    // The knee is never wider than half the distance between the thresholds.
    updown_comp narrow;
    // As amplitudes the thresholds are about 0.447 and 0.501, so half their distance is 0.027, far
    // less than the knee of 0.3. The level between them, 0.473, must still come out unchanged.
    setParameters (narrow, { { "LowThreshold", -7.0 }, { "HighThreshold", -6.0 }, { "Knee", 0.3 } });
    prepareAndReset (narrow);
    const float mid = std::pow (10.0f, -6.5f / 20.0f);
    EXPECT_FLOAT_EQ (narrow.getCurveValue (mid), mid);

    // Near silence the curve blends back to the input: silence is not raised.
    updown_comp quiet;
    setParameters (quiet, { { "LowThreshold", -40.0 }, { "LowRatio", 10.0 }, { "Knee", 0.0 } });
    prepareAndReset (quiet);
    // a is the weight of the blend, here about 0.00126. The bare curve would lift 1e-7 to about
    // 0.009; blended, it gives about 1.14e-5. At 0 the weight is 0 too, so silence stays exactly
    // 0.
    const float L = 0.01f, x = 1.0e-7f, a = x / 7.943284e-5f;
    EXPECT_NEAR (quiet.getCurveValue (x), (1.0f - a) * x + a * ((x - L) / 10.0f + L), 1.0e-9f);
    EXPECT_EQ (quiet.getCurveValue (0.0f), 0.0f);
}

TEST (UpDownCompressor, ParametersGlideOver50Milliseconds)
{
    updown_comp node;
    setParameters (node, { { "HighThreshold", 0.0 }, { "Knee", 0.0 } });
    prepareAndReset (node);
    // Set after the reset, so both values glide from the old settings, a threshold of 1.0 and a
    // ratio of 1, instead of jumping.
    node.setHighRatio (100.0);
    node.setHighThreshold (-40.0);

    // Half way through the glide threshold and ratio are half way to their new values.
    MonoFrame silence { 0.0f };

    for (int i = 0; i < juce::roundToInt (rate * 0.025); ++i)
        node.processFrame (silence);

    // The glide is linear in amplitude: half way from 1.0 to 0.01 is 0.505, whereas half way in
    // decibels would be 0.1. With a ratio of 50.5 an input of 1 gives 0.495 / 50.5 + 0.505, about
    // 0.515.
    const float threshold = (1.0f + 0.01f) * 0.5f, ratio = (1.0f + 100.0f) * 0.5f;
    EXPECT_NEAR (node.getCurveValue (1.0f), (1.0f - threshold) / ratio + threshold, 1.0e-3f);

    // After 50 ms both have arrived.
    for (int i = 0; i < juce::roundToInt (rate * 0.03); ++i)
        node.processFrame (silence);

    EXPECT_NEAR (node.getCurveValue (1.0f), (1.0f - 0.01f) / 100.0f + 0.01f, 1.0e-5f);
}

//==============================================================================
TEST (EnvelopeFollower, FollowsTheOnePoleModelAndReachesNinetyNinePercentInTheAttack)
{
    // Silence, 4000 frames of a constant level and silence again, so one run covers both attack
    // and release. The envelope heads for 1, the level of the left channel, and the quieter right
    // one doesn't pull it down.
    Stereo input (8000, { 0.0f, 0.0f });

    for (size_t i = 1000; i < 5000; ++i)
        input[i] = { 1.0f, -0.5f };

    for (bool processSignal : { false, true })
    {
        SCOPED_TRACE (processSignal ? "ProcessSignal" : "pass");
        const auto expected = runModel ("follower", input, { { "rate", juce::String (rate) }, { "attack", "10" },
                                                             { "release", "30" }, { "process", processSignal ? "1" : "0" } });
        envelope_follower<1> node;
        setParameters (node, { { "Attack", 10.0 }, { "Release", 30.0 }, { "ProcessSignal", processSignal ? 1.0 : 0.0 } });
        prepareAndReset (node);
        const auto out = runNode (node, input, 100);

        EXPECT_LT (maxSampleError (out, expected), 1.0e-6);

        for (size_t i = 99; i < out.size(); i += 100)
            ASSERT_NEAR (out[i][2], expected[i][2], 1.0e-6);

        // A step to 1 reaches 0.99 after the 10 ms attack (441 samples) and not before.
        EXPECT_NEAR (expected[1000 + 440][2], 0.99, 1.0e-3);
    }
}

TEST (EnvelopeFollower, OtherChannelCountsAndBadInputLeaveItAlone)
{
    envelope_follower<1> node;
    setParameters (node, { { "Attack", 0.0 }, { "ProcessSignal", 1.0 } });
    prepareAndReset (node, 3);

    std::vector<std::vector<float>> ch (3, std::vector<float> (64, 0.7f));
    float* p[3] = { ch[0].data(), ch[1].data(), ch[2].data() };
    ProcessBlockData d;
    d.data = p;
    d.numChannels = 3;
    d.numSamples = 64;
    node.process (d);
    EXPECT_EQ (ch[0][10], 0.7f);
    double mod = -1.0;
    // With three channels nothing is measured, so there is no new value to report either.
    EXPECT_EQ (node.handleModulation (mod), 0);

    // Attack 0 follows a rising level at once; NaN input counts as silence.
    ch[0][0] = std::numeric_limits<float>::quiet_NaN();
    d.numChannels = 1;
    d.numSamples = 2;
    node.process (d);
    EXPECT_EQ (ch[0][0], 0.0f);
    EXPECT_FLOAT_EQ (ch[0][1], 0.7f);
    EXPECT_EQ (node.handleModulation (mod), 1);
    EXPECT_FLOAT_EQ ((float) mod, 0.7f);

    // Before any prepare the times are stored, but there are no coefficients yet.
    envelope_follower<256> fresh;
    fresh.setAttack (15.0);
    // -1 stands for coefficients that are not known yet, as they depend on the sample rate.
    EXPECT_EQ (fresh.states.get().getAttackCoefficient(), -1.0);
    fresh.prepare (specs (2));
    // 15 ms are 661.5 samples, which gives about 0.99306. Multiplied by itself over that time it
    // falls to 0.01, so 99 percent of a step is reached.
    EXPECT_NEAR (fresh.states.get().getAttackCoefficient(), std::exp (std::log (0.01) / (15.0 * rate * 0.001)), 1.0e-12);
}

TEST (EnvelopeFollower, EachVoiceOfAPolyphonicNetworkFollowsItsOwnSignal)
{
    VoiceIndexHandler handler (true);
    envelope_follower<256> node;
    auto s = specs (1);
    // Has to be set before prepare(), which passes the handler to the node. Selecting a voice on
    // the handler later then decides whose state is used.
    s.voiceIndex = &handler;
    setParameters (node, { { "Attack", 0.0 }, { "Release", 1000.0 } });
    node.prepare (s);
    node.reset();

    auto runVoice = [&] (int voice, float level) {
        handler.setVoiceIndex (voice);
        std::vector<float> x (16, level);
        float* p[1] = { x.data() };
        ProcessBlockData d;
        d.data = p;
        d.numChannels = 1;
        d.numSamples = 16;
        node.process (d);
        double mod = 0.0;
        node.handleModulation (mod);
        return mod;
    };

    EXPECT_FLOAT_EQ ((float) runVoice (3, 0.9f), 0.9f);
    EXPECT_FLOAT_EQ ((float) runVoice (7, 0.1f), 0.1f); // not pulled down from voice 3's 0.9
    // With a release of 1000 ms, 16 silent samples lower 0.9 only to about 0.8985. If the voices
    // shared one state, the value would start from voice 7's 0.1.
    EXPECT_GT (runVoice (3, 0.0f), 0.85);                // voice 3 releases from its own level
}

//==============================================================================
TEST (DynamicsNodes, BadValuesNeverReachTheOutputAndNothingAllocates)
{
    gate g;
    comp c;
    limiter l;
    updown_comp u;
    envelope_follower<1> f;

    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0e300 };

    // processesAudio: the follower passes its input on untouched (what it hears is clean).
    auto hammer = [&bad] (auto& node, bool processesAudio) {
        SCOPED_TRACE (node.getStaticId().toString());
        ParameterDataList list;
        node.createParameters (list);

        // The bad values go in one after the other, so -1.0e300 is the last one the audio below
        // runs with, and the NaN and the infinity before it must not have left a trace.
        for (auto& p : list)
            for (double v : bad)
                p.callback.call (v);

        prepareAndReset (node, 2, 128);

        std::vector<float> left (128), right (128);
        juce::Random r (1);

        for (auto* ch : { &left, &right })
            for (auto& v : *ch)
                v = r.nextFloat() * 4.0f - 2.0f;

        left[5] = std::numeric_limits<float>::quiet_NaN();
        right[9] = std::numeric_limits<float>::infinity();
        float* p[2] = { left.data(), right.data() };
        ProcessBlockData d;
        d.data = p;
        d.numSamples = 128;
        double mod = 0.0;

        // Starts after the list, the buffers and prepare(), which may allocate. From here on only
        // process() and handleModulation() run.
        const quor::test::ScopedAllocationCounter allocations;

        // No channels at all is a valid call too. The buffers are not refilled, so a node that
        // changes the audio gets its own output back in the next round.
        for (int numChannels : { 0, 1, 2 })
        {
            d.numChannels = numChannels;

            for (int i = 0; i < 50; ++i)
            {
                node.process (d);
                node.handleModulation (mod);
            }
        }

        EXPECT_EQ (allocations.getNumAllocations(), 0);

        // The follower leaves the NaN in left where it was, so for it only the modulation value
        // can be checked.
        if (processesAudio)
        {
            for (float v : left)
                ASSERT_TRUE (std::isfinite (v));
        }

        EXPECT_TRUE (std::isfinite (mod));
    };

    hammer (g, true);
    hammer (c, true);
    hammer (l, true);
    hammer (u, true);
    hammer (f, false);
}

} // namespace
} // namespace nodeflow::dynamics
