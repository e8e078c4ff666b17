#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "node_network/properties/NodeProperty.h"

#include <array>

namespace nodeflow
{
class DspNetwork;

namespace routing
{
template <typename CableType> struct receive;

/** Base of the send and receive nodes: weak-referenceable, so editors and cables can
    keep references that notice when the node object goes. Constructing one records the
    node id under "IsRoutingNode". */
struct base : public mothernode
{
    virtual ~base();

    JUCE_DECLARE_WEAK_REFERENCEABLE (base)
};
} // namespace routing

namespace cable
{
/** The audio cable between a send node and its receive nodes.

    In block mode it holds one block (block size x channels) written by the send at a ring
    position; each receive adds the `s` samples that end at that position, so a receive
    after its send in the processing order hears the current block and one before it hears
    the previous block, however many receives read it and however short the blocks are.
    In frame mode (prepared for a block size of 1) it holds the last frame.

    The send keeps the ids of its receive nodes in its property "Connection" (sorted,
    separated by semicolons); a change of it queues a task that connects the receive
    nodes once they exist (a network still loading makes them later). A receive and its
    sender compare their specs: a difference raises "Channel amount mismatch", "Samplerate
    mismatch" or "Blocksize mismatch" at the network's next prepare, until they agree.

    When the cable goes while receive nodes still listen to it, each of them is switched
    back to its own silent cable first, under the network's write lock.

    Thread contract: process and the frames on the audio thread, without locks; connect,
    the property and destruction on the editing thread; allocation on the preparing thread
    (the network's write lock keeps the audio thread out).
*/
struct dynamic
{
    static constexpr int maxChannels = 16;

    struct ChannelView
    {
        int numSamples = 0;
        float* data = nullptr;
    };

    dynamic();
    ~dynamic();

    /** Binds "Connection" to the send's node and follows it. */
    void attachToNode (NodeBase* n);

    /** Stores the specs and sizes the buffers: frame mode for a block size of 1, else one
        block per channel (the buffer grows, never shrinks, and is cleared). */
    void allocateBuffers (PlaybackSpecs specs);

    /** Points the receive at this cable (add) or back at its own; rewrites "Connection"
        (sorted, the receive's id added or removed) with the network's undo manager. */
    void connect (routing::receive<dynamic>& r, bool add);

    /** The deferred connection of the receive nodes listed in "Connection": connects
        those that exist; true once all of them were found. */
    bool connectToReceivers (const juce::var& value);

    /** Queues a spec comparison when both specs are valid and differ. */
    void checkSpecs();

    /** The queued comparison: registers the first mismatch as the send node's error and
        stays queued (false) until the specs agree. */
    bool reportSpecMismatch();

    /** The first mismatch between the two specs (code 0 when they agree or one is not
        valid): what the drag check and reportSpecMismatch use. */
    static Error compareSpecs (const PlaybackSpecs& own, const PlaybackSpecs& receiver);

    /** Send side: copies the block into the ring. */
    void write (const ProcessBlockData& d) noexcept;

    /** Receive side: adds the s samples that end at the ring position, times gain. */
    void addTo (ProcessBlockData& d, float gain) const noexcept;

    void clear() noexcept;

    bool hasBlockBuffer() const noexcept { return bufferSize > 0 && ! frameMode; }
    bool isFrameMode() const noexcept { return frameMode; }
    int getNumChannels() const noexcept { return numChannels; }
    const ChannelView& getChannel (int i) const noexcept { return channels[(size_t) i]; }

    std::array<ChannelView, maxChannels> channels;
    int ringPosition = 0;
    std::array<float, maxChannels> frameData {};
    int numFrameChannels = 0;
    juce::HeapBlock<float> buffer;
    int bufferSize = 0;
    int numChannels = 0;
    bool frameMode = false;
    bool isOwnCableOfReceive = false;

    juce::WeakReference<NodeBase> node;
    juce::WeakReference<DspNetwork> network;
    NodePropertyT<juce::String> connection { "Connection", juce::String() };
    PlaybackSpecs ownSpecs, receiverSpecs;
    bool checkPending = false;

    /** The receives that listen to this cable (editing thread). */
    juce::Array<juce::WeakReference<routing::base>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic)
    JUCE_DECLARE_NON_COPYABLE (dynamic)
};
} // namespace cable

namespace routing
{
/** "send": copies the signal that passes through it into its cable (unchanged). */
template <typename CableType>
struct send : public base
{
    static juce::String getDescription() { return {}; }

    send();

    void initialise (NodeBase* n) { cable.attachToNode (n); }
    void prepare (PlaybackSpecs specs) { cable.allocateBuffers (specs); }
    void reset() noexcept { cable.clear(); }
    void process (ProcessBlockData& d) noexcept { cable.write (d); }

    template <typename Frame>
    void processFrame (Frame& f) noexcept
    {
        for (int i = 0; i < juce::jmin ((int) f.size(), cable.numFrameChannels); ++i)
            cable.frameData[(size_t) i] = f[(size_t) i];
    }

    CableType cable;
};

/** "receive": adds its current cable's content times "Feedback" (0..1) to its signal.
    Unconnected, the current cable is its own silent one. */
template <typename CableType>
struct receive : public base
{
    static juce::String getDescription() { return "A signal target for a send node with adjustable feedback"; }

    receive();
    ~receive() override;

    void initialise (NodeBase* n) { node = n; }
    void prepare (PlaybackSpecs specs);
    void reset() noexcept {}

    void process (ProcessBlockData& d) noexcept
    {
        currentCable->addTo (d, feedback);
    }

    template <typename Frame>
    void processFrame (Frame& f) noexcept
    {
        for (size_t i = 0; i < f.size(); ++i)
            f[i] += currentCable->frameData[i] * feedback;
    }

    void setFeedback (double v) { feedback = (float) juce::jlimit (0.0, 1.0, v); }
    void createParameters (ParameterDataList& list);

    bool isConnected() const noexcept { return currentCable != &ownCable; }

    float feedback = 0.0f;
    PlaybackSpecs specs;
    CableType ownCable;
    CableType* currentCable = &ownCable;
    juce::WeakReference<NodeBase> node;
};

extern template struct send<cable::dynamic>;
extern template struct receive<cable::dynamic>;

} // namespace routing
} // namespace nodeflow
