#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/data/NodeDataBase.h"

#include <array>

namespace nodeflow::testnodes
{

/** Counts constructions and destructions of the test node types. */
struct LifeCount
{
    static inline int constructed = 0;
    static inline int destroyed = 0;

    static void clear() { constructed = destroyed = 0; }
};

/** A stereo gain node with two parameters, one data slot and a modulation output:
    every slot of the opaque node has something to forward to. */
struct GainNode : public data::base
{
    static constexpr int NumChannels = 2;
    static juce::String getDescription() { return "multiplies the signal"; }
    static constexpr bool hasTail() { return false; }
    static constexpr bool isSuspendedOnSilence() { return true; }
    static constexpr bool isProcessingQuorEvent() { return true; }
    static constexpr bool isNormalisedModulation() { return true; }

    GainNode() { ++LifeCount::constructed; }
    ~GainNode() override { ++LifeCount::destroyed; }

    void prepare (PlaybackSpecs s) { specs = s; ++numPrepares; }
    void reset() { ++numResets; }

    void process (ProcessBlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.data[c][i] *= muted ? 0.0f : gain;

        lastBlockPeak = gain;
        modulationChanged = true;
    }

    void processFrame (MonoFrame& f) { f[0] *= gain; }
    void processFrame (StereoFrame& f) { f[0] *= gain; f[1] *= gain; }

    void initialise (NodeBase* n) { hostNode = n; }

    void handleEvent (quor::QuorEvent&) { ++numEvents; }

    void setExternalData (const sigex::ExternalData& d, int index) override
    {
        data::base::setExternalData (d, index);
        lastDataIndex = index;
    }

    int handleModulation (double& v)
    {
        if (! modulationChanged)
            return 0;

        modulationChanged = false;
        v = lastBlockPeak;
        return 1;
    }

    void setGain (double v) { gain = (float) v; }
    void setMute (double v) { muted = v > 0.5; }

    void createParameters (ParameterDataList& list)
    {
        // Declared out of order on purpose: the opaque node sorts them.
        ParameterDescription mute ("Mute");
        mute.index = 1;
        mute.setValueNames ({ "Off", "On" });
        mute.callback.bind<&GainNode::setMute> (*this);
        list.add (mute);

        ParameterDescription g ("Gain", { 0.0, 2.0 });
        g.index = 0;
        g.defaultValue = 1.0f;
        g.callback.bind<&GainNode::setGain> (*this);
        list.add (g);
    }

    PlaybackSpecs specs;
    float gain = 1.0f;
    bool muted = false;
    int numPrepares = 0, numResets = 0, numEvents = 0, lastDataIndex = -1;
    NodeBase* hostNode = nullptr;
    float lastBlockPeak = 0.0f;
    bool modulationChanged = false;
};

/** A node with no operations at all. */
struct EmptyNode
{
};

/** Objects just below and at the size where storage moves to the heap. */
template <int N>
struct SizedNode
{
    SizedNode() { ++LifeCount::constructed; }
    ~SizedNode() { ++LifeCount::destroyed; }

    std::array<uint8_t, N> bytes;
};

} // namespace nodeflow::testnodes
