#pragma once

// A node family "test" and a network holder for the network tests and the bench: small
// compiled node types hosted in network nodes through opaque nodes (what the nodes that
// host compiled nodes do, reduced to what the tests need).

#include "nodeflow/core/NodePropertyRegistry.h"
#include "node_network/containers/SerialNode.h"
#include "node_network/core/NetworkErrorRegistry.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/core/NodeProfiler.h"
#include "tools/events/QuorEvent.h"

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace nodeflow::testfamily
{

namespace ids = PropertyIds;

/** Multiplies every channel by "Gain" (0..2, default 1). */
struct Gain
{
    static juce::String getDescription() { return "gain"; }

    void prepare (PlaybackSpecs) { numPrepares.fetch_add (1); }
    void reset() {}

    void process (ProcessBlockData& d)
    {
        numBlocks.fetch_add (1, std::memory_order_relaxed);
        const float g = gain.load (std::memory_order_relaxed);

        for (int c = 0; c < d.numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.data[c][i] *= g;
    }

    void processFrame (MonoFrame& f) { f[0] *= gain.load(); }
    void processFrame (StereoFrame& f) { f[0] *= gain.load(); f[1] *= gain.load(); }

    void setGain (double v) { gain.store ((float) v, std::memory_order_relaxed); }

    void createParameters (ParameterDataList& list)
    {
        ParameterDescription p ("Gain", InvertibleParameterRange (0.0, 2.0));
        p.defaultValue = 1.0f;
        p.callback.bind<&Gain::setGain> (*this);
        list.add (p);
    }

    std::atomic<float> gain { 1.0f };
    std::atomic<int> numPrepares { 0 };
    std::atomic<int> numBlocks { 0 };
};

/** A one-pole low-pass per channel (up to 16): y += a (x - y) with a = 1 - exp(-2 pi f / rate),
    "Frequency" 20..20000 Hz (default 1000). The state starts at 0 with every reset. */
struct OnePole
{
    void prepare (PlaybackSpecs specs)
    {
        sampleRate = specs.sampleRate;
        updateCoefficient();
    }

    void reset() { state.fill (0.0f); }

    void process (ProcessBlockData& d)
    {
        for (int c = 0; c < juce::jmin (d.numChannels, 16); ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.data[c][i] = tick (c, d.data[c][i]);
    }

    void processFrame (MonoFrame& f) { f[0] = tick (0, f[0]); }
    void processFrame (StereoFrame& f) { f[0] = tick (0, f[0]); f[1] = tick (1, f[1]); }

    float tick (int c, float x)
    {
        auto& s = state[(size_t) c];
        s = s + a * (x - s);
        return s;
    }

    void setFrequency (double f)
    {
        frequency = f;
        updateCoefficient();
    }

    void updateCoefficient()
    {
        if (sampleRate > 0.0)
            a = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * frequency / sampleRate));
    }

    void createParameters (ParameterDataList& list)
    {
        ParameterDescription p ("Frequency", InvertibleParameterRange (20.0, 20000.0));
        p.defaultValue = 1000.0f;
        p.callback.bind<&OnePole::setFrequency> (*this);
        list.add (p);
    }

    double sampleRate = 0.0, frequency = 1000.0;
    float a = 0.0f;
    std::array<float, 16> state {};
};

/** y = tanh (x) on every channel. */
struct Shaper
{
    void process (ProcessBlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.data[c][i] = std::tanh (d.data[c][i]);
    }

    void processFrame (MonoFrame& f) { f[0] = std::tanh (f[0]); }
    void processFrame (StereoFrame& f) { f[0] = std::tanh (f[0]); f[1] = std::tanh (f[1]); }
};

/** Keeps the last value its "Value" parameter (0..1 unless the tree says otherwise)
    received, in double precision, and counts the values. */
struct Probe
{
    void process (ProcessBlockData&) {}

    void setValue (double v)
    {
        value.store (v);
        numValues.fetch_add (1);
    }

    void createParameters (ParameterDataList& list)
    {
        ParameterDescription p ("Value", InvertibleParameterRange (0.0, 1.0));
        p.defaultValue = 0.0f;
        p.callback.bind<&Probe::setValue> (*this);
        list.add (p);
    }

    std::atomic<double> value { 0.0 };
    std::atomic<int> numValues { 0 };
};

/** Counts the events it is given. */
struct EventCounter
{
    void process (ProcessBlockData&) {}
    void handleEvent (quor::QuorEvent&) { numEvents.fetch_add (1); }

    std::atomic<int> numEvents { 0 };
};

/** Records what a container hands it: the playback specs it is prepared with, and per
    call one entry (a block with its length, channel count and events; an event with its
    timestamp), plus a copy of the last block's channels. Allocates while it records: for
    behaviour tests, not for allocation checks. */
struct Recorder
{
    struct Entry
    {
        char kind;         // 'b' block, 'e' event
        int value;         // block length, event timestamp
        int numChannels;   // blocks only
        int numEvents;     // blocks only
        int firstEvent = -1; // blocks only: the first event's timestamp, -1 without events
    };

    void prepare (PlaybackSpecs s) { specs.push_back (s); }
    void reset() { ++numResets; }

    void process (ProcessBlockData& d)
    {
        log.push_back ({ 'b', d.numSamples, d.numChannels, d.numEvents, d.numEvents > 0 ? d.events[0].getTimestamp() : -1 });
        lastBlock.assign ((size_t) d.numChannels, {});

        for (int c = 0; c < d.numChannels; ++c)
            lastBlock[(size_t) c].assign (d.data[c], d.data[c] + d.numSamples);
    }

    void processFrame (MonoFrame& f) { frames.push_back ({ f[0] }); }
    void processFrame (StereoFrame& f) { frames.push_back ({ f[0], f[1] }); }

    void handleEvent (quor::QuorEvent& e) { log.push_back ({ 'e', e.getTimestamp(), 0, 0 }); }

    std::vector<PlaybackSpecs> specs;
    std::vector<Entry> log;
    std::vector<std::vector<float>> lastBlock;
    std::vector<std::vector<float>> frames;
    int numResets = 0;
};

/** The voice manager: "Kill Voice" below 0.5 ends the current voice. */
struct VoiceKiller
{
    void prepare (PlaybackSpecs specs) { handler = specs.voiceIndex; }
    void reset() {}
    void process (ProcessBlockData&) {}

    void setKillVoice (double v)
    {
        if (v >= 0.5)
            return;

        if (VoiceIndexHandler::getCurrentVoice (handler) != -1)
            handler->sendVoiceResetMessage();
    }

    void createParameters (ParameterDataList& list)
    {
        ParameterDescription p ("Kill Voice", InvertibleParameterRange (0.0, 1.0, 1.0));
        p.defaultValue = 1.0f;
        p.callback.bind<&VoiceKiller::setKillVoice> (*this);
        list.add (p);
    }

    VoiceIndexHandler* handler = nullptr;
};

/** Refuses every preparation: channel count 2 expected, 1 found. */
struct WrongChannels
{
    void prepare (PlaybackSpecs) { Error::throwError (Error::ChannelMismatch, 2, 1); }
    void process (ProcessBlockData&) {}
};

/** Throws a text (not a node error) while it is prepared. */
struct TextThrower
{
    void prepare (PlaybackSpecs) { throw juce::String ("the test node refuses to run"); }
    void process (ProcessBlockData&) {}
};

/** Needs events: checks for a MIDI container around it when prepared. */
struct EventUser
{
    void initialise (NodeBase* n) { host = n; }
    void prepare (PlaybackSpecs) { NetworkErrorRegistry::checkMidiContainer (host); }
    void process (ProcessBlockData&) {}

    NodeBase* host = nullptr;
};

/** A network node around one compiled node of type T: its parameters become node
    parameters (trees made when missing) whose targets call the compiled parameters. */
template <typename T>
class OpaqueTestNode : public NodeBase
{
public:
    OpaqueTestNode (DspNetwork* n, juce::ValueTree t) : NodeBase (n, t)
    {
        opaque.create<T>();
        opaque.initialise (this);

        auto parameterTree = getParameterTree();

        for (const auto& description : opaque.parameters)
        {
            auto pt = parameterTree.getChildWithProperty (ids::ID, description.getName());

            if (! pt.isValid())
            {
                pt = description.createValueTree();
                parameterTree.appendChild (pt, nullptr);
            }

            auto* p = new Parameter (this, pt);
            addParameter (p);
            p->setDynamicParameter (new parameter::dynamic_base (description.callback));
        }
    }

    ~OpaqueTestNode() override { opaque.destroyObject(); }

    // A bypassed node leaves the audio as it is (containers call every child).
    void process (ProcessBlockData& d) override
    {
        if (isBypassed())
            return;

        const NodeProfiler profiler (this, d.numSamples);
        opaque.process (d);
    }

    void processFrame (FrameView& f) override
    {
        if (isBypassed())
            return;

        if (f.numChannels == 1)
            opaque.processMonoFrame (*reinterpret_cast<MonoFrame*> (f.data));
        else
            opaque.processStereoFrame (*reinterpret_cast<StereoFrame*> (f.data));
    }

    // As InterpretedNode: blocks and frames of one or two channels only pass the bypass test.
    OpaqueNode* getForwardedObject (const std::atomic<bool>*& bypassFlag) noexcept override
    {
        bypassFlag = &getBypassFlag();
        return &opaque;
    }

    void prepare (PlaybackSpecs specs) override
    {
        NodeBase::prepare (specs);
        opaque.prepare (specs);
    }

    void reset() override { opaque.reset(); }
    void handleEvent (quor::QuorEvent& e) override { opaque.handleEvent (e); }

    void setBypassed (bool shouldBeBypassed) override
    {
        numBypassCalls.fetch_add (1);
        NodeBase::setBypassed (shouldBeBypassed);
    }

    T& getObject() { return *static_cast<T*> (opaque.getObjectPtr()); }
    OpaqueNode& getOpaqueNode() { return opaque; }

    std::atomic<int> numBypassCalls { 0 };

private:
    OpaqueNode opaque;
};

/** A node that records what a frame container hands it, for frames of any width: the
    playback specs, each frame's values as they arrive, each block (length and event
    count) and each event's timestamp. It then changes every value v of channel c to
    2v + c, so that tests see what is written back. Allocates while it records. */
class FrameProbeNode : public NodeBase
{
public:
    FrameProbeNode (DspNetwork* n, juce::ValueTree t) : NodeBase (n, t) {}

    static float change (float v, int channel) { return 2.0f * v + (float) channel; }

    void prepare (PlaybackSpecs s) override
    {
        NodeBase::prepare (s);
        specs.push_back (s);
    }

    void reset() override
    {
        ++numResets;
        calls += 'r';
    }

    void process (ProcessBlockData& d) override
    {
        blocks.push_back ({ d.numSamples, d.numEvents });
        calls += 'b';

        if (onBlock)
            onBlock();

        for (int c = 0; c < d.numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.data[c][i] = change (d.data[c][i], c);
    }

    void processFrame (FrameView& f) override
    {
        frames.emplace_back (f.begin(), f.end());
        calls += 'f';

        for (int c = 0; c < f.numChannels; ++c)
            f[c] = change (f[c], c);
    }

    void handleEvent (quor::QuorEvent& e) override
    {
        events.push_back (e.getTimestamp());
        calls += 'e';
    }

    std::vector<PlaybackSpecs> specs;
    std::vector<std::vector<float>> frames;
    std::vector<std::pair<int, int>> blocks; // length, number of events
    std::vector<int> events;
    int numResets = 0;
    std::string calls; // one letter per call: r reset, b block, f frame, e event
    std::function<void()> onBlock; // called after each block
};

using GainNode = OpaqueTestNode<Gain>;
using ProbeNode = OpaqueTestNode<Probe>;

/** A chain that takes "Bypassed" connections, as the soft-bypass container does. */
class BypassableChain : public ChainNode
{
public:
    using ChainNode::ChainNode;
    bool acceptsBypassConnections() const override { return true; }
};
using VoiceKillerNode = OpaqueTestNode<VoiceKiller>;
using RecorderNode = OpaqueTestNode<Recorder>;

/** The family "test": gain, kill_voice, wrong_channels, text_thrower, event_user,
    event_counter, recorder, onepole, shaper, frame_probe, probe, raw_probe (its "Value"
    takes raw values), soft_bypass (a chain that takes bypass connections) and two
    chains whose paths name them as MIDI containers (midichain, no_midi). */
class Factory : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n) : NodeFactory (n)
    {
        add<Gain> ("gain");
        add<VoiceKiller> ("kill_voice");
        add<WrongChannels> ("wrong_channels");
        add<TextThrower> ("text_thrower");
        add<EventUser> ("event_user");
        add<EventCounter> ("event_counter");
        add<Recorder> ("recorder");
        add<OnePole> ("onepole");
        add<Shaper> ("shaper");
        registerNode ("frame_probe", [] (DspNetwork* network, juce::ValueTree t) -> NodeBase* { return new FrameProbeNode (network, t); });
        add<Probe> ("probe");

        // A probe whose "Value" takes a source's raw value (as control nodes register theirs).
        add<Probe> ("raw_probe");
        NodePropertyRegistry::get()->addUnscaledParameter ("raw_probe", "Value");

        registerNode ("soft_bypass", [] (DspNetwork* network, juce::ValueTree t) -> NodeBase* { return new BypassableChain (network, t); });

        for (const auto* id : { "midichain", "no_midi" })
            registerNode (id, [] (DspNetwork* network, juce::ValueTree t) -> NodeBase* { return new ChainNode (network, t); });
    }

    juce::Identifier getId() const override { return "test"; }

private:
    template <typename T>
    void add (const char* id)
    {
        registerNode (id, [] (DspNetwork* network, juce::ValueTree t) -> NodeBase* { return new OpaqueTestNode<T> (network, t); });
    }
};

/** A network holder outside any processor, with the "test" family in its networks. */
class Holder : public NetworkHolder
{
public:
    explicit Holder (quor::MainController* mc = nullptr, bool polyphonic = false)
        : controller (mc), poly (polyphonic) {}

    ~Holder() override { clearAllNetworks(); }

    quor::MainController* getMainControllerForNetworks() const override { return controller; }
    bool isPolyphonic() const override { return poly; }

    void addExtraFactories (DspNetwork& n, juce::OwnedArray<NodeFactory>& factories) override
    {
        factories.add (new Factory (&n));
    }

private:
    quor::MainController* const controller;
    const bool poly;
};

//==============================================================================
/** A "Node" tree of the path with the id (and its children). */
inline juce::ValueTree makeNodeTree (const juce::String& path, const juce::String& id,
                                     const juce::Array<juce::ValueTree>& children = {})
{
    juce::ValueTree node (ids::Node);
    node.setProperty (ids::FactoryPath, path, nullptr);
    node.setProperty (ids::ID, id, nullptr);

    if (! children.isEmpty())
    {
        juce::ValueTree nodes (ids::Nodes);

        for (const auto& c : children)
            nodes.appendChild (c, nullptr);

        node.appendChild (nodes, nullptr);
    }

    return node;
}

/** A gain node tree with its "Gain" parameter set. */
inline juce::ValueTree makeGainTree (const juce::String& id, double gain)
{
    auto node = makeNodeTree ("test.gain", id);
    juce::ValueTree parameters (ids::Parameters);
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, "Gain", nullptr);
    p.setProperty (ids::MinValue, 0.0, nullptr);
    p.setProperty (ids::MaxValue, 2.0, nullptr);
    p.setProperty (ids::Value, gain, nullptr);
    parameters.appendChild (p, nullptr);
    node.appendChild (parameters, nullptr);
    return node;
}

/** A "Network" tree whose root chain (of the network's id) holds the children. */
inline juce::ValueTree makeNetworkTree (const juce::String& id, const juce::Array<juce::ValueTree>& children = {})
{
    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, id, nullptr);
    network.appendChild (makeNodeTree ("container.chain", id, children), nullptr);
    return network;
}

/** A processor tree whose "Networks" holds the given network trees, as a holder restores it. */
inline juce::ValueTree makeProcessorTree (const juce::Array<juce::ValueTree>& networks)
{
    juce::ValueTree processor ("Processor");
    juce::ValueTree saved ("Networks");

    for (const auto& n : networks)
        saved.appendChild (n, nullptr);

    processor.appendChild (saved, nullptr);
    return processor;
}

/** Captures the texts of failed node creations while it exists. */
struct CreationErrors
{
    CreationErrors()
    {
        DspNetwork::setCreationErrorFunction ([this] (const juce::String& m) {
            const juce::ScopedLock sl (lock);
            messages.add (m);
        });
    }

    ~CreationErrors() { DspNetwork::setCreationErrorFunction (nullptr); }

    juce::StringArray get() const
    {
        const juce::ScopedLock sl (lock);
        return messages;
    }

    juce::CriticalSection lock;
    juce::StringArray messages;
};

} // namespace nodeflow::testfamily
