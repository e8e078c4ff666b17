/*
 * Keeps a table that sends each source channel to at most one destination and one send
 * destination, and derives from it the left and right channels that the owner processes. A change
 * is made under the write side of the matrix lock and ends with storeChannelPair, which copies the
 * result into the owner's atomics; the owner and the listeners are told once the lock is left.
 * Peaks go the other way: buffers are measured for metered channels, smoothed against the stored
 * values and read back by meters. Peak writers, peak readers and readChannelPair only try the
 * lock, so they give up rather than wait for a change in progress.
 */
#include "core/processors/RoutableProcessor.h"

#include "core/processors/Processor.h"
#include "core/processors/TreeServices.h"

#include <cmath>

namespace quor
{

namespace
{
constexpr float peakFloor = 3.1622776e-5f; // 10^-4.5, about -90 dB

float peakOfChannel (const juce::AudioBuffer<float>& b, int channel, int numSamples) noexcept
{
    return b.getMagnitude (channel, 0, numSamples);
}
} // namespace

RoutableProcessor::MatrixData::MatrixData (RoutableProcessor* o) : owner (o)
{
    for (int i = 0; i < maxChannels; ++i)
        channelConnections[i] = sendConnections[i] = -1;
}

RoutableProcessor::MatrixData::~MatrixData() = default;

void RoutableProcessor::MatrixData::init (Processor* p)
{
    // The cast finds a Processor only if the owner's object also derives from one. It cannot
    // succeed while RoutableProcessor's own constructor runs, because the derived part does not
    // exist yet. With a null result isRootChainDestination answers false.
    ownerProcessor = p != nullptr ? p : dynamic_cast<Processor*> (owner);
    resetToDefault();
}

void RoutableProcessor::MatrixData::setTargetProcessor (Processor* p) { targetProcessor = p; }
Processor* RoutableProcessor::MatrixData::getTargetProcessor() const { return targetProcessor.get(); }

void RoutableProcessor::MatrixData::setDecayFactors (float up, float down) noexcept
{
    // The NaN test comes first because juce::jlimit compares with less-than, which is false for
    // NaN and would let it through into every smoothed peak.
    upDecayFactor.store (std::isnan (up) ? 1.0f : juce::jlimit (0.0f, 1.0f, up));
    downDecayFactor.store (std::isnan (down) ? 1.0f : juce::jlimit (0.0f, 1.0f, down));
}

void RoutableProcessor::MatrixData::setNumSourceChannels (int n)
{
    n = juce::jlimit (1, maxChannels, n);

    if (n == numSourceChannels)
        return;

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        // Entries at or above a reduced count stay in the arrays and are merely ignored. Going
        // from 4 to 2 and back to 4 brings the old connections of channels 2 and 3 back.
        numSourceChannels = n;
        storeChannelPair();
    }

    // The owner gets connectionChanged before numSourceChannelsChanged, so its connectionChanged
    // must cope with not having handled the new count yet.
    notifyConnectionChanged();
    owner->numSourceChannelsChanged();
}

void RoutableProcessor::MatrixData::setNumDestinationChannels (int n)
{
    n = juce::jlimit (1, maxChannels, n);

    if (n != numDestinationChannels)
    {
        {
            ReadWriteSpinLock::ScopedWriteLock sl (lock);
            numDestinationChannels = n;
            storeChannelPair();
        }

        notifyConnectionChanged();
    }

    owner->numDestinationChannelsChanged();
}

bool RoutableProcessor::MatrixData::isRootChainDestination (int destination) const
{
    if (ownerProcessor == nullptr || ownerProcessor->getMainController() == nullptr)
        return false;

    return (destination == 0 || destination == 1)
           && tree_services::getRootProcessor (*ownerProcessor->getMainController()) == ownerProcessor;
}

// Looks only at sources below the current count, so leftover entries above it do not use up the
// limit of two. Callers hold the write side.
int RoutableProcessor::MatrixData::countConnections() const noexcept
{
    int n = 0;

    for (int i = 0; i < numSourceChannels; ++i)
        n += channelConnections[i] != -1 ? 1 : 0;

    return n;
}

bool RoutableProcessor::MatrixData::addConnection (int source, int destination)
{
    // The root processor may also connect to destinations 0 and 1 when its destination count is
    // smaller than that.
    const bool destinationOk = juce::isPositiveAndBelow (destination, numDestinationChannels)
                               || isRootChainDestination (destination);

    if (! juce::isPositiveAndBelow (source, numSourceChannels) || ! destinationOk)
        return false;

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        channelConnections[source] = destination;

        // When only two connections are allowed, a third pushes out those whose source has the
        // same parity, so one even and one odd source remain. With 0 and 1 connected, adding
        // source 2 clears source 0 and leaves 1 and 2. This runs before storeChannelPair so that
        // the owner never sees three connections.
        if (numAllowedConnections == 2 && countConnections() > 2)
        {
            for (int i = source % 2; i < numSourceChannels; i += 2)
                if (i != source)
                    channelConnections[i] = -1;
        }

        storeChannelPair();
    }

    notifyConnectionChanged();
    return true;
}

bool RoutableProcessor::MatrixData::removeConnection (int source, int destination)
{
    if (! juce::isPositiveAndBelow (source, numSourceChannels) || ! juce::isPositiveAndBelow (destination, numDestinationChannels))
        return false;

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        channelConnections[source] = -1;

        // Refills the freed side with its default so that two connections remain. With sources 0
        // and 3 connected, removing 3 leaves one, and 3 % 2 restores 1 -> 1.
        if (numAllowedConnections == 2 && countConnections() < 2)
            channelConnections[source % 2] = source % 2;

        storeChannelPair();
    }

    notifyConnectionChanged();
    return true;
}

bool RoutableProcessor::MatrixData::addSendConnection (int source, int destination)
{
    if (! juce::isPositiveAndBelow (source, numSourceChannels) || ! juce::isPositiveAndBelow (destination, numDestinationChannels))
        return false;

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        sendConnections[source] = destination;
        storeChannelPair();
    }

    notifyConnectionChanged();
    return true;
}

bool RoutableProcessor::MatrixData::removeSendConnection (int source, int destination)
{
    if (! juce::isPositiveAndBelow (source, numSourceChannels) || ! juce::isPositiveAndBelow (destination, numDestinationChannels))
        return false;

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        sendConnections[source] = -1;
        storeChannelPair();
    }

    notifyConnectionChanged();
    return true;
}

// Takes no lock, so a caller that already holds the write side can clear and refill in one step.
// It covers all slots, including those above the source count.
void RoutableProcessor::MatrixData::clearConnectionsUnlocked() noexcept
{
    for (int i = 0; i < maxChannels; ++i)
        channelConnections[i] = sendConnections[i] = -1;
}

void RoutableProcessor::MatrixData::clearAllConnections()
{
    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        clearConnectionsUnlocked();
        storeChannelPair();
    }

    notifyConnectionChanged();
}

void RoutableProcessor::MatrixData::resetToDefault()
{
    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        // Clearing and setting the defaults share one lock scope, so a reader that takes the read
        // side never finds the matrix empty in between.
        clearConnectionsUnlocked();
        channelConnections[0] = 0;
        channelConnections[1] = 1;

        for (int i = 0; i < maxChannels; ++i)
        {
            sourceGainValues[i].store (0.0f);
            targetGainValues[i].store (0.0f);
        }

        storeChannelPair();
    }

    notifyConnectionChanged();
}

void RoutableProcessor::MatrixData::loadPreset (int presetId)
{
    // Presets start from an empty matrix, and an unknown id leaves it empty. Each addConnection
    // locks and notifies by itself, so listeners may hear of several intermediate states.
    clearAllConnections();

    switch (presetId)
    {
        // The limit of two still applies here: with four sources and four destinations, adding 2
        // drops 0 and adding 3 drops 1, which leaves 2 -> 2 and 3 -> 3.
        case 10000: for (int i = 0; i < numSourceChannels; ++i) addConnection (i, i); break;
        case 10001: addConnection (0, 0); addConnection (1, 1); break;
        case 10002: addConnection (2, 2); addConnection (3, 3); break;
        case 10003: addConnection (4, 4); addConnection (5, 5); break;
        case 10004: for (int i = 0; i < numSourceChannels; ++i) addConnection (i, i % 2); break;
        default: break;
    }
}

int RoutableProcessor::MatrixData::getConnectionForSourceChannel (int source) const
{
    if (! juce::isPositiveAndBelow (source, numSourceChannels))
        return -1;

    // The stored destination is kept when the destination count shrinks and is only hidden here,
    // so it shows again once the count grows.
    const int d = channelConnections[source];
    return d < numDestinationChannels ? d : -1;
}

int RoutableProcessor::MatrixData::getSendForSourceChannel (int source) const
{
    if (! juce::isPositiveAndBelow (source, numSourceChannels))
        return -1;

    const int d = sendConnections[source];
    return d < numDestinationChannels ? d : -1;
}

// The array must hold at least as many values as the current source or destination count. If a
// writer holds the lock, this update is dropped and the old peaks stay until the next call.
void RoutableProcessor::MatrixData::setGainValues (const float* values, bool isSource) noexcept
{
    ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok())
        return;

    const int count = isSource ? numSourceChannels : numDestinationChannels;
    auto* stored = isSource ? sourceGainValues : targetGainValues;

    const float up = upDecayFactor.load (std::memory_order_relaxed);
    const float down = downDecayFactor.load (std::memory_order_relaxed);

    // With both factors at 1 the values are stored directly. The formula below would keep a
    // falling peak at its old value for ever, because a down factor of 1 gives the old value full
    // weight.
    if (up == 1.0f && down == 1.0f)
    {
        for (int i = 0; i < count; ++i)
            stored[i].store (values[i], std::memory_order_relaxed);

        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const float oldValue = stored[i].load (std::memory_order_relaxed);
        const float newValue = values[i];
        // The factor is the weight of the larger value. Rising with 1 jumps straight to the new
        // peak; falling from 1.0 to silence with 0.97 gives 0.97, then about 0.941.
        const float g = oldValue < newValue ? up : down;
        const float v = juce::jmin (oldValue, newValue) * (1.0f - g) + juce::jmax (oldValue, newValue) * g;
        // Repeated multiplication only creeps towards zero, so small results are cut to exactly 0.
        // From 1.0 at 0.97 per call, silence reaches this floor after about 341 calls.
        stored[i].store (v < peakFloor ? 0.0f : v, std::memory_order_relaxed);
    }
}

void RoutableProcessor::MatrixData::setGainValuesFromBuffers (const juce::AudioBuffer<float>& input,
                                                           const juce::AudioBuffer<float>& output,
                                                           bool measureOutput) noexcept
{
    if (! peakMeteringEnabled.load())
        return;

    // The shorter length is used for both buffers, so neither is read past its end.
    const int n = juce::jmin (input.getNumSamples(), output.getNumSamples());
    float values[maxChannels] = {};

    auto measure = [&] (const juce::AudioBuffer<float>& b)
    {
        // Channels that are missing, unmetered or flagged as cleared count as 0 without a scan of
        // their samples.
        for (int i = 0; i < maxChannels; ++i)
            values[i] = (i < b.getNumChannels() && meterUseCounts[i] > 0 && ! b.hasBeenCleared())
                            ? peakOfChannel (b, i, n)
                            : 0.0f;
    };

    measure (input);
    setGainValues (values, true);

    // Without an output measurement, values still holds the input peaks, and these are stored as
    // the target peaks too.
    if (measureOutput)
        measure (output);

    setGainValues (values, false);
}

float RoutableProcessor::MatrixData::getGainValue (int channel, bool isSource) const noexcept
{
    ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok())
        return 0.0f;

    if (! juce::isPositiveAndBelow (channel, isSource ? numSourceChannels : numDestinationChannels))
        return 0.0f;

    return (isSource ? sourceGainValues[channel] : targetGainValues[channel]).load (std::memory_order_relaxed);
}

// Uses are counted per channel, so two meters can share one: when the first leaves, the count
// drops from 2 to 1 and measuring goes on. The load and the store are separate steps, so calls
// must not overlap on different threads.
void RoutableProcessor::MatrixData::setMeteredChannels (const juce::Array<int>& channels, bool shouldAdd)
{
    for (int c : channels)
        if (juce::isPositiveAndBelow (c, maxChannels))
            meterUseCounts[c].store (shouldAdd ? meterUseCounts[c].load() + 1 : juce::jmax (0, meterUseCounts[c].load() - 1));

    bool any = false;

    for (const auto& count : meterUseCounts)
        any = any || count.load() > 0;

    peakMeteringEnabled.store (any);
}

bool RoutableProcessor::MatrixData::isChannelMetered (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, maxChannels) && meterUseCounts[channel] > 0;
}

juce::ValueTree RoutableProcessor::MatrixData::saveToValueTree() const
{
    juce::ValueTree v ("RoutingMatrix");
    v.setProperty ("NumSourceChannels", numSourceChannels, nullptr);

    for (int i = 0; i < numSourceChannels; ++i)
    {
        // Writes the raw entry rather than the getter's answer, so a destination hidden by a
        // smaller destination count survives saving.
        v.setProperty ("Channel" + juce::String (i), channelConnections[i], nullptr);
        v.setProperty ("Send" + juce::String (i), sendConnections[i], nullptr);
    }

    return v;
}

void RoutableProcessor::MatrixData::loadFromValueTree (const juce::ValueTree& v)
{
    if (! v.hasType ("RoutingMatrix"))
        return;

    clearAllConnections();
    // Must come before the loop, which runs up to the new count, and outside the lock scope below,
    // because it takes the write side itself.
    setNumSourceChannels ((int) v.getProperty ("NumSourceChannels", 2));

    auto readChannel = [] (const juce::var& value, const juce::String& key)
    {
        const int c = (int) value;

        if (c < -1 || c >= maxChannels)
        {
            juce::Logger::writeToLog ("RoutingMatrix: " + key + " = " + value.toString() + " is outside the channel range, restored as -1");
            return -1;
        }

        return c;
    };

    {
        ReadWriteSpinLock::ScopedWriteLock sl (lock);

        for (int i = 0; i < numSourceChannels; ++i)
        {
            const juce::String channelKey ("Channel" + juce::String (i));
            const juce::String sendKey ("Send" + juce::String (i));
            // Entries are written directly instead of through addConnection, so a destination
            // above the present destination count is kept for when that count grows. A missing
            // property reads as -1.
            channelConnections[i] = readChannel (v.getProperty (channelKey, -1), channelKey);
            sendConnections[i] = readChannel (v.getProperty (sendKey, -1), sendKey);
        }

        storeChannelPair();
    }

    notifyConnectionChanged();
}

void RoutableProcessor::MatrixData::storeChannelPair()
{
    auto& o = *owner;

    // With two allowed connections the pair is the lowest and the highest connected source: 0 and
    // 3 connected give left 0 and right 3. A single connection is found from both ends, so left
    // and right name the same channel.
    if (numAllowedConnections == 2)
    {
        int first = -1, last = -1;

        for (int i = 0; i < numSourceChannels && first == -1; ++i)
            if (channelConnections[i] != -1)
                first = i;

        for (int i = numSourceChannels - 1; i >= 0 && last == -1; --i)
            if (channelConnections[i] != -1)
                last = i;

        // An unconnected matrix names no pair, so the owner stops processing the old one.
        o.leftSourceChannel.store (first);
        o.leftTargetChannel.store (first != -1 ? channelConnections[first] : -1);
        o.rightSourceChannel.store (last);
        o.rightTargetChannel.store (last != -1 ? channelConnections[last] : -1);
    }
    else
    {
        // Otherwise the first two connected sources form the pair, and a single connection leaves
        // the right side at -1. With 1, 2 and 5 connected, the pair is 1 and 2.
        int pair[2] = { -1, -1 }, target[2] = { -1, -1 };
        int found = 0;

        for (int i = 0; i < numSourceChannels && found < 2; ++i)
        {
            if (channelConnections[i] != -1)
            {
                pair[found] = i;
                target[found] = channelConnections[i];
                ++found;
            }
        }

        o.leftSourceChannel.store (pair[0]);
        o.leftTargetChannel.store (target[0]);
        o.rightSourceChannel.store (pair[1]);
        o.rightTargetChannel.store (target[1]);
    }
}

void RoutableProcessor::MatrixData::notifyConnectionChanged()
{
    // Outside the matrix lock: the owner's callback takes locks of its own (a hosted node's
    // write side), and holding the matrix while waiting for them inverts the order used by
    // readers that hold their own lock and then read the matrix.
    owner->connectionChanged();
    sendChangeMessage();
}

//==============================================================================

RoutableProcessor::RoutableProcessor() : matrix (this)
{
    // Inside this constructor the connectionChanged call reaches the empty base version, so a
    // derived owner is not told of these defaults. The channel atomics are declared before the
    // matrix and are therefore already initialised when the pair is stored.
    matrix.resetToDefault();
}

RoutableProcessor::~RoutableProcessor() = default;

RoutableProcessor::ChannelPair RoutableProcessor::readChannelPair() const noexcept
{
    ReadWriteSpinLock::ScopedTryReadLock sl (matrix.getLock());

    // The default pair has both channels at -1 and both counts at 0. Callers must take that as
    // having no pair for now, not as a lasting disconnection.
    if (! sl.ok())
        return {};

    return { leftSourceChannel.load(), rightSourceChannel.load(), matrix.getNumDestinationChannels(), matrix.getNumAllowedConnections() };
}

} // namespace quor
