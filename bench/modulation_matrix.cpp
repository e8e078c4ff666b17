// The script modulation matrix on the audio path: 16 connections (four LFOs, two on each of
// eight parameter targets, the attributes of eight gain effects) against the same four LFOs
// driving the same attributes directly, one block of 512 samples per call. Both halves render
// their own global modulator container (equal modulators); the measured half's container
// feeds the LFOs into their cables, whose matrix cables combine them and set the attributes;
// the baseline reads the LFOs' last values and sets the attributes itself. Target <= 1.5.
// The block path is also checked for allocations (it must make none).
//
// Usage: bench_modulation_matrix [blocks per round, default 2000] [rounds, default 31]

#include "bench/BenchArguments.h"
#include "bench/PairedRatio.h"
#include "core/main_controller/MainController.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/GainEffect.h"
#include "modules/modulators/LfoModulator.h"
#include "scripting/api_objects/ScriptModulationMatrix.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptingTypes.h"
#include "test_support/quor_test/AllocationCounter.h"

#include <cstdio>
#include <thread>

namespace modulation_matrix_bench
{
using namespace quor;
using Matrix = ScriptingObjects::ScriptModulationMatrix;

constexpr int numSources = 4, numTargets = 8, blockSize = 512;

GlobalModulatorContainer* makeContainer (MainController& mc, const juce::String& id)
{
    auto* c = dynamic_cast<GlobalModulatorContainer*> (createModuleInChain (mc.getMainSynthChain(), "GlobalModulatorContainer", -1));
    c->setId (id);
    auto* handler = c->getModulatorChain()->getHandler();
    handler->remove (handler->getProcessor (0));

    for (int i = 0; i < numSources; ++i)
    {
        auto* lfo = createModuleInChain (c, "LFO", ModulatorSynth::GainModulation);
        lfo->setId (id + "Lfo" + juce::String (i));
        lfo->setAttribute (LfoModulator::Frequency, 1.0f + (float) i, dispatch::DispatchType::dontDispatch);
    }

    return c;
}

void renderBlock (MainController& mc, GlobalModulatorContainer& c, juce::AudioBuffer<float>& buffer)
{
    static const QuorEventBuffer none;
    const juce::ScopedLock sl (mc.getAudioLockSection());
    c.renderNextBlock (buffer, none);
}

} // namespace modulation_matrix_bench

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    using namespace modulation_matrix_bench;
    juce::ScopedJuceInitialiser_GUI juce;

    const int blocks = arguments.wholeNumber (1, 2000, 10);
    const int rounds = arguments.wholeNumber (2, 31, 1, 1000);

    registerModuleTypes();
    registerScriptingTypes();
    MainController mc;
    auto* direct = makeContainer (mc, "Direct");
    auto* matrixContainer = makeContainer (mc, "Matrix");

    GainEffect* gains[numTargets];

    for (int t = 0; t < numTargets; ++t)
    {
        gains[t] = dynamic_cast<GainEffect*> (createModuleInChain (mc.getMainSynthChain(), "SimpleGain", ModulatorSynth::EffectChain));
        gains[t]->setId ("Gain" + juce::String (t));
    }

    // The interface: a script processor whose content holds one 0..1 knob per target.
    auto* script = new JavascriptMidiProcessor (&mc, "Interface");
    mc.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    for (int t = 0; t < numTargets; ++t)
    {
        auto* knob = script->getScriptingContent()->addComponent<ScriptSlider> ("Knob" + juce::String (t), 0, 0);
        knob->setPropertyValue (ScriptComponent::min, 0.0, juce::dontSendNotification);
        knob->setPropertyValue (ScriptComponent::max, 1.0, juce::dontSendNotification);
    }

    Matrix::Ptr matrix (new Matrix (script, "Matrix"));

    for (int t = 0; t < numTargets; ++t)
    {
        auto* d = new juce::DynamicObject();
        d->setProperty ("ID", "T" + juce::String (t));
        d->setProperty ("Target", "Gain" + juce::String (t));
        d->setProperty ("Component", "Knob" + juce::String (t));
        d->setProperty ("Parameter", "Delay");
        d->setProperty ("Mode", "Unipolar");
        matrix->addParameterTarget (juce::var (d));

        for (int k = 0; k < 2; ++k)
        {
            const auto source = "MatrixLfo" + juce::String ((t + k) % numSources);
            matrix->connect (source, "T" + juce::String (t), true);
            matrix->updateIntensity (source, "T" + juce::String (t), 0.5);
        }
    }

    // Declared from native code after the script's init: the matrix reports that on the
    // console (the two "at onInit" lines) and still takes the targets, as a native caller's
    // declaration does.
    const int numConnections = matrix->getConnectionData ("").size();
    std::printf ("targets %d, connections %d\n", matrix->getNumTargets(), numConnections);

    if (matrix->getNumTargets() != numTargets || numConnections != 2 * numTargets)
        return 1;

    mc.prepareToPlay (48000.0, blockSize);

    // Bypass settles through asynchronous notifications: un-bypass the direct container's
    // LFOs as the matrix did its own.
    for (int i = 0; i < numSources; ++i)
        findProcessorWithId (direct, "DirectLfo" + juce::String (i))->setBypassed (false, dispatch::DispatchType::dontDispatch);

    juce::AudioBuffer<float> buffer (2, blockSize);

    auto directBlock = [&] {
        renderBlock (mc, *direct, buffer);
        const ReadWriteSpinLock::ScopedReadLock sl (direct->getDataLock());
        float last[numSources];

        for (int i = 0; i < numSources; ++i)
        {
            auto* lfo = dynamic_cast<Modulator*> (direct->getModulatorChain()->getHandler()->getProcessor (i));
            auto* values = direct->getTimeVariantValues (lfo, 0, blockSize);
            last[i] = values != nullptr ? values[blockSize - 1] : 0.0f;
        }

        // What the matrix computes: base 0, then two Unipolar connections of intensity 0.5.
        for (int t = 0; t < numTargets; ++t)
        {
            double b = 0.0;

            for (int k = 0; k < 2; ++k)
                b = juce::jlimit (0.0, 1.0, 0.5 * last[(t + k) % numSources] + b);

            gains[t]->setAttribute (GainEffect::Delay, (float) b, dispatch::DispatchType::dontDispatch);
        }
    };

    auto matrixBlock = [&] { renderBlock (mc, *matrixContainer, buffer); };

    int allocations = 0;
    double ratio = 0.0;

    std::thread ([&] {
        mc.getKillStateHandler().addAudioThreadId();

        {
            const test::ScopedAllocationCounter counter;

            for (int i = 0; i < 200; ++i)
                matrixBlock();

            allocations = counter.getNumAllocations();
        }

        ratio = quor::bench::medianPairedRatio (
            rounds,
            [&] { for (int i = 0; i < blocks; ++i) directBlock(); },
            [&] { for (int i = 0; i < blocks; ++i) matrixBlock(); });
    }).join();

    std::printf ("modulation matrix, 16 connections on 8 parameter targets vs direct: %.3f (target <= 1.5)\n", ratio);
    std::printf ("allocations in 200 matrix blocks: %d (must be 0)\n", allocations);
    std::printf ("attribute of the first target after the run: %.4f\n", (double) gains[0]->getAttribute (GainEffect::Delay));

    matrix = nullptr;
    return allocations == 0 ? 0 : 1;
}
