#pragma once

#include "project/nodes/Factory.h"
#include "tools/complex_data/SimpleRingBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>
#include <vector>

namespace quor::bench
{

/** The product's clipper node on its own, as the master effect holds it: a display ring bound
    to each display buffer it asks for (so it does the same work), every parameter at its
    default but those named in the settings (plain values), prepared for stereo blocks. */
struct BareClipperNode
{
    using Settings = std::vector<std::pair<const char*, double>>;

    BareClipperNode (double sampleRate, int blockSize, const Settings& settings)
    {
        factory.initOpaqueNode (&node, 0, false);

        for (int i = 0; i < node.numDataObjects[(int) sigex::ExternalData::DataType::DisplayBuffer]; ++i)
        {
            auto* ring = rings.add (new quor::SimpleRingBuffer());
            ring->setRingBufferSize (1, 512);
            node.setExternalData (sigex::ExternalData (ring), i);
        }

        for (const auto& p : node.parameters)
        {
            auto value = (double) p.defaultValue;

            for (const auto& [name, setting] : settings)
                if (p.getName() == name)
                    value = setting;

            p.callback.call (value);
        }

        node.prepare ({ sampleRate, blockSize, 2, nullptr });
    }

    ~BareClipperNode() { node.destroyObject(); }

    void process (float** channels, int numSamples)
    {
        nodeflow::ProcessBlockData d { channels, nullptr, numSamples, 0, 2 };
        node.process (d);
    }

    void process (juce::AudioBuffer<float>& block)
    {
        float* ch[2] = { block.getWritePointer (0), block.getWritePointer (1) };
        process (ch, block.getNumSamples());
    }

    project::Factory factory;
    nodeflow::OpaqueNode node;
    juce::ReferenceCountedArray<quor::SimpleRingBuffer> rings;
};

} // namespace quor::bench
