#include "ModulatorTestSupport.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "core/processors/ModuleTree.h"
#include "modules/ModuleTypes.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/synths/AudioLooper.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;

namespace end_to_end_tests
{
juce::ValueTree modulatorNode (const char* type, const char* id, std::initializer_list<std::pair<const char*, double>> properties)
{
    juce::ValueTree node (module_tree::ids::Processor);
    node.setProperty (module_tree::ids::Type, type, nullptr);
    node.setProperty (module_tree::ids::ID, id, nullptr);

    for (const auto& [key, value] : properties)
        node.setProperty (key, value, nullptr);

    return node;
}

juce::String e2eNum (double v) { return juce::String (v, 9); }
} // namespace end_to_end_tests

using namespace end_to_end_tests;

TEST (ModulatorEndToEnd, ALooperWithAnAhdsrAndAnLfoRestoredFromATreeRendersTheProductOfTheModels)
{
    registerModuleTypes();
    MainController mc;

    // Let the kill-state handler leave its initial state, so the synth handles its events.
    std::thread ([&mc] {
        auto& k = mc.getKillStateHandler();
        k.advanceKillState();
        k.endOfBlock();
    }).join();

    auto* factory = mc.getMainSynthChain()->getFactoryType();
    std::unique_ptr<Processor> made (factory->createProcessor (factory->getProcessorTypeIndex (AudioLooper::typeId), "Loop"));
    auto* looper = dynamic_cast<AudioLooper*> (made.get());
    ASSERT_NE (looper, nullptr);

    // The looper's tree with an AHDSR and an LFO in its gain chain.
    auto tree = looper->saveToValueTree();
    auto children = tree.getChildWithName (module_tree::ids::ChildProcessors);
    juce::ValueTree gainNode;

    for (auto c : children)
        if (c[module_tree::ids::ID].toString() == looper->getGainChain()->getId())
            gainNode = c;

    ASSERT_TRUE (gainNode.isValid());
    auto gainChildren = gainNode.getOrCreateChildWithName (module_tree::ids::ChildProcessors, nullptr);
    gainChildren.appendChild (modulatorNode ("AHDSR", "Env", { { "Attack", 15.0 }, { "AttackLevel", 0.0 }, { "Hold", 5.0 }, { "Decay", 40.0 },
                                                              { "Sustain", -6.0 }, { "Release", 25.0 }, { "AttackCurve", 0.3 }, { "DecayCurve", 0.0 },
                                                              { "Intensity", 1.0 } }), nullptr);
    gainChildren.appendChild (modulatorNode ("LFO", "Lfo", { { "TempoSync", 0.0 }, { "Frequency", 8.0 }, { "FadeIn", 100.0 }, { "WaveformType", 1.0 },
                                                            { "Legato", 1.0 }, { "SmoothingTime", 5.0 }, { "Intensity", 1.0 } }), nullptr);
    tree.setProperty ("LoopEnabled", 1.0, nullptr);

    looper->loadFromValueTree (tree);
    ASSERT_EQ (looper->getGainChain()->getHandler()->getNumProcessors(), 2);
    auto* env = dynamic_cast<AhdsrEnvelope*> (looper->getGainChain()->getHandler()->getProcessor (0));
    ASSERT_NE (env, nullptr);
    ASSERT_NE (dynamic_cast<LfoModulator*> (looper->getGainChain()->getHandler()->getProcessor (1)), nullptr);
    EXPECT_FLOAT_EQ (env->getAttribute (AhdsrEnvelope::AttackCurve), 0.3f);

    mc.getMainSynthChain()->getHandler()->add (made.release(), nullptr);

    // A file of constant 1.0 at the engine rate.
    juce::AudioBuffer<float> ones (2, 48000);
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, 48000);
    juce::FloatVectorOperations::fill (ones.getWritePointer (1), 1.0f, 48000);
    looper->getAudioFileBuffer().loadFromBuffer (ones, 48000.0);
    looper->setGain (1.0f);
    mc.prepareToPlay (48000.0, 512);

    const int n = 24000;
    const int off = 14000; // rounded up to the next block boundary below
    std::vector<float> left;
    QuorEventBuffer events;
    int offAt = -1;

    for (int pos = 0, b = 0; pos < n; ++b)
    {
        const int len = juce::jmin (test::oddBlocks()[(size_t) b % test::oddBlocks().size()], n - pos);
        juce::AudioBuffer<float> buffer (2, len);
        buffer.clear();
        events.clear();

        if (pos == 0)
            events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 64, 127, 1));

        if (offAt < 0 && pos >= off)
        {
            events.addEvent (QuorEvent (QuorEvent::Type::NoteOff, 64, 0, 1));
            offAt = pos;
        }

        {
            const juce::ScopedLock sl (mc.getAudioLockSection());
            looper->renderNextBlock (buffer, events);
        }

        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + len);
        pos += len;
    }

    // The models: the envelope (its first tick is the start value, the audio begins with the
    // second) and the LFO (restored before the preparation, its intensity does not ramp in).
    const auto ahdsr = test::runModulatorModel ("ahdsr", test::params ({
        { "sr", "48000" }, { "n", juce::String (n + 1) }, { "off", juce::String (offAt + 1) }, { "attack", "15" },
        { "level", e2eNum (env->getCore().attackLevel) }, { "hold", "5" }, { "decay", "40" }, { "sustain", e2eNum (env->getCore().sustain) },
        { "release", "25" }, { "attackcurve", "0.3" }, { "decaycurve", "0" } }));
    const auto lfo = test::runModulatorModel ("lfo", test::params ({ { "sr", "48000" }, { "n", juce::String (n) }, { "freq", "8" }, { "fade", "100" },
                                                                     { "smooth", "5" } }));
    ASSERT_EQ (ahdsr.size(), (size_t) n + 1);
    ASSERT_EQ (lfo.size(), (size_t) n);

    double worst = 0.0;
    size_t worstAt = 0;

    for (size_t i = 0; i < (size_t) n; ++i)
    {
        const double expected = ahdsr[i + 1] * lfo[i];
        const double d = std::abs ((double) left[i] - expected);

        if (d > worst)
        {
            worst = d;
            worstAt = i;
        }
    }

    EXPECT_LT (worst, 1.0e-6) << "at sample " << worstAt << ": " << left[worstAt] << " vs " << ahdsr[worstAt + 1] * lfo[worstAt];
    EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.4f) << "the voice played";
}
