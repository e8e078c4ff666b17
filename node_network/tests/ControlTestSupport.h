#pragma once

#include "NetworkTestFixture.h"
#include "NumpyReference.h"

#include "node_network/nodes/InterpretedNode.h"

#include <cmath>
#include <limits>
#include <vector>

namespace nodeflow::testfamily
{

/** A target that keeps every value it is sent (room reserved: it allocates nothing). */
struct ValueSink : public parameter::dynamic_base
{
    ValueSink() { values.reserve (1 << 16); }

    void call (double v) noexcept override
    {
        if (values.size() < values.capacity())
            values.push_back (v);
    }

    std::vector<double> take()
    {
        auto v = values;
        values.clear();
        return v;
    }

    std::vector<double> values;
};

/** The non-finite and huge values every parameter of the library must survive. */
inline const std::vector<double>& getBadParameterValues()
{
    static const std::vector<double> values { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity(), 1.0e308, -1.0e308, 1.0e9, -1.0e9 };
    return values;
}

/** A network with one library node "n", prepared; helpers to reach its object, send
    parameter values (straight to the node's callback, as a connection does) and catch what
    the node sends. */
struct LibraryNodeFixture : public NetworkFixture
{
    NodeBase* create (const juce::String& path, bool poly = false, double sampleRate = 44100.0, int blockSize = 512,
                      int numChannels = 2)
    {
        build (makeNetworkTree ("net", { makeNodeTree (path, "n") }), poly);
        prepare (sampleRate, blockSize, numChannels);
        auto* n = network->getNodeWithId ("n");
        EXPECT_NE (n, nullptr) << path;
        return n;
    }

    static OpaqueNode& opaque (NodeBase& n)
    {
        if (auto* s = dynamic_cast<InterpretedNode*> (&n)) return s->getOpaqueNode();
        if (auto* m = dynamic_cast<InterpretedModNode*> (&n)) return m->getOpaqueNode();
        return dynamic_cast<InterpretedCableNode&> (n).getOpaqueNode();
    }

    /** The hosted object as its class. */
    template <typename T>
    static T& object (NodeBase& n) { return *static_cast<T*> (opaque (n).getObjectPtr()); }

    /** Sends a value into the node's parameter callback by name. */
    static void set (NodeBase& n, const juce::String& name, double value)
    {
        for (const auto& p : opaque (n).parameters)
            if (p.getName() == name)
                return p.callback.call (value);

        ADD_FAILURE() << "no parameter " << name;
    }

    /** Connects the node's single output (a cable or modulation node) to a new sink. */
    ValueSink& listen (NodeBase& n)
    {
        auto* source = dynamic_cast<ModulationSourceNode*> (&n);
        EXPECT_NE (source, nullptr);
        auto* holder = source != nullptr ? source->getParameterHolder() : nullptr;
        EXPECT_NE (holder, nullptr);
        sinks.add (new ValueSink());

        if (holder != nullptr)
            holder->setParameter (nullptr, sinks.getLast());

        sinks.getLast()->values.clear(); // the value a new connection starts from
        return *sinks.getLast();
    }

    /** Runs one block of silence through the node (stereo unless told). */
    void processSilence (NodeBase& n, int numSamples, int numChannels = 2, quor::QuorEvent* events = nullptr, int numEvents = 0)
    {
        juce::AudioBuffer<float> b (numChannels, numSamples);
        b.clear();
        ProcessBlockData d;
        d.data = const_cast<float**> (b.getArrayOfWritePointers());
        d.numChannels = numChannels;
        d.numSamples = numSamples;
        d.events = events;
        d.numEvents = numEvents;
        n.process (d);
    }

    juce::ReferenceCountedArray<ValueSink> sinks;
};

} // namespace nodeflow::testfamily
