#pragma once

#include "TestNodeFamily.h"

#include <gtest/gtest.h>

namespace nodeflow::testfamily
{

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

    /** Prepares with the channel count first, then rate and block size. */
    void prepare (double sampleRate, int blockSize, int numChannels = 2)
    {
        network->setNumChannels (numChannels);
        network->prepareToPlay (sampleRate, (double) blockSize);
    }

    CreationErrors errors;
    Holder holder;
    DspNetwork::Ptr network;
};

} // namespace nodeflow::testfamily
