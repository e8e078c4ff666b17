#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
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
