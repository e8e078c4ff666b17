/*
 * Runs an effect in place on one or two routed channels of a larger buffer, with a soft bypass and
 * suspension on silence. Bypass changes set a target gain and a state under the audio lock;
 * processWholeBuffer then skips the block, fades it in processRamp or runs it in processActive,
 * depending on that state. The gain moves one step per block and is interpolated across the
 * samples inside it. Both paths maintain the silent block count and the tail flag, and bypass
 * changes and preparation restart the count.
 */
#include "core/processors/MasterEffectProcessor.h"

#include "core/main_controller/MainController.h"

namespace quor
{

MasterEffectProcessor::MasterEffectProcessor (MainController* mc, const juce::String& id)
    : EffectProcessor (mc, id, 1)
{
    getMatrix().init (this);
    getMatrix().setNumAllowedConnections (2);
    getMatrix().resetToDefault();
    // With zero steps a bypass change jumps straight to its target until prepareToPlay sets a ramp
    // length.
    softBypassGain.reset (0);
}

MasterEffectProcessor::~MasterEffectProcessor() = default;

void MasterEffectProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    const juce::ScopedLock sl (getMainController()->getAudioLockSection());

    if (sampleRate > 0.0 && samplesPerBlock > 0)
    {
        // The length counts blocks, not samples, for about 100 ms: 44100 Hz with 512 samples gives
        // 8.6, so 8 steps. Very large blocks give 0 (8192 samples: 0.54), and the bypass then
        // switches without a fade.
        rampLengthInBlocks = (int) std::floor (sampleRate / samplesPerBlock * 0.1);
        softBypassGain.reset (rampLengthInBlocks);
    }

    numSilentBlocks = 0;
    suspended.store (false);
}

void MasterEffectProcessor::renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples)
{
    // Only modulation is calculated here and the audio stays untouched; the effect itself is
    // applied from processWholeBuffer.
    calculateBlockModulation (startSample, numSamples);
}

void MasterEffectProcessor::setSoftBypass (bool shouldBeBypassed, bool useRamp)
{
    const juce::ScopedLock sl (getMainController()->getAudioLockSection());
    setSoftBypassUnlocked (shouldBeBypassed, useRamp);
}

// The caller must hold the audio lock. A change during a ramp continues from the current gain
// towards the new target instead of jumping.
void MasterEffectProcessor::setSoftBypassUnlocked (bool shouldBeBypassed, bool useRamp)
{
    numSilentBlocks = 0;
    suspended.store (false);

    const float target = shouldBeBypassed ? 0.0f : 1.0f;
    const auto endState = shouldBeBypassed ? SoftBypassState::Bypassed : SoftBypassState::Active;

    if (! useRamp)
    {
        softBypassState.store (endState);
        softBypassGain.setCurrentAndTargetValue (target);
        return;
    }

    if (softBypassGain.getTargetValue() != target)
        softBypassGain.setTargetValue (target);

    if (softBypassState.load() != endState)
        softBypassState.store (SoftBypassState::Ramping);

    // Covers a ramp of zero steps, or a gain already at its target: no fade is left to run, so the
    // end state applies at once.
    if (softBypassGain.getCurrentValue() == softBypassGain.getTargetValue())
        softBypassState.store (endState);
}

void MasterEffectProcessor::updateSoftBypass()
{
    // Only activation fades in; a bypassed module jumps directly to its bypassed state.
    setSoftBypass (isBypassed(), ! isBypassed());
}

bool MasterEffectProcessor::isFadingOut() const
{
    return softBypassState.load() == SoftBypassState::Ramping && softBypassGain.getTargetValue() < 0.5f;
}

// Moves the ramp on by one block without processing audio, ending it as processRamp does. Each
// call uses up a step, so calling both for the same block would halve the fade time.
void MasterEffectProcessor::advanceSoftBypassRamp() noexcept
{
    if (softBypassState.load() != SoftBypassState::Ramping)
        return;

    const float b = softBypassGain.getNextValue();

    if (softBypassGain.isSmoothing())
        return;

    if (b < 0.5f)
    {
        reset();
        softBypassState.store (SoftBypassState::Bypassed);
    }
    else
    {
        softBypassState.store (SoftBypassState::Active);
    }
}

void MasterEffectProcessor::setBypassed (bool shouldBeBypassed, dispatch::DispatchType notify)
{
    // Must be read before the base call, which changes the flag it is compared with.
    const bool changed = isBypassed() != shouldBeBypassed;

    {
        // The base clears the display values that the audio thread writes.
        const juce::ScopedLock sl (getMainController()->getAudioLockSection());
        EffectProcessor::setBypassed (shouldBeBypassed, dispatch::DispatchType::dontDispatch);
        setSoftBypassUnlocked (shouldBeBypassed, getMainController()->shouldUseSoftBypassRamps());
    }

    // Listeners are told outside the audio lock.
    if (changed && notify != dispatch::DispatchType::dontDispatch)
        if (auto* sender = getDispatcher().getSlotSender (dispatch::library::Processor::bypassSender))
            sender->sendChangeMessage (0, notify);
}

bool MasterEffectProcessor::isStereoBlockSilent (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() == 0)
        return true;

    // A mono buffer has its only channel tested twice, which leaves the result unchanged.
    const int right = buffer.getNumChannels() > 1 ? 1 : 0;
    return isChannelSilent (buffer.getReadPointer (0), numSamples) && isChannelSilent (buffer.getReadPointer (right), numSamples);
}

void MasterEffectProcessor::processWholeBuffer (juce::AudioBuffer<float>& buffer)
{
    if (softBypassState.load() == SoftBypassState::Bypassed)
        return;

    const auto pair = readChannelPair();
    const bool stereoPairMode = pair.numAllowedConnections == 2;
    // Stereo pair mode needs both channels, otherwise one is enough: left -1 and right 3 become a
    // mono view of channel 3. A right of -1 passes the range checks below and means mono.
    const bool usable = stereoPairMode ? (pair.left != -1 && pair.right != -1) : (pair.left != -1 || pair.right != -1);
    const int left = pair.left != -1 ? pair.left : pair.right;
    const int right = pair.left != -1 ? pair.right : -1;

    if (! usable || left >= pair.numDestinationChannels || right >= pair.numDestinationChannels
        || left >= buffer.getNumChannels() || right >= buffer.getNumChannels())
        return;

    // The view writes into this buffer's memory but has its own cleared flag. If the flag here
    // stayed set, JUCE would go on treating the new samples as silence.
    buffer.setNotClear();

    const int numSamples = buffer.getNumSamples();
    float* channels[2] = { buffer.getWritePointer (left), right != -1 ? buffer.getWritePointer (right) : nullptr };
    juce::AudioBuffer<float> view (channels, right != -1 ? 2 : 1, numSamples); // refers, no copy

    if (softBypassState.load() == SoftBypassState::Ramping)
        processRamp (view, numSamples);
    else if (! processActive (view, numSamples))
        return;

    writeMatrixPeaks (buffer);
}

void MasterEffectProcessor::processRamp (juce::AudioBuffer<float>& view, int numSamples)
{
    numSilentBlocks = 0;
    suspended.store (false);

    const float a = juce::jmin (softBypassGain.getCurrentValue(), 1.0f);
    const float b = juce::jmax (softBypassGain.getNextValue(), 0.0f);

    // Without room for the dry copy the effect fades like one in a send container.
    const bool crossfade = ! isInSendContainer() && crossfadeBuffer != nullptr
                           && crossfadeBuffer->getNumChannels() >= view.getNumChannels()
                           && crossfadeBuffer->getNumSamples() >= numSamples;

    // The dry signal has to be saved before applyEffect overwrites the view. Its gains complement
    // the wet ones: in the first of 8 fade-out steps wet goes from 1 to 0.875 and dry from 0 to
    // 0.125.
    if (crossfade)
        for (int c = 0; c < view.getNumChannels(); ++c)
            crossfadeBuffer->copyFromWithRamp (c, 0, view.getReadPointer (c), numSamples, 1.0f - a, 1.0f - b);

    applyEffect (view, 0, numSamples);
    tailActive = ! isStereoBlockSilent (view, numSamples);

    // Remembered now because the first copyFrom below resets the view's flag, while the choice
    // must hold for both channels.
    const bool effectCleared = view.hasBeenCleared();

    for (int c = 0; c < view.getNumChannels(); ++c)
        view.applyGainRamp (c, 0, numSamples, a, b);

    if (crossfade)
    {
        for (int c = 0; c < view.getNumChannels(); ++c)
        {
            if (effectCleared)
                view.copyFrom (c, 0, *crossfadeBuffer, c, 0, numSamples);
            else
                view.addFrom (c, 0, *crossfadeBuffer, c, 0, numSamples);
        }
    }

    if (! softBypassGain.isSmoothing())
    {
        // A finished ramp rests at 0 or 1, so comparing with 0.5 tells the direction without an
        // exact float comparison.
        if (b < 0.5f)
        {
            reset();
            softBypassState.store (SoftBypassState::Bypassed);
        }
        else
        {
            softBypassState.store (SoftBypassState::Active);
        }
    }

    auto& dv = getDisplayValues();
    // Once bypassed, processWholeBuffer returns early and no longer updates these levels, so the
    // last block of a fade-out has to leave them at 0.
    const bool silentOutput = softBypassState.load() == SoftBypassState::Bypassed || effectCleared;
    dv.outL = silentOutput ? 0.0f : view.getMagnitude (0, 0, numSamples);

    if (view.getNumChannels() > 1)
        dv.outR = silentOutput ? 0.0f : view.getMagnitude (1, 0, numSamples);
}

bool MasterEffectProcessor::processActive (juce::AudioBuffer<float>& view, int numSamples)
{
    const bool allowed = isSuspendedOnSilence();

    // The count covers silent outputs, so a decaying tail finishes first. With a limit of 10,
    // eleven silent outputs in a row are needed before a silent input is skipped; any input that
    // is not silent runs the effect again.
    if (allowed && numSilentBlocks > getNumSilentBlocksToSuspend() && isStereoBlockSilent (view, numSamples))
    {
        if (getMatrix().isPeakMeteringEnabled())
        {
            // Returning false makes the caller skip writeMatrixPeaks, so the meters are zeroed
            // here or they would keep their last peaks.
            const float zeros[maxChannels] = {};
            getMatrix().setGainValues (zeros, true);
            getMatrix().setGainValues (zeros, false);
        }

        suspended.store (true);
        return false;
    }

    suspended.store (false);
    applyEffect (view, 0, numSamples);

    const bool silent = isStereoBlockSilent (view, numSamples);

    if (allowed)
    {
        tailActive = ! silent;
        numSilentBlocks = silent ? numSilentBlocks + 1 : 0;
    }
    else
    {
        tailActive = hasTail() && ! silent;
        numSilentBlocks = 0;
    }

    return true;
}

void MasterEffectProcessor::writeMatrixPeaks (const juce::AudioBuffer<float>& buffer)
{
    auto& m = getMatrix();

    if (! m.isPeakMeteringEnabled())
        return;

    // Channels that are not metered, or a cleared buffer, report 0. The peaks are taken after the
    // effect has run and cover the whole buffer, not just the routed pair.
    float values[maxChannels] = {};

    for (int i = 0; i < juce::jmin (maxChannels, buffer.getNumChannels()); ++i)
        if (m.isChannelMetered (i) && ! buffer.hasBeenCleared())
            values[i] = buffer.getMagnitude (i, 0, buffer.getNumSamples());

    m.setGainValues (values, true);
    m.setGainValues (values, false);
}

juce::ValueTree MasterEffectProcessor::saveToValueTree() const
{
    auto v = EffectProcessor::saveToValueTree();
    v.addChild (getMatrix().saveToValueTree(), -1, nullptr);
    return v;
}

void MasterEffectProcessor::loadFromValueTree (const juce::ValueTree& v)
{
    EffectProcessor::loadFromValueTree (v);

    const auto matrixTree = v.getChildWithName ("RoutingMatrix");

    // A tree without this child leaves the current routing as it is.
    if (matrixTree.isValid())
        getMatrix().loadFromValueTree (matrixTree);
}

} // namespace quor
