/*
 * Renders an LFO modulator by itself and checks the samples against a numpy model, and its phase,
 * display tables and texts against worked numbers. Tests set the attributes first, then send a
 * note-on, which restarts the phase if no other key is held, and then render. One cycle spans 512
 * table points, so the phase increment per sample is Hz / 48000 x 512. Where the bare waveform
 * matters, fade-in and smoothing are set to 0 so that they do not shape the output.
 */
#include "ModulatorTestSupport.h"
#include "core/main_controller/MainController.h"
#include "modules/modulators/ConstantModulator.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/VelocityModulator.h"
#include "tools/clock/TempoTable.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace quor;

namespace lfo_tests
{
constexpr double lfoRate = 48000.0;

// Owns the controller whose address goes to every LFO made here. The fixture outlives the test
// body, so LFOs held in local variables are destroyed before it.
struct LfoFixture : public ::testing::Test
{
    MainController mc;

    // The LFO comes back already prepared, so attributes set afterwards are turned into phase
    // increments at the real sample rate. The caller owns it.
    std::unique_ptr<LfoModulator> make (Modulation::Mode mode)
    {
        auto lfo = std::make_unique<LfoModulator> (&mc, "lfo", mode);
        lfo->prepareToPlay (lfoRate, 512);
        return lfo;
    }

    /** A velocity modulator in the chain, so a note-on with that velocity gives the chain
        the value velocity / 127. */
    static void addVelocity (BufferedModulatorChain& c)
    {
        // Has to happen before the note-on, because that event is where the velocity modulator
        // gets its value.
        c.getChain()->getHandler()->add (new VelocityModulator (c.getChain()->getMainController(), "vel", 1, Modulation::GainMode), nullptr);
    }

    static void noteOn (LfoModulator& lfo, int velocity = 96, int note = 60)
    {
        lfo.handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) note, (uint8_t) velocity, 1));
    }

    // Applies the pairs in list order, and the order counts: TempoSync must come before Frequency,
    // since switching the sync alone does not recompute the rate.
    static void setAll (LfoModulator& lfo, std::initializer_list<std::pair<int, float>> values)
    {
        for (const auto& [index, v] : values)
            lfo.setAttribute (index, v, dispatch::DispatchType::dontDispatch);
    }
};

// Nine decimals keep the rounding of numbers passed to the model as text far below the tolerances
// used here.
juce::String lfoNum (double v) { return juce::String (v, 9); }
} // namespace lfo_tests

using namespace lfo_tests;

TEST_F (LfoFixture, WaveformsFadeSmoothingAndChainsMatchTheNumpyModel)
{
    struct Case
    {
        const char* what;
        Modulation::Mode mode;
        int wave;
        float freq, fade, smooth, offset;
        bool chains;
        int n;
    };

    // The phase offset is counted in cycles: 0.25 starts a quarter of the way in, and 1.75 checks
    // that a value past one whole cycle is handled like the model does.
    const Case cases[] = {
        { "sine, gain, both chains", Modulation::GainMode, LfoModulator::Sine, 5.0f, 200.0f, 5.0f, 0.0f, true, 30000 },
        { "triangle, pitch", Modulation::PitchMode, LfoModulator::Triangle, 3.3f, 0.0f, 0.0f, 0.0f, false, 20000 },
        { "saw, pan, slow fade", Modulation::PanMode, LfoModulator::Saw, 7.0f, 1000.0f, 20.0f, 0.0f, true, 50000 },
        { "square, gain, phase offset", Modulation::GainMode, LfoModulator::Square, 11.0f, 10.0f, 2.0f, 0.25f, false, 20000 },
        { "sine, pitch, chains, offset past a cycle", Modulation::PitchMode, LfoModulator::Sine, 1.5f, 50.0f, 5.0f, 1.75f, true, 20000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto lfo = make (c.mode);
        setAll (*lfo, { { LfoModulator::WaveFormType, (float) c.wave }, { LfoModulator::Frequency, c.freq }, { LfoModulator::FadeIn, c.fade },
                        { LfoModulator::SmoothingTime, c.smooth }, { LfoModulator::PhaseOffset, c.offset } });

        if (c.chains)
        {
            addVelocity (lfo->getIntensityChain());
            addVelocity (lfo->getFrequencyChain());
        }

        noteOn (*lfo, 96);
        const auto rendered = test::renderRaw (*lfo, c.n);
        // Velocity 96 gives 96 / 127, about 0.756. With chains it scales the frequency as well as
        // the intensity, so the 5 Hz of the first row run at about 3.78 Hz. Empty chains count as
        // 1.
        const float chainValue = c.chains ? 96.0f / 127.0f : 1.0f;

        // The bipolar setting is read from the LFO, so the model follows whatever the LFO reports
        // and this test does not pin down that default.
        const auto model = test::runModulatorModel ("lfo", test::params ({
            { "sr", lfoNum (lfoRate) }, { "n", juce::String (c.n) }, { "wave", juce::String (c.wave) }, { "mode", juce::String ((int) c.mode) },
            { "bipolar", lfo->isBipolar() ? "1" : "0" }, { "freq", lfoNum (c.freq) }, { "fm", lfoNum (chainValue) }, { "fade", lfoNum (c.fade) },
            { "smooth", lfoNum (c.smooth) }, { "intensity", lfoNum (chainValue) }, { "offset", lfoNum (c.offset) } }));

        EXPECT_LT (test::maxDifference (rendered, model), 1.0e-6);
    }
}

TEST_F (LfoFixture, CustomTableHoldsItsLastValueAndStepsTakeTheMeanOfTwoSteps)
{
    // Custom table, loop off: one cycle, then entry 511 held.
    auto custom = make (Modulation::GainMode);
    auto* table = custom->getCustomTable();
    // The x and y values are repeated in the points text handed to the model below; change both
    // together.
    table->setGraphPoints (test::points ({ { 0.0f, 0.0f, 0.5f }, { 0.3f, 1.0f, 0.5f }, { 1.0f, 0.2f, 0.5f } }), -1, true);
    // At 20 Hz a cycle takes 2400 samples, so with the loop off most of the 9000 rendered samples
    // belong to the held part.
    setAll (*custom, { { LfoModulator::WaveFormType, (float) LfoModulator::Custom }, { LfoModulator::Frequency, 20.0f },
                       { LfoModulator::FadeIn, 0.0f }, { LfoModulator::SmoothingTime, 0.0f }, { LfoModulator::LoopEnabled, 0.0f } });
    noteOn (*custom);
    const auto customOut = test::renderRaw (*custom, 9000);
    const auto customModel = test::runModulatorModel ("lfo", test::params ({ { "sr", lfoNum (lfoRate) }, { "n", "9000" }, { "wave", "6" },
                                                                             { "freq", "20" }, { "loop", "0" }, { "points", "0:0,0.3:1,1:0.2" } }));
    EXPECT_LT (test::maxDifference (customOut, customModel), 1.0e-6);
    EXPECT_NEAR (customOut.back(), table->getReadPointer()[511], 1.0e-6) << "the held value is entry 511";

    // Steps: four sliders, looped and not looped.
    for (bool loop : { true, false })
    {
        SCOPED_TRACE (loop ? "looped steps" : "steps once");
        auto steps = make (Modulation::GainMode);
        // Set before the values are written, so that the pack has its four sliders by then.
        setAll (*steps, { { LfoModulator::NumSteps, 4.0f } });
        const float values[] = { 0.2f, 0.9f, 0.4f, 0.7f };

        for (int i = 0; i < 4; ++i)
            steps->getStepData()->setValue (i, values[i], juce::dontSendNotification);

        setAll (*steps, { { LfoModulator::WaveFormType, (float) LfoModulator::Steps }, { LfoModulator::Frequency, 10.0f },
                          { LfoModulator::FadeIn, 0.0f }, { LfoModulator::SmoothingTime, 0.0f }, { LfoModulator::LoopEnabled, loop ? 1.0f : 0.0f } });
        noteOn (*steps);
        // Each step takes a whole cycle, so a round of four lasts 19200 samples. 40000 samples
        // hold two full rounds when looped; when not looped, the last step is reached after 14400
        // samples and held for the rest.
        const auto out = test::renderRaw (*steps, 40000);
        const auto model = test::runModulatorModel ("lfo", test::params ({ { "sr", lfoNum (lfoRate) }, { "n", "40000" }, { "wave", "7" }, { "freq", "10" },
                                                                           { "loop", loop ? "1" : "0" }, { "steps", "0.2,0.9,0.4,0.7" } }));
        EXPECT_LT (test::maxDifference (out, model), 1.0e-6);

        // 10 Hz at 48 kHz: a step lasts 4800 samples; the first sample of step 1 is the mean.
        const auto first = (size_t) std::distance (out.begin(), std::find_if (out.begin(), out.end(), [&] (float v) { return v != out[0]; }));
        EXPECT_NEAR ((double) first, 4800.0, 1.0);
        // A step change passes through one in-between sample: (0.2 + 0.9) / 2 = 0.55, and then the
        // full 0.9 from the next sample on.
        EXPECT_NEAR (out[first], 0.5f * (0.2f + 0.9f), 1.0e-6);
        EXPECT_NEAR (out[first + 1], 0.9f, 1.0e-6);

        if (! loop)
        {
            EXPECT_NEAR (out.back(), 0.7f, 1.0e-6) << "the last step holds";
        }
    }
}

TEST_F (LfoFixture, RandomHoldsOneValuePerCycle)
{
    auto lfo = make (Modulation::GainMode);
    setAll (*lfo, { { LfoModulator::WaveFormType, (float) LfoModulator::Random }, { LfoModulator::Frequency, 37.0f },
                    { LfoModulator::FadeIn, 0.0f }, { LfoModulator::SmoothingTime, 0.0f } });
    noteOn (*lfo);
    const auto out = test::renderRaw (*lfo, 12000);
    // Random values cannot be predicted by a model, so with cycles set it supplies a number that
    // changes along with the cycle. The loop below uses that to decide where the output may move.
    const auto cycles = test::runModulatorModel ("lfo", test::params ({ { "sr", lfoNum (lfoRate) }, { "n", "12000" }, { "wave", "5" }, { "freq", "37" }, { "cycles", "1" } }));
    ASSERT_EQ (cycles.size(), out.size());

    int changes = 0;

    for (size_t i = 1; i < out.size(); ++i)
    {
        ASSERT_GE (out[i], 0.0f);
        ASSERT_LE (out[i], 1.0f);

        // Inside a cycle the value must be identical bit for bit. At a cycle change a new value is
        // counted, but an equal one is no failure, as two draws may coincide.
        if (cycles[i] == cycles[i - 1])
            ASSERT_EQ (out[i], out[i - 1]) << "held inside a cycle, sample " << i;
        else if (out[i] != out[i - 1])
            ++changes;
    }

    // 12000 samples at 37 Hz are 9.25 cycles, which makes 9 changes; the limit of 8 leaves room
    // for one coincidence.
    EXPECT_GE (changes, 8) << "a new value (almost always different) at each of the 9 cycle changes";
}

TEST_F (LfoFixture, TempoSyncAt120BpmIndexFiveRunsAtTwoHertz)
{
    auto lfo = make (Modulation::GainMode);
    // With the sync on, Frequency is an index into the tempo table. Index 5 is a quarter note,
    // which lasts 0.5 s at 120 bpm, hence 2 Hz.
    setAll (*lfo, { { LfoModulator::TempoSync, 1.0f }, { LfoModulator::Frequency, 5.0f }, { LfoModulator::FadeIn, 0.0f },
                    { LfoModulator::SmoothingTime, 0.0f } });

    // Reads back as the index that was set, not as the resulting 2 Hz.
    EXPECT_EQ (lfo->getAttribute (LfoModulator::Frequency), 5.0f);
    EXPECT_EQ (lfo->getDefaultValue (LfoModulator::Frequency), 8.0f);
    EXPECT_DOUBLE_EQ (lfo->getPhaseIncrement(), 2.0 / lfoRate * 512.0);

    noteOn (*lfo);
    const auto out = test::renderRaw (*lfo, 30000);
    const auto model = test::runModulatorModel ("lfo", test::params ({ { "sr", lfoNum (lfoRate) }, { "n", "30000" }, { "freq", "2" } }));
    EXPECT_LT (test::maxDifference (out, model), 1.0e-6);

    // Negative and too large indices count as "1/4" (the decision for negative ones).
    for (float index : { -3.0f, 19.0f, 1.0e9f })
    {
        lfo->setAttributeDirect (LfoModulator::Frequency, index);
        EXPECT_DOUBLE_EQ (lfo->getPhaseIncrement(), 2.0 / lfoRate * 512.0) << index;
    }

    // Switching TempoSync alone keeps the old lfoRate until the next recomputation.
    lfo->setAttributeDirect (LfoModulator::TempoSync, 0.0f);
    EXPECT_DOUBLE_EQ (lfo->getPhaseIncrement(), 2.0 / lfoRate * 512.0);
    // Setting Frequency triggers the recomputation, and with the sync off the 4 is taken as plain
    // hertz.
    lfo->setAttributeDirect (LfoModulator::Frequency, 4.0f);
    EXPECT_DOUBLE_EQ (lfo->getPhaseIncrement(), 4.0 / lfoRate * 512.0);
}

// Tempo-synced to a triplet at 120 bpm the LFO runs at its exact rate (a sixteenth triplet at
// 12 Hz): the tempo table's float lengths made each triplet about 3e-8 slow (11.9999996 Hz).
TEST_F (LfoFixture, TempoSyncToATripletRunsAtItsExactRate)
{
    struct Case { const char* name; double hz; };

    // At 120 bpm a quarter lasts 0.5 s. A triplet takes two thirds of its note, so 1/4T lasts 1/3
    // s and runs at 3 Hz; a dotted note takes one and a half, so 1/8D lasts 0.375 s and runs at
    // 8/3 Hz.
    for (const auto& k : { Case { "1/2T", 1.5 }, Case { "1/4T", 3.0 }, Case { "1/8T", 6.0 }, Case { "1/16T", 12.0 },
                           Case { "1/32T", 24.0 }, Case { "1/64T", 48.0 }, Case { "1/16", 8.0 }, Case { "1/8D", 8.0 / 3.0 } })
    {
        SCOPED_TRACE (k.name);
        auto lfo = make (Modulation::GainMode);
        setAll (*lfo, { { LfoModulator::TempoSync, 1.0f }, { LfoModulator::Frequency, (float) TempoTable::getTempoIndex (k.name) },
                        { LfoModulator::FadeIn, 0.0f }, { LfoModulator::SmoothingTime, 0.0f } });
        // EXPECT_DOUBLE_EQ allows 4 units in the last place, far less than a relative error of
        // 3e-8, so a note length rounded to float fails here.
        EXPECT_DOUBLE_EQ (lfo->getPhaseIncrement(), k.hz / lfoRate * 512.0);
    }
}

TEST_F (LfoFixture, APhaseFarBeyondTwoToTheThirtyOneStaysContinuous)
{
    // The phase lives in [0, 512) with a 64-bit cycle count: a run that starts 2^31 table
    // points (or 2^40 cycles) in renders exactly what a run from cycle 0 renders.
    auto reference = make (Modulation::GainMode);
    auto far = make (Modulation::GainMode);
    auto farther = make (Modulation::GainMode);

    for (auto* l : { reference.get(), far.get(), farther.get() })
        setAll (*l, { { LfoModulator::Frequency, 440.0f }, { LfoModulator::FadeIn, 0.0f }, { LfoModulator::SmoothingTime, 0.0f } });

    // No note-on is sent in this test, because it would restart the phase and undo the positions
    // set here.
    reference->setPhase (0, 300.0);
    // 2^31 / 512 is 4194304, so this run starts one cycle below it. At 440 Hz, 20000 samples last
    // about 183 cycles and carry it across the boundary.
    far->setPhase (((juce::int64) 1 << 31) / 512 - 1, 300.0);
    farther->setPhase ((juce::int64) 1 << 40, 300.0);

    const auto a = test::renderRaw (*reference, 20000);
    const auto b = test::renderRaw (*far, 20000);
    const auto c = test::renderRaw (*farther, 20000);

    // Compared exactly: the cycle count must have no influence on the precision of the phase
    // inside the cycle.
    EXPECT_EQ (a, b);
    EXPECT_EQ (a, c);
    EXPECT_GT (far->getCycleCount(), ((juce::int64) 1 << 31) / 512) << "the run crossed 2^31 table points";

    // Continuity: no step larger than the sine's slope allows (pi / 512 x increment, with margin).
    const double inc = far->getPhaseIncrement();

    for (size_t i = 1; i < b.size(); ++i)
        ASSERT_LT (std::abs (b[i] - b[i - 1]), inc * juce::MathConstants<double>::pi / 512.0 + 1.0e-4) << i;
}

TEST_F (LfoFixture, LegatoIgnoreNoteOnAndAllNotesOff)
{
    auto lfo = make (Modulation::GainMode);
    setAll (*lfo, { { LfoModulator::Frequency, 1.0f }, { LfoModulator::FadeIn, 0.0f }, { LfoModulator::SmoothingTime, 0.0f } });

    noteOn (*lfo, 100, 60);
    test::renderRaw (*lfo, 1000);
    const double phaseAfterFirst = lfo->getPhaseInCycle();

    noteOn (*lfo, 100, 62); // legato: a second held key does not restart
    EXPECT_EQ (lfo->getPhaseInCycle(), phaseAfterFirst);
    EXPECT_EQ (lfo->getNumHeldKeys(), 2);

    // Empties the set of held keys without a note-off for each, so the next note-on counts as a
    // first key again.
    lfo->handleQuorEvent (QuorEvent (QuorEvent::Type::AllNotesOff, 0, 0, 1));
    EXPECT_EQ (lfo->getNumHeldKeys(), 0);

    noteOn (*lfo, 100, 64); // no key held: restarts
    EXPECT_EQ (lfo->getPhaseInCycle(), 0.0);

    test::renderRaw (*lfo, 1000);
    lfo->setAttributeDirect (LfoModulator::IgnoreNoteOn, 1.0f); // the audio thread restarts at its next block
    // One sample is enough for the pending restart to take place, after which the phase is exactly
    // one increment past 0.
    test::renderRaw (*lfo, 1);
    EXPECT_NEAR (lfo->getPhaseInCycle(), lfo->getPhaseIncrement(), 1.0e-9);

    test::renderRaw (*lfo, 1000);
    const double before = lfo->getPhaseInCycle();
    lfo->handleQuorEvent (QuorEvent (QuorEvent::Type::AllNotesOff, 0, 0, 1));
    // No key is held at this point, so without IgnoreNoteOn this note would restart the phase, as
    // note 64 did above.
    noteOn (*lfo, 100, 65);
    EXPECT_EQ (lfo->getPhaseInCycle(), before) << "IgnoreNoteOn: no restart";
}

TEST_F (LfoFixture, DisplayTablesAndTexts)
{
    auto lfo = make (Modulation::GainMode);
    const float* values = nullptr;
    int n = 0;
    float norm = 0.0f;

    lfo->getWaveformTable (0, &values, n, norm);
    ASSERT_EQ (n, 512);
    EXPECT_EQ (norm, 1.0f);
    // The displayed sine starts at its peak, 1 at entry 0, and reaches 0 half a cycle later at
    // entry 256.
    EXPECT_EQ (values[0], 1.0f);
    EXPECT_NEAR (values[256], 0.0f, 1.0e-7);
    EXPECT_EQ (lfo->getTableInterpolation(), 1);
    EXPECT_EQ (lfo->applyDisplayFunction (0.25f), -0.5f);

    lfo->setAttributeDirect (LfoModulator::WaveFormType, (float) LfoModulator::Random);
    EXPECT_TRUE (lfo->takeWaveformChange()) << "a waveform change marks the display";
    lfo->getWaveformTable (0, &values, n, norm);
    EXPECT_EQ (lfo->getTableInterpolation(), 0);

    // The integer division rounds the index down to the start of its group: entry 70 is compared
    // with entry 64.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (values[i], values[i / 32 * 32]) << "16 held values of 32 entries";

    lfo->setAttributeDirect (LfoModulator::NumSteps, 4.0f);

    for (int i = 0; i < 4; ++i)
        lfo->getStepData()->setValue (i, 0.1f * (float) (i + 1), juce::dontSendNotification);

    lfo->setAttributeDirect (LfoModulator::WaveFormType, (float) LfoModulator::Steps);
    lfo->getWaveformTable (0, &values, n, norm);
    // Four steps share 512 entries, 128 each: entry 200 falls in the second step (128 to 255) and
    // entry 511 in the last.
    EXPECT_FLOAT_EQ (values[0], 0.1f);
    EXPECT_FLOAT_EQ (values[200], 0.2f);
    EXPECT_FLOAT_EQ (values[511], 0.4f);

    // Texts: intensity in percent of the modulator's intensity, frequency chain as ms or tempo.
    lfo->setIntensity (0.5f);
    EXPECT_EQ (lfo->getIntensityChain().getChain()->getTableValueConverter() (1.0f), "50%");
    lfo->setAttributeDirect (LfoModulator::Frequency, 4.0f);
    // The period of 4 Hz: 1000 / 4 = 250 ms at the full table value.
    EXPECT_EQ (lfo->getFrequencyChain().getChain()->getTableValueConverter() (1.0f), "250 ms");
    lfo->setAttributeDirect (LfoModulator::TempoSync, 1.0f);
    lfo->setAttributeDirect (LfoModulator::Frequency, 5.0f);
    EXPECT_EQ (lfo->getFrequencyChain().getChain()->getTableValueConverter() (0.5f), "50% of 1/4");
    // The text names an index beyond the table as invalid, although the rate itself falls back to
    // a quarter note for indices that are too large.
    lfo->setAttributeDirect (LfoModulator::Frequency, 40.0f);
    EXPECT_EQ (lfo->getFrequencyChain().getChain()->getTableValueConverter() (0.5f), "50% of Invalid");

    // The chains refuse global envelopes only.
    auto* factory = lfo->getIntensityChain().getChain()->getFactoryType();
    // Despite the wording of the description checked below, a global time-variant modulator is
    // accepted and the envelope is not.
    EXPECT_FALSE (factory->allowType ("GlobalEnvelopeModulator"));
    EXPECT_TRUE (factory->allowType ("GlobalTimeVariantModulator"));
    EXPECT_EQ (factory->getConstrainer()->getDescription(), "No global modulators");
}

TEST_F (LfoFixture, BadAttributesKeepTheOutputFinite)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), -1.0f, 1.0e9f, -1.0e9f };

    for (float v : bad)
    {
        auto lfo = make (Modulation::PitchMode);

        // The waveform is skipped because the loop further down sets it itself. Everything else
        // gets the bad value at once, so combinations of bad settings are covered too.
        for (int index = 0; index < LfoModulator::numParameters; ++index)
            if (index != LfoModulator::WaveFormType)
                lfo->setAttributeDirect (index, v);

        // This also rules out a stored NaN, since a comparison with NaN is false and would fail
        // the check.
        EXPECT_LE (lfo->getAttribute (LfoModulator::NumSteps), (float) LfoModulator::maxNumSteps);

        // Goes past both ends of the 1 to 7 used in the allocation test, so unknown waveform
        // numbers have to give finite output as well.
        for (int wave = 0; wave <= 9; ++wave)
        {
            lfo->setAttributeDirect (LfoModulator::WaveFormType, (float) wave);
            noteOn (*lfo);

            for (float x : test::renderRaw (*lfo, 3000))
                ASSERT_TRUE (std::isfinite (x)) << v << " wave " << wave;
        }
    }
}

TEST_F (LfoFixture, RenderingAllocatesNothing)
{
    auto lfo = make (Modulation::GainMode);
    addVelocity (lfo->getIntensityChain());
    addVelocity (lfo->getFrequencyChain());
    // Allocated ahead of the counter, which then sees the work of the LFO alone.
    std::vector<float> values (512, 1.0f), scratch (512);

    for (int wave = 1; wave <= 7; ++wave)
    {
        lfo->setAttributeDirect (LfoModulator::WaveFormType, (float) wave);
        // Starts after the waveform is chosen, so the attribute change is not counted, while the
        // note-on, 20 blocks and the note-off are.
        const test::ScopedAllocationCounter counter;
        noteOn (*lfo);

        for (int i = 0; i < 20; ++i)
            lfo->render (values.data(), scratch.data(), 0, 512);

        // Releases the key, so that the note-on for the next waveform is a first key again and
        // restarts the phase.
        lfo->handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOff, 60, 0, 1));
        EXPECT_EQ (counter.getNumAllocations(), 0) << wave;
    }
}
