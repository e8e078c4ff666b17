/*
 * Hosts an exchangeable node as a master effect and keeps it from being swapped while audio runs
 * through it. processWholeBuffer takes the read side of the node lock and records its thread, so
 * that callbacks made from inside that call do not lock again. Two routed channels go through the
 * base class, which calls back into applyEffect; any other count is handled here, with its own
 * silence counter, peak values and bypass ramp.
 */
#include "modules/effects/HardcodedMasterFX.h"

#include <optional>

namespace quor
{

namespace
{
// Stops at the first channel that is not silent; a buffer with no channels counts as silent.
bool isWholeBufferSilent (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (! EffectProcessor::isChannelSilent (buffer.getReadPointer (c), numSamples))
            return false;

    return true;
}

// The read side for the audio thread, unless the caller already holds it (the whole-
// buffer call holds it around the base's crossfade, which calls back into the module).
struct AudioReadScope
{
    AudioReadScope (ReadWriteSpinLock& l, bool alreadyHeld) noexcept
    {
        if (! alreadyHeld)
            lock.emplace (l);
    }

    // An empty optional means the caller holds the lock, which is as good as having obtained it
    // here.
    bool ok() const noexcept { return ! lock.has_value() || lock->ok(); }

    // The lock lives as long as the scope object, so the node may be used until the enclosing
    // function returns.
    std::optional<HardcodedSwappableEffect::ScopedAudioReadLock> lock;
};
} // namespace

HardcodedMasterFX::HardcodedMasterFX (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id),
      HardcodedSwappableEffect (mc, false)
{
    attachModulationChains();
    getMatrix().setNumAllowedConnections (16);
    // connectionChanged does nothing until this is set, so the channel count is checked once by
    // hand straight after.
    constructed = true;
    checkHardcodedChannelCount();
}

HardcodedMasterFX::~HardcodedMasterFX()
{
    // Cleared before the bases are destroyed, so a late call from the matrix no longer reaches the
    // channel check.
    constructed = false;
}

void HardcodedMasterFX::setHardcodedAttributeNames (const juce::Array<juce::Identifier>& names)
{
    parameterNames = names;
    updateParameterSlots();
}

void HardcodedMasterFX::connectionChanged()
{
    // The matrix calls this while its own constructor and destructor run too.
    if (constructed)
        checkHardcodedChannelCount();
}

void HardcodedMasterFX::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    // A count left from an earlier run could suspend the node right after preparation.
    ownSilentBlocks.store (0);
    silencedThisBlock.store (false);
    reprepareNode();
}

void HardcodedMasterFX::reset()
{
    const AudioReadScope sl (getHardcodedLock(), holdsReadSideHere());

    if (sl.ok() && getOpaqueNode() != nullptr)
        getOpaqueNode()->reset();
}

void HardcodedMasterFX::handleQuorEvent (const QuorEvent& e)
{
    MasterEffectProcessor::handleQuorEvent (e);

    const AudioReadScope sl (getHardcodedLock(), holdsReadSideHere());

    if (sl.ok() && getOpaqueNode() != nullptr)
    {
        // The node works on a copy, so the caller's event stays as it was.
        auto copy = e;
        getOpaqueNode()->handleEvent (copy);
    }
}

bool HardcodedMasterFX::hasTail() const
{
    // Inside the whole-buffer call the read side is already held on this thread.
    if (holdsReadSideHere())
        return getOpaqueNode() != nullptr && getOpaqueNode()->hasTail;

    return hasHardcodedTail();
}

bool HardcodedMasterFX::isSuspendedOnSilence() const
{
    // With no node there is nothing to keep running, so suspension is allowed.
    if (holdsReadSideHere())
        return getOpaqueNode() == nullptr || getOpaqueNode()->suspendOnSilence;

    return isNodeSuspendedOnSilence();
}

bool HardcodedMasterFX::isFadingOut() const
{
    // Other channel counts do not pass through the base's crossfade, so its fade state does not
    // apply to them.
    return getNumRoutedChannels() == 2 && MasterEffectProcessor::isFadingOut();
}

void HardcodedMasterFX::processWholeBuffer (juce::AudioBuffer<float>& buffer)
{
    if (isSoftBypassed())
        return;

    const ScopedAudioReadLock sl (getHardcodedLock());

    if (! sl.ok())
        return; // a writer exchanges the node: this block passes unprocessed

    // Set only once the lock is held and cleared before it is released, so the stored id never
    // claims a lock that is not there.
    wholeBufferThread.store (ReadWriteSpinLock::currentThreadId());

    if (getNumRoutedChannels() != 2)
        processRoutedChannels (buffer);
    else
        MasterEffectProcessor::processWholeBuffer (buffer);

    wholeBufferThread.store (0);
}

void HardcodedMasterFX::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // The two-channel view of the base: the base counts silence on this path, so the
    // module only runs the node here.
    const AudioReadScope sl (getHardcodedLock(), holdsReadSideHere());

    silencedThisBlock.store (false);

    if (sl.ok())
        processNode (buffer, eventBuffer, startSample, numSamples, true);
}

void HardcodedMasterFX::processRoutedChannels (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const bool allowed = getOpaqueNode() == nullptr || getOpaqueNode()->suspendOnSilence;

    // The counter tracks silent output, so a ringing tail keeps the node running. With a limit of
    // 3, four silent outputs in a row bring it to 4, and the fifth block skips the node if its
    // input is silent too.
    if (allowed && ownSilentBlocks.load (std::memory_order_relaxed) > getNumSilentBlocksToSuspend())
    {
        if (isWholeBufferSilent (buffer, numSamples))
        {
            writeRoutedPeaks (buffer);
            silencedThisBlock.store (true);
            // The base does not process this block, so each way out of this method has to advance
            // the ramp itself.
            advanceSoftBypassRamp();
            return;
        }

        // Sound has returned: the node runs again, and a full new row of silent blocks is needed
        // before the next suspension.
        ownSilentBlocks.store (0, std::memory_order_relaxed);
    }

    silencedThisBlock.store (false);
    processNode (buffer, eventBuffer, 0, numSamples, false);
    writeRoutedPeaks (buffer);

    if (allowed)
        ownSilentBlocks.store (isWholeBufferSilent (buffer, numSamples) ? ownSilentBlocks.load (std::memory_order_relaxed) + 1 : 0,
                               std::memory_order_relaxed);

    advanceSoftBypassRamp();
}

void HardcodedMasterFX::writeRoutedPeaks (const juce::AudioBuffer<float>& buffer) noexcept
{
    auto& m = getMatrix();

    if (! m.isPeakMeteringEnabled())
        return;

    // Starts at zero, so channels that are not metered or not present report 0.
    float values[RoutableProcessor::maxChannels] = {};

    for (int i = 0; i < juce::jmin ((int) RoutableProcessor::maxChannels, buffer.getNumChannels()); ++i)
        if (m.isChannelMetered (i))
            values[i] = buffer.getMagnitude (i, 0, buffer.getNumSamples());

    m.setGainValues (values, true);
    m.setGainValues (values, false);
}

juce::ValueTree HardcodedMasterFX::saveToValueTree() const
{
    auto v = MasterEffectProcessor::saveToValueTree();
    // The base creates the tree and the node's data is added to it; loading follows the same
    // order, base first.
    return writeHardcodedData (v);
}

void HardcodedMasterFX::loadFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::loadFromValueTree (v);
    restoreHardcodedData (v);
}

juce::Path HardcodedMasterFX::getSymbol() const
{
    // A chip: a square body with three pins on each side.
    juce::Path p;
    p.addRoundedRectangle (0.2f, 0.2f, 0.6f, 0.6f, 0.05f);

    for (int i = 0; i < 3; ++i)
    {
        // Pin centres lie at 0.3, 0.5 and 0.7, within the body's height of 0.2 to 0.8. The left
        // pins end at 0.2 and the right ones start at 0.8, so both touch the body.
        const float y = 0.3f + 0.2f * (float) i;
        p.addRectangle (0.05f, y - 0.03f, 0.15f, 0.06f);
        p.addRectangle (0.8f, y - 0.03f, 0.15f, 0.06f);
    }

    return p;
}

} // namespace quor
