/*
 * Drives a BufferedModulatorChain through its voice calls and checks both the values it hands out
 * and how it holds them. The fixture adds modulators of fixed values, so every expected result can
 * be worked out by hand. renderVoice prepares the record, sends a note-on, starts the voice, then
 * calculates the monophonic values before the voice's own, which build on them. Tests read the
 * result back per sample, and a null read pointer means that one constant stands for the whole
 * block. Later calls on the same record work on the state the earlier ones left, so their order
 * within a test matters.
 */
#include "core/processors/BufferedModulatorChain.h"
#include "core/tests/TestModulators.h"
#include "core/tests/TestProcessors.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quor;
using namespace quor::test;

namespace
{
constexpr int voiceCount = numTestVoices;
constexpr int blockSize = 64;

// Holds a controller, a parent and the record under test. The members are declared in the order
// they depend on each other: the parent needs mc, and the record needs the parent.
struct Fixture
{
    explicit Fixture (Modulation::Mode mode, int type = BufferedModulatorChain::Normal)
        : parent (&mc, "Effect"), record (std::make_unique<BufferedModulatorChain> (&parent, "Mod", voiceCount, type, mode)) {}

    // The record goes first, while mc and parent still exist, and the wait lets deletions it may
    // have deferred finish before the controller is destroyed.
    ~Fixture()
    {
        record.reset();
        TreeFixture::waitForDeferredDeletions();
    }

    ModulatorChain& chain() { return *record->getChain(); }
    Modulation::Mode mode() { return chain().getMode(); }

    // Intensity and polarity are set before the modulator joins the chain, so the chain never
    // holds it with other settings. The null sibling names no processor to insert before.
    template <class M>
    M* add (M* m, float intensity, bool bipolar = false)
    {
        m->setIntensity (intensity);
        m->setBipolar (bipolar);
        chain().getHandler()->add (m, nullptr);
        return m;
    }

    // The running count keeps the ids in one fixture distinct: a start followed by a variant gives
    // "s0" and "t1". The mode comes from the chain, so a modulator always matches the chain it
    // joins.
    Modulator* addStart (float v, float i, bool bipolar = false) { return add (new FixedVoiceStart (&mc, "s" + juce::String (count++), v, mode()), i, bipolar); }
    Modulator* addVariant (float v, float i, bool bipolar = false) { return add (new FixedTimeVariant (&mc, "t" + juce::String (count++), v, mode()), i, bipolar); }
    Modulator* addEnvelope (float v, float i, bool bipolar = false) { return add (new FixedEnvelope (&mc, "e" + juce::String (count++), v, mode()), i, bipolar); }

    /** Starts the voice and renders one block; the value of every sample. */
    std::vector<float> renderVoice (int voice)
    {
        // The order matters: buffers are prepared for the block size first, the note-on reaches
        // the modulators before the voice starts, and the monophonic values exist before the voice
        // calculation takes them in.
        record->prepareToPlay (44100.0, blockSize);
        chain().handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
        record->startVoice (voice);
        record->calculateMonophonicModulationValues (0, blockSize);
        record->calculateModulationValuesForCurrentVoice (voice, 0, blockSize);

        std::vector<float> values;

        // Reads through the accessor that serves both forms, so callers get 64 values whether the
        // block is a buffer or a single constant.
        for (int i = 0; i < blockSize; ++i)
            values.push_back (record->getConstantOrVoiceValue (i));

        return values;
    }

    MainController mc;
    TestGain parent;
    std::unique_ptr<BufferedModulatorChain> record;
    int count = 0;
};

enum class Kind { start, variant, envelope };
} // namespace

// Each row states the value that every sample must have and whether the block stays a constant.
// The rows cover an empty chain, single and combined modulators, and bypassing at both levels.
TEST (BufferedModulatorChain, ValueTableOverModesIntensityAndBypass)
{
    using M = Modulation;
    // A row may stop after the intensity: the modulator is then unipolar and active.
    struct Mod { Kind kind; float value, intensity; bool bipolar = false, bypassed = false; };
    struct Case { const char* name; M::Mode mode; std::vector<Mod> mods; float expected; bool constantBlock; bool chainBypassed = false; };

    // Gain multiplies 1 - intensity + intensity * value: 0.5 at half intensity gives 0.75. Pitch
    // multiplies powers of two: a full octave gives 2, half of one gives sqrt (2), and a bipolar 0
    // counts as -1 and gives 0.5. Pan adds: a bipolar 1 at 0.5 plus a bipolar 0 at 0.25 is 0.5 -
    // 0.25 = 0.25. Only rows without an active variant or envelope stay constant.
    const std::vector<Case> cases {
        { "empty gain", M::GainMode, {}, 1.0f, true },
        { "empty pitch", M::PitchMode, {}, 1.0f, true },
        { "empty pan", M::PanMode, {}, 0.0f, true },
        { "gain voice start full", M::GainMode, { { Kind::start, 0.5f, 1.0f } }, 0.5f, true },
        { "gain voice start half", M::GainMode, { { Kind::start, 0.5f, 0.5f } }, 0.75f, true },
        { "gain start x lfo", M::GainMode, { { Kind::start, 0.5f, 1.0f }, { Kind::variant, 0.5f, 1.0f } }, 0.25f, false },
        { "gain lfo half intensity", M::GainMode, { { Kind::variant, 0.5f, 0.5f } }, 0.75f, false },
        { "gain envelope x lfo", M::GainMode, { { Kind::envelope, 0.5f, 1.0f }, { Kind::variant, 0.25f, 1.0f } }, 0.125f, false },
        { "gain bypassed lfo", M::GainMode, { { Kind::start, 0.5f, 1.0f }, { Kind::variant, 0.5f, 1.0f, false, true } }, 0.5f, true },
        { "gain bypassed start", M::GainMode, { { Kind::start, 0.5f, 1.0f, false, true }, { Kind::envelope, 0.5f, 1.0f } }, 0.5f, false },
        { "gain bypassed chain", M::GainMode, { { Kind::start, 0.5f, 1.0f }, { Kind::variant, 0.5f, 1.0f } }, 1.0f, true, true },
        { "pitch octave", M::PitchMode, { { Kind::start, 1.0f, 1.0f } }, 2.0f, true },
        { "pitch octave x lfo octave", M::PitchMode, { { Kind::start, 1.0f, 1.0f }, { Kind::variant, 1.0f, 1.0f } }, 4.0f, false },
        { "pitch bipolar lfo down", M::PitchMode, { { Kind::variant, 0.0f, 1.0f, true } }, 0.5f, false },
        { "pitch half intensity envelope", M::PitchMode, { { Kind::envelope, 1.0f, 0.5f } }, std::sqrt (2.0f), false },
        { "pan bipolar start", M::PanMode, { { Kind::start, 1.0f, 0.5f, true } }, 0.5f, true },
        { "pan start plus lfo", M::PanMode, { { Kind::start, 1.0f, 0.5f, true }, { Kind::variant, 0.0f, 0.25f, true } }, 0.25f, false },
        { "pan unipolar envelope", M::PanMode, { { Kind::envelope, 0.5f, 1.0f } }, 0.5f, false },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each row, so no modulator, bypass state or voice value carries over
        // from the row before.
        Fixture f (c.mode);

        for (const auto& m : c.mods)
        {
            auto* mod = m.kind == Kind::start ? f.addStart (m.value, m.intensity, m.bipolar)
                      : m.kind == Kind::variant ? f.addVariant (m.value, m.intensity, m.bipolar)
                                                : f.addEnvelope (m.value, m.intensity, m.bipolar);

            if (m.bypassed)
                mod->setBypassed (true, dispatch::DispatchType::sync);
        }

        // A bypassed chain yields the neutral value of its mode, here 1 for gain, whatever its
        // modulators hold.
        if (c.chainBypassed)
            f.chain().setBypassed (true, dispatch::DispatchType::dontDispatch);

        const auto values = f.renderVoice (0);
        // A null read pointer is how the record says that the block is constant, so this checks
        // the form and the loop below checks the values.
        EXPECT_EQ (f.record->getReadPointer (0) == nullptr, c.constantBlock) << c.name;

        // A step of 21 visits samples 0, 21, 42 and 63, which takes in both the first and the last
        // of the block.
        for (int i = 0; i < blockSize; i += 21)
            EXPECT_NEAR (values[(size_t) i], c.expected, 1.0e-5f) << c.name << " sample " << i;

        // The display shows pan on a 0 to 1 scale, so a pan of 0.25 appears as 0.625. Gain and
        // pitch appear as they are.
        const float display = c.mode == M::PanMode ? c.expected * 0.5f + 0.5f : c.expected;
        EXPECT_NEAR (f.chain().getDisplayValues().outL, display, 1.0e-5f) << c.name;
    }
}

// A single time-variant modulator leaves the voice nothing of its own, so the voice can point
// straight at the monophonic buffer. The voice calculation is repeated after each switch, since
// the checks look at its result.
TEST (BufferedModulatorChain, MonophonicValuesAreSharedOrKeptApart)
{
    Fixture f (Modulation::GainMode);
    f.addVariant (0.5f, 1.0f);
    f.renderVoice (0);

    ASSERT_NE (f.record->getMonophonicModulationValues (0), nullptr);
    EXPECT_EQ (f.record->getReadPointer (0), f.record->getMonophonicModulationValues (0)); // referred, not copied
    EXPECT_FLOAT_EQ (f.record->getCurrentMonophonicValue(), 0.5f);

    // With referring turned off the voice gets a buffer of its own: the address differs, the value
    // is still 0.5.
    f.record->setReferMonophonicBuffer (false);
    f.record->calculateModulationValuesForCurrentVoice (0, 0, blockSize);
    EXPECT_NE (f.record->getReadPointer (0), f.record->getMonophonicModulationValues (0));
    EXPECT_FLOAT_EQ (f.record->getConstantOrVoiceValue (10), 0.5f);

    // Without the monophonic part nothing modulates this voice, so it falls back to a constant
    // neutral gain of 1.
    f.record->includeMonophonicValues = false;
    f.record->calculateModulationValuesForCurrentVoice (0, 0, blockSize);
    EXPECT_EQ (f.record->getReadPointer (0), nullptr);
    EXPECT_FLOAT_EQ (f.record->getConstantOrVoiceValue (10), 1.0f);

    // The bypass takes effect on the monophonic pointer at once, with no new calculation in
    // between.
    f.chain().setBypassed (true, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (f.record->getMonophonicModulationValues (0), nullptr);
}

// A start value that changes between two blocks must glide, since a jump at the block border would
// be heard as a click.
TEST (BufferedModulatorChain, AChangedVoiceStartValueRampsOverTheBlock)
{
    Fixture f (Modulation::GainMode);
    // The cast is valid because addStart creates a FixedVoiceStart; the derived type is needed to
    // change its value below.
    auto* start = static_cast<FixedVoiceStart*> (f.addStart (1.0f, 1.0f));
    f.addEnvelope (1.0f, 1.0f); // forces a voice buffer
    f.renderVoice (2);
    EXPECT_FLOAT_EQ (f.record->getConstantOrVoiceValue (0), 1.0f);

    start->value = 0.5f;
    f.chain().handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOn, 62, 100, 1));
    // This starts the voice on the chain and not on the record, and the next block still begins at
    // the old value of 1.
    f.chain().startVoice (2); // the modulator takes its new start value
    f.record->calculateModulationValuesForCurrentVoice (2, 0, blockSize);

    // The ramp follows 1 - 0.5 * n / 64: sample 32 is 0.75 and sample 63 is about 0.508. The block
    // stops one step short of 0.5, which the next block's first sample then holds.
    const float* v = f.record->getReadPointer (0);
    ASSERT_NE (v, nullptr);
    EXPECT_FLOAT_EQ (v[0], 1.0f);
    EXPECT_NEAR (v[blockSize / 2], 0.75f, 1.0e-5f);
    EXPECT_NEAR (v[blockSize - 1], 1.0f - 0.5f * (blockSize - 1) / blockSize, 1.0e-5f);
    // The stored voice value is already the target, although the buffer has not quite reached it.
    EXPECT_FLOAT_EQ (f.record->getConstantVoiceValue (2), 0.5f);

    // The next block holds the new value without a ramp.
    f.record->calculateModulationValuesForCurrentVoice (2, 0, blockSize);
    EXPECT_FLOAT_EQ (f.record->getReadPointer (0)[0], 0.5f);
}

// Flattening needs two things: the block must be steady, and the voice's reference value must
// agree with it. Otherwise the step from the reference to the block would be lost.
TEST (BufferedModulatorChain, ConstantTestsFlattenSteadyBlocksOnly)
{
    Fixture f (Modulation::GainMode);
    f.addEnvelope (0.5f, 1.0f);
    f.renderVoice (0);
    ASSERT_NE (f.record->getReadPointer (0), nullptr);

    // The reference lies outside the block's values: not constant, the buffer stays.
    f.record->setVoiceStartReferenceValue (0, 0.9f);
    f.record->checkVoiceValuesForConstant (0, 0, blockSize);
    EXPECT_NE (f.record->getReadPointer (0), nullptr);
    // While the buffer is in use the constant stays at the neutral 1, not at the buffer's 0.5.
    EXPECT_FLOAT_EQ (f.record->getCurrentConstantValue(), 1.0f);

    // Now the reference equals the block's 0.5, so the check drops the read pointer and the
    // constant takes over.
    f.record->setVoiceStartReferenceValue (0, 0.5f);
    f.record->checkVoiceValuesForConstant (0, 0, blockSize);
    EXPECT_EQ (f.record->getReadPointer (0), nullptr);
    EXPECT_FLOAT_EQ (f.record->getConstantOrVoiceValue (7), 0.5f);

    // A block that moves by more than 0.001 is never constant.
    f.record->calculateModulationValuesForCurrentVoice (0, 0, blockSize);
    // The calculation above brought the buffer back after the flattening. One sample at 0.502 lies
    // 0.002 from the others, which is enough to keep it.
    f.record->getWritePointer (0)[blockSize - 1] = 0.502f;
    f.record->checkVoiceValuesForConstant (0, 0, blockSize);
    EXPECT_NE (f.record->getReadPointer (0), nullptr);
}

// A record of this type works with one value for each voice, so even after preparing there is no
// scratch buffer, and reads give the start value.
TEST (BufferedModulatorChain, VoiceStartRecordsHaveNoBuffersAndBadVoicesAreIgnored)
{
    Fixture f (Modulation::GainMode, BufferedModulatorChain::VoiceStartOnly);
    f.addStart (0.5f, 1.0f);
    f.record->prepareToPlay (44100.0, blockSize);
    EXPECT_TRUE (f.chain().isVoiceStartChain());
    EXPECT_EQ (f.record->getScratchBuffer(), nullptr);

    f.chain().handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
    EXPECT_FLOAT_EQ (f.record->startVoice (3), 0.5f);
    f.record->calculateModulationValuesForCurrentVoice (3, 0, blockSize);
    EXPECT_EQ (f.record->getReadPointer (0), nullptr);
    EXPECT_FLOAT_EQ (f.record->getConstantOrVoiceValue (0), 0.5f);

    // The indices lie just below the range, just past it, on both sides of the eight-bit limit,
    // and far out. The value 3 appears nowhere else, so a stray write would show.
    for (int bad : { -1, voiceCount, 255, 256, 100000 })
    {
        // A refused start returns the neutral gain, not the 0.5 a valid voice gets from the
        // modulator.
        EXPECT_FLOAT_EQ (f.record->startVoice (bad), 1.0f);
        f.record->stopVoice (bad);
        f.record->resetVoice (bad);
        f.record->setVoiceStartReferenceValue (bad, 3.0f);
        f.record->setConstantVoiceValue (bad, 3.0f);
        f.record->checkVoiceValuesForConstant (bad, 0, blockSize);
        f.record->calculateModulationValuesForCurrentVoice (bad, 0, blockSize);
    }

    // The result calculated for voice 3 is still in place after all the refused calls.
    EXPECT_FLOAT_EQ (f.record->getConstantOrVoiceValue (0), 0.5f);
}

// One modulator of each kind makes the record use its start values, monophonic buffer and voice
// buffer together.
TEST (BufferedModulatorChain, BuffersAreAlignedAndRenderingDoesNotAllocate)
{
    Fixture f (Modulation::GainMode);
    f.addStart (0.5f, 1.0f);
    f.addVariant (0.5f, 0.5f);
    f.addEnvelope (0.5f, 1.0f);
    f.renderVoice (0);

    // Addresses must be multiples of 16 bytes, the width of an SSE or NEON register, for aligned
    // vector access.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (f.record->getScratchBuffer()) % 16, 0u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (f.record->getReadPointer (0)) % 16, 0u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (f.record->getMonophonicModulationValues (0)) % 16, 0u);

    // A range beyond the prepared block is refused instead of written out of bounds.
    f.record->calculateModulationValuesForCurrentVoice (0, blockSize - 8, 16);
    // The range would end at sample 56 + 16 = 72 of 64. The pointer is null afterwards, so a
    // reader cannot take the earlier block for the refused one.
    EXPECT_EQ (f.record->getReadPointer (0), nullptr);

    // Counting starts only now, after adding modulators and preparing, which may allocate. From
    // here on only per-block calls run.
    const ScopedAllocationCounter counter;

    for (int block = 0; block < 8; ++block)
    {
        // Every voice is started before the shared monophonic values are calculated once, and
        // these then serve all voices of the block.
        for (int voice = 0; voice < voiceCount; ++voice)
            f.record->startVoice (voice);

        f.record->calculateMonophonicModulationValues (0, blockSize);
        f.record->flattenConstantMonophonicValues (0, blockSize);

        for (int voice = 0; voice < voiceCount; ++voice)
        {
            f.record->calculateModulationValuesForCurrentVoice (voice, 0, blockSize);
            f.record->checkVoiceValuesForConstant (voice, 0, blockSize);
            f.record->stopVoice (voice);
        }
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
    // Start 0.5 times envelope 0.5 times the variant at half intensity, 0.75, gives 0.1875. The
    // accessor is used because the last check may have flattened the block.
    EXPECT_NEAR (f.record->getConstantOrVoiceValue (5), 0.5f * 0.5f * 0.75f, 1.0e-5f);
}
