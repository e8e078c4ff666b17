#pragma once

#include "core/main_controller/MainController.h"

#include <atomic>
#include <vector>

namespace quor::test
{

/** A root that multiplies its input by a gain and records what each render saw. */
struct GainRoot : public EngineRoot
{
    void prepareToPlay (double sampleRate, int blockSize) override
    {
        preparedRate = sampleRate;
        preparedBlockSize = blockSize;
        renderedLengths.reserve (4096);
    }

    void renderNextBlock (juce::AudioBuffer<float>& buffer, const QuorEventBuffer&) override
    {
        buffer.applyGain (gain);

        if (recordLengths && renderedLengths.size() < renderedLengths.capacity())
            renderedLengths.push_back (buffer.getNumSamples());

        numRenders.fetch_add (1);
    }

    bool hasActiveVoices() const override { return activeVoices.load(); }
    void resetAllVoices() override { activeVoices.store (false); numResets.fetch_add (1); }

    float gain = 1.0f;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    bool recordLengths = false;
    std::vector<int> renderedLengths;
    std::atomic<int> numRenders { 0 };
    std::atomic<int> numResets { 0 };
    std::atomic<bool> activeVoices { false };
};

/** A main controller with a test chain and a settable play head. */
class TestController : public MainController
{
public:
    EngineRoot* getEngineRoot() override { return &root; }
    juce::AudioPlayHead* getEnginePlayHead() const override { return playHead; }

    void handleHostMidi (const juce::MidiBuffer& midi, int numSamples) override
    {
        for (const auto m : midi)
            if (hostMidiPositions.size() < hostMidiPositions.capacity())
                hostMidiPositions.push_back ({ getChunkOffset(), m.samplePosition, numSamples });
    }

    struct MidiSeen { int chunkOffset, position, blockLength; };

    TestController() { hostMidiPositions.reserve (256); }

    GainRoot root;
    juce::AudioPlayHead* playHead = nullptr;
    std::vector<MidiSeen> hostMidiPositions;
};

} // namespace quor::test
