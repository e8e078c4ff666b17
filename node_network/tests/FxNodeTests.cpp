// The fx nodes: reverb against juce::Reverb driven directly, sample and hold, the bit-crush
// quantiser against numpy, the Haas delay and the phase delay against scipy.

#include "AudioNodeTestSupport.h"

#include "nodeflow/nodes/fx/FxNodes.h"

namespace nodeflow::testfamily
{
namespace
{

// Adds nothing to the fixture; it gives these tests a suite name of their own.
struct FxNodes : public AudioNodeFixture
{
};

TEST_F (FxNodes, ReverbIsJucesReverbWetOnly)
{
    for (const int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        make ("fx.reverb", false, 48000.0, 256, numChannels);
        EXPECT_EQ (opaque().description, "The default JUCE reverb implementation");
        setParameter ("Width", 0.3);
        setParameter ("Size", 0.8);

        juce::Reverb direct;
        // Starting from JUCE's own parameters leaves wet level and damping at their defaults, so
        // only the dry level, width and size are set by hand.
        auto p = direct.getParameters();
        p.dryLevel = 0.0f;
        p.width = 0.3f;
        p.roomSize = 0.8f;
        direct.setParameters (p);
        direct.setSampleRate (48000.0);

        EXPECT_EQ (object<fx::reverb>().getReverb().getParameters().damping, 0.5f) << "Width leaves the damping";

        Channels x;

        for (int c = 0; c < numChannels; ++c)
            x.push_back (noiseSignal (4096, 10 + c));

        // Run before the direct reverb, which processes x in place and turns it into the
        // reference.
        const auto y = runNetwork (x, 256);

        for (int start = 0; start < 4096; start += 256)
        {
            if (numChannels == 1)
                direct.processMono (x[0].data() + start, 256);
            else
                direct.processStereo (x[0].data() + start, x[1].data() + start, 256);
        }

        EXPECT_EQ (y, x);
    }

    // In a polyphonic network the reverb is refused.
    make ("fx.reverb", true);
    EXPECT_TRUE (network->getErrorRegistry().getErrorMessage (node ("n")).contains ("Can't use this node in a polyphonic network"));
}

// JUCE sizes the reverb's buffers by the rate in int: beyond 768 kHz the node refuses the
// rate and is silent; at 1 Hz (buffers of no sample) it runs at its lowest rate.
TEST_F (FxNodes, ReverbRefusesRatesItsBuffersCannotHoldAndIsSilentThen)
{
    // Both rates fit in an int, so the error reports them unchanged as 1400000 and 1000000000; the
    // jmin only keeps the cast defined.
    for (const double rate : { 1.4e6, 1.0e9 })
    {
        fx::reverb r;
        bool thrown = false;

        // Caught by hand because the error's code and both of its numbers are checked, not just
        // the fact that it was thrown.
        try
        {
            r.prepare ({ rate, 256, 2, nullptr });
        }
        catch (const Error& e)
        {
            thrown = true;
            EXPECT_EQ (e.code, (uint32_t) Error::SampleRateMismatch);
            EXPECT_EQ (e.expected, 768000);
            EXPECT_EQ (e.actual, (int32_t) juce::jmin (rate, 2147483647.0));
        }

        EXPECT_TRUE (thrown) << rate;

        // Noise goes in, so zeros at the output show that the node clears the block after a
        // refused preparation and does not just leave it alone.
        auto left = noiseSignal (256, 1), right = noiseSignal (256, 2);
        float* channels[] = { left.data(), right.data() };
        ProcessBlockData d;
        d.data = channels;
        d.numChannels = 2;
        d.numSamples = 256;
        r.process (d);

        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (left[(size_t) i] == 0.0f && right[(size_t) i] == 0.0f) << rate << " " << i;
    }

    // The two ends of the accepted range: 768000 is the last rate that does not throw. The block
    // has one channel although two were prepared.
    for (const double rate : { 1.0, 768000.0 })
    {
        fx::reverb r;
        EXPECT_NO_THROW (r.prepare ({ rate, 256, 2, nullptr })) << rate;

        auto left = noiseSignal (256, 1);
        float* channels[] = { left.data() };
        ProcessBlockData d;
        d.data = channels;
        d.numChannels = 1;
        d.numSamples = 256;
        r.process (d);

        for (auto x : left)
            ASSERT_TRUE (std::isfinite (x)) << rate;
    }
}

TEST_F (FxNodes, SampleAndHoldHoldsEachCaptureForCounterMoreSamples)
{
    make ("fx.sampleandhold", false, 44100.0, 512, 1);
    Signal x;

    // Each sample's value is its own index, so an output value directly names the sample that was
    // captured.
    for (int i = 0; i < 200; ++i)
        x.push_back ((float) i);

    const auto held = runNode ({ x }, 4)[0];

    // The default holds a capture for one more sample: 0, 1, 2, 3 becomes 0, 0, 2, 2.
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (held[i], (float) (i - i % 2)) << i;

    // Counter 64: each capture lasts 65 samples, the same in short blocks, long blocks and
    // frames.
    setParameter ("Counter", 64.0);
    EXPECT_EQ (opaque().parameters[0].max, 64.0f);

    // 65 is not a multiple of 7 or 64, so holds run across block borders and the count has to
    // survive from one block to the next.
    for (const int blockSize : { 1, 7, 64, 200 })
    {
        // 200 samples are three holds of 65 plus 5, so the previous run ends in the middle of a
        // hold. The reset makes sample 0 a capture again.
        opaque().reset();
        const auto y = runNode ({ x }, blockSize)[0];

        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (y[i], (float) (i - i % 65)) << blockSize << " " << i;
    }

    opaque().reset();
    const auto frames = runFrames ({ x })[0];

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (frames[i], (float) (i - i % 65)) << i;

    // Blocks with fewer channels than prepared, and more than the 16 it holds.
    Channels wide (20, x);
    opaque().reset();
    const auto y = runNode (wide, 50);
    // Sample 70 lies in the hold that began at 65. Channel 15 is the last one held.
    EXPECT_EQ (y[15][70], 65.0f);
    EXPECT_EQ (y[19], x) << "channels past 16 pass";
}

TEST_F (FxNodes, BitcrushQuantisesLikeNumpyAndItsEdgeTable)
{
    // The edge table at 4 bits.
    const struct { float in, bipolar, dc; } table[] = {
        { 0.3f, 0.25f, 0.28125f }, { -0.3f, -0.25f, -0.28125f }, { 1.0f, 1.0f, 0.96875f }, { 0.0f, 0.0f, -0.03125f },
    };

    for (const auto& row : table)
    {
        // One copy for each mode, so that the second call starts from the row's input whatever the
        // first did to its argument.
        float b = row.in, d = row.in;
        EXPECT_EQ (fx::bitcrushQuantise (b, 4.0f, true), row.bipolar) << row.in;
        EXPECT_EQ (fx::bitcrushQuantise (d, 4.0f, false), row.dc) << row.in;
    }

    float zero = 0.0f;
    EXPECT_EQ (fx::bitcrushQuantise (zero, 16.0f, false), -1.0f / 131072.0f);

    float l = 0.3f, r = -0.3f;
    // The two-channel form writes the left result back into l and returns the right one.
    EXPECT_EQ (fx::bitcrushQuantise (l, r, 4.0f, true), -0.25f);
    EXPECT_EQ (l, 0.25f);

    // The node against numpy at several depths and both modes, blocks and frames.
    const auto x = noiseSignal (4096, 8, 1.0f);

    // 7.3 bits give a step that is not an exact binary fraction, so rounding must agree with numpy
    // to the last bit there too.
    for (const double depth : { 4.0, 7.3, 16.0 })
    {
        for (const bool bipolar : { false, true })
        {
            SCOPED_TRACE (juce::String (depth) + (bipolar ? " bipolar" : " dc"));
            make ("fx.bitcrush", false, 44100.0, 512, 1);
            setParameter ("BitDepth", depth);
            setParameter ("Mode", bipolar ? 1.0 : 0.0);
            // One reference serves blocks and frames, since a sample's result does not depend on
            // the samples before it.
            const auto reference = runReference ({ "bitcrush", juce::String (depth), bipolar ? "bipolar" : "dc" }, x, x.size());
            EXPECT_EQ (runNode ({ x }, 512)[0], reference);
            EXPECT_EQ (runFrames ({ x })[0], reference);
        }
    }

    // DC mode turns silence into minus half a step; the depth is limited to 1 .. 16.
    make ("fx.bitcrush");
    setParameter ("BitDepth", 16.0);
    EXPECT_EQ (runNode ({ Signal (8, 0.0f) }, 8)[0], Signal (8, -1.0f / 131072.0f));
    // A depth of 40 must give the same half step as 16 bits, 1 / 131072.
    object<fx::bitcrush<1>>().setBitDepth (40.0);
    EXPECT_EQ (runNode ({ Signal (1, 0.0f) }, 1)[0][0], -1.0f / 131072.0f);
}

TEST_F (FxNodes, HaasDelaysOneChannelByUpTo20Milliseconds)
{
    // Position 1 delays channel 0 by 0.02 * 48000 = 960 samples, and -0.5 delays channel 1 by half
    // of that. At 192 kHz 3840 samples would be due, but the delay ends at 2047.
    const struct { double rate, position; int delayed, samples; } cases[] = {
        { 48000.0, 1.0, 0, 960 }, { 48000.0, -0.5, 1, 480 }, { 192000.0, 1.0, 0, 2047 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " " + juce::String (c.position));
        make ("fx.haas", false, c.rate, 512, 2);
        setParameter ("Position", c.position);
        network->reset();
        const auto y = runNetwork ({ impulseSignal (4096), impulseSignal (4096) }, 512);
        EXPECT_EQ (y[(size_t) c.delayed], impulseSignal (4096, c.samples));
        EXPECT_EQ (y[(size_t) (1 - c.delayed)], impulseSignal (4096));
    }

    // A reset silences the delayed channel for the delay's length.
    make ("fx.haas", false, 48000.0, 512, 2);
    setParameter ("Position", 1.0);
    // Fills the delay line with ones. Without the reset that follows, they would come out during
    // the first 960 samples of the next run.
    runNode ({ Signal (512, 1.0f), Signal (512, 1.0f) }, 512);
    opaque().reset();
    const auto y = runNode ({ Signal (1024, 1.0f), Signal (1024, 1.0f) }, 512);
    EXPECT_EQ (y[0][959], 0.0f);
    EXPECT_EQ (y[0][960], 1.0f);

    // A mono block or frame touches channel 0 only (no line for a channel it lacks).
    EXPECT_EQ (runNode ({ impulseSignal (1024) }, 512)[0][960], 1.0f);
    // One-channel frames must work without a second channel to read; only the length is checked.
    EXPECT_EQ (runFrames ({ Signal (4, 0.5f) })[0].size(), 4u);

    // In a 256-voice network every voice follows a change outside rendering.
    make ("fx.haas", true, 48000.0, 512, 2);
    setParameter ("Position", -1.0);
    EXPECT_EQ (object<fx::haas<256>>().getLines().line[1].getCurrentDelay(), 960);
}

TEST_F (FxNodes, PhaseDelayIsScipysFirstOrderAllPassAndFollowsTheRate)
{
    make ("fx.phase_delay", false, 44100.0, 256, 2);
    // A reference, so the later checks see the coefficients change with the parameter and with the
    // preparation.
    const auto& ap = object<fx::phase_delay<1>>().getAllPass();
    // The frequency relative to half the rate: 400 / 22050 = 0.0181, which makes the coefficient
    // about 0.964.
    const auto r = 400.0 / 22050.0;
    EXPECT_EQ (ap.a[0], (float) ((1.0 - r) / (1.0 + r))) << "the default 400 Hz";

    setParameter ("Frequency", 1200.0);
    const auto a = ap.a[0];
    const auto x = noiseSignal (4096, 9);
    const auto y = runNode ({ x, x }, 256);
    // Numerator -a, 1 and denominator 1, -a, separated by the semicolon: (-a + z^-1) / (1 - a
    // z^-1). Seventeen decimals carry the float coefficient over without a loss that matters at
    // the 1e-5 limit.
    const auto reference = runReference ({ "lfilter", juce::String (-(double) a, 17), "1", ";", "1", juce::String (-(double) a, 17) }, x, x.size());
    EXPECT_LT (maxDifference (y[0], reference), 1e-5);
    EXPECT_EQ (y[1], y[0]);

    // A preparation at 96 kHz recomputes the coefficient from the frequency.
    prepare (96000.0, 256, 2);
    const auto r96 = 1200.0 / 48000.0;
    // Channel 1 is read this time, so the update is seen to reach the second channel: 0.975 /
    // 1.025 = 0.951.
    EXPECT_EQ (ap.a[1], (float) ((1.0 - r96) / (1.0 + r96)));

    // a = 0 is a one-sample delay; a third channel passes.
    fx::phase_delay<1> plain;
    Channels three { impulseSignal (8), impulseSignal (8), impulseSignal (8) };
    float* ptrs[3] = { three[0].data(), three[1].data(), three[2].data() };
    ProcessBlockData d;
    d.data = ptrs;
    d.numChannels = 3;
    d.numSamples = 8;
    plain.process (d);
    EXPECT_EQ (three[0], impulseSignal (8, 1));
    EXPECT_EQ (three[2], impulseSignal (8));
}

TEST_F (FxNodes, BadSamplesAndValuesGiveNoNaN)
{
    for (const auto* path : { "fx.reverb", "fx.sampleandhold", "fx.haas", "fx.phase_delay" })
    {
        SCOPED_TRACE (path);
        make (path);
        const auto bad = std::numeric_limits<double>::quiet_NaN();

        // Goes through each parameter's callback, so a parameter added to one of these nodes is
        // covered without a change here.
        for (const auto& p : opaque().parameters)
        {
            p.callback.call (bad);
            p.callback.call (std::numeric_limits<double>::infinity());
            p.callback.call (1.0e308);
        }

        Channels x { noiseSignal (512, 1), noiseSignal (512, 2) };
        x[0][3] = std::numeric_limits<float>::quiet_NaN();
        x[1][7] = std::numeric_limits<float>::infinity();
        EXPECT_TRUE (allFinite (runNode (x, 512)));
        // A second run with good input is needed because a NaN that entered a feedback path or a
        // delay line would come out again long after the bad block.
        EXPECT_TRUE (allFinite (runNode ({ noiseSignal (512, 3), noiseSignal (512, 4) }, 512))) << "no bad sample stays in the state";
        EXPECT_TRUE (allFinite (runNode ({ Signal(), Signal() }, 1)));
    }
}

} // namespace
} // namespace nodeflow::testfamily
