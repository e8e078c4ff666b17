// The JUCE-dsp wrapper nodes: chorus, panner (seven rules), Linkwitz-Riley filter and the
// three delay lines bit-exact with the JUCE processors driven directly; the compressor
// against JUCE's compressor law and numpy; the delay lines' limits and bad values.

#include "AudioNodeTestSupport.h"

#include "nodeflow/nodes/jdsp/JdspDelay.h"
#include "nodeflow/nodes/jdsp/JdspNodes.h"

namespace nodeflow::testfamily
{
namespace
{

struct JdspNodes : public AudioNodeFixture
{
    /** The channels through a JUCE processor in blocks, as a host would drive it. */
    template <typename P>
    static Channels runProcessor (P& p, Channels x, int blockSize)
    {
        return runInBlocks (std::move (x), blockSize, [&p] (ProcessBlockData& d)
        {
            juce::dsp::AudioBlock<float> block (d.data, (size_t) d.numChannels, (size_t) d.numSamples);
            juce::dsp::ProcessContextReplacing<float> context (block);
            p.process (context);
        });
    }

    static Channels stereoNoise (int n) { return { noiseSignal (n, 31), noiseSignal (n, 32) }; }
};

TEST_F (JdspNodes, ChorusIsJucesChorus)
{
    make ("jdsp.jchorus", false, 48000.0, 256, 2);
    EXPECT_EQ (opaque().description, "");
    setParameter ("CentreDelay", 100.0); // runs with 99.9 ms
    setParameter ("Depth", 0.6);
    setParameter ("Feedback", -0.4);
    setParameter ("Rate", 3.0);
    setParameter ("Mix", 0.7);

    // The node's course: defaults, preparation (and reset), then the new values.
    juce::dsp::Chorus<float> direct;
    direct.setCentreDelay (7.0f);
    direct.setDepth (0.25f);
    direct.setFeedback (0.0f);
    direct.setRate (1.0f);
    direct.setMix (0.5f);
    direct.prepare ({ 48000.0, 256, 2 });
    direct.reset();
    direct.setCentreDelay (99.9f);
    direct.setDepth (0.6f);
    direct.setFeedback (-0.4f);
    direct.setRate (3.0f);
    direct.setMix (0.7f);

    const auto x = stereoNoise (8192);
    EXPECT_EQ (runNetwork (x, 256), runProcessor (direct, x, 256));

    const auto& p = opaque().parameters;
    EXPECT_NEAR (p[3].skew, 0.30103, 1e-5);
    EXPECT_EQ (p[0].defaultValue, 7.0f);

    // A block longer than prepared goes to JUCE in pieces; one of more channels than
    // prepared leaves the extra channels.
    Channels wide { noiseSignal (1000, 1), noiseSignal (1000, 2), noiseSignal (1000, 3) };
    const auto y = runNode (wide, 1000);
    EXPECT_EQ (y[2], wide[2]);
    EXPECT_TRUE (allFinite (y));

    // Polyphonic networks get the stand-in.
    make ("jdsp.jchorus", true);
    EXPECT_TRUE (network->getErrorRegistry().getErrorMessage (node ("n")).contains ("Can't use this node in a polyphonic network"));
}

TEST_F (JdspNodes, PannerFollowsEachOfJucesSevenRules)
{
    const auto x = stereoNoise (2048);

    for (int rule = 0; rule < 7; ++rule)
    {
        SCOPED_TRACE (rule);
        make ("jdsp.jpanner", false, 44100.0, 128, 2);
        setParameter ("Rule", rule);
        setParameter ("Pan", -0.35);

        juce::dsp::Panner<float> direct;
        direct.prepare ({ 44100.0, 128, 2 });
        direct.reset();
        direct.setRule ((juce::dsp::PannerRule) rule);
        direct.setPan (-0.35f);
        EXPECT_EQ (runNetwork (x, 128), runProcessor (direct, x, 128));
    }

    EXPECT_EQ (opaque().parameters[1].valueNames.size(), 7);
    EXPECT_EQ (opaque().parameters[1].defaultValue, 1.0f);

    // One channel passes; in a 256-voice network a change during voice 3 moves voice 3.
    EXPECT_EQ (runNode ({ x[0] }, 128)[0], x[0]);

    make ("jdsp.jpanner", true, 44100.0, 128, 2);
    auto& node = object<jdsp::jpanner<256>>();
    network->getVoiceIndexHandler().setVoiceIndex (3);
    node.setPan (1.0);
    const auto hardRight = runNode (x, 128);
    network->getVoiceIndexHandler().setVoiceIndex (4);
    const auto centre = runNode (x, 128);
    network->getVoiceIndexHandler().setVoiceIndex (-1);
    EXPECT_NE (hardRight[0], centre[0]);
    EXPECT_EQ (centre, runNode (x, 128)) << "voice 0 is centred like voice 4";
}

TEST_F (JdspNodes, LinkwitzRileyIsJucesFilterAndDrawsItsCurve)
{
    auto* n = make ("jdsp.jlinkwitzriley", false, 44100.0, 256, 2);
    auto& wrapper = object<wrap::data<jdsp::jlinkwitzriley, data::dynamic::filter>>();
    auto& node = wrapper.obj;
    auto& fd = *wrapper.holder.getEmbedded();
    EXPECT_EQ (fd.getSampleRate(), 44100.0);
    EXPECT_EQ (opaque().parameters[0].defaultValue, 2000.0f);

    setParameter ("Frequency", 800.0);
    setParameter ("Type", 1.0);

    juce::dsp::LinkwitzRileyFilter<float> direct;
    direct.setCutoffFrequency (800.0f);
    direct.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    direct.prepare ({ 44100.0, 256, 2 });
    const auto x = stereoNoise (4096);
    EXPECT_EQ (runNetwork (x, 256), runProcessor (direct, x, 256));

    // Exactly 20 or 20000 Hz keep the cutoff, but the display still hears of it.
    for (const double f : { 20.0, 20000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        fd.getUpdater().sendDisplayIndexMessage (7.0f);
        node.setFrequency (f);
        EXPECT_EQ (node.getProcessor().getCutoffFrequency(), 800.0f) << f;
        EXPECT_EQ (fd.getUpdater().getLastDisplayValue(), 0.0f) << "the node's place among the broadcasters";
    }

    // The curve: one stage of JUCE's high-pass at the cutoff with Q 1.
    const auto set = node.getApproximateCoefficients();
    const auto hp = juce::IIRCoefficients::makeHighPass (44100.0, 800.0, 1.0);
    EXPECT_EQ (set.numStages, 1);

    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (set.coefficients.coefficients[i], hp.coefficients[i]);

    // Before any preparation: a flat (zero) curve.
    jdsp::jlinkwitzriley fresh;
    EXPECT_TRUE (fresh.getApproximateCoefficients().isZero());
    juce::ignoreUnused (n);
}

TEST_F (JdspNodes, CompressorFollowsJucesCompressorAndReportsItsGainReduction)
{
    make ("jdsp.jcompressor", false, 44100.0, 128, 2);
    EXPECT_TRUE (opaque().isNormalisedModulation);
    EXPECT_EQ (opaque().parameters[0].getName(), "Treshold");
    EXPECT_NEAR (opaque().parameters[0].skew, 5.42227, 1e-4);
    EXPECT_NEAR (opaque().parameters[1].skew, 0.465801, 1e-5);
    EXPECT_NEAR (opaque().parameters[2].skew, 0.386853, 1e-5);
    EXPECT_NEAR (opaque().parameters[3].skew, 0.203795, 1e-5);

    // Below the threshold: no reduction, reported after every block.
    setParameter ("Treshold", -6.0);
    setParameter ("Ratio", 4.0);
    runNode ({ Signal (128, 0.1f), Signal (128, 0.1f) }, 128);
    double v = -1.0;
    EXPECT_TRUE (opaque().handleModulation (v));
    EXPECT_EQ (v, 0.0);
    EXPECT_TRUE (opaque().handleModulation (v));

    // Loud noise: every sample as JUCE's compressor gives it.
    setParameter ("Treshold", -20.0);
    setParameter ("Ratio", 6.0);
    setParameter ("Attack", 5.0);
    setParameter ("Release", 60.0);
    opaque().reset();

    juce::dsp::Compressor<float> direct;
    direct.setThreshold (-20.0f);
    direct.setRatio (6.0f);
    direct.setAttack (5.0f);
    direct.setRelease (60.0f);
    direct.prepare ({ 44100.0, 128, 2 });

    const auto x = stereoNoise (8192);
    const auto y = runNode (x, 128);
    auto expected = x;

    for (size_t i = 0; i < expected[0].size(); ++i)
        for (int c = 0; c < 2; ++c)
            expected[(size_t) c][i] = direct.processSample (c, x[(size_t) c][i]);

    EXPECT_EQ (y, expected);

    const auto gain = object<wrap::data<jdsp::jcompressor, data::dynamic::displaybuffer>>().obj.getLastGain();
    EXPECT_LT (gain, 1.0f);
    EXPECT_TRUE (opaque().handleModulation (v));
    EXPECT_DOUBLE_EQ (v, 1.0 - (double) gain);

    // The gain law against an independent numpy model (double precision).
    make ("jdsp.jcompressor", false, 48000.0, 256, 1);
    setParameter ("Treshold", -14.0);
    setParameter ("Ratio", 3.0);
    setParameter ("Attack", 2.0);
    setParameter ("Release", 40.0);
    const auto mono = noiseSignal (8192, 41, 0.9f);
    const auto model = runReference ({ "compressor", "48000", "-14", "3", "2", "40" }, mono, mono.size());
    EXPECT_LT (maxDifference (runNode ({ mono }, 256)[0], model), 1e-5);

    make ("jdsp.jcompressor", true);
    EXPECT_TRUE (network->getErrorRegistry().getErrorMessage (node ("n")).contains ("Can't use this node in a polyphonic network"));
}

/** A delay node and a JUCE line of the same length and delay give the same samples. */
template <template <int> class D, typename Interpolation>
void expectDelayEqualsJuce (JdspNodes& t, const char* path)
{
    SCOPED_TRACE (path);
    t.make (path, false, 48000.0, 256, 2);
    t.setParameter ("Limit", 50.0);
    t.setParameter ("DelayTime", 7.31);

    juce::dsp::DelayLine<float, Interpolation> direct;
    direct.setMaximumDelayInSamples (2400); // 50 ms
    direct.prepare ({ 48000.0, 256, 2 });
    direct.setDelay ((float) (7.31 * 0.001 * 48000.0));

    const auto x = JdspNodes::stereoNoise (8192);
    EXPECT_EQ (t.runNetwork (x, 256), JdspNodes::runProcessor (direct, x, 256));

    // Whole-sample delays are exact shifts.
    t.setParameter ("DelayTime", 10.0); // 480 samples
    t.network->reset();
    const auto y = t.runNetwork ({ impulseSignal (2048, 3), impulseSignal (2048, 3) }, 256);
    EXPECT_EQ (y[0], impulseSignal (2048, 483));
    EXPECT_EQ (y[1], impulseSignal (2048, 483));
}

TEST_F (JdspNodes, TheThreeDelayLinesAreJucesLines)
{
    expectDelayEqualsJuce<jdsp::jdelay, juce::dsp::DelayLineInterpolationTypes::Linear> (*this, "jdsp.jdelay");
    expectDelayEqualsJuce<jdsp::jdelay_thiran, juce::dsp::DelayLineInterpolationTypes::Thiran> (*this, "jdsp.jdelay_thiran");
    expectDelayEqualsJuce<jdsp::jdelay_cubic, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> (*this, "jdsp.jdelay_cubic");

    EXPECT_EQ (opaque().description, "A delay line using a 3rd order Lagrange interpolator. Flat amplitude response, modulatable but the highest CPU usage");
}

TEST_F (JdspNodes, DelayLimitsAndBadTimes)
{
    make ("jdsp.jdelay", false, 48000.0, 256, 1);
    auto& d = object<jdsp::jdelay<1>>();
    EXPECT_EQ (opaque().parameters[0].defaultValue, 1000.0f);
    EXPECT_EQ (d.getMaximumDelay(), 48000) << "the default limit, 1000 ms";

    // Above the limit: the line length minus one sample.
    setParameter ("Limit", 5.0);
    setParameter ("DelayTime", 8.0);
    EXPECT_EQ (d.getMaximumDelay(), 240);
    EXPECT_EQ (d.getDelay(), 240.0f);

    // NaN, negative and infinite times are 0 samples; a limit of 0 is a 4-sample line.
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), -3.0, std::numeric_limits<double>::infinity(), 1.0e308 })
    {
        d.setDelayTime (bad);
        EXPECT_EQ (d.getDelay(), 0.0f) << bad;
    }

    d.setLimit (0.0);
    d.setDelayTime (1.0);
    EXPECT_EQ (d.getMaximumDelay(), 3);
    EXPECT_EQ (d.getDelay(), 3.0f);

    // Values set before the first preparation are applied there, the limit first; a second
    // preparation at another rate converts the milliseconds again.
    jdsp::jdelay_thiran<1> early;
    early.setDelayTime (20.0);
    early.setLimit (10.0);
    early.prepare ({ 44100.0, 256, 2, nullptr });
    EXPECT_EQ (early.getMaximumDelay(), 441);
    EXPECT_EQ (early.getDelay(), 441.0f);
    early.setDelayTime (5.0);
    early.prepare ({ 96000.0, 256, 2, nullptr });
    EXPECT_EQ (early.getMaximumDelay(), 960);
    EXPECT_EQ (early.getDelay(), 480.0f);

    // 256 voices: a 30 ms limit; a change during voice 9's rendering reaches voice 9 only.
    make ("jdsp.jdelay_cubic", true, 48000.0, 256, 2);
    auto& poly = object<jdsp::jdelay_cubic<256>>();
    EXPECT_EQ (opaque().parameters[0].max, 30.0f);
    EXPECT_EQ (poly.getMaximumDelay(), 1440);
    auto& handler = network->getVoiceIndexHandler();
    handler.setVoiceIndex (9);
    poly.setDelayTime (2.0);
    EXPECT_EQ (poly.getDelay(), 96.0f);
    handler.setVoiceIndex (10);
    EXPECT_EQ (poly.getDelay(), 0.0f);
    handler.setVoiceIndex (-1);

    // Bad blocks: NaN samples, more channels than prepared, no samples.
    Channels x { noiseSignal (300, 1), noiseSignal (300, 2), noiseSignal (300, 3) };
    x[0][4] = std::numeric_limits<float>::quiet_NaN();
    const auto y = runNode (x, 300);
    EXPECT_TRUE (allFinite ({ y[0], y[1] }));
    EXPECT_EQ (y[2], x[2]);
    EXPECT_TRUE (allFinite (runNode ({ Signal(), Signal() }, 1)));
}

} // namespace
} // namespace nodeflow::testfamily
