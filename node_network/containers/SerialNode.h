#pragma once

#include "node_network/containers/NodeContainer.h"

#include <vector>

namespace nodeflow
{

/** The base of every serial container: the children run one after another on the same
    audio. Adds the node property "IsVertical" (default true), which only decides the
    layout in the graph editor.

    Every child is called, bypassed or not: each node honours its own bypass flag, and
    each container decides what its own flag means.
*/
class SerialNode : public NodeBase,
                   public NodeContainer
{
public:
    /** Walks the container's children in order for every kind of call. */
    struct DynamicSerialProcessor
    {
        void initialise (NodeBase* owner) { container = dynamic_cast<NodeContainer*> (owner); }

        /** The children in order (the list does not change while a block is processed). */
        const juce::Array<NodeBase*>& getChildren() const noexcept { return container->getChildNodeList(); }

        /** The children as the loops call them (ChildCall), in the same order. */
        const juce::Array<ChildCall>& getChildCalls() const noexcept { return container->getChildCallList(); }

        /** The CPU-profiling switch of the container's network (its children's too). */
        bool isProfiling() const noexcept { return container->asNode().isCpuProfilingEnabled(); }

        void process (ProcessBlockData& d) const noexcept;
        void processFrame (FrameView& f) const noexcept;
        void reset() const;
        void handleEvent (quor::QuorEvent& e) const noexcept;

        /** The most channels processSplit cuts (its chunk's channel table is on the stack). */
        static constexpr int maxSplitChannels = 64;

        /** Cuts the block at its events: each stretch up to an event's timestamp goes to
            the children without events, then the event goes to every child. Ignored
            events neither split nor reach the children; empty stretches are skipped.
            Positions are absolute: a timestamp beyond the block or before an earlier one
            cuts nothing, its event is still handled. A block of more than
            maxSplitChannels channels passes untouched, its events undelivered. */
        void processSplit (ProcessBlockData& d) const noexcept;

    private:
        NodeContainer* container = nullptr;
    };

    SerialNode (DspNetwork* network, juce::ValueTree nodeTree);

    bool isVertical() const;
    juce::Rectangle<int> getGraphBox (juce::Point<int> topLeft) const override;
    bool visitNodes (const std::function<bool (NodeBase&)>& predicate) override { return visitContainer (predicate); }
    void reset() override { resetChildren(); }

    /** Containers that must run at the network's own rate refuse any other (kind 7, with
        the network's rate expected and the offered one found). */
    static void checkRunsAtNetworkRate (const NodeBase& node, double offeredRate);

protected:
    /** Prepares the container again with its stored rate and block size, its channel count
        and voice handler, after a change of what its children are prepared with (a bypass
        switch, a block size, a factor): under the network holder's write lock while the
        network is live, then the network's post-initialisation functions run. An error of
        the container is registered for it. Does nothing (false) before the first
        preparation, while it runs already, and on a thread that is processing a network:
        that thread holds the read side and must not wait for the write side. */
    bool prepareAgainWithStoredSpecs();

    DynamicSerialProcessor obj;

private:
    bool rePreparing = false;
};

/** "container.chain": plain serial processing; bypassed, it leaves the audio untouched and
    forwards no events. Frames of one or two channels go to the children. */
class ChainNode : public SerialNode
{
public:
    ChainNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~ChainNode() override;

    static juce::Identifier getStaticId() { return "chain"; }

    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override;
    void prepare (PlaybackSpecs specs) override;
    void handleEvent (quor::QuorEvent& e) override;
    juce::String getKindDescription() const override { return "A container for serial processing of nodes"; }
};

/** "container.modchain": the children run on a private mono buffer that starts every block
    silent (for modulation sources); the incoming audio passes bit-identically. Refuses a
    rate other than the network's (kind 7). A block longer than prepared is run in pieces
    of the prepared size. */
class ModulationChainNode : public SerialNode
{
public:
    ModulationChainNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~ModulationChainNode() override;

    static juce::Identifier getStaticId() { return "modchain"; }

    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override;
    void prepare (PlaybackSpecs specs) override;
    int blockSizeForChildren() const override { return juce::jmax (1, getStoredBlockSize()); }
    juce::uint32 getContainerColour() const override { return 0xffbe952c; }
    juce::String getKindDescription() const override { return "a serial chain optimized for modulation sources"; }

private:
    bool frameMode = false;
    std::vector<float> modBuffer;
};

/** "container.midichain": cuts each block at its events so that the children get every
    event at its sample position; bypassed, the children run on the whole block with its
    events. Refuses block size 1 (kind 5) and a rate other than the network's (kind 7). */
class MidiChainNode : public SerialNode
{
public:
    MidiChainNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~MidiChainNode() override;

    static juce::Identifier getStaticId() { return "midichain"; }

    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override;
    void prepare (PlaybackSpecs specs) override;
    void handleEvent (quor::QuorEvent& e) override;
    juce::uint32 getContainerColour() const override { return 0xffc65638; }
    juce::String getKindDescription() const override { return "Sends MIDI events to child nodes"; }
};

/** "container.offline": holds children that do not run in the audio path; they are
    prepared and reset as usual. */
class OfflineChainNode : public SerialNode
{
public:
    OfflineChainNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~OfflineChainNode() override;

    static juce::Identifier getStaticId() { return "offline"; }

    void process (ProcessBlockData& data) override;
    void processFrame (FrameView&) override {}
    void prepare (PlaybackSpecs specs) override;
    juce::String getKindDescription() const override { return {}; }
};

/** "container.sidechain": the children get twice the channels; the added ones start every
    block silent and are dropped afterwards. Does not react to bypass. A block longer or
    wider than prepared is run in pieces that fit the buffer. */
class SidechainNode : public SerialNode
{
public:
    SidechainNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~SidechainNode() override;

    static juce::Identifier getStaticId() { return "sidechain"; }

    /** Channel counts above this are not passed to the children (the pointer list lives
        on the stack). */
    static constexpr int maxChannels = 16;

    void process (ProcessBlockData& data) override;
    void processFrame (FrameView&) override {}
    void prepare (PlaybackSpecs specs) override;
    juce::String getKindDescription() const override { return "Creates a empty audio by duplicating the channel amount for sidechain routing."; }

private:
    std::vector<float> sideBuffer;
    int preparedChannels = 0;
};

/** "container.no_midi": a plain serial container that keeps the events delivered to it
    from its children (the event list of a block still goes with the block). Nodes that
    need events refuse to sit below it, even with a MIDI chain further up. Its processing
    does not look at its bypass flag. */
class NoMidiChainNode : public SerialNode
{
public:
    NoMidiChainNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~NoMidiChainNode() override;

    static juce::Identifier getStaticId() { return "no_midi"; }

    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override { obj.processFrame (frame); }
    void prepare (PlaybackSpecs specs) override;
    void handleEvent (quor::QuorEvent&) override {}
    juce::String getKindDescription() const override { return "Prevents child nodes from processing MIDI events"; }
};

} // namespace nodeflow
