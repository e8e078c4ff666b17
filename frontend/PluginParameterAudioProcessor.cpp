#include "PluginParameterAudioProcessor.h"

#include "tools/midi/BoundedMidiCopy.h"

#include <cmath>

namespace quor
{

PluginParameterAudioProcessor::PluginParameterAudioProcessor (const juce::String& name)
    : juce::AudioProcessor (getDefaultBusesProperties()),
      productName (name)
{
}

PluginParameterAudioProcessor::~PluginParameterAudioProcessor() = default;

juce::AudioProcessor::BusesProperties PluginParameterAudioProcessor::getDefaultBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

void PluginParameterAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    nonRealtimeModeChanged (isNonRealtime);
}

bool PluginParameterAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // A layout without an input or output bus counts as 0 channels there.
    const auto numIns = layout.inputBuses.isEmpty() ? 0 : layout.getMainInputChannels();
    const auto numOuts = layout.outputBuses.isEmpty() ? 0 : layout.getMainOutputChannels();

    return (numIns == 1 || numIns == 2) && numIns == numOuts;
}

juce::Result PluginParameterAudioProcessor::readStateInformation (const void* data, int sizeInBytes)
{
    setStateInformation (data, sizeInBytes);
    return juce::Result::ok();
}

juce::String PluginParameterAudioProcessor::getChannelName (int channelIndex)
{
    return channelIndex == 1 ? "Right" : "Left";
}

const juce::String PluginParameterAudioProcessor::getInputChannelName (int channelIndex) const
{
    return getChannelName (channelIndex);
}

const juce::String PluginParameterAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return getChannelName (channelIndex);
}

namespace
{
/** The longest block the bypass's copies are sized for; a longer one runs in pieces of it. */
constexpr int longestFadedBlock = 65536;

/** The 10 ms a switch of the host's bypass fades over, in samples of the rate (one sample for a
    rate that is no usable number). */
int bypassFadeSamples (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate > 0.0 ? juce::jlimit (1, 1 << 20, juce::roundToInt (0.01 * sampleRate)) : 1;
}
} // namespace

void PluginParameterAudioProcessor::prepareBypassDelays (double sampleRate, int maxBlockSize)
{
    const auto latency = juce::jmax (0, getLatencySamples());

    if (bypassDelays.empty())
    {
        for (int c = 0; c < maxBypassChannels; ++c)
            bypassDelays.push_back (std::make_unique<LatencyDelayLine>());
    }

    const auto copyLength = juce::jlimit (1, longestFadedBlock, maxBlockSize);

    if (copyLength > dryCopy.getNumSamples())
    {
        dryCopy.setSize (maxBypassChannels, copyLength);
        engineCopy.setSize (maxBypassChannels, copyLength);
    }

    bypassPieceMidi.ensureSize (bypassPieceMidiBytes);

    bypassFadeLength = bypassFadeSamples (sampleRate);
    bypassFadePosition = -1;

    const auto changed = latency != delayLatency.load();

    for (auto& line : bypassDelays)
    {
        line->prepareToPlay (sampleRate);
        line->setFadeTimeSamples (0);

        if (changed)
            line->setDelayTimeSamples (juce::jmin (latency, LatencyDelayLine::maxDelay));

        // What a line held is the sound of before the prepare, which the engine forgets too.
        line->clear();
    }

    if (! changed)
        return;

    const auto wasPrepared = delayLatency.exchange (latency) >= 0;

    if (wasPrepared || latency != 0)
        updateHostDisplay (ChangeDetails().withLatencyChanged (true).withParameterInfoChanged (true).withProgramChanged (true));
}

void PluginParameterAudioProcessor::alignBypassDelaysWithLatency() noexcept
{
    const auto latency = juce::jmax (0, getLatencySamples());

    if (latency == delayLatency.load())
        return;

    for (auto& line : bypassDelays)
        line->setDelayTimeSamples (juce::jmin (latency, LatencyDelayLine::maxDelay));

    delayLatency.store (latency);
}

void PluginParameterAudioProcessor::processBypassed (juce::AudioBuffer<float>& buffer) noexcept
{
    if (bypassDelays.empty())
        return;

    alignBypassDelaysWithLatency();

    if (getLatencySamples() <= 0)
        return;

    const auto numChannels = juce::jmin ((int) bypassDelays.size(), buffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        bypassDelays[(size_t) c]->processBlock (buffer.getWritePointer (c), buffer.getNumSamples());
}

void PluginParameterAudioProcessor::processWithHostBypass (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    if (bypassDelays.empty())
    {
        if (! bypassed)
            processUnbypassed (buffer, midi);

        return;
    }

    alignBypassDelaysWithLatency();

    if (numSamples <= dryCopy.getNumSamples())
    {
        processBypassPiece (buffer, midi, bypassed);
        return;
    }

    const auto numChannels = juce::jmin ((int) bypassDelays.size(), buffer.getNumChannels());
    const auto pieceLength = dryCopy.getNumSamples();

    if (! bypassed && bypassFadePosition <= 0)
    {
        // Processed with no fade to make: the engine takes the block whole, as it would
        // without the bypass.
        processWithoutFade (buffer, midi, numChannels);
        return;
    }

    // Bypassed or fading, in pieces of the copies' length, each with its part of the block's
    // MIDI in a buffer sized when preparing (what the engine sends back of a bypassed block
    // goes nowhere: a bypassed plug-in passes the host's events on as they came).
    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto n = juce::jmin (pieceLength, numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        bypassPieceMidi.clear();
        const auto leftOut = addEventsWithinCapacity (bypassPieceMidi, midi, start, n, -start, bypassPieceMidiBytes);

        if (leftOut > 0)
            bypassMidiLeftOut (leftOut);

        processBypassPiece (piece, bypassPieceMidi, bypassed);
    }

    bypassPieceMidi.clear();
}

void PluginParameterAudioProcessor::processWithoutFade (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numChannels) noexcept
{
    // The lines take the input before the engine changes it, without reading it back, so
    // that a later bypass starts from the delayed input: a copy and a step of the line per
    // sample gave the processed plug-in a tenth more instructions at 1x.
    for (int c = 0; c < numChannels; ++c)
        bypassDelays[(size_t) c]->pushBlock (buffer.getReadPointer (c), buffer.getNumSamples());

    processUnbypassed (buffer, midi);
    bypassFadePosition = 0;
}

void PluginParameterAudioProcessor::processBypassPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin ((int) bypassDelays.size(), buffer.getNumChannels());

    if (! bypassed && bypassFadePosition <= 0)
    {
        processWithoutFade (buffer, midi, numChannels);
        return;
    }

    for (int c = 0; c < numChannels; ++c)
        dryCopy.copyFrom (c, 0, buffer, c, 0, numSamples);

    if (bypassed)
    {
        // The engine runs on a copy, so that its sound is current when the bypass ends.
        juce::AudioBuffer<float> engineBlock (engineCopy.getArrayOfWritePointers(), numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            engineBlock.copyFrom (c, 0, buffer, c, 0, numSamples);

        processUnbypassed (engineBlock, midi);
    }
    else
    {
        processUnbypassed (buffer, midi);
    }

    for (int c = 0; c < numChannels; ++c)
        bypassDelays[(size_t) c]->processBlock (dryCopy.getWritePointer (c), numSamples);

    crossFadeBypass (buffer, bypassed ? engineCopy : buffer, numChannels, bypassed);
}

void PluginParameterAudioProcessor::crossFadeBypass (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& engine, int numChannels,
                                                     bool bypassed) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto target = bypassed ? bypassFadeLength : 0;

    if (bypassFadePosition < 0 || bypassFadePosition > bypassFadeLength)
        bypassFadePosition = target;

    if (bypassFadePosition == target)
    {
        if (bypassed)
            for (int c = 0; c < numChannels; ++c)
                buffer.copyFrom (c, 0, dryCopy, c, 0, numSamples);

        return;
    }

    // One step of the fade a sample, from the position the last block left towards the side
    // this block is on (a switch back during a fade turns it where it is).
    const auto step = bypassed ? 1 : -1;
    const auto length = (float) bypassFadeLength;
    const auto start = bypassFadePosition;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* wet = engine.getReadPointer (c);
        const auto* dry = dryCopy.getReadPointer (c);
        auto* out = buffer.getWritePointer (c);
        auto position = start;

        for (int i = 0; i < numSamples; ++i)
        {
            if (position != target)
                position += step;

            const auto towardsDry = (float) position / length;
            out[i] = position == target ? (bypassed ? dry[i] : wet[i]) : wet[i] * (1.0f - towardsDry) + dry[i] * towardsDry;
        }
    }

    bypassFadePosition = juce::jlimit (0, bypassFadeLength, start + step * numSamples);
}

} // namespace quor
