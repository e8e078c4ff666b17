// The nine filter nodes: their parameter table, clamps and smoothing through the node, the
// voice rule, the display records, the biquad against sox, the display coefficients and the
// Linkwitz-Riley sum against scipy, the other sub-types against the sub-type run directly,
// and bad input.

#include "AudioNodeTestSupport.h"

#include "nodeflow/nodes/filters/FilterNodeBase.h"
#include "quor_test/AllocationCounter.h"

#include <complex>

namespace nodeflow::testfamily
{
namespace
{

// This must spell out the same type the network wraps the node in, because object<> below finds
// the node by that type. NV is the voice count: the tests pair 1 with a mono network and 256 with
// a polyphonic one.
template <template <int> class F, int NV = 1>
using Wrapped = wrap::data<F<NV>, data::dynamic::filter>;

// Typed ways into the node under test. The fixture's make() and setParameter() work by path and
// name, while these accessors reach the C++ object, so a test can call setters directly and read
// the filter's state.
struct FilterNodes : public AudioNodeFixture
{
    // F and NV have to match the preceding make(): make ("filters.svf", true) goes with
    // filterNode<filters::svf, 256>(). Most callers leave n out and mean the node just made.
    template <template <int> class F, int NV = 1>
    F<NV>& filterNode (NodeBase* n = nullptr)
    {
        return object<Wrapped<F, NV>> (n).obj;
    }

    /** The record the node hands its display. */
    template <template <int> class F>
    quor::FilterDataObject::CoefficientSet record (NodeBase* n)
    {
        return filterNode<F> (n).getApproximateCoefficients();
    }

    // The data object sits in the wrapper's holder and not in the node, so it is fetched from
    // there. It is the object the node registers itself with and passes its sample rate to.
    template <template <int> class F, int NV = 1>
    quor::FilterDataObject& embeddedData (NodeBase* n = nullptr)
    {
        return *object<Wrapped<F, NV>> (n).holder.getEmbedded();
    }
};

TEST_F (FilterNodes, EveryFilterIdHasTheSixParametersOfTheTable)
{
    // The position of a name in its list is the value the Mode parameter takes, so later tests
    // that set mode 3 on svf mean "Notch". The spelling differs between filters and is compared
    // exactly.
    const struct { const char* id; juce::StringArray modes; } rows[] = {
        { "one_pole", { "LP", "HP" } },
        { "svf", { "LP", "HP", "BP", "Notch", "Allpass" } },
        { "svf_eq", { "LowPass", "HighPass", "LowShelf", "HighShelf", "Peak" } },
        { "biquad", { "LowPass", "High Pass", "Low Shelf", "High Shelf", "Peak", "Reso Low" } },
        { "ladder", { "LP24" } },
        { "ring_mod", { "RingMod" } },
        { "moog", { "One Pole", "Two Poles", "Four Poles" } },
        { "allpass", { "All Pass" } },
        { "linkwitzriley", { "LP", "HP", "AP" } },
    };

    for (const auto& row : rows)
    {
        for (const bool poly : { false, true })
        {
            SCOPED_TRACE (juce::String (row.id) + (poly ? " poly" : " mono"));
            auto* n = make ("filters." + juce::String (row.id), poly);
            ASSERT_NE (n, nullptr);
            EXPECT_EQ (n->getKindDescription(), "A filter node");
            EXPECT_EQ (opaque().isPolyphonic, poly);

            const auto& p = opaque().parameters;
            // This is an assertion because the loop below indexes entries 0 to 5 and would read
            // past the end of a shorter list.
            ASSERT_EQ (p.size(), 6);

            // With one mode, size - 1 would give a maximum of 0 and so an empty range. Such nodes
            // are expected to have a stepless range of 0 to 1 instead.
            const bool single = row.modes.size() == 1;
            // Each skew other than 1 puts a chosen value at the middle of the control's travel:
            // log (0.5) / log ((centre - min) / (max - min)). For Frequency with centre 1000 that
            // is log (0.5) / log (980 / 19980) = 0.2299. Q has its centre at 1 and Smoothing at
            // 0.1.
            const struct { const char* name; float min, max, interval, skew, def; } expected[] = {
                { "Frequency", 20.0f, 20000.0f, 0.0f, 0.22990456f, 1000.0f },
                { "Q", 0.3f, 9.9f, 0.0f, 0.26471782f, 1.0f },
                { "Gain", -18.0f, 18.0f, 0.0f, 1.0f, 0.0f },
                { "Smoothing", 0.0f, 1.0f, 0.0f, 0.30103001f, 0.01f },
                { "Mode", 0.0f, single ? 1.0f : (float) (row.modes.size() - 1), single ? 0.0f : 1.0f, 1.0f, 0.0f },
                { "Enabled", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
            };

            for (int i = 0; i < 6; ++i)
            {
                SCOPED_TRACE (expected[i].name);
                EXPECT_EQ (p[i].getName(), expected[i].name);
                EXPECT_EQ (p[i].index, i);
                EXPECT_EQ (p[i].min, expected[i].min);
                EXPECT_EQ (p[i].max, expected[i].max);
                EXPECT_EQ (p[i].interval, expected[i].interval);
                // The skew comes out of logarithms, so it is the one number here compared with a
                // tolerance.
                EXPECT_NEAR (p[i].skew, expected[i].skew, 1e-6);
                EXPECT_EQ (p[i].defaultValue, expected[i].def);
                EXPECT_FALSE (p[i].inverted);
            }

            EXPECT_EQ (p[4].valueNames, row.modes);
            EXPECT_EQ (p[5].valueNames, juce::StringArray ({ "Off", "On" }));
        }
    }
}

TEST_F (FilterNodes, ValuesAreClampedAndRampsTakeTheStepsOfTheSmoothingTime)
{
    make ("filters.svf");
    auto& node = filterNode<filters::svf>();
    auto& f = node.getFilters().get();

    setParameter ("Frequency", 5.0);
    EXPECT_EQ (f.getFrequency(), 20.0);
    // The setter's own limit is 9.999, slightly above the 9.9 at which the parameter's range ends.
    node.setQ (12.0);
    EXPECT_EQ (f.getQ(), 9.999);
    setParameter ("Gain", 30.0); // 10^1.5 as a factor, limited to 18
    EXPECT_EQ (f.getGain(), 18.0);
    // The filter stores gain as a factor: -6 dB is 10^(-6 / 20) = 10^-0.3, about 0.501.
    setParameter ("Gain", -6.0);
    EXPECT_DOUBLE_EQ (f.getGain(), std::pow (10.0, -0.3));

    // Forty channels are asked for and the filter keeps 16, the most it handles. The last test
    // relies on the same limit when it feeds up to 64 channels.
    node.prepare ({ 44100.0, 512, 40, nullptr });
    EXPECT_EQ (f.getNumChannels(), 16);

    // Updates (blocks) until a new target is reached once the filter has processed.
    const auto blocksUntilReached = [&] (double smoothing) {
        setParameter ("Smoothing", smoothing);
        setParameter ("Frequency", 1000.0);
        // One block has to run at the old target first, since the ramp being measured is that of a
        // filter which has already processed.
        runNode ({ Signal (64, 0.1f) }, 64);
        setParameter ("Frequency", 2000.0);
        int blocks = 0;

        // The comparison is exact, so the ramp must land on its target and not merely come near
        // it. The bound of 1000 turns a ramp that never arrives into a failed expectation instead
        // of an endless loop.
        while (f.getAppliedFrequency() != 2000.0 && blocks < 1000)
        {
            runNode ({ Signal (64, 0.1f) }, 64);
            ++blocks;
        }

        return blocks;
    };

    node.prepare ({ 44100.0, 512, 1, nullptr });
    // 44100 / 64 is 689.06 updates per second, and 0.03 s of that is 20.67, cut down to 20 steps.
    // For 0.01 s the 6.89 becomes 6.
    EXPECT_EQ (blocksUntilReached (0.03), 20); // floor (44100 / 64 * 0.03)
    EXPECT_EQ (blocksUntilReached (0.01), 6);

    // The frame path updates once per 64 frames: the first frame at once, then every 64th.
    setParameter ("Frequency", 1000.0);
    // This single frame takes the update that is due at once. The next update then falls on the
    // 64th counted frame, and six steps of 64 frames end at 384.
    runFrames ({ Signal (1, 0.1f) });
    setParameter ("Frequency", 2000.0);
    int frames = 0;

    while (f.getAppliedFrequency() != 2000.0 && frames < 10000)
    {
        runFrames ({ Signal (1, 0.1f) });
        ++frames;
    }

    EXPECT_EQ (frames, 384);
}

TEST_F (FilterNodes, GainModeAndEnabledFollowTheirRules)
{
    make ("filters.biquad");
    auto& node = filterNode<filters::biquad>();
    auto& f = node.getFilters().get();

    // -100 dB is the floor of the conversion and gives a factor of exactly 0, not the 0.00001 that
    // the power formula would give. Anything lower, such as -250, ends at 0 as well.
    setParameter ("Gain", -100.0);
    EXPECT_EQ (f.getGain(), 0.0);
    node.setGain (-250.0);
    EXPECT_EQ (f.getGain(), 0.0);

    // The fraction is cut off, not rounded: 1.9 selects mode 1.
    node.setMode (1.9);
    EXPECT_EQ (f.getType(), 1);

    // Disabled: blocks and frames pass bit-exact, the smoothing does not move.
    setParameter ("Enabled", 0.0);
    EXPECT_FALSE (node.isEnabled());
    const auto x = noiseSignal (1000, 3);
    EXPECT_EQ (runNode ({ x, x }, 100), (Channels { x, x }));
    // Taken after the blocks and before the frames, so the check below shows that disabled frames
    // do not use up the countdown to the next smoothing update.
    const int countdown = f.frameCountdown;
    EXPECT_EQ (runFrames ({ x, x }), (Channels { x, x }));
    EXPECT_EQ (f.frameCountdown, countdown);

    // Every ordered comparison with NaN is false, so the result depends on which way round the
    // setter's test is written. This pins the outcome to "on", and the run that follows shows the
    // filter really works again.
    node.setEnabled (std::numeric_limits<double>::quiet_NaN()); // not a number counts as on
    EXPECT_TRUE (node.isEnabled());
    EXPECT_NE (runNode ({ x }, 100)[0], x);
}

TEST_F (FilterNodes, AQChangeWhileVoiceFiveRendersMovesVoiceFiveOnly)
{
    make ("filters.svf", true);
    auto& node = filterNode<filters::svf, 256>();
    auto& voices = node.getFilters();
    auto& handler = network->getVoiceIndexHandler();

    // Setting the index by hand stands in for the network rendering voice 5. While it is set, a
    // setter touches that voice alone.
    handler.setVoiceIndex (5);
    node.setQ (4.0);
    // Back to -1, meaning no voice is rendering, so that the loop below visits the voices from 0
    // upwards and not just voice 5.
    handler.setVoiceIndex (-1);

    int voice = 0;

    // The counter is advanced inside the expected value, which is why the message prints voice -
    // 1. Voices other than 5 must still have the default Q of 1.
    for (auto& f : voices)
        EXPECT_EQ (f.getQ(), voice++ == 5 ? 4.0 : 1.0) << "voice " << voice - 1;

    // Outside a voice's rendering every voice is reached.
    node.setQ (2.0);

    for (auto& f : voices)
        EXPECT_EQ (f.getQ(), 2.0);
}

TEST_F (FilterNodes, TheDisplayGetsVoiceZerosResponseOrNothingWhenDisabled)
{
    make ("filters.svf", true);
    auto& node = filterNode<filters::svf, 256>();
    auto& fd = embeddedData<filters::svf, 256>();

    EXPECT_EQ (fd.getNumCoefficients(), 1);
    EXPECT_EQ (fd.getSampleRate(), 44100.0) << "prepare hands the rate to the data";

    // The node's Q is still 1 here, so matching a band-pass at 1/sqrt 2 also shows that the drawn
    // curve does not use the Q parameter in this mode.
    node.setMode (3.0); // "Notch" is drawn as a band-pass at 1/sqrt 2
    auto set = node.getApproximateCoefficients();
    const auto bandPass = juce::IIRCoefficients::makeBandPass (44100.0, 1000.0, std::sqrt (0.5));

    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (set.coefficients.coefficients[i], bandPass.coefficients[i]);

    EXPECT_EQ (set.numStages, 1);

    node.setEnabled (0.0);
    EXPECT_TRUE (node.getApproximateCoefficients().isZero());

    // Ladder: two stages of the low-pass; a filter whose mode was never set: the plain
    // low-pass at 1/sqrt 2.
    filters::ladder<1> ladder;
    // Two second-order low-pass stages in series fall at 24 dB per octave, hence a stage count of
    // 2 where the svf reports 1. The mode is set explicitly because without it the plain single
    // curve would be returned.
    ladder.setMode (0.0);
    EXPECT_EQ (ladder.getApproximateCoefficients().numStages, 2);

    // No network, preparation or mode here: the record has to come from the defaults, 1000 Hz at
    // 44100 Hz. The Q of 5 must not show in it; makeLowPass without a Q argument uses 1/sqrt 2.
    filters::biquad<1> fresh;
    fresh.setQ (5.0);
    const auto plain = juce::IIRCoefficients::makeLowPass (44100.0, 1000.0);

    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (fresh.getApproximateCoefficients().coefficients.coefficients[i], plain.coefficients[i]);
}

TEST_F (FilterNodes, ADataObjectGetsTheRateOnlyOnceKnownAndMovingLeavesNothingBehind)
{
    // The data objects outlive the node, as a data holder keeps them.
    quor::FilterDataObject::Ptr first (new quor::FilterDataObject()), second (new quor::FilterDataObject());
    // Declared after the two pointers, so it is destroyed before them and can still reach its data
    // object while it goes.
    filters::moog<1> node;

    node.setExternalData (sigex::ExternalData (first.get()), 0);
    // -1 is the data object's mark for a rate nobody has supplied yet. The node registers itself
    // at once but must not pass on a rate before prepare().
    EXPECT_EQ (first->getSampleRate(), -1.0);
    EXPECT_EQ (first->indexOf (&node), 0);

    node.prepare ({ 48000.0, 256, 2, nullptr });
    EXPECT_EQ (first->getSampleRate(), 48000.0);

    // Attaching a second object takes the node out of the first; an entry left there would refer
    // to a node that no longer belongs to it. As the rate is already known, the new object
    // receives it immediately, without another prepare().
    node.setExternalData (sigex::ExternalData (second.get()), 0);
    EXPECT_EQ (first->getNumCoefficients(), 0);
    EXPECT_EQ (second->indexOf (&node), 0);
    EXPECT_EQ (second->getSampleRate(), 48000.0);
}

/** The settled biquad against sox's cookbook biquads. */
TEST_F (FilterNodes, SettledBiquadModesMatchSox)
{
    if (! quor::test::isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "sox is not installed";

    // Modes 0 and 1 are given a Q of 1 while sox gets 0.7071, so these rows also check that the
    // plain low-pass and high-pass ignore the Q parameter. The other rows pass the same Q to both
    // sides.
    const struct { int mode; double f, q, dB; juce::StringArray sox; } cases[] = {
        { 0, 1000.0, 1.0, 0.0, { "lowpass", "-2", "1000", "0.70710678q" } },
        { 1, 2500.0, 1.0, 0.0, { "highpass", "-2", "2500", "0.70710678q" } },
        { 2, 200.0, 0.7071, 6.0, { "bass", "6", "200", "0.7071q" } },
        { 3, 5000.0, 1.5, -4.5, { "treble", "-4.5", "5000", "1.5q" } },
        { 4, 1000.0, 2.0, -4.0, { "equalizer", "1000", "2q", "-4" } },
    };

    const auto x = noiseSignal (44100, 11, 0.4f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sox.joinIntoString (" "));
        // A fresh node per case, so that neither filter state nor a ramp from the previous case
        // leaks into the comparison.
        make ("filters.biquad", false, 44100.0, 512, 1);
        setParameter ("Mode", c.mode);
        setParameter ("Frequency", c.f);
        setParameter ("Q", c.q);
        setParameter ("Gain", c.dB);

        const auto y = runNetwork ({ x }, 512)[0];
        const auto reference = runSox (x, 44100.0, c.sox);
        EXPECT_LT (rmsDifference (y, reference, 4410), 1e-4);
    }
}

/** The record the display draws against scipy's freqz of the cookbook formulas. */
TEST_F (FilterNodes, DisplayCoefficientsMatchScipyFreqzOfTheCookbookBiquads)
{
    using Record = quor::FilterDataObject::CoefficientSet (FilterNodes::*) (NodeBase*);
    // Pointers to the fixture's member template let a table row choose the node class at run time.
    // Path and pointer in a row must name the same filter, since record<F> treats the node as an
    // F.
    const Record biquad = &FilterNodes::record<filters::biquad>, svf = &FilterNodes::record<filters::svf>,
                 svfEq = &FilterNodes::record<filters::svf_eq>;

    const struct { const char* path; Record record; int mode; const char* kind; double q, dB; } cases[] = {
        { "filters.biquad", biquad, 0, "lowpass", std::sqrt (0.5), 0.0 },
        { "filters.biquad", biquad, 1, "highpass", std::sqrt (0.5), 0.0 },
        { "filters.biquad", biquad, 2, "lowshelf", 0.8, 6.0 },
        { "filters.biquad", biquad, 3, "highshelf", 1.2, -9.0 },
        { "filters.biquad", biquad, 4, "peak", 2.0, 5.0 },
        { "filters.biquad", biquad, 5, "lowpass", 3.0, 0.0 },
        { "filters.svf", svf, 2, "bandpass", std::sqrt (0.5), 0.0 },
        { "filters.svf", svf, 4, "allpass", 1.5, 0.0 },
        { "filters.svf_eq", svfEq, 1, "highpass", 2.5, 0.0 },
    };

    Signal frequencies;

    // The points are spaced logarithmically from 20.7 Hz (i = 1) through 632 Hz (i = 100) to 20
    // kHz (i = 200), which stays below the 24 kHz Nyquist limit of the 48 kHz rate used here.
    for (int i = 1; i <= 200; ++i)
        frequencies.push_back (20.0f * std::pow (1000.0f, (float) i / 200.0f));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.path) + " " + c.kind);
        auto* n = make (c.path, false, 48000.0);
        setParameter ("Mode", c.mode);
        setParameter ("Frequency", 1500.0);
        setParameter ("Q", c.q);
        setParameter ("Gain", c.dB);

        // The node's own record, evaluated here; the reference from python.
        const auto set = (this->*c.record) (n);
        const auto* k = set.coefficients.coefficients;
        // The script takes the gain as a factor, not in decibels: the 6 dB of the low shelf is
        // handed over as about 1.995.
        const auto reference = runReference ({ "rbj_mag", c.kind, "48000", "1500", juce::String (c.q, 12),
                                               juce::String (juce::Decibels::decibelsToGain (c.dB), 12) },
                                             frequencies, frequencies.size());
        double worst = 0.0;

        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            // This z is already the unit delay, e^(-jw), so the polynomials below use rising
            // powers of it. k holds b0, b1, b2, a1, a2 with a0 divided out, which is where the
            // constant 1 in the denominator comes from.
            const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequencies[i] / 48000.0);
            const auto h = ((double) k[0] + (double) k[1] * z + (double) k[2] * z * z) / (1.0 + (double) k[3] * z + (double) k[4] * z * z);
            // The error is relative to the reference, but the divisor never drops below 0.001.
            // Near a zero of the response the limit thus becomes an absolute 1e-7 instead of a
            // division by almost nothing.
            worst = juce::jmax (worst, std::abs (std::abs (h) - (double) reference[i]) / juce::jmax (1.0e-3, (double) reference[i]));
        }

        EXPECT_LT (worst, 1e-4);
    }
}

TEST_F (FilterNodes, LinkwitzRileyLowPassPlusHighPassIsTheAllPassOfScipy)
{
    const auto x = noiseSignal (8192, 5);
    Signal sum (x.size(), 0.0f);

    // Low-pass and high-pass each run in a new network over the same noise and are added up
    // afterwards. A Linkwitz-Riley pair sums to a flat magnitude with shifted phase, so the sum is
    // compared with an all-pass and not with x itself.
    for (const int mode : { 0, 1 })
    {
        make ("filters.linkwitzriley", false, 44100.0, 256, 1);
        setParameter ("Mode", mode);
        setParameter ("Frequency", 2000.0);
        const auto y = runNetwork ({ x }, 256)[0];

        for (size_t i = 0; i < x.size(); ++i)
            sum[i] += y[i];
    }

    const auto reference = runReference ({ "lr_allpass", "44100", "2000" }, x, x.size());
    EXPECT_LT (maxDifference (sum, reference), 1e-5);
}

/** A node and the sub-type's filter run directly with the same settings give the same
    samples, one smoothing step per block. */
template <template <int> class F>
void expectNodeEqualsFilter (FilterNodes& t, const char* path, int mode, double f, double q, double dB)
{
    SCOPED_TRACE (path);
    t.make (path, false, 44100.0, 128, 2);
    t.setParameter ("Mode", mode);
    t.setParameter ("Frequency", f);
    t.setParameter ("Q", q);
    t.setParameter ("Gain", dB);

    using FilterType = std::remove_reference_t<decltype (t.filterNode<F>().getFilters().get())>;
    FilterType direct;
    // The first group of settings repeats the node's parameter defaults (0 dB is a factor of 1),
    // then come rate and reset. The targets follow only after the reset, in the order the node
    // received them, so both filters start from the same state.
    direct.setFrequency (1000.0);
    direct.setQ (1.0);
    direct.setGain (1.0);
    direct.setSmoothingTime (0.01);
    direct.setType (0);
    direct.setNumChannels (2);
    direct.setSampleRate (44100.0);
    direct.reset();
    direct.setType (mode);
    direct.setFrequency (f);
    direct.setQ (q);
    direct.setGain (juce::Decibels::decibelsToGain (dB, -100.0));

    Channels x { noiseSignal (4096, 21), noiseSignal (4096, 22) };
    // The node has to run before the direct filter, because the loop below renders in place and
    // overwrites x.
    const auto y = t.runNetwork (x, 128);

    float* channels[2] = { x[0].data(), x[1].data() };
    // The buffer only refers to the vectors' memory, so what render() writes ends up in x.
    juce::AudioBuffer<float> buffer (channels, 2, 4096);

    // The step must equal the network's block size of 128. Smoothing advances once per render
    // call, so another size would change the ramp and break the bit-exact comparison.
    for (int start = 0; start < 4096; start += 128)
    {
        quor::FilterRenderRecord r (buffer);
        r.startSample = start;
        r.numSamples = 128;
        direct.render (r);
    }

    EXPECT_EQ (y, x);
}

TEST_F (FilterNodes, TheOtherSubTypesEqualTheSubTypeRunDirectly)
{
    // The third argument indexes the mode table: HP for one_pole, Notch for svf, Peak for svf_eq
    // (the only row with gain, 6 dB), Four Poles for moog and HP for linkwitzriley.
    expectNodeEqualsFilter<filters::one_pole> (*this, "filters.one_pole", 1, 3000.0, 1.0, 0.0);
    expectNodeEqualsFilter<filters::svf> (*this, "filters.svf", 3, 800.0, 3.0, 0.0);
    expectNodeEqualsFilter<filters::svf_eq> (*this, "filters.svf_eq", 4, 1200.0, 2.0, 6.0);
    expectNodeEqualsFilter<filters::ladder> (*this, "filters.ladder", 0, 900.0, 4.0, 0.0);
    expectNodeEqualsFilter<filters::ring_mod> (*this, "filters.ring_mod", 0, 300.0, 5.0, 0.0);
    expectNodeEqualsFilter<filters::moog> (*this, "filters.moog", 2, 1500.0, 2.0, 0.0);
    expectNodeEqualsFilter<filters::allpass> (*this, "filters.allpass", 0, 700.0, 2.0, 0.0);
    expectNodeEqualsFilter<filters::linkwitzriley> (*this, "filters.linkwitzriley", 1, 1800.0, 1.0, 0.0);
}

TEST_F (FilterNodes, BadValuesKeepTheTargetsAndBadBlocksGiveNoNaN)
{
    make ("filters.svf_eq", false, 44100.0, 512, 2);
    auto& node = filterNode<filters::svf_eq>();
    auto& f = node.getFilters().get();
    setParameter ("Frequency", 700.0);

    // 1e308 is finite as a double but far beyond the range of a float, about 3.4e38. A check for
    // finite doubles alone would let it through and turn it into infinity on conversion.
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1.0e308, -1.0e308 })
    {
        node.setFrequency (bad);
        node.setQ (bad);
        node.setGain (bad);
        node.setSmoothing (bad);
        node.setMode (bad);
    }

    EXPECT_EQ (f.getFrequency(), 700.0);
    EXPECT_EQ (f.getQ(), 1.0);
    EXPECT_EQ (f.getGain(), 1.0);
    // 0.01f widened to double is about 0.00999999978 and not equal to 0.01, hence the cast in the
    // expected value.
    EXPECT_EQ (f.getSmoothingTime(), (double) 0.01f); // the parameter's default
    EXPECT_EQ (f.getType(), 0);

    // NaN and infinite samples, 17 to 64 channels, empty and long blocks: finite output, and
    // no allocation on the way.
    Channels wide (64, noiseSignal (2048, 4));
    // The bad samples go into channels 0, 1 and 15, all within the 16 that are filtered. In a
    // later channel they would pass straight through and show up in the output.
    wide[0][10] = std::numeric_limits<float>::quiet_NaN();
    wide[1][20] = std::numeric_limits<float>::infinity();
    wide[15][5] = -std::numeric_limits<float>::infinity(); // channels past 16 pass untouched

    for (const int channels : { 17, 40, 64 })
    {
        // process() works in place, so each round gets its own copy and starts with the bad
        // samples again.
        Channels block (wide.begin(), wide.begin() + channels);
        std::vector<float*> ptrs;

        for (auto& c : block)
            ptrs.push_back (c.data());

        ProcessBlockData d;
        d.data = ptrs.data();
        d.numChannels = channels;
        // Four times the 512 samples, and at least 17 channels instead of the 2, that the node was
        // prepared for.
        d.numSamples = 2048;

        int allocations = 0;
        auto& o = opaque();

        {
            // The counter lives in its own scope around process() alone. Copies and pointers are
            // made before it, and the expectations, which may allocate, come after it.
            const quor::test::ScopedAllocationCounter counter;
            o.process (d);
            allocations = counter.getNumAllocations();
        }

        EXPECT_EQ (allocations, 0) << channels;

        EXPECT_TRUE (allFinite (block));
    }

    EXPECT_TRUE (allFinite (runNode ({ Signal(), Signal() }, 1)));

    // A rate of 0 invites a division by zero wherever a frequency is related to it. Blocks and
    // frames must both still come out finite.
    node.prepare ({ 0.0, 512, 2, nullptr });
    EXPECT_TRUE (allFinite (runNode ({ noiseSignal (512, 1), noiseSignal (512, 2) }, 512)));
    EXPECT_TRUE (allFinite (runFrames ({ noiseSignal (512, 1), noiseSignal (512, 2) })));
}

} // namespace
} // namespace nodeflow::testfamily
