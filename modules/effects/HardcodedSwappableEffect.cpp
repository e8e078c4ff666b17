/*
 * Holds one compiled node, exchanges it while audio runs, and keeps its parameters, data objects,
 * routing and saved state in step with it. setEffect builds and prepares the new node outside the
 * lock, exchanges the pointers under the write side and destroys the old node afterwards. The
 * audio side enters through ScopedAudioReadLock and processNode, and leaves the block unprocessed
 * when it cannot run the node. Values that arrive while a writer holds the lock are kept in
 * lastParameters, flagged in pendingParameters and delivered with the next block. Routing is
 * copied out of the matrix first and then published under the effect's lock.
 */
#include "modules/effects/HardcodedSwappableEffect.h"
#include "tools/text/ParserTextCheck.h"
#include "modules/sampler/XYZSampleMapProvider.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Processor.h"
#include "nodeflow/factory/FrontendHostFactory.h"
#include "tools/events/QuorEventBuffer.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
 #include <immintrin.h>
#endif

#include <cmath>

namespace quor
{

namespace hardcoded_ids
{
// These names are part of saved states: a renamed one is no longer found in states written before.
static const juce::Identifier Network ("Network");
static const juce::Identifier EmbeddedData ("EmbeddedData");
static const juce::Identifier MinValue ("MinValue");
static const juce::Identifier MaxValue ("MaxValue");
} // namespace hardcoded_ids

namespace
{
// The data types whose contents are part of the state, with their list and item names.
struct StoredDataType
{
    sigex::ExternalData::DataType type;
    const char* listName;
    const char* itemName;
};

// The list and item names go into saved states as well. A data type without an entry here still
// gets its objects, but their contents are not saved.
constexpr StoredDataType storedDataTypes[] = {
    { sigex::ExternalData::DataType::Table, "Tables", "Table" },
    { sigex::ExternalData::DataType::SliderPack, "SliderPacks", "SliderPack" },
    { sigex::ExternalData::DataType::AudioFile, "AudioFiles", "AudioFile" },
};

// Eases the processor's load while a thread spins. On other processors it is empty, so the
// attempts of a waiting loop follow each other faster there.
inline void spinPause() noexcept
{
   #if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
    _mm_pause();
   #endif
}

// The node numbers its data objects in one run, type after type. With 2, 1 and 3 objects of the
// first three types, the third type starts at position 3.
int getNodeDataOffset (const nodeflow::OpaqueNode& node, int dataType) noexcept
{
    int offset = 0;

    for (int t = 0; t < dataType; ++t)
        offset += node.numDataObjects[t];

    return offset;
}

// The node's parameter whose index field is the attribute index, or null.
const nodeflow::ParameterDescription* findParameter (const nodeflow::OpaqueNode& node, int index) noexcept
{
    const int n = node.parameters.size();

    // Tries the position equal to the index first, which spares the scan when the list is in index
    // order. The cast turns a negative index into a huge one, so it fails the range test.
    if ((unsigned) index < (unsigned) n && node.parameters.getReference (index).index == index)
        return &node.parameters.getReference (index);

    for (int i = 0; i < n; ++i)
        if (node.parameters.getReference (i).index == index)
            return &node.parameters.getReference (i);

    return nullptr;
}
} // namespace

//==============================================================================
HardcodedSwappableEffect::ScopedAudioReadLock::ScopedAudioReadLock (ReadWriteSpinLock& l) noexcept : lock (l)
{
    // With the lock disabled, or already held for writing by this thread, no read entry is made;
    // waiting here would mean waiting for oneself. entered stays false, so the destructor releases
    // nothing.
    if (! lock.isEnabled() || lock.writeAccessIsLockedByCurrentThread())
    {
        canRead = true;
        return;
    }

    // Writers only exchange pointers and tables, so a few thousand pauses cover them;
    // a writer that takes longer (a preparation) costs one unprocessed block instead of
    // a stalled audio thread.
    constexpr int maxAttempts = 4096;

    for (int i = 0; i < maxAttempts; ++i)
    {
        // A writer can come in between the look and the attempt, so only the result of
        // tryEnterRead counts.
        if (! lock.writeAccessIsLocked() && lock.tryEnterRead())
        {
            entered = canRead = true;
            return;
        }

        spinPause();
    }
}

HardcodedSwappableEffect::ScopedAudioReadLock::~ScopedAudioReadLock() noexcept
{
    if (entered)
        lock.exitRead();
}

//==============================================================================
HardcodedSwappableEffect::DataWithListener::DataWithListener (HardcodedSwappableEffect& o, nodeflow::OpaqueNode* n, int type, int i, ComplexDataUIBase* object)
    : owner (o), node (n), dataType (type), index (i), data (object)
{
    if (auto* mc = owner.getDataMainController())
        data->setGlobalUIUpdater (mc->getGlobalUIUpdater());

    data->addEventListener (this);
}

HardcodedSwappableEffect::DataWithListener::~DataWithListener()
{
    data->removeEventListener (this);
}

void HardcodedSwappableEffect::DataWithListener::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    // Other events leave the node's data as it is, so the write side is not taken for them.
    if (type == ComplexDataUIUpdaterBase::EventType::ContentChange || type == ComplexDataUIUpdaterBase::EventType::ContentRedirected)
        updateData (true);
}

void HardcodedSwappableEffect::DataWithListener::updateData (bool nodeIsLive)
{
    if (node == nullptr)
        return;

    std::unique_ptr<ReadWriteSpinLock::ScopedWriteLock> effectLock;

    // A node that setEffect is still building cannot be reached by the audio thread. It needs no
    // write side, and the old node plays on meanwhile.
    if (nodeIsLive)
        effectLock = std::make_unique<ReadWriteSpinLock::ScopedWriteLock> (owner.lock);

    // The effect's lock first, the object's second: code that takes both must keep this order, or
    // two threads can wait for each other.
    const ReadWriteSpinLock::ScopedWriteLock dataLock (data->getDataLock());
    const sigex::ExternalData view (data.get());
    // The node expects the position in its one run over all types, not the index within the type.
    node->setExternalData (view, getNodeDataOffset (*node, dataType) + index);
}

//==============================================================================
HardcodedSwappableEffect::HardcodedSwappableEffect (MainController* mc, bool isPolyphonic)
    : ProcessorWithDynamicExternalData (mc, maxDataObjectsPerType),
      voiceIndexHandler (isPolyphonic, &tempoSyncer),
      polyphonic (isPolyphonic)
{
    for (auto& v : lastParameters)
        v.store (0.0f);

    defaultValues.fill (1.0f);

    // Without a registered creator the factory stays null and the network list empty, which
    // restoreHardcodedData takes as the sign to keep a state untouched.
    if (auto create = FrontendHostFactory::getProjectFactoryCreator())
        factory.reset (create());

    if (mc != nullptr)
    {
        mc->addTempoListener (&tempoSyncer);
        routingManager = nodeflow::routing::GlobalRoutingManager::getOrCreate (mc);
        voiceIndexHandler.setEventStorage (&routingManager->eventData);
    }
}

void HardcodedSwappableEffect::connectRuntimeTargets (MainController* mc)
{
    // The flag limits a node to one connection however often this is called. It is set even
    // without a controller, so that connecting and disconnecting stay paired.
    if (opaqueNode == nullptr || runtimeTargetsConnected)
        return;

    if (mc != nullptr)
        mc->connectToRuntimeTargets (*opaqueNode, true);

    runtimeTargetsConnected = true;
}

void HardcodedSwappableEffect::disconnectRuntimeTargets (MainController* mc)
{
    if (opaqueNode == nullptr || ! runtimeTargetsConnected)
        return;

    if (mc != nullptr)
        mc->connectToRuntimeTargets (*opaqueNode, false);

    runtimeTargetsConnected = false;
}

HardcodedSwappableEffect::~HardcodedSwappableEffect()
{
    if (auto* mc = getDataMainController())
        mc->removeTempoListener (&tempoSyncer);

    // Each listener holds a plain pointer to the node, so the listeners go before it.
    listeners.clear();

    if (opaqueNode != nullptr)
    {
        // The links are cut while opaqueNode still owns the node, as the call works on that
        // member.
        disconnectRuntimeTargets (getDataMainController());
        destroyNode (std::move (opaqueNode));
    }

    // destroyNode needs the factory to let go of the node, so the factory is released after it.
    factory.reset();
}

// Takes over the node: the factory lets go of it first, then the object inside is destroyed, and
// the OpaqueNode itself goes with the pointer. Null is accepted, since a first load has no old
// node to hand over.
void HardcodedSwappableEffect::destroyNode (std::unique_ptr<nodeflow::OpaqueNode> node)
{
    if (node == nullptr)
        return;

    if (factory != nullptr)
        factory->deInitOpaqueNode (node.get());

    node->destroyObject();
}

// The position of an id in this list is its factory index; setEffect relies on that.
juce::StringArray HardcodedSwappableEffect::getNetworkList() const
{
    juce::StringArray ids;

    if (factory != nullptr)
        for (int i = 0; i < factory->getNumNodes(); ++i)
            ids.add (factory->getId (i));

    return ids;
}

void HardcodedSwappableEffect::reportError (const juce::String& message)
{
    // An empty message means success: it clears the last error and is still broadcast, but not
    // logged.
    lastError = message;
    errorBroadcaster.sendMessage (juce::sendNotificationAsync, message);

    if (message.isNotEmpty())
        juce::Logger::writeToLog (getHardcodedProcessor().getId() + ": " + message);
}

//==============================================================================
bool HardcodedSwappableEffect::setEffect (const juce::String& networkId, bool)
{
    // Loading the current network again keeps the node and its values. A failed load leaves
    // currentEffect empty, so the same id can be tried again.
    if (networkId == currentEffect)
        return true;

    // This has to happen before the exchange, because only the node in opaqueNode can be
    // disconnected.
    if (opaqueNode != nullptr)
        disconnectRuntimeTargets (getDataMainController());

    const int factoryIndex = getNetworkList().indexOf (networkId);
    // The old listeners would go on handing new content to a node that is about to be destroyed.
    listeners.clear();

    std::unique_ptr<nodeflow::OpaqueNode> newNode;
    juce::String failure;

    if (factoryIndex >= 0)
    {
        newNode = std::make_unique<nodeflow::OpaqueNode>();

        // A factory that cannot create the entry counts like an id it does not offer.
        if (! factory->initOpaqueNode (newNode.get(), factoryIndex, voiceIndexHandler.isEnabled()))
        {
            destroyNode (std::move (newNode));
            failure = "The network " + networkId.quoted() + " could not be created";
        }
    }
    else if (networkId.isNotEmpty())
    {
        failure = "The network " + networkId.quoted() + " is not compiled into this product"
                  + (factory == nullptr ? " (no compiled-node factory is registered)" : "");
    }

    // An empty id ends here too, with an empty failure text: the node is unloaded, the last error
    // is cleared and the result is false.
    if (newNode == nullptr)
    {
        currentEffect = {};
        // Declared outside the locked block, so that the node is destroyed after the write side is
        // released and the audio thread waits for the pointer exchange only.
        std::unique_ptr<nodeflow::OpaqueNode> oldNode;

        {
            const ReadWriteSpinLock::ScopedWriteLock sl (lock);
            oldNode = std::move (opaqueNode);
            channelCountMatches.store (false);
        }

        effectUpdater.sendMessage (juce::sendNotificationAsync, juce::String(), 1, false);
        reportError (failure);
        destroyNode (std::move (oldNode));
        return false;
    }

    currentEffect = networkId;

    // A loaded network is saved live again: keeping the tree of an earlier failed restore
    // would throw away every later change with the next save.
    writeLiveState = true;

    bool dataChanged = false;
    // The node gets its data before it is prepared. It is not live yet, so false spares the write
    // side.
    rebuildDataListeners (newNode.get(), false, dataChanged);

    // The matrix is read before the write side is taken (see checkHardcodedChannelCount).
    const auto channels = readRoutedChannels();
    // A failed preparation does not stop the load: the node is installed with prepareFailed set,
    // and processNode refuses it until a later reprepareNode succeeds.
    const auto error = prepareNode (*newNode, channels.numChannels);
    reportError (error);

    // The node hears its defaults before the audio thread can reach it.
    for (const auto& p : newNode->parameters)
        p.callback.call ((double) p.defaultValue);

    std::unique_ptr<nodeflow::OpaqueNode> oldNode;

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (lock);
        oldNode = std::move (opaqueNode);
        opaqueNode = std::move (newNode);

        // Parameters beyond the size of the fixed tables are not reachable as attributes.
        const int n = juce::jlimit (0, maxParameters, opaqueNode->numParameters);
        numParameters.store (n);

        for (const auto& p : opaqueNode->parameters)
        {
            // The tables are addressed by the parameter's own index, not by its place in the list.
            // With n = 3, an index of 3 or -1 is skipped.
            if (juce::isPositiveAndBelow (p.index, n))
            {
                lastParameters[(size_t) p.index].store (p.defaultValue);
                defaultValues[(size_t) p.index] = p.defaultValue;
            }
        }

        // This is the same reading of the matrix that the node was prepared with, so the published
        // list and the preparation agree.
        routed = channels;
        numRoutedChannels.store (routed.numChannels);
        clearPending(); // values marked for the old node do not belong to this one
        prepareFailed.store (error.isNotEmpty());
        // A node for 2 channels with 3 routed ones stays loaded, but does not run until the
        // routing fits.
        channelCountMatches.store (routed.numChannels == opaqueNode->numChannels);
    }

    // Names, links and messages follow after the write side is released, so they do not hold up
    // the audio thread.
    rebuildAttributes (*opaqueNode);
    connectRuntimeTargets (getDataMainController());
    effectUpdater.sendMessage (juce::sendNotificationAsync, currentEffect, dataChanged ? 1 : 0, numParameters.load() > 0);
    sendTempoToNode();

    destroyNode (std::move (oldNode));
    return true;
}

void HardcodedSwappableEffect::sendTempoToNode()
{
    const auto* mc = getDataMainController();
    const double bpm = mc != nullptr ? mc->getBpm() : 0.0;
    // Without a controller, or with a tempo of 0 or less, the node hears 120 bpm.
    tempoSyncer.tempoChanged (bpm > 0.0 ? bpm : 120.0);
}

void HardcodedSwappableEffect::rebuildDataListeners (nodeflow::OpaqueNode* node, bool nodeIsLive, bool& dataChanged)
{
    listeners.clear();

    if (node == nullptr)
        return;

    for (int type = 0; type < sigex::ExternalData::numDataTypes; ++type)
    {
        const int n = node->numDataObjects[type];

        // Compared before getOrCreate below can add the objects that are missing; afterwards the
        // difference would be gone.
        if (n != getNumDataObjects (type))
            dataChanged = true;

        for (int i = 0; i < n; ++i)
        {
            if (auto* object = getOrCreate (type, i))
            {
                auto* l = listeners.add (new DataWithListener (*this, node, type, i, object));
                // Hands over the present content at once; later content reaches the node through
                // the listener's events.
                l->updateData (nodeIsLive);
            }
        }
    }
}

void HardcodedSwappableEffect::rebuildAttributes (const nodeflow::OpaqueNode& node)
{
    juce::Array<juce::Identifier> names;

    for (const auto& p : node.parameters)
    {
        if (juce::isPositiveAndBelow (p.index, maxParameters))
        {
            auto& r = parameterRanges[(size_t) p.index];
            r = { (double) p.min, (double) p.max, (double) p.interval, (double) p.skew, p.inverted, true };
        }

        if (names.size() < maxParameters)
        {
            // An Identifier must not be made from empty text, so an unnamed parameter with index 4
            // is called "Parameter4".
            const auto name = p.getName();
            names.add (name.isNotEmpty() ? juce::Identifier (name) : juce::Identifier ("Parameter" + juce::String (p.index)));
        }
    }

    setHardcodedAttributeNames (names);
}

//==============================================================================
HardcodedSwappableEffect::RoutedChannels HardcodedSwappableEffect::readRoutedChannels()
{
    RoutedChannels result;
    auto* matrix = getHardcodedMatrix();

    // A module without a matrix counts as having no routed channel.
    if (matrix == nullptr)
        return result;

    const ReadWriteSpinLock::ScopedReadLock sl (matrix->getLock());
    const int numDestinations = matrix->getNumDestinationChannels();

    for (int s = 0; s < matrix->getNumSourceChannels() && result.numChannels < RoutableProcessor::maxChannels; ++s)
    {
        const int d = matrix->getConnectionForSourceChannel (s);

        // -1 means not connected. With 4 destinations, sources leading to 0, -1 and 5 give one
        // routed channel, number 0. The cap in the loop keeps the list within its array.
        if (d != -1 && d < numDestinations)
            result.indexes[(size_t) result.numChannels++] = d;
    }

    return result;
}

void HardcodedSwappableEffect::publishRoutedChannels (const RoutedChannels& channels)
{
    // List, count and match flag change under one write lock, so a block that holds the read side
    // finds a list that belongs to the flag.
    const ReadWriteSpinLock::ScopedWriteLock sl (lock);
    routed = channels;
    numRoutedChannels.store (routed.numChannels);
    channelCountMatches.store (opaqueNode != nullptr && routed.numChannels == opaqueNode->numChannels);
}

bool HardcodedSwappableEffect::checkHardcodedChannelCount()
{
    // The matrix is read before the effect's write side is taken and the matrix calls this
    // after leaving its own lock, so the two locks are never held together.
    publishRoutedChannels (readRoutedChannels());
    return channelCountMatches.load();
}

juce::String HardcodedSwappableEffect::prepareNode (nodeflow::OpaqueNode& node, int numChannels)
{
    const auto& p = getHardcodedProcessor();

    // Before the rate and block size are known there is nothing to prepare with. This is not an
    // error: the empty text lets the load go on, and reprepareNode catches up later.
    if (p.getSampleRate() <= 0.0 || p.getLargestBlockSize() <= 0)
        return {};

    nodeflow::PlaybackSpecs specs;
    specs.sampleRate = p.getSampleRate();
    specs.blockSize = p.getLargestBlockSize();
    specs.numChannels = numChannels;
    specs.voiceIndex = &voiceIndexHandler;

    try
    {
        // Whatever the node throws ends here as text, so setEffect can finish its exchange and
        // reprepareNode can set prepareFailed.
        node.prepare (specs);
    }
    catch (const nodeflow::Error& e)
    {
        return nodeflow::Error::getErrorMessage (e);
    }
    catch (const std::exception& e)
    {
        return juce::String ("The node failed to prepare: ") + e.what();
    }
    catch (...)
    {
        return "The node failed to prepare";
    }

    return {};
}

void HardcodedSwappableEffect::reprepareNode()
{

    // The node must not run while it is prepared: the audio thread passes the block
    // through while this holds the write side. The routed channels are the published ones:
    // the matrix is never read under the write side, as a routing change holds the matrix
    // while it publishes.
    juce::String error;

    {
        // The node is looked at under the write side: a reload on another thread exchanges it.
        const ReadWriteSpinLock::ScopedWriteLock sl (lock);

        if (opaqueNode == nullptr)
            return;

        error = prepareNode (*opaqueNode, routed.numChannels);
        // A success clears the flag again, so a node that failed before runs from the next block
        // on.
        prepareFailed.store (error.isNotEmpty());
    }

    // Sent after the write side is released; an empty text clears the error of an earlier attempt.
    reportError (error);
}

//==============================================================================
bool HardcodedSwappableEffect::processNode (juce::AudioBuffer<float>& buffer, QuorEventBuffer* events, int startSample, int numSamples, bool useChannelPair) noexcept
{
    // The caller must hold the read side, as the node and the routed list are used here without a
    // lock. Waiting values go first, so the node hears them before the block, and hears them even
    // if the block is refused below. A result of false means the buffer was left as it was.
    flushPendingParameters();

    if (opaqueNode == nullptr || ! channelCountMatches.load() || prepareFailed.load())
        return false;

    const int numChannels = routed.numChannels;

    if (useChannelPair && numChannels != 2)
        return false;

    // A fixed array on the stack, so nothing is allocated; readRoutedChannels keeps the count
    // within it.
    float* channels[RoutableProcessor::maxChannels];

    for (int k = 0; k < numChannels; ++k)
    {
        // With routing to channels 4 and 5, the first node channel is buffer channel 0 in pair
        // mode and channel 4 otherwise.
        const int c = useChannelPair ? k : routed.indexes[(size_t) k];

        // One routed channel that the buffer lacks refuses the whole block, before the node has
        // touched any of it.
        if (c >= buffer.getNumChannels())
            return false;

        channels[k] = buffer.getWritePointer (c, startSample);
    }

    nodeflow::ProcessBlockData d;
    d.data = channels;
    d.numSamples = numSamples;
    d.numChannels = numChannels;

    if (events != nullptr && ! events->isEmpty())
    {
        QuorEventBuffer::Iterator it (*events);
        d.events = it.getNextEventPointer(); // the buffer's events are one contiguous array
        d.numEvents = events->getNumUsed();
    }

    // A virtual call: the polyphonic module puts its voice check around the node here.
    runNode (d);
    return true;
}

void HardcodedSwappableEffect::markPending (int index) noexcept
{
    // Index 70 is bit 6 of word 1. fetch_or leaves the bits that other threads set in the same
    // word.
    pendingParameters[(size_t) (index / 64)].fetch_or (uint64_t (1) << (index % 64));
}

void HardcodedSwappableEffect::clearPending() noexcept
{
    for (auto& p : pendingParameters)
        p.store (0);
}

void HardcodedSwappableEffect::flushPendingParameters() noexcept
{
    for (size_t word = 0; word < pendingParameters.size(); ++word)
    {
        // Takes and clears all flags of the word in one step. A value marked after this sets its
        // bit again and is delivered with the next block.
        auto bits = pendingParameters[word].exchange (0);

        for (int bit = 0; bits != 0; ++bit, bits >>= 1)
        {
            // Reverses markPending: bit 6 of word 1 gives index 70.
            const int index = (int) word * 64 + bit;

            // A flag beyond the parameter count, or one without a node, is dropped. The value is
            // read after its flag was taken, so the node gets the newest one.
            if ((bits & 1) != 0 && index < numParameters.load() && opaqueNode != nullptr)
                if (const auto* p = findParameter (*opaqueNode, index))
                    p->callback.call ((double) lastParameters[(size_t) index].load());
        }
    }
}

void HardcodedSwappableEffect::setHardcodedAttribute (int index, float value) noexcept
{
    // Infinite and NaN values are dropped before they can reach the node or the saved state, as
    // are indexes outside the tables.
    if (! std::isfinite (value) || ! juce::isPositiveAndBelow (index, maxParameters))
        return;

    // Held until the callback has returned, so the node cannot be exchanged and destroyed during
    // the call.
    const ScopedAudioReadLock sl (lock);

    if (! sl.ok())
    {
        // A writer holds the lock: keep the value for the node's next block.
        if (index < numParameters.load())
        {
            // The value is stored before its flag is set: a thread that sees the flag then reads
            // this value or a newer one.
            lastParameters[(size_t) index].store (value);
            markPending (index);
        }

        return;
    }

    // Read with the read side held, so the count belongs to the node used below.
    if (index >= numParameters.load())
        return;

    lastParameters[(size_t) index].store (value);

    if (opaqueNode != nullptr)
        if (const auto* p = findParameter (*opaqueNode, index))
            p->callback.call ((double) value);
}

float HardcodedSwappableEffect::getHardcodedAttribute (int index) const noexcept
{
    // The value is atomic, so no lock is needed. An index outside the node reads 0 here, but 1 as
    // a default value.
    return juce::isPositiveAndBelow (index, numParameters.load()) ? lastParameters[(size_t) index].load() : 0.0f;
}

float HardcodedSwappableEffect::getHardcodedDefaultValue (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numParameters.load()) ? defaultValues[(size_t) index] : 1.0f;
}

bool HardcodedSwappableEffect::hasHardcodedTail() const
{
    const ScopedAudioReadLock sl (lock);
    return sl.ok() && opaqueNode != nullptr && opaqueNode->hasTail;
}

bool HardcodedSwappableEffect::isNodeSuspendedOnSilence() const
{
    const ScopedAudioReadLock sl (lock);

    // With a writer at work the node cannot be asked, and the answer is then not to suspend.
    if (! sl.ok())
        return false;

    // Without a node nothing can sound on silent input, so suspending is allowed.
    return opaqueNode == nullptr || opaqueNode->suspendOnSilence;
}

juce::var HardcodedSwappableEffect::getParameterProperties() const
{
    juce::Array<juce::var> list;
    // Unlike the audio side this waits for a writer, and the list is allocated, so the method is
    // not for the audio thread.
    const ReadWriteSpinLock::ScopedReadLock sl (lock);

    if (opaqueNode == nullptr)
        return list;

    for (const auto& p : opaqueNode->parameters)
    {
        // The object is reference-counted and the var made from it below takes it over, so it is
        // not deleted here.
        auto* o = new juce::DynamicObject();
        const double start = p.min, end = p.max;
        // The value at the middle of the control's travel. For a range of 0 to 100, a skew of 1
        // gives 50 and a skew of 0.5 gives 100 * 0.5^2 = 25.
        const double middle = p.skew == 1.0f ? start + (end - start) * 0.5
                                             : start + (end - start) * std::exp (std::log (0.5) / (double) p.skew);
        o->setProperty ("text", p.getName());
        o->setProperty ("min", start);
        o->setProperty ("max", end);
        o->setProperty ("stepSize", p.interval);
        o->setProperty ("middlePosition", middle);
        o->setProperty ("defaultValue", p.defaultValue);
        list.add (juce::var (o));
    }

    return list;
}

//==============================================================================
juce::ValueTree HardcodedSwappableEffect::writeHardcodedData (juce::ValueTree& v) const
{
    // After a restore whose network could not be loaded, the tree that was read is returned
    // unchanged in place of v, so saving does not lose its settings.
    if (! writeLiveState)
        return previouslySavedTree;

    v.setProperty (hardcoded_ids::Network, currentEffect, nullptr);

    const ReadWriteSpinLock::ScopedReadLock sl (lock);

    if (opaqueNode == nullptr)
        return v;

    const int n = numParameters.load();

    // Values are stored under the parameter's name, so they find their parameter again even if its
    // index changes. A parameter without a name is not stored.
    for (const auto& p : opaqueNode->parameters)
        if (juce::isPositiveAndBelow (p.index, n) && p.getName().isNotEmpty())
            v.setProperty (p.getName(), (double) lastParameters[(size_t) p.index].load(), nullptr);

    // getList is called on a non-const object; here its objects are only read out.
    auto* self = const_cast<HardcodedSwappableEffect*> (this);

    for (const auto& stored : storedDataTypes)
    {
        const int type = (int) stored.type;
        juce::ValueTree list (stored.listName);

        for (int i = 0; i < opaqueNode->numDataObjects[type]; ++i)
        {
            auto* object = (*self->getList (type))[i].get();

            if (object == nullptr)
                continue;

            juce::ValueTree item (stored.itemName);
            item.setProperty (hardcoded_ids::EmbeddedData, object->toBase64String(), nullptr);

            // The range in use is not part of the embedded text, so it is stored beside it.
            if (auto* audio = dynamic_cast<MultiChannelAudioBuffer*> (object))
            {
                const auto range = audio->getCurrentRange();
                item.setProperty (hardcoded_ids::MinValue, range.getStart(), nullptr);
                item.setProperty (hardcoded_ids::MaxValue, range.getEnd(), nullptr);
            }

            list.appendChild (item, nullptr);
        }

        // Empty lists are left out. The restore then finds no child of that name and has no items
        // to go through.
        if (list.getNumChildren() > 0)
            v.appendChild (list, nullptr);
    }

    return v;
}

void HardcodedSwappableEffect::restoreHardcodedData (const juce::ValueTree& v)
{
    // A deep copy: a plain ValueTree copy shares its contents and would follow later changes made
    // to the caller's tree.
    previouslySavedTree = v.createCopy();
    const auto id = v[hardcoded_ids::Network].toString();

    // With no network on offer a named one cannot be loaded, so the state is kept for the next
    // save and the module stays as it is.
    if (getNetworkList().isEmpty() && id.isNotEmpty())
    {
        writeLiveState = false;
        reportError ("The network " + id.quoted() + " can't be loaded: no compiled-node factory is registered");
        return;
    }

    // The result is not used, as true can also mean that an empty module stays empty; the node
    // itself is looked at next.
    setEffect (id, false);

    if (opaqueNode == nullptr)
    {
        // An empty id is a complete state of its own and is saved live. An id that failed to load
        // keeps the tree that was read.
        writeLiveState = id.isEmpty();
        return;
    }

    // Data contents first, outside the effect's lock: a restored object announces its
    // new content, and its listener takes the write side to hand it to the node.
    for (const auto& stored : storedDataTypes)
    {
        const int type = (int) stored.type;
        const auto list = v.getChildWithName (stored.listName);
        // With 3 stored tables and 2 slots in the node, the first 2 are restored and the third is
        // ignored.
        const int numSlots = juce::jmin (opaqueNode->numDataObjects[type], maxDataObjectsPerType);

        for (int i = 0; i < juce::jmin (list.getNumChildren(), numSlots); ++i)
        {
            const auto item = list.getChild (i);
            auto* object = getOrCreate (type, i);

            if (object == nullptr || ! item.hasType (stored.itemName))
                continue;

            // An audio file whose content cannot be restored gives no message here, and its range
            // is still set below.
            if (! object->fromBase64String (item[hardcoded_ids::EmbeddedData].toString()) && type != (int) sigex::ExternalData::DataType::AudioFile)
                reportError ("The " + juce::String (stored.itemName) + " " + juce::String (i) + " of the state could not be read");

            if (auto* audio = dynamic_cast<MultiChannelAudioBuffer*> (object))
            {
                const int start = (int) item[hardcoded_ids::MinValue];
                // The end is raised to the start if needed: a stored 500 to 200 becomes the empty
                // range 500 to 500.
                audio->setRange ({ start, juce::jmax (start, (int) item[hardcoded_ids::MaxValue]) });
            }
        }
    }

    // Collected under the read side and applied after it is released, because
    // setHardcodedAttribute enters the lock itself.
    juce::Array<std::pair<int, float>> values;

    {
        const ReadWriteSpinLock::ScopedReadLock sl (lock);

        if (opaqueNode != nullptr)
        {
            for (const auto& p : opaqueNode->parameters)
            {
                if (p.getName().isEmpty())
                    continue;

                // A parameter that the state does not mention goes back to its default.
                const auto stored = v.getProperty (p.getName(), (double) p.defaultValue);
                const auto value = parser_text::toDouble (stored);
                // Text counts as a number only if it consists of these characters: "12.5" passes,
                // while "abc" and blank text lead to the default.
                const bool numericText = stored.isString() && stored.toString().trim().isNotEmpty()
                                         && stored.toString().trim().containsOnly ("0123456789.-+eE");
                // The type is checked as well as the value, so an object or an array in the state
                // cannot pass for a number.
                const bool usable = (stored.isDouble() || stored.isInt() || stored.isInt64() || stored.isBool() || numericText) && std::isfinite (value);
                values.add ({ p.index, usable ? (float) value : p.defaultValue });
            }
        }
    }

    for (const auto& [index, value] : values)
        setHardcodedAttribute (index, value);
}

//==============================================================================
bool HardcodedSwappableEffect::swap (HotswappableProcessor* other)
{
    // A null pointer also gives null here. Modules of different polyphony are refused, because a
    // node is created for one of the two kinds.
    auto* o = dynamic_cast<HardcodedSwappableEffect*> (other);

    if (o == nullptr || o == this || o->polyphonic != polyphonic)
        return false;

    // The listeners are tied to their owner and node, and both pairings change; new ones are made
    // after the exchange.
    listeners.clear();
    o->listeners.clear();

    std::swap (previouslySavedTree, o->previouslySavedTree);
    std::swap (currentEffect, o->currentEffect);
    std::swap (writeLiveState, o->writeLiveState);
    std::swap (lastError, o->lastError);
    // The data objects move along with the nodes that use them.
    swapDataWith (*o);

    {
        // Both write sides, always in the same (address) order, so two swaps of the same
        // pair from two threads cannot wait for each other.
        auto* first = this < o ? this : o;
        auto* second = this < o ? o : this;
        const ReadWriteSpinLock::ScopedWriteLock a (first->lock);
        const ReadWriteSpinLock::ScopedWriteLock b (second->lock);

        std::swap (opaqueNode, o->opaqueNode);
        std::swap (runtimeTargetsConnected, o->runtimeTargetsConnected); // a node keeps its cable links

        // Atomics cannot go through std::swap, so they are exchanged by loads and stores; holding
        // both write sides keeps readers from seeing half of it.
        const int n = numParameters.load();
        numParameters.store (o->numParameters.load());
        o->numParameters.store (n);

        for (size_t i = 0; i < (size_t) maxParameters; ++i)
        {
            const float v = lastParameters[i].load();
            lastParameters[i].store (o->lastParameters[i].load());
            o->lastParameters[i].store (v);
        }

        std::swap (parameterRanges, o->parameterRanges);
        std::swap (defaultValues, o->defaultValues);

        clearPending();
        o->clearPending();

        const bool failed = prepareFailed.load();
        prepareFailed.store (o->prepareFailed.load());
        o->prepareFailed.store (failed);
    }

    for (auto* e : { this, o })
    {
        // The routing stays with its module, so each node is checked against the matrix of its new
        // home.
        e->checkHardcodedChannelCount();

        bool dataChanged = false;
        // The nodes are already in place, so each hand-over takes the write side. dataChanged is
        // not needed, as the message below reports a change in any case.
        e->rebuildDataListeners (e->opaqueNode.get(), true, dataChanged);

        if (e->opaqueNode != nullptr)
            e->rebuildAttributes (*e->opaqueNode);
        else
            e->setHardcodedAttributeNames ({});

        auto& p = e->getHardcodedProcessor();

        // The other module may have run at another rate or block size, so the node is prepared
        // again for this one. A module that was not prepared yet is left for its first
        // preparation.
        if (p.getSampleRate() > 0.0 && p.getLargestBlockSize() > 0)
            p.prepareToPlay (p.getSampleRate(), p.getLargestBlockSize());

        e->effectUpdater.sendMessage (juce::sendNotificationAsync, e->currentEffect, 1, e->numParameters.load() > 0);
    }

    return true;
}

//==============================================================================
int HardcodedSwappableEffect::getNumDataObjects (int dataType) const
{
    // Filter coefficients are reported as having no slots, whatever the base class holds.
    if (dataType == (int) sigex::ExternalData::DataType::FilterCoefficients)
        return 0;

    return ProcessorWithDynamicExternalData::getNumDataObjects (dataType);
}

void HardcodedSwappableEffect::initialiseCreatedObject (ComplexDataUIBase& object)
{
    // An object that is neither a ring buffer nor an audio buffer is left as it was created.
    if (auto* ring = dynamic_cast<SimpleRingBuffer*> (&object))
        ring->setRingBufferSize (1, 512);

    // Audio-file slots also take sample sets: sample maps first, then SFZ files.
    if (auto* audio = dynamic_cast<MultiChannelAudioBuffer*> (&object))
        registerMultiSampleProviders (*audio, getDataMainController());
}

} // namespace quor
