/*
 * Checks that an effect's modulation chains become its child processors, are prepared with it and
 * deliver values for each block. The gain effect defined here registers a gain and a pan chain and
 * multiplies the audio by the gain chain's value. A test adds fixed modulators, prepares the
 * effect, renders a block and then compares the samples or the chain's values. A chain with
 * nothing to vary hands out a constant and a null read pointer.
 */
#include "core/tests/EffectTestProcessors.h"
#include "core/tests/TestModulators.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
/** A master gain whose gain comes from one modulation chain, per sample. */
class ModulatedGainFx : public MasterEffectProcessor
{
public:
    ModulatedGainFx (MainController* mc, const juce::String& id) : MasterEffectProcessor (mc, id)
    {
        // The order of these two calls decides the child indexes: gain is 0 and pan is 1.
        // Attaching comes last, after both chains exist.
        gain = addModulationChain ("Gain Modulation", BufferedModulatorChain::Normal, Modulation::GainMode);
        pan = addModulationChain ("Pan Modulation", BufferedModulatorChain::Normal, Modulation::PanMode);
        attachModulationChains();
    }

    juce::Identifier getType() const override { return "ModulatedGainFx"; }
    juce::String getDescription() const override { return "modulated gain"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    bool hasTail() const override { return false; }

    // Reads the value at the sample's absolute index in the buffer, not relative to start. The
    // accessor covers both cases, a rendered curve and a constant without a buffer, so no null
    // check is needed here.
    void applyEffect (juce::AudioBuffer<float>& b, int start, int n) override
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = start; i < start + n; ++i)
                b.getWritePointer (c)[i] *= gain->getConstantOrVoiceValue (i);
    }

    BufferedModulatorChain* gain;
    BufferedModulatorChain* pan;
};

struct EffectFixture
{
    EffectFixture() : fx (std::make_unique<ModulatedGainFx> (&mc, "Fx")) {}

    // The effect has to go first, while the controller still exists, and the wait then covers the
    // deletions this has deferred.
    ~EffectFixture()
    {
        fx.reset();
        TreeFixture::waitForDeferredDeletions();
    }

    // Takes a modulator made with new and passes it to the chain's handler. Intensity and polarity
    // are set beforehand, so it joins the chain fully configured.
    template <class M>
    M* add (BufferedModulatorChain* r, M* m, float intensity, bool bipolar = false)
    {
        m->setIntensity (intensity);
        m->setBipolar (bipolar);
        r->getChain()->getHandler()->add (m, nullptr);
        return m;
    }

    MainController mc;
    std::unique_ptr<ModulatedGainFx> fx;
};
} // namespace

TEST (EffectModulation, ChainsAreChildrenPreparedAndRenderedPerBlock)
{
    EffectFixture f;
    auto& fx = *f.fx;
    EXPECT_TRUE (fx.areModulationChainsAttached());
    ASSERT_EQ (fx.getNumChildProcessors(), 2);
    EXPECT_EQ (fx.getChildProcessor (0), fx.gain->getChain());
    EXPECT_EQ (fx.getChildProcessor (1)->getId(), "Pan Modulation");
    EXPECT_EQ (fx.gain->getChain()->getParentProcessor(), &fx);
    EXPECT_EQ (fx.getChildProcessor (2), nullptr);

    // At full intensity 0.5 stays 0.5, so the samples 1.0 and -0.8 become 0.5 and -0.4. The pan
    // modulator's 1.0 at intensity 0.5 gives 0.5.
    auto* lfo = f.add (fx.gain, new FixedTimeVariant (&f.mc, "lfo", 0.5f, Modulation::GainMode), 1.0f);
    f.add (fx.pan, new FixedTimeVariant (&f.mc, "panLfo", 1.0f, Modulation::PanMode), 0.5f, true);
    fx.prepareToPlay (44100.0, 32);
    EXPECT_EQ (fx.gain->getBlockSize(), 32);

    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    buffer.setSample (0, 3, 1.0f);
    buffer.setSample (1, 30, -0.8f);

    {
        // The scope limits the count to the two calls an audio thread would make; preparing and
        // adding may allocate.
        const ScopedAllocationCounter counter;
        fx.renderNextBlock (buffer, 0, 32);
        // Rendering computes the modulation and this call applies it. The gain is applied once:
        // the sample ends at 0.5 and not at 0.25.
        fx.applyEffect (buffer, 0, 32);
        EXPECT_EQ (counter.getNumAllocations(), 0);
    }

    EXPECT_FLOAT_EQ (buffer.getSample (0, 3), 0.5f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 30), -0.4f);
    EXPECT_FLOAT_EQ (fx.pan->getConstantOrVoiceValue (9), 0.5f);

    // A bypassed chain is the neutral constant; the other keeps rendering.
    lfo->setBypassed (true, dispatch::DispatchType::sync);
    fx.renderNextBlock (buffer, 0, 32);
    EXPECT_EQ (fx.gain->getReadPointer (0), nullptr);
    // The neutral value depends on the mode: 1 for a gain, which multiplies, and 0 for a pan, as
    // checked below.
    EXPECT_FLOAT_EQ (fx.gain->getConstantOrVoiceValue (5), 1.0f);
    fx.pan->getChain()->setBypassed (true, dispatch::DispatchType::dontDispatch);
    fx.renderNextBlock (buffer, 0, 32);
    EXPECT_FLOAT_EQ (fx.pan->getConstantOrVoiceValue (5), 0.0f);
}

TEST (EffectModulation, EventsReachVoiceStartModulatorsAndConstantBlocksFlatten)
{
    EffectFixture f;
    auto& fx = *f.fx;
    f.add (fx.gain, new FixedVoiceStart (&f.mc, "velocity", 0.25f, Modulation::GainMode), 1.0f);
    f.add (fx.gain, new FixedEnvelope (&f.mc, "env", 0.5f, Modulation::GainMode), 1.0f);
    // Lets a rendered block whose values are all equal be reduced to a constant, which the null
    // read pointer below shows.
    fx.gain->checkForConstantValues = true;
    fx.prepareToPlay (44100.0, 16);

    // The note comes before the voice start, because the voice-start modulator takes its value
    // from the event.
    fx.handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
    fx.gain->startVoice (0);
    fx.gain->setVoiceStartReferenceValue (0, 0.125f);

    juce::AudioBuffer<float> buffer (2, 16);
    fx.renderNextBlock (buffer, 0, 16);

    // 0.25 from the voice start times 0.5 from the envelope, steady: handed out as a constant.
    EXPECT_EQ (fx.gain->getReadPointer (0), nullptr);
    EXPECT_FLOAT_EQ (fx.gain->getConstantOrVoiceValue (0), 0.125f);
}
