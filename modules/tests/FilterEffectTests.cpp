/*
 * Renders the polyphonic filter effect and the curve equaliser with known noise and sines and
 * compares the output with outside references: a Python filter model, sox and plain decibel
 * arithmetic. The filter effect has two paths that share its settings. Without voice modulation
 * the voices pass through and their sum is filtered once; with an envelope in a chain each voice
 * is filtered alone and the sum is left as it is. A block therefore runs in a fixed order: the
 * block modulation, each voice, then the sum. The remaining tests cover attribute limits, saved
 * trees, creation by type name and allocations while rendering.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/PolyFilterEffect.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/tests/TestPositionModulator.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/ModelOutput.h"

#include <gtest/gtest.h>

using namespace quor;

namespace
{
// Puts a modulator driven by the function f into one of the effect's chains. It takes the chain's
// own mode and full intensity, so the values of f reach the chain unscaled. The raw pointer is
// handed to the chain's handler; nothing here deletes it.
void fltAddModulator (EffectProcessor& fx, int chainIndex, std::function<float (int)> f)
{
    auto* chain = fx.getModulationChain (chainIndex)->getChain();
    auto* m = new test::PositionModulator (fx.getMainController(), "mod" + juce::String (chainIndex), chain->getMode(), std::move (f));
    m->setIntensity (1.0f);
    chain->getHandler()->add (m, nullptr);
}

/** The known test voices: voice v plays noise of its own seed, continuing across blocks. */
juce::AudioBuffer<float> fltVoiceSignal (int voice, int position, int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // A new generator for each sample, seeded by its absolute position, makes the signal
        // independent of the block sizes: sample 0 of a block at position 64 equals sample 64 of a
        // block at position 0. Values stay within 0.25 of zero, and the right channel is the left
        // one negated.
        juce::Random r ((voice + 1) * 1000003 + position + i);
        const float x = (r.nextFloat() * 2.0f - 1.0f) * 0.25f;
        b.setSample (0, i, x);
        b.setSample (1, i, -x);
    }

    return b;
}

/** One block of a synth's effect chain as the synth runs it: the block modulation, each
    voice through the voice path, the sum through the whole-buffer path. The voices' own
    outputs (after the voice path) are returned in voiceOut when given. */
juce::AudioBuffer<float> fltSynthBlock (PolyFilterEffect& fx, const std::vector<int>& voices, int position, int numSamples,
                                        std::vector<juce::AudioBuffer<float>>* voiceOut = nullptr)
{
    juce::AudioBuffer<float> sum (2, numSamples);
    sum.clear();
    // Must come before the voices and the sum, which both use the modulation computed for this
    // block.
    fx.preRenderCallback (0, numSamples);

    for (int v : voices)
    {
        auto voice = fltVoiceSignal (v, position, numSamples);
        fx.renderVoice (v, voice, 0, numSamples);

        // Adds the voice after renderVoice, so the sum holds filtered voices when the effect is
        // polyphonic and dry ones when it is not.
        for (int c = 0; c < 2; ++c)
            sum.addFrom (c, 0, voice, c, 0, numSamples);

        if (voiceOut != nullptr)
            voiceOut->push_back (voice);
    }

    fx.renderNextBlock (sum, 0, numSamples);
    return sum;
}

/** Runs total samples through the effect in the given repeating block sizes; channel 0. */
std::vector<float> fltRun (PolyFilterEffect& fx, const std::vector<int>& voices, int total, std::vector<int> blockSizes)
{
    std::vector<float> out;

    for (int pos = 0, k = 0; pos < total; ++k)
    {
        // Cycles through the sizes and cuts the last block to fit: 4096 samples in blocks of 100
        // and 37 end with 100 and then 23.
        const int n = juce::jmin (blockSizes[(size_t) k % blockSizes.size()], total - pos);
        const auto b = fltSynthBlock (fx, voices, pos, n);

        for (int i = 0; i < n; ++i)
            out.push_back (b.getSample (0, i));

        pos += n;
    }

    return out;
}

// The dry input that matches fltRun, channel 0 only. Generating it as one long block is valid
// because the voice noise depends on position alone.
std::vector<float> fltSumOfVoices (const std::vector<int>& voices, int total)
{
    std::vector<float> x ((size_t) total, 0.0f);

    for (int v : voices)
    {
        const auto b = fltVoiceSignal (v, 0, total);

        for (int i = 0; i < total; ++i)
            x[(size_t) i] += b.getSample (0, i);
    }

    return x;
}

/** The scipy model of a filter sub-type (dsp_library/tests/filter_models.py). */
std::vector<double> fltModel (const juce::String& model, const std::vector<float>& x, const juce::StringPairArray& params)
{
    // The script is looked up under QUOR_SOURCE_DIR, or under the working directory when that
    // variable is not set, so the tests then have to be started from the source root.
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    const juce::TemporaryFile in (".f32"), out (".f64");

    {
        // The stream lives in its own scope so that it is flushed and closed before the model
        // opens the file.
        juce::FileOutputStream os (in.getFile());
        os.write (x.data(), sizeof (float) * x.size());
    }

    juce::StringArray args { "/usr/bin/python3", juce::File (root).getChildFile ("dsp_library/tests/filter_models.py").getFullPathName(),
                             model, in.getFile().getFullPathName(), out.getFile().getFullPathName() };

    // Each setting becomes one argument such as "f=1200".
    for (const auto& k : params.getAllKeys())
        args.add (k + "=" + params[k]);

    juce::String output;
    const int code = test::runProgram (args, &output, 60000);
    return test::readModelOutput (code, output, out.getFile(), x.size(), "the model");
}

/** sox over a mono float signal at 44.1 kHz with the given effects. */
std::vector<float> fltSox (const std::vector<float>& x, const juce::StringArray& effects)
{
    const juce::TemporaryFile in (".f32"), out (".f32");

    {
        juce::FileOutputStream os (in.getFile());
        os.write (x.data(), sizeof (float) * x.size());
    }

    // Raw samples carry no header, so the format, rate and channel count have to be given for the
    // input.
    juce::StringArray args { "sox", "-t", "f32", "-r", "44100", "-c", "1", in.getFile().getFullPathName(),
                             "-t", "f32", out.getFile().getFullPathName() };
    args.addArray (effects);
    juce::String output;
    // The ASSERT macros cannot be used in a function that returns a value, so a failed run is
    // recorded here and the function goes on.
    EXPECT_EQ (test::runProgram (args, &output, 60000), 0) << output;

    // Starts as zeros in the length of the input: a short or missing output leaves zeros at the
    // end, a longer one is cut by the jmin below.
    std::vector<float> y (x.size(), 0.0f);
    juce::MemoryBlock data;

    if (out.getFile().loadFileAsData (data))
        std::memcpy (y.data(), data.getData(), juce::jmin (data.getSize(), sizeof (float) * y.size()));

    return y;
}

// The largest magnitude in the reference, used to make the allowed error relative to the signal's
// level.
double fltPeak (const std::vector<double>& v)
{
    double p = 0.0;

    for (auto x : v)
        p = juce::jmax (p, std::abs (x));

    return p;
}

// Takes the waiting messages out of the console and returns their texts. Calling it before an
// action and ignoring the result makes the next call count only what that action wrote.
juce::StringArray fltDrainConsole (MainController& mc)
{
    juce::StringArray lines;
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
    return lines;
}
} // namespace

struct FilterEffectTest : public ::testing::Test
{
    struct Registration
    {
        Registration() { registerModuleTypes(); }
    };

    // A filter already prepared at 44.1 kHz for blocks of up to 512 samples, which the tests'
    // blocks must not exceed.
    std::unique_ptr<PolyFilterEffect> makeFilter (int numVoices = 8)
    {
        auto fx = std::make_unique<PolyFilterEffect> (&mc, "filter", numVoices);
        fx->prepareToPlay (44100.0, 512);
        return fx;
    }

    // Declared before mc because members are constructed in this order: the module types are
    // registered before the controller is built.
    Registration registration;
    MainController mc;
};

//==============================================================================
// The polyphonic filter effect

TEST_F (FilterEffectTest, WithoutVoiceModulationTheSumIsFilteredOnce)
{
    auto fx = makeFilter();
    fx->setAttributeDirect (PolyFilterEffect::Mode, FilterBank::StateVariableLP);
    fx->setAttributeDirect (PolyFilterEffect::Frequency, 1200.0f);
    fx->setAttributeDirect (PolyFilterEffect::Q, 3.0f);
    fx->startVoice (0, QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
    fx->startVoice (5, QuorEvent (QuorEvent::Type::NoteOn, 64, 100, 1));
    EXPECT_FALSE (fx->isPolyphonic());

    std::vector<juce::AudioBuffer<float>> voices;
    fltSynthBlock (*fx, { 0, 5 }, 0, 64, &voices);
    EXPECT_EQ (voices[0].getSample (0, 10), fltVoiceSignal (0, 0, 64).getSample (0, 10)); // voices pass

    // A second filter, because the block above has already moved the first one's state and the
    // model starts from rest.
    auto again = makeFilter();
    again->setAttributeDirect (PolyFilterEffect::Mode, FilterBank::StateVariableLP);
    again->setAttributeDirect (PolyFilterEffect::Frequency, 1200.0f);
    again->setAttributeDirect (PolyFilterEffect::Q, 3.0f);
    again->startVoice (0, QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
    again->startVoice (5, QuorEvent (QuorEvent::Type::NoteOn, 64, 100, 1));
    const int total = 4096;
    // Blocks of 100 and 37 do not line up with the 64-sample control grid, so a glitch at a block
    // or chunk boundary would show as an error against the model.
    const auto y = fltRun (*again, { 0, 5 }, total, { 100, 37 });

    juce::StringPairArray p;
    p.set ("f", "1200");
    p.set ("q", "3");
    // The model numbers its modes like the bank's state-variable sub-modes: 0 is the low-pass, and
    // 2 in a later test the band-pass.
    p.set ("mode", "0");
    const auto reference = fltModel ("svf", fltSumOfVoices ({ 0, 5 }, total), p);

    double worst = 0.0;
    for (int i = 0; i < total; ++i)
        worst = juce::jmax (worst, std::abs ((double) y[(size_t) i] - reference[(size_t) i]));

    // The worst single sample may be off by one part in 100000 of the reference's peak.
    EXPECT_LE (worst, 1.0e-5 * fltPeak (reference));
}

TEST_F (FilterEffectTest, TheControlGridRunsOnAcrossBlocks)
{
    // Chunks end on the 64-sample grid of the running position, whatever the block sizes:
    // 100 -> 64 + 36, then 37 -> 28 (back on the grid) + 9, and so on.
    auto fx = makeFilter();
    fx->startVoice (0, QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
    const int sizes[] = { 100, 37, 64, 1, 200, 63, 37 };

    for (int pos = 0, k = 0; k < 20; ++k)
    {
        const int n = sizes[k % 7];
        fltSynthBlock (*fx, { 0 }, pos, n);
        pos += n;
        // The phase is the running position modulo 64: 36 after 100 samples, 9 after 137, 9 again
        // after a full 64 and 10 after one more.
        EXPECT_EQ (fx->getGridPhase(), pos % 64) << "after " << pos;
    }
}

TEST_F (FilterEffectTest, TheSingleFilterStopsThirtyTwoBlocksAfterTheLastVoice)
{
    auto fx = makeFilter();
    fx->startVoice (0, QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
    EXPECT_TRUE (fx->isMonophonicActive());
    fltSynthBlock (*fx, { 0 }, 0, 64); // 32, then 31 after the sum

    // With no voice rendered each block takes one off the countdown: it is 31 before block 1, 1
    // before block 31 and 0 after it. Together with the block that had the voice, that makes 32.
    for (int block = 1; block <= 31; ++block)
    {
        EXPECT_TRUE (fx->isMonophonicActive()) << block;
        fltSynthBlock (*fx, {}, block * 64, 64);
    }

    EXPECT_FALSE (fx->isMonophonicActive());
    EXPECT_EQ (fx->getCountdown(), 0);

    // Stopped: the whole-buffer path leaves the buffer alone.
    auto b = fltVoiceSignal (3, 0, 64);
    const auto in = b;
    fx->renderNextBlock (b, 0, 64);
    EXPECT_EQ (b.getSample (0, 17), in.getSample (0, 17));
}

TEST_F (FilterEffectTest, AnEnvelopeOnTheFrequencyChainFiltersEachVoiceAlone)
{
    auto fx = makeFilter();
    fx->setAttributeDirect (PolyFilterEffect::Mode, FilterBank::StateVariableBandPass);
    fx->setAttributeDirect (PolyFilterEffect::Frequency, 900.0f);
    fx->setAttributeDirect (PolyFilterEffect::Q, 2.0f);

    auto* chain = fx->getModulationChain (PolyFilterEffect::FrequencyChain)->getChain();
    auto* envelope = new SimpleEnvelope (&mc, "env", 8, Modulation::GainMode);
    // No attack time, so the envelope sits at its full value from the start and the cutoff stays
    // at 900 Hz. The model runs at a fixed frequency and could not follow a moving one.
    envelope->setAttributeDirect (SimpleEnvelope::Attack, 0.0f);
    chain->getHandler()->add (envelope, nullptr);
    // Prepares again now that the envelope is in the chain.
    fx->prepareToPlay (44100.0, 512);

    ASSERT_TRUE (fx->isPolyphonic());
    // The settings were made before the envelope turned the effect polyphonic, so the per-voice
    // bank must have them as well.
    EXPECT_EQ (fx->getPolyphonicBank().getFrequency(), 900.0);
    EXPECT_EQ (fx->getPolyphonicBank().getQ(), 2.0);
    EXPECT_EQ (fx->getPolyphonicBank().getMode(), FilterBank::StateVariableBandPass);

    for (int v : { 1, 2 })
    {
        QuorEvent on (QuorEvent::Type::NoteOn, 60, 100, 1);
        // The chain's voice starts before the effect's voice, so the envelope is already running
        // when the filter voice begins.
        chain->startVoice (v);
        fx->startVoice (v, on);
    }

    std::vector<std::vector<float>> perVoice (2);
    std::vector<float> sums;

    for (int pos = 0; pos < 2048; pos += 128)
    {
        std::vector<juce::AudioBuffer<float>> voices;
        const auto sum = fltSynthBlock (*fx, { 1, 2 }, pos, 128, &voices);

        // voiceOut is filled in the order of the voice list, so entry 0 is voice 1 and entry 1 is
        // voice 2.
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 128; ++i)
                perVoice[(size_t) k].push_back (voices[(size_t) k].getSample (0, i));

        for (int i = 0; i < 128; ++i)
            sums.push_back (sum.getSample (0, i));
    }

    juce::StringPairArray p;
    p.set ("f", "900");
    p.set ("q", "2");
    p.set ("mode", "2");

    for (int k = 0; k < 2; ++k)
    {
        std::vector<float> x (2048);
        // Each voice gets its own model run on its own dry noise; filter state shared between
        // voices would show up here as an error.
        const auto signal = fltVoiceSignal (k + 1, 0, 2048);

        for (int i = 0; i < 2048; ++i)
            x[(size_t) i] = signal.getSample (0, i);

        const auto reference = fltModel ("svf", x, p);
        double worst = 0.0;

        for (int i = 0; i < 2048; ++i)
            worst = juce::jmax (worst, std::abs ((double) perVoice[(size_t) k][(size_t) i] - reference[(size_t) i]));

        EXPECT_LE (worst, 1.0e-5 * fltPeak (reference)) << "voice " << k + 1;
    }

    // The sum is the filtered voices, untouched by the whole-buffer path.
    for (int i = 0; i < 2048; ++i)
        ASSERT_FLOAT_EQ (sums[(size_t) i], perVoice[0][(size_t) i] + perVoice[1][(size_t) i]) << i;

    // Without the envelope nothing needs a filter per voice, and the effect returns to filtering
    // the sum.
    chain->getHandler()->remove (envelope);
    EXPECT_FALSE (fx->isPolyphonic());
}

TEST_F (FilterEffectTest, TheGainChainScalesTheDecibels)
{
    auto fx = makeFilter();
    fx->setAttributeDirect (PolyFilterEffect::Mode, FilterBank::Peak);
    fx->setAttributeDirect (PolyFilterEffect::Frequency, 1000.0f);
    fx->setAttributeDirect (PolyFilterEffect::Q, 1.0f);
    fx->setAttributeDirect (PolyFilterEffect::Gain, 12.0f);
    // A constant 0.5 on the gain chain. It multiplies the decibel value, 12 to 6; halving the
    // linear gain instead would give about 6 dB less than 12, which is nearly the same here only
    // because of the numbers chosen.
    fltAddModulator (*fx, PolyFilterEffect::GainChain, [] (int) { return 0.5f; });
    fx->startVoice (0, QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));

    // A 1 kHz sine at the peak's centre comes out 6 dB louder (12 dB x 0.5).
    float level = 0.0f;

    for (int pos = 0; pos < 44100; pos += 512)
    {
        juce::AudioBuffer<float> b (2, 512);

        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, 0.25f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) (pos + i) / 44100.0f));

        fx->preRenderCallback (0, 512);
        fx->renderVoice (0, b, 0, 512); // sets the countdown: the sum keeps being filtered
        fx->renderNextBlock (b, 0, 512);

        // Skips the first half second, so the level is read after the filter and its settings have
        // settled.
        if (pos > 22050)
            level = juce::jmax (level, b.getMagnitude (0, 0, 512));
    }

    // The input peaks at 0.25, so 6 dB more means a peak of about 0.5.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (level / 0.25f), 6.0f, 0.05f);
}

TEST_F (FilterEffectTest, AttributesAreCheckedStoredAndRestored)
{
    auto fx = makeFilter();

    fx->setAttributeDirect (PolyFilterEffect::Gain, -100.0f);
    // The attribute is in decibels and the bank's gain is linear: -100 dB arrives as exactly 0.
    EXPECT_EQ (fx->getMonophonicBank().getGain(), 0.0f);
    fx->setAttributeDirect (PolyFilterEffect::Quality, 512.0f);
    fx->setAttributeDirect (PolyFilterEffect::Quality, 100.0f);
    // A quality of 100 is refused and the earlier 512 stays.
    EXPECT_EQ (fx->getAttribute (PolyFilterEffect::Quality), 512.0f);
    fx->setAttributeDirect (PolyFilterEffect::BipolarIntensity, 3.0f);
    // An intensity of 3 is held to 1.
    EXPECT_EQ (fx->getAttribute (PolyFilterEffect::BipolarIntensity), 1.0f);
    // An index beyond the parameters reads as 1.
    EXPECT_EQ (fx->getAttribute (17), 1.0f);

    for (float bad : { std::nanf (""), std::numeric_limits<float>::infinity() })
    {
        fx->setAttributeDirect (PolyFilterEffect::Frequency, bad);
        fx->setAttributeDirect (PolyFilterEffect::Mode, bad);
    }

    // Neither NaN nor infinity gets through: the attributes read 20000 Hz and mode 6, although
    // this test has set neither of them to a valid value.
    EXPECT_EQ (fx->getAttribute (PolyFilterEffect::Frequency), 20000.0f);
    EXPECT_EQ (fx->getAttribute (PolyFilterEffect::Mode), 6.0f);

    // LadderFourPoleHP keeps the running filter and says so.
    fltDrainConsole (mc);
    fx->setAttributeDirect (PolyFilterEffect::Mode, FilterBank::LadderFourPoleHP);
    EXPECT_EQ (fx->getMonophonicBank().getCurrentKind(), FilterBank::StateVariableKind);
    // Exactly one message, counted from the drain just before the mode change.
    EXPECT_EQ (fltDrainConsole (mc).size(), 1);

    // Round trip; a missing "Frequency" restores as 0 (the filter limits it to 20 Hz).
    fx->setAttributeDirect (PolyFilterEffect::Frequency, 2500.0f);
    fx->setAttributeDirect (PolyFilterEffect::Q, 4.0f);
    fx->setAttributeDirect (PolyFilterEffect::Mode, FilterBank::MoogLP);
    auto tree = fx->saveToValueTree();
    auto other = makeFilter();
    other->loadFromValueTree (tree);

    for (int i = 0; i < PolyFilterEffect::numParameters; ++i)
        EXPECT_EQ (other->getAttribute (i), fx->getAttribute (i)) << i;

    tree.removeProperty ("Frequency", nullptr);
    // Loads over the 2500 Hz restored above, which shows that a missing property overwrites the
    // old value instead of leaving it.
    other->loadFromValueTree (tree);
    EXPECT_EQ (other->getAttribute (PolyFilterEffect::Frequency), 0.0f);
    EXPECT_EQ (other->getMonophonicBank().getFrequency(), 0.0);
}

TEST_F (FilterEffectTest, TreesNamingTheTypesBuildThem)
{
    EffectProcessorChainFactoryType factory (8, mc.getMainSynthChain());

    for (const char* type : { "PolyphonicFilter", "CurveEq" })
    {
        // The factory returns a raw pointer that the caller owns.
        std::unique_ptr<Processor> p (factory.createProcessor (factory.getProcessorTypeIndex (type), "x"));
        ASSERT_NE (p, nullptr) << type;
        EXPECT_EQ (p->getType().toString(), type);
    }

    std::unique_ptr<Processor> filter (factory.createProcessor (factory.getProcessorTypeIndex ("PolyphonicFilter"), "f"));
    // The name passed in was "f", yet getName gives "Filter".
    EXPECT_EQ (filter->getName(), "Filter");
    EXPECT_EQ (filter->getNumChildProcessors(), 4);
    // The order is part of the check, since the chains are reached by their child index.
    const char* chains[] = { "Frequency Modulation", "Gain Modulation", "Bipolar Freq Modulation", "Q Modulation" };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (filter->getChildProcessor (i)->getId(), chains[i]);
}

TEST_F (FilterEffectTest, RenderingAllocatesNothing)
{
    auto fx = makeFilter();
    fx->startVoice (0, QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
    // Both buffers are made before the counter starts, because creating them allocates.
    auto voice = fltVoiceSignal (0, 0, 512);
    auto sum = fltVoiceSignal (1, 0, 512);

    test::ScopedAllocationCounter counter;
    fx->preRenderCallback (0, 512);
    fx->renderVoice (0, voice, 0, 512);
    fx->renderNextBlock (sum, 0, 512);
    EXPECT_EQ (counter.getNumAllocations(), 0);
}

//==============================================================================
// The curve equaliser

TEST_F (FilterEffectTest, EqualiserBandsMatchSox)
{
    CurveEq eq (&mc, "eq");
    eq.prepareToPlay (44100.0, 512);

    for (int i = 0; i < 3; ++i)
        eq.addFilterBand (1000.0, 1.0);

    // One row per band: gain in decibels, frequency in Hz, Q and filter type.
    const struct { int band; float gain, freq, q, type; } bands[] = {
        { 0, 6.0f, 200.0f, 0.7071f, (float) StaticBiquadSubType::LowShelf },
        { 1, -4.0f, 1000.0f, 2.0f, (float) StaticBiquadSubType::Peak },
        { 2, 0.0f, 80.0f, 1.0f, (float) StaticBiquadSubType::HighPass },
    };

    for (const auto& b : bands)
    {
        // A band's values sit at band * 5 plus the parameter, so band 2 starts at index 10. All
        // are set before the first block, so no ramp from the old settings enters the comparison.
        eq.setAttributeDirect (b.band * 5 + CurveEq::Type, b.type);
        eq.setAttributeDirect (b.band * 5 + CurveEq::Gain, b.gain);
        eq.setAttributeDirect (b.band * 5 + CurveEq::Freq, b.freq);
        eq.setAttributeDirect (b.band * 5 + CurveEq::Q, b.q);
    }

    const int n = 8192;
    std::vector<float> x ((size_t) n);
    // A fixed seed gives the same noise on each run.
    juce::Random r (77);

    for (auto& s : x)
        s = (r.nextFloat() * 2.0f - 1.0f) * 0.2f;

    juce::AudioBuffer<float> b (2, n);

    for (int i = 0; i < n; ++i)
        b.setSample (0, i, x[(size_t) i]), b.setSample (1, i, x[(size_t) i]);

    for (int start = 0; start < n; start += 512)
        eq.applyEffect (b, start, 512);

    // The same three filters in the same order. The high-pass band was given a Q of 1 while sox
    // gets 0.7071, so a match requires that this band type ignores its Q.
    const auto reference = fltSox (x, { "bass", "6", "200", "0.7071q", "equalizer", "1000", "2q", "-4", "highpass", "-2", "80", "0.7071q" });
    double err = 0.0;

    for (int i = 0; i < n; ++i)
        err += juce::square ((double) b.getSample (0, i) - reference[(size_t) i]);

    // The root mean square of the difference over all 8192 samples, on noise that peaks at 0.2.
    EXPECT_LT (std::sqrt (err / n), 1.0e-4);
}

TEST_F (FilterEffectTest, EqualiserRunsItsBandsInChunksOfSixtyFour)
{
    CurveEq eq (&mc, "eq");
    eq.prepareToPlay (44100.0, 512);
    eq.addFilterBand (1000.0, 1.0);
    juce::AudioBuffer<float> b (2, 130);
    b.clear();
    eq.applyEffect (b, 0, 64); // the band has processed: changes now ramp

    // 0.28 s at 44.1 kHz: floor(689.06 x 0.28) = 192 updates; 1000 -> 2920 Hz is 10 Hz a chunk.
    eq.setAttributeDirect (CurveEq::Freq, 2920.0f);
    eq.applyEffect (b, 0, 130);
    // The two-sample rest counts as a full step, so three chunks move the frequency by 30 Hz.
    EXPECT_NEAR (eq.getFilterBand (0)->filter.getAppliedFrequency(), 1030.0, 1.0e-9); // 64 + 64 + 2
}

TEST_F (FilterEffectTest, EqualiserAttributesAndDisabledBands)
{
    CurveEq eq (&mc, "eq");
    eq.prepareToPlay (44100.0, 512);
    EXPECT_EQ (eq.getNumParameters(), 0);
    EXPECT_EQ (eq.getAttributeId (CurveEq::BandOffset).toString(), "BandOffset");

    // Empty: passes and feeds the analyser.
    eq.enableSpectrumAnalyser (true);
    auto b = fltVoiceSignal (4, 0, 256);
    const auto in = b;
    eq.applyEffect (b, 0, 256);
    EXPECT_EQ (b.getSample (1, 100), in.getSample (1, 100));
    juce::AudioBuffer<float> analysed (2, eq.getFFTBuffer()->getLength());
    analysed.clear();
    eq.getFFTBuffer()->read (analysed);
    EXPECT_GT (analysed.getMagnitude (0, 0, analysed.getNumSamples()), 0.0f);

    eq.addFilterBand (1000.0, 1.0);
    // The second argument is a linear gain, while the attribute reads in decibels: 4 comes back
    // below as 20 * log10(4) = 12.04.
    eq.addFilterBand (2000.0, 4.0);
    EXPECT_EQ (eq.getNumParameters(), 10);
    // Index 12 is 2 * 5 + 2. The write is dropped and reading it back gives 0.
    eq.setAttributeDirect (12, 3.0f); // band 2's Q: no such band
    EXPECT_EQ (eq.getAttribute (12), 0.0f);
    eq.setAttributeDirect (CurveEq::Gain, -100.0f);
    // The attribute keeps the -100 dB it was given, although the filter itself runs at a linear
    // gain of 0.
    EXPECT_EQ (eq.getAttribute (CurveEq::Gain), -100.0f);
    EXPECT_EQ (eq.getFilterBand (0)->filter.getGain(), 0.0);
    EXPECT_NEAR (eq.getAttribute (5 + CurveEq::Gain), 12.04f, 0.01f);

    // The switch turns on at 0.5: 0.49 is stored as 0 and 0.5 as 1.
    eq.setAttributeDirect (CurveEq::Enabled, 0.49f);
    EXPECT_EQ (eq.getAttribute (CurveEq::Enabled), 0.0f);
    eq.setAttributeDirect (CurveEq::Enabled, 0.5f);
    EXPECT_EQ (eq.getAttribute (CurveEq::Enabled), 1.0f);

    // Both bands disabled: the signal passes untouched.
    eq.setAttributeDirect (CurveEq::Enabled, 0.0f);
    eq.setAttributeDirect (5 + CurveEq::Enabled, 0.0f);
    auto c = fltVoiceSignal (5, 0, 256);
    const auto cin = c;
    eq.applyEffect (c, 0, 256);
    EXPECT_EQ (c.getSample (0, 200), cin.getSample (0, 200));

    // Removing -1 removes nothing and reports the last index.
    struct Target { JUCE_DECLARE_WEAK_REFERENCEABLE (Target) } target;
    // Filled by the listener through a reference. The final comparison expects both events right
    // after the calls, and no extra one from adding the listener.
    juce::StringArray heard;
    eq.eqBroadcaster.addListener (target, [&heard] (Target&, juce::String e, juce::var v) { heard.add (e + " " + v.toString()); }, false);
    eq.removeFilterBand (-1);
    EXPECT_EQ (eq.getNumFilterBands(), 2);
    eq.removeFilterBand (0);
    EXPECT_EQ (heard, juce::StringArray ({ "BandRemoved 1", "BandRemoved 0" }));
}

TEST_F (FilterEffectTest, EqualiserStateRoundTripsAndBoundsItsBandCount)
{
    CurveEq eq (&mc, "eq");
    eq.prepareToPlay (44100.0, 512);
    eq.addFilterBand (500.0, 2.0);
    eq.addFilterBand (3000.0, 0.5);
    eq.setAttributeDirect (5 + CurveEq::Q, 3.0f);
    eq.enableSpectrumAnalyser (true);
    const auto tree = eq.saveToValueTree();
    EXPECT_EQ ((int) tree.getProperty ("NumFilters"), 2);
    // Two bands of five values are saved as Band0 to Band9.
    EXPECT_TRUE (tree.hasProperty ("Band9"));

    CurveEq restored (&mc, "eq2");
    restored.loadFromValueTree (tree);
    ASSERT_EQ (restored.getNumFilterBands(), 2);

    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (restored.getAttribute (i), eq.getAttribute (i), 1.0e-4f) << i;

    // The analyser's on state travels in the tree too.
    EXPECT_TRUE (restored.getFFTBuffer()->isActive());

    // NumFilters 3 with only Band0..4: bands 1 and 2 read 0 everywhere.
    auto partial = tree.createCopy();
    partial.setProperty ("NumFilters", 3, nullptr);

    for (int i = 5; i < 10; ++i)
        partial.removeProperty ("Band" + juce::String (i), nullptr);

    // Loads into an equaliser that already has two bands, so the zeros below also show that old
    // values are not kept.
    restored.loadFromValueTree (partial);
    ASSERT_EQ (restored.getNumFilterBands(), 3);
    EXPECT_EQ (restored.getNumParameters(), 15);
    EXPECT_EQ (restored.getAttribute (5 + CurveEq::Gain), 0.0f);
    EXPECT_EQ (restored.getAttribute (10 + CurveEq::Freq), 0.0f);
    // A missing Enabled value reads 0 like the others, so such a band is off.
    EXPECT_EQ (restored.getAttribute (10 + CurveEq::Enabled), 0.0f);

    // One count far too large and one negative; each load must stay within maxBands and write one
    // console message.
    for (double count : { 1.0e9, -5.0 })
    {
        fltDrainConsole (mc);
        auto huge = tree.createCopy();
        huge.setProperty ("NumFilters", count, nullptr);
        restored.loadFromValueTree (huge);
        EXPECT_LE (restored.getNumFilterBands(), CurveEq::maxBands);
        EXPECT_EQ (fltDrainConsole (mc).size(), 1) << count;
    }
}
