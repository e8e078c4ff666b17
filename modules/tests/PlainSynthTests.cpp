#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/VoiceEffectProcessor.h"
#include "modules/ModuleTypes.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/synths/NoiseSynth.h"
#include "modules/synths/SilentSynth.h"
#include "core/processors/TreeServices.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace quor;

namespace plain_synth_tests
{
void startEngineRunning (MainController& mc)
{
    std::thread ([&mc] {
        auto& k = mc.getKillStateHandler();
        k.advanceKillState();
        k.endOfBlock();
    }).join();
}

/** Declared after the controller and before its processors: once they are gone, runs the
    message loop until their deferred deletions ran, while the controller lives. */
struct DeletionWaiter
{
    ~DeletionWaiter() { test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000); }
};

/** Renders three blocks of 256 samples at 44.1 kHz with a note-on in the first. */
juce::AudioBuffer<float> playNote (MainController& mc, ModulatorSynth& synth)
{
    synth.prepareToPlay (44100.0, 256);
    startEngineRunning (mc);

    juce::AudioBuffer<float> out (2, 3 * 256);
    out.clear();

    for (int block = 0; block < 3; ++block)
    {
        float* channels[2] = { out.getWritePointer (0, block * 256), out.getWritePointer (1, block * 256) };
        juce::AudioBuffer<float> view (channels, 2, 256);
        QuorEventBuffer events;

        if (block == 0)
            events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));

        const juce::ScopedLock sl (mc.getAudioLockSection());
        synth.renderNextBlock (view, events);
    }

    return out;
}
/** A polyphonic effect that adds 0.25 to every channel of the voice's range; its tail is
    active while the test says so. */
class LevelVoiceFx : public VoiceEffectProcessor
{
public:
    LevelVoiceFx (MainController* mc, const juce::String& id, int voices) : VoiceEffectProcessor (mc, id, voices) {}
    juce::Identifier getType() const override { return "LevelVoiceFx"; }
    juce::String getDescription() const override { return "level"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    bool hasTail() const override { return true; }
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}

    void applyEffect (int, juce::AudioBuffer<float>& buffer, int start, int n) override
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::add (buffer.getWritePointer (c, start), 0.25f, n);
    }

    void setTailActive (bool on) noexcept { tailActive = on; }
};

/** One block of 256 samples with the events, under the audio lock. */
juce::AudioBuffer<float> renderBlock (MainController& mc, ModulatorSynth& synth, const QuorEventBuffer& events = {})
{
    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    const juce::ScopedLock sl (mc.getAudioLockSection());
    synth.renderNextBlock (out, events);
    return out;
}
} // namespace plain_synth_tests

TEST (PlainSynths, ConstructionSetsVoicesSoundAndBypassedChains)
{
    registerModuleTypes();
    MainController mc;
    auto* factory = mc.getMainSynthChain()->getFactoryType();

    struct Row { juce::Identifier type; bool gainBypassed; bool pitchBypassed; };
    const Row rows[] = { { NoiseSynth::typeId, false, true }, { SilentSynth::typeId, true, true } };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.type.toString());
        const int index = factory->getProcessorTypeIndex (r.type);
        ASSERT_GT (index, 0);
        std::unique_ptr<Processor> p (factory->createProcessor (index, "synth"));
        auto* synth = dynamic_cast<ModulatorSynth*> (p.get());
        ASSERT_NE (synth, nullptr);

        EXPECT_EQ (synth->getType(), r.type);
        EXPECT_EQ (synth->getNumVoices(), 256) << "the root chain's voice count";
        EXPECT_EQ (synth->getNumSounds(), 1);
        EXPECT_EQ (synth->getNumParameters(), 4);
        EXPECT_EQ (synth->getGainChain()->isBypassed(), r.gainBypassed);
        EXPECT_EQ (synth->getPitchChain()->isBypassed(), r.pitchBypassed);
        EXPECT_FALSE (synth->getEffectChain()->isBypassed());
    }
}

TEST (PlainSynths, NoiseVoicesPlayBoundedNoiseAndSilentVoicesNothing)
{
    using namespace plain_synth_tests;
    {
        MainController mc;
        DeletionWaiter waiter; // the envelope is deleted through the message loop
        NoiseSynth noise (&mc, "Noise", 4);
        noise.getGainChain()->getHandler()->add (new SimpleEnvelope (&mc, "Env", 4, Modulation::GainMode), nullptr);
        noise.setGain (1.0f);
        const auto out = playNote (mc, noise);

        EXPECT_GT (out.getMagnitude (0, 256, 512), 0.1f);
        EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), 1.0f);

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out.getSample (0, i)));
            ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << "one value on both channels";
        }
    }
    {
        MainController mc;
        SilentSynth silent (&mc, "Silent", 4);
        const auto out = playNote (mc, silent);
        EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
    }
}

TEST (PlainSynths, SilentVoicesRenderThePolyphonicEffectsUntilNoTailIsLeft)
{
    using namespace plain_synth_tests;
    MainController mc;
    DeletionWaiter waiter;
    SilentSynth silent (&mc, "Silent", 4);
    silent.setGain (1.0f);
    auto* fx = new LevelVoiceFx (&mc, "Level", 4);
    silent.getEffectChain()->getHandler()->add (fx, nullptr);
    fx->setTailActive (true);

    // The voice's own samples are silence; the effect's level is all that sounds, on both
    // sides, for as long as the tail holds the voice.
    const auto held = playNote (mc, silent);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < held.getNumSamples(); ++i)
            ASSERT_EQ (held.getSample (c, i), 0.25f) << c << " " << i;

    EXPECT_EQ (silent.getNumActiveVoices(), 1);

    // The gain chain switched on (with an envelope that would hold the voice) does not keep
    // it: without a tail the voice renders its block and ends.
    silent.getGainChain()->setBypassed (false, dispatch::DispatchType::dontDispatch);
    silent.getGainChain()->getHandler()->add (new SimpleEnvelope (&mc, "Env", 4, Modulation::GainMode), nullptr);
    fx->setTailActive (false);
    EXPECT_EQ (renderBlock (mc, silent).getMagnitude (0, 0, 256), 0.25f);
    EXPECT_EQ (silent.getNumActiveVoices(), 0);
    EXPECT_EQ (renderBlock (mc, silent).getMagnitude (0, 0, 256), 0.0f);

    // A killed voice ends once its fade is silent, tail or not.
    fx->setTailActive (true);
    QuorEventBuffer on;
    on.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 64, 100, 1));
    renderBlock (mc, silent, on);
    ASSERT_EQ (silent.getNumActiveVoices(), 1);
    silent.killAllVoices();

    for (int b = 0; b < 100 && silent.getNumActiveVoices() > 0; ++b)
        renderBlock (mc, silent);

    EXPECT_EQ (silent.getNumActiveVoices(), 0);
}

TEST (PlainSynths, SilentSynthsFollowTheirMatrixChannelCount)
{
    using namespace plain_synth_tests;
    registerModuleTypes();
    MainController mc;
    DeletionWaiter waiter;
    SilentSynth silent (&mc, "Silent", 4);
    auto* gain = dynamic_cast<RoutableProcessor*> (createModuleInChain (&silent, "SimpleGain", ModulatorSynth::EffectChain));
    ASSERT_NE (gain, nullptr);

    // Before any sample rate: only the buffer and the effects' matrices change.
    silent.getMatrix().setNumSourceChannels (4);
    EXPECT_EQ (silent.getInternalBuffer().getNumChannels(), 4);
    EXPECT_EQ (gain->getMatrix().getNumSourceChannels(), 4);
    EXPECT_EQ (gain->getMatrix().getNumDestinationChannels(), 4);
    EXPECT_EQ (silent.getVoice (0)->getVoiceBuffer().getNumChannels(), 2) << "voices wait for a rate";

    // Prepared with a block of 250: the voices take the count, padded to 252 samples.
    silent.prepareToPlay (44100.0, 250);
    EXPECT_EQ (silent.getVoice (3)->getVoiceBuffer().getNumChannels(), 4);
    EXPECT_EQ (silent.getVoice (3)->getVoiceBuffer().getNumSamples(), 252);

    // With a rate: every voice is prepared again for the new count.
    silent.getMatrix().setNumSourceChannels (6);
    EXPECT_EQ (silent.getInternalBuffer().getNumChannels(), 6);
    EXPECT_GE (silent.getInternalBuffer().getNumSamples(), 250);

    for (int v = 0; v < silent.getNumVoices(); ++v)
    {
        EXPECT_EQ (silent.getVoice (v)->getVoiceBuffer().getNumChannels(), 6) << v;
        EXPECT_EQ (silent.getVoice (v)->getVoiceBuffer().getNumSamples(), 252) << v;
    }

    EXPECT_EQ (gain->getMatrix().getNumDestinationChannels(), 6);
}
