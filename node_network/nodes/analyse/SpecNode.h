#pragma once

#include "node_network/core/NodeBase.h"

#include <array>
#include <atomic>

namespace nodeflow::analyse
{

/** The "analyse.specs" node: a node of its own that passes the signal unchanged and records
    what its position in the network receives: the processing setup of the last preparation
    (channels, sample rate, block size, voices), whether MIDI reaches it, and per channel the
    signed sample of largest magnitude of the last block (or the last frame's samples).

    Its creation lists "specs" under "UncompileableNode" (a network holding it is not turned
    into compiled code). The same node serves monophonic and polyphonic networks.

    Thread contract: prepare, process, processFrame and reset run on the audio thread (prepare
    also under the network's preparation) and write atomics; the box reads them on the message
    thread. A picture may show the levels of different blocks side by side. */
class SpecNode : public NodeBase
{
public:
    static constexpr int maxNumChannels = 16;

    SpecNode (DspNetwork* network, juce::ValueTree tree);

    static juce::Identifier getStaticId();
    static NodeBase* createNode (DspNetwork* network, juce::ValueTree tree) { return new SpecNode (network, tree); }

    void prepare (PlaybackSpecs specs) override;
    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override;
    void reset() override;

    /** The box is 256 x 150 at the point, through the common node bounds (title, help). */
    juce::Rectangle<int> getGraphBox (juce::Point<int> topLeft) const override { return getGraphBounds ({ topLeft.x, topLeft.y, 256, 150 }); }

    /** The signed sample of largest magnitude (the maximum on a tie); 0 for no samples. */
    static float getLargestSample (const float* data, int numSamples) noexcept;

    /** A level as a float literal: "-0.75f", "1.f", "0.f". */
    static juce::String toFloatLiteral (float v);

    /** The label and value texts the box shows, in order ("Channel Amount: ", "2\n", ...). */
    juce::StringArray getTextRows() const;

    float getValue (int channel) const noexcept;
    int getNumChannels() const noexcept { return numChannels.load(); }

private:
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> blockSize { 0 }, numChannels { 0 };
    std::atomic<VoiceIndexHandler*> voiceHandler { nullptr };
    std::atomic<bool> receivesMidi { false };
    std::array<std::atomic<float>, maxNumChannels> values {};
};

} // namespace nodeflow::analyse
