#pragma once

#include "TestNodeFamily.h"

#include <gtest/gtest.h>

#include <vector>

namespace nodeflow::testfamily
{

/** Gives the node tree a "Properties" child holding one "Property" with the id and value. */
inline void addNodeProperty (juce::ValueTree node, const juce::String& id, const juce::var& value)
{
    juce::ValueTree properties (ids::Properties), property (ids::Property);
    property.setProperty (ids::ID, id, nullptr);
    property.setProperty (ids::Value, value, nullptr);
    properties.appendChild (property, nullptr);
    node.appendChild (properties, nullptr);
}

/** A holder with the test family and a capture of creation errors; build() makes the
    network of a tree. Test files derive a fixture of their own name from it. */
struct NetworkFixture : public ::testing::Test
{
    DspNetwork* build (const juce::ValueTree& tree, bool polyphonic = false)
    {
        network = new DspNetwork (holder, tree, polyphonic);
        return network.get();
    }

    /** The node of the id as its type (null when missing or of another type). */
    template <typename T = NodeBase>
    T* node (const juce::String& id) const
    {
        return dynamic_cast<T*> (network->getNodeWithId (id));
    }

    /** Switches the network's undo on with an empty history and opens the first transaction. */
    juce::UndoManager& enableUndo()
    {
        network->setUndoEnabled (true);
        auto* um = network->getUndoManager();
        um->clearUndoHistory();
        um->beginNewTransaction();
        return *um;
    }

    /** Prepares with the channel count first, then rate and block size. */
    void prepare (double sampleRate, int blockSize, int numChannels = 2)
    {
        network->setNumChannels (numChannels);
        network->prepareToPlay (sampleRate, (double) blockSize);
    }

    /** The test signal: channel c, sample i holds 1 + c + i / 1000. */
    static float input (int c, int i) { return 1.0f + (float) c + (float) i / 1000.0f; }

    /** Runs the node in place on a block of the test signal and returns the block. */
    static std::vector<std::vector<float>> runBlock (NodeBase& n, int numChannels, int numSamples,
                                                     quor::QuorEvent* events = nullptr, int numEvents = 0)
    {
        std::vector<std::vector<float>> audio ((size_t) numChannels, std::vector<float> ((size_t) numSamples));
        std::vector<float*> channels;

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numSamples; ++i)
                audio[(size_t) c][(size_t) i] = input (c, i);

            channels.push_back (audio[(size_t) c].data());
        }

        ProcessBlockData d;
        d.data = channels.data();
        d.numChannels = numChannels;
        d.numSamples = numSamples;
        d.events = events;
        d.numEvents = numEvents;
        n.process (d);
        return audio;
    }

    /** A silent stereo block of room for maxSamples; `data` starts with the given length. */
    struct SilentStereoBlock
    {
        SilentStereoBlock (int maxSamples, int numSamples) : buffer (2, maxSamples)
        {
            buffer.clear();
            data.data = channels;
            data.numChannels = 2;
            data.numSamples = numSamples;
        }

        juce::AudioBuffer<float> buffer;
        float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
        ProcessBlockData data;
    };

    CreationErrors errors;
    Holder holder;
    DspNetwork::Ptr network;
};

} // namespace nodeflow::testfamily
