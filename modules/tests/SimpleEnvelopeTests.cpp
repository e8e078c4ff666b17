/*
 * Drives a SimpleEnvelope voice by voice and checks the rendered values sample by sample. A test
 * sets attributes, starts a voice, renders, stops the voice and renders again; the envelope keeps
 * its position between render calls, so their order and lengths matter. Segment lengths are
 * counted in samples at 44.1 kHz, where 10 ms is 441 samples. Other tests cover monophonic legato,
 * saved state and allocations while rendering.
 */
#include "core/main_controller/MainController.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quor;

namespace
{
constexpr int numVoices = 4;

struct EnvelopeFixture : public ::testing::Test
{
    MainController mc;
    // Declared after mc because it takes its address: mc is built first and destroyed last.
    // GoogleTest makes a new fixture for each test, so attributes set in one don't reach another.
    SimpleEnvelope env { &mc, "env", numVoices, Modulation::GainMode };

    // The sample counts expected below depend on this rate, and render() never exceeds this block
    // size.
    EnvelopeFixture() { env.prepareToPlay (44100.0, 512); }

    // The raw values of the voice over n samples, rendered in blocks of 512.
    std::vector<float> render (int voice, int n)
    {
        std::vector<float> out;
        std::vector<float> values (512), scratch (512);

        for (int pos = 0; pos < n; pos += 512)
        {
            // The last block may be shorter: 1000 samples are rendered as 512 and 488.
            const int len = juce::jmin (512, n - pos);
            // Reset for every block, so what the previous block left in the buffer can't carry
            // into the next.
            std::fill (values.begin(), values.end(), 1.0f);
            env.render (voice, values.data(), scratch.data(), 0, len);
            out.insert (out.end(), values.begin(), values.begin() + len);
        }

        return out;
    }

    // Index of the first sample at which the value is exactly target, -1 when none.
    static int firstIndexOf (const std::vector<float>& v, float target)
    {
        // Exact comparison on purpose: it is used for the end values 1 and 0, which a segment has
        // to land on and not merely approach.
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == target)
                return (int) i;

        return -1;
    }
};

TEST_F (EnvelopeFixture, AttributesDefaultsAndConstruction)
{
    EXPECT_EQ (env.getType().toString(), "SimpleEnvelope");
    EXPECT_EQ (env.getName(), "Simple Envelope");
    EXPECT_EQ (env.getNumParameters(), 5);

    const struct { int index; const char* name; float atConstruction; float defaultValue; } rows[] = {
        { 0, "Monophonic", 0.0f, 0.0f }, { 1, "Retrigger", 1.0f, 1.0f }, { 2, "Attack", 5.0f, 5.0f },
        { 3, "Release", 10.0f, 10.0f }, { 4, "LinearMode", 1.0f, 1.0f },
    };

    for (const auto& r : rows)
    {
        EXPECT_EQ (env.getAttributeId (r.index).toString(), r.name);
        EXPECT_EQ (env.getAttribute (r.index), r.atConstruction) << r.name;
        EXPECT_EQ (env.getDefaultValue (r.index), r.defaultValue) << r.name;
    }

    // Index 5 is one past the last parameter and is answered with -1.
    EXPECT_EQ (env.getAttribute (5), -1.0f);
    EXPECT_EQ (env.getNumChildProcessors(), 1);
    EXPECT_EQ (env.getNumInternalChains(), 1);
    EXPECT_EQ (env.getChildProcessor (0)->getId(), "Attack Time Modulation");
    EXPECT_TRUE (env.getAttackChain().isVoiceStartChain());

    // Negative and non-finite times are stored as 0.
    for (float bad : { -3.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
    {
        // Attack starts at 5, so the first pass shows a real change to 0; the later ones show that
        // NaN and minus infinity don't replace that 0.
        env.setAttribute (SimpleEnvelope::Attack, bad, dispatch::DispatchType::dontDispatch);
        EXPECT_EQ (env.getAttribute (SimpleEnvelope::Attack), 0.0f);
    }
}

TEST_F (EnvelopeFixture, ExponentialSegmentsTakeTheirStatedLength)
{
    // Linear is the default, so the exponential curve has to be chosen explicitly.
    env.setAttribute (SimpleEnvelope::LinearMode, 0.0f, dispatch::DispatchType::dontDispatch);
    env.setAttribute (SimpleEnvelope::Attack, 10.0f, dispatch::DispatchType::dontDispatch);
    env.setAttribute (SimpleEnvelope::Release, 10.0f, dispatch::DispatchType::dontDispatch);

    EXPECT_EQ (env.startVoice (0), 0.0f);
    const auto attack = render (0, 1000);
    // 10 ms at 44.1 kHz: the 441st sample is the first at 1.
    EXPECT_EQ (firstIndexOf (attack, 1.0f), 440);
    // The search above only excludes an exact 1 before index 440; this also excludes an overshoot
    // just before it.
    EXPECT_LT (attack[439], 1.0f);
    // Without a stop the voice holds after its attack and stays active.
    EXPECT_TRUE (env.isPlaying (0));

    env.stopVoice (0);
    const auto release = render (0, 1000);
    // 408 samples are about 9.25 ms, so this curve reaches exactly 0 a little before the 441
    // samples of the set time.
    EXPECT_EQ (firstIndexOf (release, 0.0f), 407); // ends after 408 samples
    EXPECT_GT (release[406], 0.0f);
    EXPECT_FALSE (env.isPlaying (0));
}

TEST_F (EnvelopeFixture, LinearSegmentsAndZeroAttack)
{
    env.setAttribute (SimpleEnvelope::Attack, 10.0f, dispatch::DispatchType::dontDispatch);
    env.setAttribute (SimpleEnvelope::Release, 20.0f, dispatch::DispatchType::dontDispatch);

    env.startVoice (1);
    // 220 of 441 samples gives 0.499, hence the tolerance.
    auto up = render (1, 220); // half the attack: about 0.5
    EXPECT_NEAR (up.back(), 0.5f, 0.01f);

    // A release from 0.5 lasts half the release time (441 of 882 samples).
    env.stopVoice (1);
    // The slope is fixed by the full range, 1 / 882 per sample, so falling from 0.5 takes 441
    // samples. Rendering 900 leaves room for the end to be found.
    const auto down = render (1, 900);
    const int end = firstIndexOf (down, 0.0f);
    EXPECT_NEAR (end, 441, 2);

    // A zero attack: the start value is 1 and the first sample is 1.
    env.setAttribute (SimpleEnvelope::Attack, 0.0f, dispatch::DispatchType::dontDispatch);
    // startVoice returns the envelope's start value, which is 0 when there is an attack to run.
    // Each case uses a voice not started before, so no earlier state plays in.
    EXPECT_EQ (env.startVoice (2), 1.0f);
    EXPECT_EQ (render (2, 1)[0], 1.0f);

    env.setAttribute (SimpleEnvelope::LinearMode, 0.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (env.startVoice (3), 1.0f);
    EXPECT_EQ (render (3, 1)[0], 1.0f);
}

TEST_F (EnvelopeFixture, MonophonicLegatoContinuesFromTheReleaseValue)
{
    // Legato needs both settings: one envelope for all voices, and no retrigger.
    env.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::DispatchType::dontDispatch);
    env.setAttribute (EnvelopeModulator::Retrigger, 0.0f, dispatch::DispatchType::dontDispatch);
    env.setAttribute (SimpleEnvelope::Release, 100.0f, dispatch::DispatchType::dontDispatch);

    env.handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
    env.startVoice (0);
    // 2048 samples are far more than the 5 ms default attack (about 220 samples), so the release
    // below starts from 1.
    render (0, 2048);
    env.handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOff, 60, 0, 1));
    env.stopVoice (0);
    // The release takes 4410 samples, so after 1000 the value is near 0.77.
    const auto released = render (0, 1000);
    const float reached = released.back();
    // The value must be strictly between the ends, or the comparison after the next key would
    // prove nothing.
    ASSERT_GT (reached, 0.0f);
    ASSERT_LT (reached, 1.0f);

    // The next key restarts the attack from where the release was, without a jump to 0.
    env.handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOn, 62, 100, 1));
    // A different voice from the one released, so continuing from its value shows that the state
    // is shared. A restart from 0 would give only about 0.005 on the first sample.
    env.startVoice (1);
    const auto again = render (1, 1);
    EXPECT_GT (again[0], reached);
    // Voice 3 was never started.
    EXPECT_TRUE (env.isPlaying (3)); // monophonic: always playing
}

TEST_F (EnvelopeFixture, StateRoundTripAndMissingLinearModeMeansExponential)
{
    env.setAttribute (SimpleEnvelope::Attack, 12.0f, dispatch::DispatchType::dontDispatch);
    env.setAttribute (SimpleEnvelope::Release, 80.0f, dispatch::DispatchType::dontDispatch);
    const auto saved = env.saveToValueTree();

    SimpleEnvelope restored (&mc, "env2", numVoices, Modulation::GainMode);
    restored.loadFromValueTree (saved);
    EXPECT_EQ (restored.getAttribute (SimpleEnvelope::Attack), 12.0f);
    EXPECT_EQ (restored.getAttribute (SimpleEnvelope::Release), 80.0f);
    EXPECT_EQ (restored.getAttribute (SimpleEnvelope::LinearMode), 1.0f);

    auto withoutMode = saved.createCopy();
    // restored holds 1 from the load before, so reading 0 afterwards shows that a missing property
    // is actively set to exponential. It neither keeps the old value nor takes the default of 1.
    withoutMode.removeProperty ("LinearMode", nullptr);
    restored.loadFromValueTree (withoutMode);
    EXPECT_EQ (restored.getAttribute (SimpleEnvelope::LinearMode), 0.0f);
}

TEST_F (EnvelopeFixture, RenderingDoesNotAllocate)
{
    // Allocated before the counter exists, so these buffers aren't counted.
    std::vector<float> values (512, 1.0f), scratch (512);
    const test::ScopedAllocationCounter counter;
    env.startVoice (0);
    env.render (0, values.data(), scratch.data(), 0, 512);
    env.stopVoice (0);
    // The default release of 10 ms is 441 samples, so this block also covers the end of the voice.
    env.render (0, values.data(), scratch.data(), 0, 512);
    EXPECT_EQ (counter.getNumAllocations(), 0);
}
} // namespace
