#pragma once

#include "core/main_controller/MainController.h"
#include "core/processors/MasterEffectProcessor.h"
#include "core/tests/BareMasterEffect.h"
#include "core/processors/ModulatorSynthChain.h"

#include "quor_test/AllocationCounter.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace quor::test
{

/** What the test controller's main chain records: a master effect multiplies the host's
    audio by `gain` and notes each render (its length and the engine's position, if asked); a
    child synth reports `activeVoices` and counts its voice resets. */
struct GainRoot
{
    float gain = 1.0f;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    bool recordLengths = false;
    std::vector<int> renderedLengths;
    bool recordPositions = false;
    std::vector<juce::AudioPlayHead::CurrentPositionInfo> renderedPositions; ///< the engine's position at each render
    std::function<void (MainController&)> duringRender; ///< called in each render, as a script inside the block would
    std::atomic<int> numRenders { 0 };
    std::atomic<int> numResets { 0 };
    std::atomic<bool> activeVoices { false };
};

/** The master effect of GainRoot: whole buffer, every channel, no routing or bypass ramps. */
class GainRootFx : public BareMasterEffect
{
public:
    GainRootFx (MainController* mc, GainRoot& r) : BareMasterEffect (mc, "GainRootFx", "GainRootFx", "test gain"), root (r) {}

    void prepareToPlay (double sampleRate, int blockSize) override
    {
        MasterEffectProcessor::prepareToPlay (sampleRate, blockSize);
        root.preparedRate = sampleRate;
        root.preparedBlockSize = blockSize;
        root.renderedLengths.reserve (4096);
        root.renderedPositions.reserve (4096);
    }

    void processWholeBuffer (juce::AudioBuffer<float>& buffer) override
    {
        buffer.applyGain (root.gain);

        if (root.recordLengths && root.renderedLengths.size() < root.renderedLengths.capacity())
            root.renderedLengths.push_back (buffer.getNumSamples());

        if (root.recordPositions && root.renderedPositions.size() < root.renderedPositions.capacity())
            root.renderedPositions.push_back (getMainController()->getLastPosition());

        if (root.duringRender)
            root.duringRender (*getMainController());

        root.numRenders.fetch_add (1);
    }

private:
    GainRoot& root;
};

/** The child synth of GainRoot: no voices of its own, only the activity flag. */
class GainRootVoices : public ModulatorSynth
{
public:
    GainRootVoices (MainController* mc, GainRoot& r) : ModulatorSynth (mc, "GainRootVoices", 1), root (r)
    {
        wireGainAndPitchChains();
    }

    juce::Identifier getType() const override { return "GainRootVoices"; }
    juce::String getDescription() const override { return "test voices"; }
    bool areVoicesActive() const override { return root.activeVoices.load(); }

    void resetAllVoices() override
    {
        root.activeVoices = false;
        root.numResets.fetch_add (1);
    }

private:
    GainRoot& root;
};

/** A main controller whose main chain holds the GainRoot effect and synth, with a settable
    play head. */
class TestController : public MainController
{
public:
    juce::AudioPlayHead* getEnginePlayHead() const override { return playHead; }

    void handleHostMidi (const juce::MidiBuffer& midi, int numSamples) override
    {
        for (const auto m : midi)
            if (hostMidiPositions.size() < hostMidiPositions.capacity())
                hostMidiPositions.push_back ({ getChunkOffset(), m.samplePosition, numSamples });
    }

    struct MidiSeen { int chunkOffset, position, blockLength; };

    TestController()
    {
        hostMidiPositions.reserve (256);
        getMainSynthChain()->getEffectChain()->getHandler()->add (new GainRootFx (this, root), nullptr);
        getMainSynthChain()->getHandler()->add (new GainRootVoices (this, root), nullptr);
    }

    GainRoot root;
    juce::AudioPlayHead* playHead = nullptr;
    std::vector<MidiSeen> hostMidiPositions;
};

/** Runs f on a thread of its own (as a host's audio thread) and returns the allocations it
    made there, malloc and its kin counted too. */
inline int allocationsOnAnotherThread (const std::function<void()>& f)
{
    int allocations = -1;

    std::thread audio ([&] {
        const ScopedAllocationCounter counter;
        f();
        allocations = counter.getNumAllocations();
    });
    audio.join();
    return allocations;
}

} // namespace quor::test
