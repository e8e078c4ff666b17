/*
 * Exercises a bank of peak filters tuned to the harmonics of a note, and the two effects built on
 * it, against hand-worked numbers, a reference bank and a scipy model. The bank tests drive it
 * directly: the sample rate goes in before the fundamental, and the band gains before the audio.
 * The effect tests go through attributes and slider packs instead, where packs A and B are blended
 * by the crossfade into a mixed pack that supplies the band gains, and a note start tunes the
 * bank. Both output channels are filtered from the left input, so right outputs are compared with
 * left-channel data. Noise comes from fixed seeds, so a run can be repeated sample for sample.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/HarmonicFilter.h"
#include "modules/tests/EffectFactoryFixture.h"
#include "modules/tests/PythonModelRunner.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/CapturedLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <limits>
#include <thread>

using namespace quor;

namespace
{
// In hertz. The expected band counts below are worked out from it (0.4 x 44100 = 17640), so
// changing it means recomputing them.
constexpr double hfRate = 44100.0;

// The note is cast to uint8_t, so it must stay within 0 to 255. The transpose is stored on the
// event beside the note number, which lets the tuning test check how the filter adds the two.
QuorEvent hfNoteOn (int note, int transpose = 0)
{
    QuorEvent e (QuorEvent::Type::NoteOn, (uint8_t) note, 100, 1);
    e.setTransposeAmount (transpose);
    return e;
}

// One generator fills the channels in turn, so left and right hold different noise; otherwise a
// test could not tell an output made from the left input from one made from the right. nextFloat
// lies in [0, 1), so samples lie in [-level, level): with level 0.5, a draw of 0.75 becomes (1.5 -
// 1) x 0.5 = 0.25.
juce::AudioBuffer<float> hfNoise (int numChannels, int n, float level, int seed)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> b (numChannels, n);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, (r.nextFloat() * 2.0f - 1.0f) * level);

    return b;
}

// Returns a copy, so the dry input survives when the buffer is later rendered in place.
std::vector<float> hfChannel (const juce::AudioBuffer<float>& b, int channel)
{
    return std::vector<float> (b.getReadPointer (channel), b.getReadPointer (channel) + b.getNumSamples());
}

/** The largest difference between channel c and the model, relative to nothing (absolute). */
double hfMaxDifference (const juce::AudioBuffer<float>& b, int channel, const std::vector<double>& model)
{
    double d = 0.0;

    for (int i = 0; i < b.getNumSamples() && i < (int) model.size(); ++i)
        d = std::max (d, std::abs ((double) b.getSample (channel, i) - model[(size_t) i]));

    // A model of another length gives 1.0e9, so a failed or truncated model run exceeds the
    // tolerance instead of passing on the samples that overlap.
    return model.size() == (size_t) b.getNumSamples() ? d : 1.0e9;
}

// Writes the leading sliders without a notification and leaves later ones as they are. Callers
// that pass more than one value select the band count first, since that selector sets how many
// sliders a pack has.
void hfSetPack (BaseHarmonicFilter& fx, int pack, const std::vector<float>& values)
{
    auto* p = fx.getSliderPack (pack);

    for (int i = 0; i < (int) values.size(); ++i)
        p->setValue (i, values[(size_t) i], juce::dontSendNotification);
}
} // namespace

using HarmonicFilterTest = test::EffectFactoryFixture;

//==============================================================================
// The bank

TEST (HarmonicPeakFilterBank, BandCountsFollowTheFundamentalAndTheLimit)
{
    struct Case { double f0; int maxBands; int expected; };
    // Expected is 17640 / f0, rounded and then held between 1 and maxBands: 17640 / 4000 = 4.41
    // gives 4, while 17640 / 100 = 176.4 is cut down to the limit of 1.
    const Case cases[] = {
        { 1102.5, 16, 16 }, // 0.4 x 44100 / 1102.5 = 16
        { 2205.0, 16, 8 },
        { 1000.0, 16, 16 }, // 17.64 rounds to 18, limited to 16
        { 4000.0, 16, 4 },
        { 4000.0, 2, 2 },
        { 20000.0, 16, 1 }, // above 0.4 fs: one band on the fundamental
        { 100.0, 1, 1 },
    };

    for (const auto& c : cases)
    {
        HarmonicPeakFilterBank bank;
        bank.setSampleRate (hfRate);
        bank.setNumBands (c.maxBands);
        bank.setBaseFrequency (c.f0);
        EXPECT_EQ (bank.getNumActiveBands(), c.expected) << c.f0 << " " << c.maxBands;
    }
}

// The changed flag speaks for the latest call alone: a new gain sets it, and repeating that gain
// clears it.
TEST (HarmonicPeakFilterBank, TheSameGainTwiceClearsTheFlagAndZeroDecibelsPasses)
{
    HarmonicPeakFilterBank bank;
    bank.setSampleRate (hfRate);
    bank.setQ (4.0);
    bank.setBaseFrequency (1000.0);

    bank.setBandGain (3, 6.0f);
    EXPECT_TRUE (bank.getBand (3).changed);
    // The exponent is dB / 40, not dB / 20: 6 dB gives 10^0.15, about 1.4125, the square root of
    // the full amplitude gain of about 1.995.
    EXPECT_FLOAT_EQ (bank.getBand (3).A, std::pow (10.0f, 6.0f / 40.0f));
    bank.setBandGain (3, 6.0f);
    EXPECT_FALSE (bank.getBand (3).changed);

    // All bands at 0 dB: m1 = 0, the signal passes bit for bit (on both channels).
    bank.setBandGain (3, 0.0f);
    EXPECT_EQ (bank.getBand (3).m1, 0.0f);
    auto b = hfNoise (2, 512, 0.5f, 3);
    // A copy of both channels, of which the left one serves as the expectation for both outputs:
    // the right input is overwritten, not passed through.
    const auto left = b;
    bank.processBlock (b, 0, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (b.getSample (c, i), left.getSample (0, i)) << c << ":" << i;
}

TEST (HarmonicPeakFilterBank, ANonPositiveFundamentalOrAnUnpreparedBankPassesTheSignal)
{
    // Without the guard: a division by zero turned into an int, and tan (inf) as g.
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { double rate; double f0; };
    // NaN compares false with everything, so a check such as f0 <= 0 would let the two NaN rows
    // through; they need a test of their own in the bank.
    const Case cases[] = { { 0.0, 440.0 }, { hfRate, 0.0 }, { hfRate, -100.0 }, { hfRate, nan }, { nan, 440.0 } };

    for (const auto& c : cases)
    {
        HarmonicPeakFilterBank bank;
        bank.setSampleRate (c.rate);
        bank.setBaseFrequency (c.f0);
        EXPECT_EQ (bank.getNumActiveBands(), 1) << c.rate << " " << c.f0;
        // A gain other than 0 dB is needed here. At 0 dB the bank passes the signal anyway, and
        // the comparison below would prove nothing about the guard.
        bank.setBandGain (0, 12.0f);

        auto b = hfNoise (2, 256, 0.5f, 4);
        const auto input = b;
        bank.processBlock (b, 0, 256);

        // Compares the right output with the left input: even when no filtering takes place, the
        // left channel still has to be copied across.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (b.getSample (1, i), input.getSample (0, i)) << c.rate << " " << c.f0 << " at " << i;
    }

    // A band tuned beyond the Nyquist frequency stays finite.
    HarmonicPeakFilterBank bank;
    bank.setSampleRate (hfRate);
    // 30000 Hz lies beyond 22050 Hz, half the sample rate. The 4096 samples that follow give a
    // filter that diverges enough time to show it.
    bank.setBaseFrequency (30000.0);
    bank.setBandGain (0, 12.0f);
    auto b = hfNoise (2, 4096, 0.5f, 5);
    bank.processBlock (b, 0, 4096);
    EXPECT_TRUE (std::isfinite (b.getMagnitude (0, 4096)));
}

//==============================================================================
// Against scipy

TEST_F (HarmonicFilterTest, BothOutputsEqualScipyPeakingSectionsOnTheLeftInput)
{
    // Sixteen gains per pack, one for each band at selector 5. With the crossfade at 0.25, the
    // first band gets 6 x 0.75 - 6 x 0.25 = 3 dB.
    const std::vector<float> gainsA { 6.0f, -4.5f, 3.0f, 0.0f, -12.0f, 9.0f, 2.5f, -1.0f, 4.0f, -6.0f, 1.5f, 0.5f, -3.0f, 7.0f, -2.0f, 5.0f };
    const std::vector<float> gainsB { -6.0f, 4.0f, 0.0f, 3.0f, 12.0f, -9.0f, 0.0f, 1.0f, -4.0f, 6.0f, 0.0f, 2.0f, 3.0f, -7.0f, 2.0f, 0.0f };

    struct Case { const char* type; float crossfade; int note; double f0; };
    // Both fundamentals are low enough for the full bank: 17640 / 440 is about 40, well over the
    // limit of 16, so the whole gain list takes part in the comparison.
    const Case cases[] = {
        { "HarmonicFilterMono", 0.0f, 69, 440.0 },
        { "HarmonicFilterMono", 1.0f, 57, 220.0 },
        { "HarmonicFilter", 0.25f, 69, 440.0 },
    };

    for (const auto& c : cases)
    {
        auto fx = create (c.type, "h");
        ASSERT_NE (fx, nullptr) << c.type;
        auto& base = dynamic_cast<BaseHarmonicFilter&> (*fx);
        // Selector 5 stands for 16 bands, not 5. It has to precede the pack values, because it
        // sizes the packs.
        fx->setAttributeDirect (BaseHarmonicFilter::NumFilterBands, 5.0f);
        fx->setAttributeDirect (BaseHarmonicFilter::QFactor, 3.0f);
        hfSetPack (base, BaseHarmonicFilter::PackA, gainsA);
        hfSetPack (base, BaseHarmonicFilter::PackB, gainsB);
        fx->setAttributeDirect (BaseHarmonicFilter::Crossfade, c.crossfade);
        fx->prepareToPlay (hfRate, 512);

        // Rendered as 16 blocks of 512, while the model gets the signal in one piece, so filter
        // state lost at a block edge would show up as a difference.
        const int n = 8192;
        auto b = hfNoise (2, n, 0.5f, 11);
        // Must be taken before rendering, which overwrites b.
        const auto left = hfChannel (b, 0);

        // The two effects start and render differently: the monophonic one has a single voice, the
        // other needs the same voice index, here 2, for the start and for the render calls.
        if (auto* mono = dynamic_cast<HarmonicMonophonicFilter*> (fx.get()))
        {
            mono->startMonophonicVoice (hfNoteOn (c.note));

            for (int start = 0; start < n; start += 512)
                mono->renderNextBlock (b, start, 512);
        }
        else
        {
            auto& poly = dynamic_cast<HarmonicFilter&> (*fx);
            poly.startVoice (2, hfNoteOn (c.note));

            for (int start = 0; start < n; start += 512)
                poly.renderVoice (2, b, start, 512);
        }

        juce::StringArray gains;

        // The blend is worked out here rather than read from the mixed pack, so a wrong crossfade
        // in the effect cannot cancel itself out in the model.
        for (int i = 0; i < 16; ++i)
            gains.add (juce::String (gainsA[(size_t) i] * (1.0 - c.crossfade) + gainsB[(size_t) i] * c.crossfade, 9));

        juce::StringPairArray p;
        p.set ("fs", "44100");
        p.set ("f0", juce::String (c.f0, 9));
        p.set ("q", "3");
        p.set ("gains", gains.joinIntoString (","));
        const auto model = test::runPythonModel ("modules/tests/harmonic_models.py", "peaks", left, p);

        // An absolute limit, which leaves room for the rounding of float samples against a model
        // in double precision.
        EXPECT_LT (hfMaxDifference (b, 0, model), 1.0e-5) << c.type << " " << c.crossfade;
        EXPECT_LT (hfMaxDifference (b, 1, model), 1.0e-5) << c.type << " " << c.crossfade;
    }
}

//==============================================================================
// Attributes, packs and notes

TEST_F (HarmonicFilterTest, SelectorsSetTheBandsAndThePacksAndBadSelectorsGiveNone)
{
    // One instance runs through the whole table, so that what a refused selector leaves behind can
    // be observed.
    HarmonicMonophonicFilter fx (&mc, "h");
    fx.prepareToPlay (hfRate, 512);

    struct Case { float value; int bands; int packSize; };
    // Selectors 1 to 5 give 2^(selector - 1) bands, so 5 gives 16. Fractions are cut off, not
    // rounded: 3.7 counts as 3 and gives 4 bands, where rounding would give 8.
    const Case cases[] = {
        { 1.0f, 1, 1 }, { 2.0f, 2, 2 }, { 3.0f, 4, 4 }, { 4.0f, 8, 8 }, { 5.0f, 16, 16 }, { 3.7f, 4, 4 },
        { 6.0f, 0, 4 }, { 0.0f, 0, 4 }, // packs refuse 0 sliders and keep the last size
        { std::numeric_limits<float>::quiet_NaN(), 0, 4 }, { 1.0e9f, 0, 4 }, { -1.0e9f, 0, 4 },
    };

    for (const auto& c : cases)
    {
        // Puts the effect back to 4 bands before a bad selector, so the expected pack size of 4 is
        // the last valid size whatever the row before it did.
        if (c.bands == 0)
            fx.setAttributeDirect (BaseHarmonicFilter::NumFilterBands, 3.0f);

        fx.setAttributeDirect (BaseHarmonicFilter::NumFilterBands, c.value);
        EXPECT_EQ (fx.getNumBands(), c.bands) << c.value;
        EXPECT_EQ (fx.getSliderPack (BaseHarmonicFilter::MixedPack)->getNumSliders(), c.packSize) << c.value;

        // The bank follows at the next block: at most the selected bands (at least one).
        juce::AudioBuffer<float> b (2, 64);
        b.clear();
        fx.startMonophonicVoice (hfNoteOn (21)); // 27.5 Hz: wants 16 bands
        // The bank keeps at least one band even when the effect has none, hence the jmax: selector
        // 6 gives 0 bands but an active count of 1.
        EXPECT_EQ (fx.getBank().getNumActiveBands(), juce::jmax (1, c.bands)) << c.value;
    }

    // With 0 bands no band gain follows the packs any more; the bank keeps its last gain.
    fx.setAttributeDirect (BaseHarmonicFilter::NumFilterBands, 1.0f);
    fx.startMonophonicVoice (hfNoteOn (60));
    fx.getSliderPack (0)->setValue (0, 6.0f);
    // At crossfade 0 the mix equals pack A, so the 6 dB written to pack 0 should arrive unchanged
    // at band 0 in the next block.
    fx.setAttributeDirect (BaseHarmonicFilter::Crossfade, 0.0f);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    fx.renderNextBlock (b, 0, 64);
    EXPECT_FLOAT_EQ (fx.getBank().getBand (0).lastGainDb, 6.0f);
    // Selector 6 means 0 bands, so the -3 dB written next must not reach the bank, whose last gain
    // stays at 6 dB.
    fx.setAttributeDirect (BaseHarmonicFilter::NumFilterBands, 6.0f);
    fx.getSliderPack (0)->setValue (0, -3.0f);
    fx.renderNextBlock (b, 0, 64);
    EXPECT_FLOAT_EQ (fx.getBank().getBand (0).lastGainDb, 6.0f);
}

TEST_F (HarmonicFilterTest, TransposeAndDetuneTuneTheFundamental)
{
    struct Case { int note; int eventTranspose; float semitones; int coarse; int fine; double expected; };
    // The transposes add up before the note is converted: 69 + 5 + 7 = 81, which is 880 Hz. In the
    // fourth row 100 + 100 = 200 becomes 200 - 256 = -56 as a signed 8-bit number, about 17.3 Hz.
    // Coarse detune counts semitones and fine detune cents, so 50 is half a semitone.
    const Case cases[] = {
        { 69, 0, 0.0f, 0, 0, 440.0 },
        { 57, 0, 12.0f, 0, 0, 440.0 },        // SemiToneTranspose 12: an octave up
        { 69, 5, 7.0f, 0, 0, 880.0 },         // both transposes add
        { 69, 100, 100.0f, 0, 0, 440.0 * std::pow (2.0, -56.0 / 12.0) }, // 200 wraps to -56
        { 69, 0, 0.0f, 12, 0, 880.0 },
        { 69, 0, 0.0f, 0, 50, 440.0 * std::pow (2.0, 0.5 / 12.0) },
    };

    for (const auto& c : cases)
    {
        HarmonicFilter fx (&mc, "h", 4);
        fx.prepareToPlay (hfRate, 512);
        fx.setAttributeDirect (BaseHarmonicFilter::SemiToneTranspose, c.semitones);
        auto e = hfNoteOn (c.note, c.eventTranspose);
        e.setCoarseDetune (c.coarse);
        e.setFineDetune (c.fine);
        // The bank is read straight after this call with no block rendered, so the note start
        // itself has to tune it.
        fx.startVoice (1, e);
        // The tolerance calls for double precision throughout: near 440, neighbouring float values
        // are already about 3e-5 apart.
        EXPECT_NEAR (fx.getBank (1).getBaseFrequency(), c.expected, 1.0e-9) << c.note << " " << c.semitones;
    }
}

TEST_F (HarmonicFilterTest, EachVoiceFiltersWithItsOwnNoteAndHighVoicesUseTheSpareBank)
{
    HarmonicFilter fx (&mc, "h", 4);
    // Four voices plus one spare bank at index 4. An index outside the voices, such as 7 or -1,
    // resolves to that spare instead of reading out of bounds, which the address comparisons
    // confirm.
    EXPECT_EQ (fx.getNumBanks(), 5);
    EXPECT_EQ (&fx.getBank (7), &fx.getBank (4));
    EXPECT_EQ (&fx.getBank (-1), &fx.getBank (4));

    fx.setAttributeDirect (BaseHarmonicFilter::NumFilterBands, 4.0f);
    fx.setAttributeDirect (BaseHarmonicFilter::QFactor, 5.0f);
    fx.setAttributeDirect (BaseHarmonicFilter::Crossfade, 0.0f);
    hfSetPack (fx, BaseHarmonicFilter::PackA, { 9.0f, -6.0f, 3.0f, 6.0f, -3.0f, 2.0f, 1.0f, 4.0f });
    fx.prepareToPlay (hfRate, 256);
    // Both voices start before either one renders. If they shared a bank, it would now be tuned to
    // note 72 and voice 0 would not match its reference.
    fx.startVoice (0, hfNoteOn (60));
    fx.startVoice (1, hfNoteOn (72));

    for (int voice = 0; voice < 2; ++voice)
    {
        auto b = hfNoise (2, 1024, 0.4f, 20 + voice);

        // Set up by hand with what the attributes should lead to: selector 4 is 8 bands, and
        // crossfade 0 uses pack A alone.
        HarmonicPeakFilterBank reference;
        reference.setSampleRate (hfRate);
        reference.setNumBands (8);
        reference.setQ (5.0);
        reference.setBaseFrequency (BaseHarmonicFilter::getNoteFrequency (hfNoteOn (voice == 0 ? 60 : 72), 0));
        const float gains[] = { 9.0f, -6.0f, 3.0f, 6.0f, -3.0f, 2.0f, 1.0f, 4.0f };

        // Cannot run past the eight gains, because setNumBands (8) caps the active count.
        for (int i = 0; i < reference.getNumActiveBands(); ++i)
            reference.setBandGain (i, gains[i]);

        auto expected = b;
        reference.processBlock (expected, 0, 1024);

        for (int start = 0; start < 1024; start += 256)
            fx.renderVoice (voice, b, start, 256);

        // Exact equality, although the effect renders four blocks of 256 and the reference one of
        // 1024: how the signal is split must not change a single bit.
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (b.getSample (1, i), expected.getSample (1, i)) << voice << ":" << i;
    }
}

TEST_F (HarmonicFilterTest, TheMixedPackFollowsTheCrossfade)
{
    HarmonicMonophonicFilter fx (&mc, "h");
    fx.setAttributeDirect (BaseHarmonicFilter::NumFilterBands, 3.0f);
    hfSetPack (fx, BaseHarmonicFilter::PackA, { 10.0f, -10.0f, 4.0f, 0.0f });
    hfSetPack (fx, BaseHarmonicFilter::PackB, { -10.0f, 10.0f, 0.0f, 8.0f });
    auto* mixed = fx.getSliderPack (BaseHarmonicFilter::MixedPack);

    struct Case { float crossfade; float expected[4]; };
    // The mix is A x (1 - x) + B x x for a crossfade x. At 0.25, the first slider gives 10 x 0.75
    // - 10 x 0.25 = 5 and the last 0 x 0.75 + 8 x 0.25 = 2.
    const Case cases[] = {
        { 0.0f, { 10.0f, -10.0f, 4.0f, 0.0f } },
        { 1.0f, { -10.0f, 10.0f, 0.0f, 8.0f } },
        { 0.25f, { 5.0f, -5.0f, 3.0f, 2.0f } },
    };

    for (const auto& c : cases)
    {
        fx.setAttributeDirect (BaseHarmonicFilter::Crossfade, c.crossfade);

        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (mixed->getValue (i), c.expected[i], 1.0e-5f) << c.crossfade << " " << i;
    }

    EXPECT_FLOAT_EQ (fx.getAttribute (BaseHarmonicFilter::Crossfade), 0.25f);
}

TEST_F (HarmonicFilterTest, DescriptorsInitialValuesAndChildren)
{
    for (const char* type : { "HarmonicFilter", "HarmonicFilterMono" })
    {
        auto fx = create (type, "h");
        ASSERT_NE (fx, nullptr) << type;
        EXPECT_EQ (fx->getType().toString(), type);
        EXPECT_EQ (fx->getNumParameters(), 4);
        EXPECT_EQ (fx->getAttributeId (3).toString(), "SemiToneTranspose");
        EXPECT_TRUE (fx->getAttributeId (4).isNull());

        // Start values and reported defaults are separate things: the second attribute starts at
        // 12, yet getDefaultValue gives 1 for it, as for the other three.
        const float initial[] = { 1.0f, 12.0f, 0.5f, 0.0f };

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ (fx->getAttribute (i), initial[i]) << type << " " << i;
            EXPECT_FLOAT_EQ (fx->getDefaultValue (i), 1.0f) << type << " " << i;
        }

        // Past the last attribute the effect still answers, with 1, just as the out-of-range child
        // index 5 below yields the one existing chain rather than null.
        EXPECT_FLOAT_EQ (fx->getAttribute (7), 1.0f);
        EXPECT_EQ (fx->getNumChildProcessors(), 1);
        EXPECT_EQ (fx->getNumInternalChains(), 1);
        EXPECT_EQ (fx->getChildProcessor (0), fx->getModulationChain (0)->getChain());
        EXPECT_EQ (fx->getChildProcessor (5), fx->getModulationChain (0)->getChain());
        EXPECT_EQ (fx->getChildProcessor (0)->getId(), "X-Fade Modulation");
        EXPECT_TRUE (fx->hasTail());

        auto& base = dynamic_cast<BaseHarmonicFilter&> (*fx);

        // Covers packs A, B and the mixed one. The limit of 24 dB is what cuts huge slider values
        // down in the hostile input test.
        for (int p = 0; p < 3; ++p)
        {
            EXPECT_EQ (base.getSliderPack (p)->getRange(), juce::Range<double> (-24.0, 24.0));
            EXPECT_DOUBLE_EQ (base.getSliderPack (p)->getStepSize(), 0.1);
        }
    }
}

//==============================================================================
// State

TEST_F (HarmonicFilterTest, StateRoundTripsUnderItsKeysAndMissingKeysRestoreAsZero)
{
    HarmonicFilter fx (&mc, "h", 4);
    fx.setAttributeDirect (BaseHarmonicFilter::NumFilterBands, 4.0f);
    fx.setAttributeDirect (BaseHarmonicFilter::QFactor, 7.5f);
    fx.setAttributeDirect (BaseHarmonicFilter::SemiToneTranspose, -5.0f);
    hfSetPack (fx, BaseHarmonicFilter::PackA, { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f });
    hfSetPack (fx, BaseHarmonicFilter::PackB, { -1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f, -7.0f, -8.0f });
    fx.setAttributeDirect (BaseHarmonicFilter::Crossfade, 0.75f);

    const auto tree = fx.saveToValueTree();

    // The stored keys differ from the attribute names: the transpose is written with a small t,
    // the crossfade as CrossfadeValue, and the packs as left and right. Renaming one would make
    // saved states lose that value on loading.
    for (const char* key : { "NumFilterBands", "QFactor", "SemitoneTranspose", "LeftSliderPackData", "RightSliderPackData", "CrossfadeValue" })
        EXPECT_TRUE (tree.hasProperty (key)) << key;

    EXPECT_FALSE (tree.hasProperty ("SemiToneTranspose"));
    EXPECT_FALSE (tree.hasProperty ("Crossfade"));
    EXPECT_DOUBLE_EQ ((double) tree["CrossfadeValue"], 0.75);
    EXPECT_DOUBLE_EQ ((double) tree["SemitoneTranspose"], -5.0);

    HarmonicFilter restored (&mc, "h", 4);
    restored.loadFromValueTree (tree);

    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (restored.getAttribute (i), fx.getAttribute (i)) << i;

    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ (restored.getSliderPack (p)->getValue (i), fx.getSliderPack (p)->getValue (i)) << p << " " << i;

    // The mixed pack has to agree with the restored packs and crossfade: 1 x 0.25 - 1 x 0.75 =
    // -0.5.
    EXPECT_FLOAT_EQ (restored.getSliderPack (BaseHarmonicFilter::MixedPack)->getValue (0), 1.0f * 0.25f - 1.0f * 0.75f);

    // Without NumFilterBands: 0 bands; without CrossfadeValue: 0; an empty pack text leaves the pack.
    auto partial = tree.createCopy();
    partial.removeProperty ("NumFilterBands", nullptr);
    partial.removeProperty ("CrossfadeValue", nullptr);
    partial.setProperty ("LeftSliderPackData", "", nullptr);
    // Loads over the state just restored, where the selector was 4 and the crossfade 0.75, so the
    // zeros below can only come from the missing keys. The packs refuse 0 sliders and keep their
    // eight, which is why slider 7 can still be read.
    restored.loadFromValueTree (partial);
    EXPECT_EQ (restored.getNumBands(), 0);
    EXPECT_EQ (restored.getAttribute (BaseHarmonicFilter::Crossfade), 0.0f);
    EXPECT_FLOAT_EQ (restored.getSliderPack (0)->getValue (7), 8.0f);
}

TEST_F (HarmonicFilterTest, HostilePackTextsAndNonFiniteAttributesChangeNothing)
{
    HarmonicMonophonicFilter fx (&mc, "h");
    fx.setAttributeDirect (BaseHarmonicFilter::NumFilterBands, 3.0f);
    hfSetPack (fx, BaseHarmonicFilter::PackA, { 1.0f, 2.0f, 3.0f, 4.0f });
    auto tree = fx.saveToValueTree();

    const char* hostile[] = { "not base64 at all !!", "AAAA", "@@@@@@@@", "9999999999999999999999999999" };

    for (auto* text : hostile)
    {
        // A new log for each text, so that every rejected text has to leave a message of its own.
        test::CapturedLog log;
        tree.setProperty ("LeftSliderPackData", text, nullptr);
        fx.loadFromValueTree (tree);
        EXPECT_EQ (fx.getSliderPack (0)->getNumSliders(), 4) << text;
        EXPECT_FLOAT_EQ (fx.getSliderPack (0)->getValue (3), 4.0f) << text;
        EXPECT_FALSE (log.getLines().isEmpty()) << text;
    }

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    // The band selector is left out because it behaves differently: a non-finite value there gives
    // 0 bands instead of being ignored.
    for (float v : bad)
        for (int index : { (int) BaseHarmonicFilter::QFactor, (int) BaseHarmonicFilter::Crossfade, (int) BaseHarmonicFilter::SemiToneTranspose })
        {
            const float before = fx.getAttribute (index);
            fx.setAttributeDirect (index, v);
            EXPECT_EQ (fx.getAttribute (index), before) << index;
        }

    // A Q of 0 would divide by zero: ignored. Huge pack values are limited to the pack range.
    fx.setAttributeDirect (BaseHarmonicFilter::QFactor, 0.0f);
    // 12 is the initial Q, which nothing in this test has managed to replace.
    EXPECT_FLOAT_EQ (fx.getAttribute (BaseHarmonicFilter::QFactor), 12.0f);
    fx.getSliderPack (0)->setValue (0, 1.0e30f);
    // Crossfade 0 makes the mix equal to pack A, so the huge value, limited to 24 dB, reaches band
    // 0 undiluted.
    fx.setAttributeDirect (BaseHarmonicFilter::Crossfade, 0.0f);
    fx.prepareToPlay (hfRate, 256);
    fx.startMonophonicVoice (hfNoteOn (60));
    auto b = hfNoise (2, 4096, 0.5f, 9);
    fx.renderNextBlock (b, 0, 4096);
    EXPECT_FLOAT_EQ (fx.getBank().getBand (0).lastGainDb, 24.0f);
    EXPECT_TRUE (std::isfinite (b.getMagnitude (0, 4096)));
}

TEST_F (HarmonicFilterTest, RenderingNeverAllocates)
{
    HarmonicFilter poly (&mc, "p", 8);
    HarmonicMonophonicFilter mono (&mc, "m");

    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (BaseHarmonicFilter* f : { (BaseHarmonicFilter*) &poly, (BaseHarmonicFilter*) &mono })
        hfSetPack (*f, BaseHarmonicFilter::PackA, { 3.0f });

    poly.setAttributeDirect (BaseHarmonicFilter::NumFilterBands, 5.0f);
    mono.setAttributeDirect (BaseHarmonicFilter::NumFilterBands, 5.0f);
    poly.prepareToPlay (hfRate, 512);
    mono.prepareToPlay (hfRate, 512);
    auto b = hfNoise (2, 512, 0.5f, 2);

    // Created after the preparation and the noise buffer, whose allocations are allowed. Note
    // starts fall inside the counted stretch, since they happen on the audio thread too.
    test::ScopedAllocationCounter counter;
    poly.startVoice (3, hfNoteOn (48));
    mono.startMonophonicVoice (hfNoteOn (48));

    for (int i = 0; i < 8; ++i)
    {
        poly.renderVoice (3, b, 0, 512);
        mono.renderNextBlock (b, 0, 512);
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST_F (HarmonicFilterTest, AttributesMovingWhileVoicesRenderStayConsistent)
{
    // The control thread publishes band counts, Q and transpose; the audio thread applies
    // them to its banks (thread-sanitizer stress test).
    HarmonicFilter fx (&mc, "h", 8);
    fx.prepareToPlay (hfRate, 256);
    std::atomic<bool> done { false };

    std::thread control ([&] {
        // Stops at the flag or after 20000 turns, whichever comes first.
        for (int i = 0; ! done.load() && i < 20000; ++i)
        {
            // Runs through selectors 1 to 6, so the switch to 0 bands also happens during
            // rendering. Q stays within 1 to 20 and the transpose within -12 to 11.
            fx.setAttributeDirect (BaseHarmonicFilter::NumFilterBands, (float) (1 + i % 6));
            fx.setAttributeDirect (BaseHarmonicFilter::QFactor, 1.0f + (float) (i % 20));
            fx.setAttributeDirect (BaseHarmonicFilter::SemiToneTranspose, (float) (i % 24 - 12));
        }
    });

    auto b = hfNoise (2, 256, 0.5f, 8);
    // Gathered in a flag instead of asserted in the loop: a fatal assertion would leave the
    // function with the thread still joinable, and its destructor would end the program.
    bool finite = true;

    for (int block = 0; block < 400; ++block)
    {
        if (block % 10 == 0)
            fx.startVoice (block % 8, hfNoteOn (36 + block % 48));

        fx.renderVoice (block % 8, b, 0, 256);
        finite = finite && std::isfinite (b.getMagnitude (0, 256));
        // The same buffer is filtered in place block after block. Halving it keeps the level from
        // building up, and new noise keeps the filters fed; channel 0 is enough, as both outputs
        // come from the left input.
        b.applyGain (0.5f);
        b.addFrom (0, 0, hfNoise (1, 256, 0.5f, block).getReadPointer (0), 256);
    }

    // Has to precede the join, which would otherwise wait for the control loop to use up its
    // turns.
    done.store (true);
    control.join();
    EXPECT_TRUE (finite);
    EXPECT_LE (fx.getBank (0).getNumActiveBands(), 16);
}
