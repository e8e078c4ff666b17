/*
 * Carries audio from a send node to its receive nodes through a cable owned by the send. The send
 * writes into the cable's buffer and each receive adds from whichever cable its currentCable
 * points at, which is its own until connect switches it. Connections are stored as node ids in a
 * property, and a change of that property queues a task on the network that looks the nodes up and
 * connects them. Preparing either side stores its specs in the sending cable, and a difference
 * queues a second task that reports it. Both tasks hold the cable weakly, since it may be gone
 * when they run.
 */
#include "node_network/routing/SendReceive.h"

#include "nodeflow/core/NodePropertyRegistry.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/nodes/InterpretedNode.h"

#include <set>

namespace nodeflow
{

namespace
{
// Specs with a zero or negative field count as not prepared yet: compareSpecs reports no mismatch
// for them and connect does not size buffers from them.
bool isValid (const PlaybackSpecs& s) noexcept
{
    return s.numChannels > 0 && s.sampleRate > 0.0 && s.blockSize > 0;
}

/** The ids of a "Connection" text: split at semicolons, trimmed, empty parts dropped.
    At most as many as a network can have nodes: more cannot name receive nodes. */
juce::StringArray parseIds (const juce::String& text)
{
    juce::StringArray ids;
    auto rest = text.getCharPointer();

    while (! rest.isEmpty() && ids.size() < DspNetwork::maxNumNodes)
    {
        auto end = rest;

        while (! end.isEmpty() && *end != ';')
            ++end;

        // For "a; ;b" the parts are "a", " " and "b"; the middle one is empty after trimming, so
        // the result is "a" and "b". Dropped parts do not count towards the limit.
        const auto id = juce::String (rest, end).trim();

        if (id.isNotEmpty())
            ids.add (id);

        rest = end;

        // Steps over the semicolon only when there is one, as moving past the terminator would
        // read beyond the text.
        if (! rest.isEmpty())
            ++rest;
    }

    return ids;
}

/** The receive object hosted by a network node of this family, else null. */
routing::receive<cable::dynamic>* asReceive (NodeBase* n)
{
    // The path is tested before the casts because the static_cast to mothernode below cannot be
    // checked at run time; it relies on the hosted object being one of this family.
    if (n == nullptr || n->getValueTree()[PropertyIds::FactoryPath].toString() != "routing.receive")
        return nullptr;

    if (auto* host = dynamic_cast<InterpretedNode*> (n))
        return dynamic_cast<routing::receive<cable::dynamic>*> (static_cast<mothernode*> (host->getOpaqueNode().getObjectPtr()));

    return nullptr;
}
} // namespace

namespace routing
{
base::~base() = default;
} // namespace routing

namespace cable
{
dynamic::dynamic() = default;

dynamic::~dynamic()
{
    // Cleared first, so queued tasks that look the cable up from now on get null instead of a
    // half-destroyed object.
    masterReference.clear();

    // A receive must not keep reading a cable that is gone: back to its own first, while
    // the audio thread cannot be inside it.
    bool anyListening = false;

    // Being in the list is not enough: a receive that was connected to another cable later is
    // still listed here, and its currentCable must then be left alone. Without a real listener the
    // write lock is not taken at all.
    for (auto& l : listeners)
        if (auto* r = dynamic_cast<routing::receive<dynamic>*> (l.get()))
            anyListening = anyListening || r->currentCable == this;

    if (! anyListening)
        return;

    // Optional because the network may already be gone; if taken, the lock is held until the
    // destructor's body ends and so covers the whole switch below.
    std::optional<DspNetwork::ScopedLiveWrite> lock;

    if (auto* n = network.get())
        lock.emplace (*n);

    for (auto& l : listeners)
        if (auto* r = dynamic_cast<routing::receive<dynamic>*> (l.get()))
            if (r->currentCable == this)
                r->currentCable = &r->ownCable;
}

void dynamic::attachToNode (NodeBase* n)
{
    node = n;
    network = n != nullptr ? n->getRootNetwork() : nullptr;

    juce::WeakReference<dynamic> safeThis (this);

    connection.setAdditionalCallback ([safeThis] (juce::Identifier id, juce::var value)
    {
        auto* c = safeThis.get();
        auto* nw = c != nullptr ? c->network.get() : nullptr;

        if (nw == nullptr)
            return;

        // The value is captured by copy, so the task works with the text of this change even if
        // the property changes again before it runs.
        nw->addPostInitFunction ([safeThis, id, value]()
        {
            auto* cable = safeThis.get();

            if (cable == nullptr)
                return true;

            if (id != PropertyIds::Value)
                return false;

            return cable->connectToReceivers (value);
        });
    });

    connection.initialise (n);
}

void dynamic::allocateBuffers (PlaybackSpecs specs)
{
    ownSpecs = specs;
    checkSpecs();

    // A negative channel count selects all 16 channels, and larger counts are cut to 16.
    numChannels = specs.numChannels < 0 ? maxChannels : juce::jmin (specs.numChannels, maxChannels);
    numFrameChannels = numChannels;

    if (specs.blockSize == 1)
    {
        frameMode = true;
        buffer.free();
        bufferSize = 0;

        // Empty views have length 0, so nothing keeps pointing into the freed buffer.
        for (auto& c : channels)
            c = {};

        return;
    }

    frameMode = false;
    const int blockSize = juce::jmax (0, specs.blockSize);
    const int needed = blockSize * numChannels;

    // After 512 samples x 2 channels the buffer holds 1024 floats. Going to 256 x 2 needs 512, so
    // the memory is kept and only cleared, while the views below are laid out anew with channel 1
    // starting at 256.
    if (bufferSize < needed)
    {
        buffer.allocate ((size_t) needed, true);
        bufferSize = needed;
    }
    else if (bufferSize > 0)
    {
        juce::FloatVectorOperations::clear (buffer.get(), bufferSize);
    }

    ringPosition = 0;

    for (int i = 0; i < maxChannels; ++i)
        channels[(size_t) i] = i < numChannels ? ChannelView { blockSize, buffer.get() + (size_t) i * (size_t) blockSize }
                                              : ChannelView {};
}

void dynamic::write (const ProcessBlockData& d) noexcept
{
    const int length = channels[0].numSamples;

    if (frameMode || length <= 0)
        return;

    const int c = juce::jmin (d.numChannels, numChannels);
    // A block longer than the ring keeps only its last samples: 600 samples into a ring of 512
    // start at offset 88.
    int remaining = juce::jmin (d.numSamples, length), offset = d.numSamples - remaining;

    while (remaining > 0)
    {
        // Copies up to the end of the ring, then wraps. With length 512, ringPosition 384 and 256
        // samples, the first pass writes 128 at 384 and the second 128 at 0, leaving ringPosition
        // at 128.
        const int n = juce::jmin (length - ringPosition, remaining);

        for (int i = 0; i < c; ++i)
            juce::FloatVectorOperations::copy (channels[(size_t) i].data + ringPosition, d.data[i] + offset, n);

        ringPosition += n;

        if (ringPosition >= length)
            ringPosition = 0;

        offset += n;
        remaining -= n;
    }
}

void dynamic::addTo (ProcessBlockData& d, float gain) const noexcept
{
    const int length = channels[0].numSamples;

    if (frameMode || length <= 0 || gain == 0.0f)
        return;

    const int c = juce::jmin (d.numChannels, numChannels);
    int remaining = juce::jmin (d.numSamples, length);
    // Steps back from the write position by the samples wanted. With ringPosition 128, length 512
    // and 256 samples this gives -128, wrapped to 384: exactly where the matching write began. The
    // ring position itself stays unchanged, so other receives read the same samples.
    int readPosition = ringPosition - remaining;

    if (readPosition < 0)
        readPosition += length;

    int offset = d.numSamples - remaining;

    while (remaining > 0)
    {
        const int n = juce::jmin (length - readPosition, remaining);

        for (int i = 0; i < c; ++i)
            juce::FloatVectorOperations::addWithMultiply (d.data[i] + offset, channels[(size_t) i].data + readPosition, gain, n);

        readPosition += n;

        if (readPosition >= length)
            readPosition = 0;

        offset += n;
        remaining -= n;
    }
}

void dynamic::clear() noexcept
{
    frameData.fill (0.0f);

    if (bufferSize > 0)
        juce::FloatVectorOperations::clear (buffer.get(), bufferSize);
}

void dynamic::connect (routing::receive<dynamic>& r, bool add)
{
    {
        // The lock covers only the pointer switch, the one value here that the audio thread
        // follows to find its cable.
        std::optional<DspNetwork::ScopedLiveWrite> lock;

        if (auto* n = network.get())
            lock.emplace (*n);

        r.currentCable = add ? this : &r.ownCable;
    }

    if (add)
        listeners.addIfNotAlreadyThere (&r);
    else
        listeners.removeAllInstancesOf (&r);

    if (isValid (ownSpecs))
        allocateBuffers (ownSpecs);

    auto* receiveNode = r.node.get();

    if (receiveNode == nullptr || node == nullptr)
        return;

    const auto id = receiveNode->getId();
    auto ids = parseIds (connection.getValue());
    ids.sort (false);

    if (add)
        ids.addIfNotAlreadyThere (id);
    else
        ids.removeString (id);

    // Sorted again after the change, so the stored text does not depend on the order of
    // connecting: "a;c" plus "b" becomes "a;b;c".
    ids.sort (false);

    auto* nw = network.get();
    connection.storeValue (ids.joinIntoString (";"), nw != nullptr ? nw->getUndoManager() : nullptr);
}

bool dynamic::connectToReceivers (const juce::var& value)
{
    auto* nw = network.get();

    if (nw == nullptr || node == nullptr)
        return false;

    const auto wanted = parseIds (value.toString());
    // A set, so an id listed twice is waited for once; an empty text leaves nothing missing and
    // finishes the task at once.
    std::set<juce::String> missing (wanted.begin(), wanted.end());

    // A copy: connecting rewrites the property, which never changes the node list.
    const auto nodes = nw->getNodeList();

    for (auto* n : nodes)
    {
        auto* r = asReceive (n);

        if (r != nullptr && missing.erase (n->getId()) > 0)
            connect (*r, true);
    }

    // Done once every listed receive is connected; while some are missing (a network
    // still loading makes them later) the task stays queued.
    return missing.empty();
}

Error dynamic::compareSpecs (const PlaybackSpecs& own, const PlaybackSpecs& receiver)
{
    // The checks run in a fixed order and stop at the first difference, so 2 against 1 channels
    // hides a differing sample rate. Rates are compared as doubles and cut to int only for the
    // error's values.
    if (! isValid (own) || ! isValid (receiver))
        return {};

    if (own.numChannels != receiver.numChannels)
        return { Error::ChannelMismatch, own.numChannels, receiver.numChannels };

    if (own.sampleRate != receiver.sampleRate)
        return { Error::SampleRateMismatch, (int) own.sampleRate, (int) receiver.sampleRate };

    if (own.blockSize != receiver.blockSize)
        return { Error::BlockSizeMismatch, own.blockSize, receiver.blockSize };

    return {};
}

void dynamic::checkSpecs()
{
    // checkPending keeps it to one queued task per cable. A receive's own cable is never attached
    // to a node, so it stops here too.
    if (checkPending || node == nullptr || compareSpecs (ownSpecs, receiverSpecs).code == Error::OK)
        return;

    auto* nw = network.get();

    if (nw == nullptr)
        return;

    checkPending = true;
    juce::WeakReference<dynamic> safeThis (this);

    nw->addPostInitFunction ([safeThis]()
    {
        auto* cable = safeThis.get();
        return cable == nullptr || cable->reportSpecMismatch();
    });
}

bool dynamic::reportSpecMismatch()
{
    auto* n = node.get();
    auto* nw = network.get();

    // The earlier error goes first, so that it does not outlive the mismatch once the specs agree.
    if (n != nullptr && nw != nullptr)
        nw->getErrorRegistry().removeError (n);

    const auto e = compareSpecs (ownSpecs, receiverSpecs);

    if (e.code != Error::OK)
    {
        // Registered, not thrown: a throw here would end every later preparation before
        // the nodes could take the specs that resolve the mismatch.
        if (n != nullptr && nw != nullptr)
            nw->getErrorRegistry().addError (n, e);

        return false;
    }

    // Reset only on agreement, because until then this same task stays queued and a second one
    // would be redundant.
    checkPending = false;
    return true;
}
} // namespace cable

namespace routing
{
template <typename CableType>
send<CableType>::send()
{
    NodePropertyRegistry::get()->addNodeIdToProperty ("send", "IsRoutingNode");
}

template <typename CableType>
receive<CableType>::receive()
{
    ownCable.isOwnCableOfReceive = true;
    NodePropertyRegistry::get()->addNodeIdToProperty ("receive", "IsRoutingNode");
}

template <typename CableType>
receive<CableType>::~receive()
{
    masterReference.clear();

    if (isConnected())
        currentCable->listeners.removeAllInstancesOf (this);
}

template <typename CableType>
void receive<CableType>::prepare (PlaybackSpecs s)
{
    specs = s;
    ownCable.allocateBuffers (s);

    if (isConnected())
    {
        // The receive's specs are stored in the sender's cable, so the comparison works whichever
        // of the two nodes is prepared first.
        currentCable->receiverSpecs = s;
        currentCable->checkSpecs();
    }
}

template <typename CableType>
void receive<CableType>::createParameters (ParameterDataList& list)
{
    ParameterDescription p ("Feedback", InvertibleParameterRange (0.0, 1.0));
    p.index = 0;
    p.callback.template bind<&receive::setFeedback> (*this);
    list.add (p);
}

// The header declares these instantiations extern, so the members defined in this file are emitted
// here for the rest of the program; another cable type would need its own pair of lines.
template struct send<cable::dynamic>;
template struct receive<cable::dynamic>;
} // namespace routing

} // namespace nodeflow
