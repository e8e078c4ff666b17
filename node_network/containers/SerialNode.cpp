/*
 * Runs a container's child nodes one after another on the same audio and varies, per container
 * class, which audio, channels and events the children see. The host calls prepare first: it
 * passes the specs, in some classes checked or altered, to NodeBase and then to the children, and
 * sizes any scratch buffer. Block calls then go mostly through the shared obj, which loops over
 * its container's child lists and works in place. Some containers pass the caller's block on as it
 * is, others build a local ProcessBlockData that points into their scratch buffer or into part of
 * the block.
 */
#include "node_network/containers/SerialNode.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NodeProfiler.h"
#include "tools/events/QuorEvent.h"

namespace nodeflow
{

namespace
{
const juce::Identifier serialIsVerticalId ("IsVertical");
} // namespace

void SerialNode::checkRunsAtNetworkRate (const NodeBase& node, double offeredRate)
{
    // A network rate of 0 counts as not yet known and passes. With a network at 48000 and an
    // offered 96000 this throws with both numbers; callers run it before NodeBase::prepare, so a
    // refused rate never reaches the children.
    if (auto* network = node.getRootNetwork())
    {
        const auto networkRate = network->getCurrentSpecs().sampleRate;

        if (networkRate > 0.0 && networkRate != offeredRate)
            Error::throwError (Error::SampleRateMismatch, juce::roundToInt (networkRate), juce::roundToInt (offeredRate));
    }
}

bool SerialNode::prepareAgainWithStoredSpecs()
{
    auto* network = getRootNetwork();

    if (rePreparing || network == nullptr || getStoredBlockSize() == 0 || getStoredSampleRate() <= 0.0
        || DspNetwork::isProcessingOnThisThread())
        return false;

    PlaybackSpecs specs;
    specs.sampleRate = getStoredSampleRate();
    specs.blockSize = getStoredBlockSize();
    specs.numChannels = getCurrentChannelCount();
    specs.voiceIndex = getStoredVoiceIndex();

    if (specs.numChannels <= 0)
        return false;

    // Stays set until return, also while the post-initialisation functions run, and is restored if
    // something throws. A nested call from prepare therefore returns false above instead of
    // recursing.
    const juce::ScopedValueSetter<bool> guard (rePreparing, true);

    // The write lock lives only inside this block, so it is released before an error is registered
    // and before the post-initialisation functions run. The old error is removed first, so a
    // successful prepare leaves none behind. A failed one still ends in true: the result says that
    // a preparation was attempted, not that it succeeded.
    try
    {
        const DspNetwork::ScopedLiveWrite sl (*network, isActive (true));
        network->getErrorRegistry().removeError (this);
        prepare (specs);
    }
    catch (const Error& e)
    {
        network->getErrorRegistry().addError (this, e);
    }

    network->runPostInitFunctions();
    return true;
}

//==============================================================================
void SerialNode::DynamicSerialProcessor::process (ProcessBlockData& d) const noexcept
{
    for (const auto& c : container->getChildCallList())
        c.process (d);
}

void SerialNode::DynamicSerialProcessor::processFrame (FrameView& f) const noexcept
{
    for (const auto& c : container->getChildCallList())
        c.processFrame (f);
}

void SerialNode::DynamicSerialProcessor::reset() const
{
    for (auto* c : container->getChildNodeList())
        c->reset();
}

void SerialNode::DynamicSerialProcessor::handleEvent (quor::QuorEvent& e) const noexcept
{
    for (auto* c : container->getChildNodeList())
        c->handleEvent (e);
}

void SerialNode::DynamicSerialProcessor::processSplit (ProcessBlockData& d) const noexcept
{
    // Tested before the channel limit, because the plain path needs no channel table: a block of
    // 80 channels without events still runs.
    if (d.numEvents <= 0 || d.events == nullptr)
    {
        process (d);
        return;
    }

    if (d.numChannels > maxSplitChannels)
        return; // the chunk's channel table would not hold them: the block passes

    // The child list does not change while a block runs (the holder's read lock): read once.
    const auto& children = container->getChildCallList();
    const ChildCall* calls = children.begin();
    const int numNodes = children.size();
    // The network's profiling switch, shared by the children: read once for the block, as a
    // block is cut into as many stretches as it has events.
    const bool profiling = isProfiling();
    int position = 0;

    // Runs every child on the samples from position to end, then moves position. With 512 samples
    // and events at 100 and 300 the stretches are 0 to 100, 100 to 300 and 300 to 512.
    auto runUpTo = [&] (int end) {
        if (end <= position)
            return;

        float* channels[maxSplitChannels];

        for (int c = 0; c < d.numChannels; ++c)
            channels[c] = d.data[c] + position;

        // The chunk is given no event list, since the events reach the children through
        // handleEvent below.
        ProcessBlockData chunk;
        chunk.data = channels;
        chunk.numChannels = d.numChannels;
        chunk.numSamples = end - position;

        for (int k = 0; k < numNodes; ++k)
            calls[k].process (chunk, profiling);

        position = end;
    };

    for (int i = 0; i < d.numEvents; ++i)
    {
        auto& e = d.events[i];

        if (e.isIgnored())
            continue;

        // The lower limit keeps position from moving back: after an event at 100, one stamped 50
        // is limited to 100, gives an empty stretch and is handled there. One stamped 600 in a
        // block of 512 runs the rest of the block first.
        runUpTo (juce::jlimit (position, d.numSamples, e.getTimestamp()));

        // The children share one event object, so a change made by one child is seen by those
        // after it.
        for (int k = 0; k < numNodes; ++k)
            calls[k].node->handleEvent (e);
    }

    runUpTo (d.numSamples);
}

//==============================================================================
SerialNode::SerialNode (DspNetwork* network, juce::ValueTree nodeTree)
    : NodeBase (network, nodeTree),
      NodeContainer (static_cast<NodeBase&> (*this))
{
    setDefaultValue (serialIsVerticalId, true);
    // Must come before any call on obj, whose loops use the container pointer without a null
    // check. The cast from NodeBase to NodeContainer works here because both bases are already
    // constructed.
    obj.initialise (this);
}

bool SerialNode::isVertical() const
{
    return (bool) getValueTree().getProperty (serialIsVerticalId, true);
}

juce::Rectangle<int> SerialNode::getGraphBox (juce::Point<int> topLeft) const
{
    return computeContainerBounds (isVertical(), topLeft);
}

//==============================================================================
ChainNode::ChainNode (DspNetwork* network, juce::ValueTree nodeTree) : SerialNode (network, nodeTree)
{
    // Called from the concrete class, so that virtual calls made during it reach this class's
    // overrides, which they would not from the SerialNode constructor.
    initListeners (true);
}

// The children go while obj and both base classes are still alive.
ChainNode::~ChainNode() { clearChildren(); }

void ChainNode::process (ProcessBlockData& d)
{
    const NodeProfiler profiler (this, d.numSamples);

    if (! isBypassed())
        obj.process (d);
}

void ChainNode::processFrame (FrameView& frame)
{
    if (! isBypassed() && (frame.numChannels == 1 || frame.numChannels == 2))
        obj.processFrame (frame);
}

void ChainNode::prepare (PlaybackSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);
}

void ChainNode::handleEvent (quor::QuorEvent& e)
{
    if (! isBypassed())
        obj.handleEvent (e);
}

//==============================================================================
ModulationChainNode::ModulationChainNode (DspNetwork* network, juce::ValueTree nodeTree) : SerialNode (network, nodeTree)
{
    initListeners (true);
}

ModulationChainNode::~ModulationChainNode() { clearChildren(); }

void ModulationChainNode::prepare (PlaybackSpecs specs)
{
    // Matches the one-channel block built in process. The specs are a copy, so the caller's
    // channel count stays as it was.
    specs.numChannels = 1;
    frameMode = specs.blockSize == 1;
    checkRunsAtNetworkRate (*this, specs.sampleRate);
    NodeBase::prepare (specs);
    prepareContainer (specs);

    // The buffer only grows: going from 512 to 256 samples keeps the 512 entries.
    if (! frameMode && specs.blockSize > 0 && modBuffer.size() < (size_t) specs.blockSize)
        modBuffer.assign ((size_t) specs.blockSize, 0.0f);
}

void ModulationChainNode::process (ProcessBlockData& d)
{
    const NodeProfiler profiler (this, d.numSamples);

    // An empty buffer would also make the step of the loop below 0, so it would never end.
    if (isBypassed() || modBuffer.empty())
        return;

    // A block longer than prepared runs in pieces of the buffer's size; the events go
    // with the first piece.
    const int capacity = (int) modBuffer.size();

    // With a capacity of 512, a block of 1200 samples runs as 512, 512 and 176. Each piece is
    // cleared first, because the children write into the buffer, and the result is never copied to
    // d.
    for (int start = 0; start < d.numSamples; start += capacity)
    {
        const int n = juce::jmin (capacity, d.numSamples - start);
        std::fill (modBuffer.begin(), modBuffer.begin() + n, 0.0f);
        float* channel = modBuffer.data();

        ProcessBlockData mono;
        mono.data = &channel;
        mono.numChannels = 1;
        mono.numSamples = n;
        mono.events = start == 0 ? d.events : nullptr;
        mono.numEvents = start == 0 ? d.numEvents : 0;
        obj.process (mono);
    }
}

void ModulationChainNode::processFrame (FrameView&)
{
    if (isBypassed())
        return;

    // Each frame starts from a fresh zero, the frame counterpart of the cleared buffer.
    float value = 0.0f;
    FrameView mono { 1, &value };
    obj.processFrame (mono);
}

//==============================================================================
MidiChainNode::MidiChainNode (DspNetwork* network, juce::ValueTree nodeTree) : SerialNode (network, nodeTree)
{
    initListeners (true);
}

MidiChainNode::~MidiChainNode() { clearChildren(); }

void MidiChainNode::prepare (PlaybackSpecs specs)
{
    if (specs.blockSize == 1)
        Error::throwError (Error::IllegalFrameCall);

    checkRunsAtNetworkRate (*this, specs.sampleRate);
    NodeBase::prepare (specs);
    prepareContainer (specs);
}

void MidiChainNode::process (ProcessBlockData& d)
{
    const NodeProfiler profiler (this, d.numSamples);

    // Bypass only switches off the cutting: the children run either way.
    if (isBypassed())
        obj.process (d);
    else
        obj.processSplit (d);
}

void MidiChainNode::processFrame (FrameView& frame)
{
    obj.processFrame (frame);
}

void MidiChainNode::handleEvent (quor::QuorEvent& e)
{
    obj.handleEvent (e);
}

//==============================================================================
OfflineChainNode::OfflineChainNode (DspNetwork* network, juce::ValueTree nodeTree) : SerialNode (network, nodeTree)
{
    initListeners (true);
}

OfflineChainNode::~OfflineChainNode() { clearChildren(); }

void OfflineChainNode::prepare (PlaybackSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);
}

void OfflineChainNode::process (ProcessBlockData& d)
{
    // Only the profiler is active here; no child is called and the audio stays as it came.
    const NodeProfiler profiler (this, d.numSamples);
}

//==============================================================================
SidechainNode::SidechainNode (DspNetwork* network, juce::ValueTree nodeTree) : SerialNode (network, nodeTree)
{
    initListeners (true);
}

SidechainNode::~SidechainNode() { clearChildren(); }

void SidechainNode::prepare (PlaybackSpecs specs)
{
    if (specs.blockSize == 1)
    {
        // Leaves the buffer empty, which makes process return early.
        sideBuffer = {};
    }
    else
    {
        // Negative values are raised to 0 before the multiplication, as a cast to size_t would
        // turn them into huge sizes. 512 samples of 2 channels need 1024 floats.
        const auto needed = (size_t) juce::jmax (0, specs.blockSize) * (size_t) juce::jlimit (0, maxChannels, specs.numChannels);

        if (sideBuffer.size() < needed)
            sideBuffer.assign (needed, 0.0f);
    }

    NodeBase::prepare (specs);
    preparedChannels = specs.numChannels;
    // Doubled only after NodeBase has received the container's own count: with 2 channels the
    // children are prepared for 4.
    specs.numChannels *= 2;
    prepareContainer (specs);
}

void SidechainNode::process (ProcessBlockData& d)
{
    const NodeProfiler profiler (this, d.numSamples);
    const int numChannels = juce::jmin (d.numChannels, maxChannels);

    if (numChannels <= 0 || sideBuffer.empty())
        return;

    // Pieces as long as the buffer holds for this channel count (a longer or wider block
    // than prepared); the events go with the first piece.
    const int pieceLength = (int) (sideBuffer.size() / (size_t) numChannels);

    // Fewer floats than channels give a length of 0, with which the loop would not advance. A
    // buffer of 1024 floats gives 4 channels pieces of 256 samples.
    if (pieceLength <= 0)
        return;

    float* channels[2 * maxChannels];

    for (int start = 0; start < d.numSamples; start += pieceLength)
    {
        const int n = juce::jmin (pieceLength, d.numSamples - start);

        for (int c = 0; c < numChannels; ++c)
        {
            channels[c] = d.data[c] + start;
            // The first half of the table points into the caller's audio, the second into the
            // buffer. Side channels are packed n apart, so a shorter last piece also fits.
            channels[numChannels + c] = sideBuffer.data() + (size_t) c * (size_t) n;
            std::fill (channels[numChannels + c], channels[numChannels + c] + n, 0.0f);
        }

        ProcessBlockData wide;
        wide.data = channels;
        wide.numChannels = 2 * numChannels;
        wide.numSamples = n;
        wide.events = start == 0 ? d.events : nullptr;
        wide.numEvents = start == 0 ? d.numEvents : 0;
        obj.process (wide);
    }
}

//==============================================================================
NoMidiChainNode::NoMidiChainNode (DspNetwork* network, juce::ValueTree nodeTree) : SerialNode (network, nodeTree)
{
    initListeners (true);
}

NoMidiChainNode::~NoMidiChainNode() { clearChildren(); }

void NoMidiChainNode::prepare (PlaybackSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);
}

void NoMidiChainNode::process (ProcessBlockData& d)
{
    const NodeProfiler profiler (this, d.numSamples);
    // The block goes on whole, without processSplit, which would hand its events to the children
    // through handleEvent.
    obj.process (d);
}

} // namespace nodeflow
