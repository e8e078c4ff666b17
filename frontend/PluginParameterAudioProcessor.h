#pragma once

#include "tools/audio/DelayLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace quor
{

/** The layer between JUCE's AudioProcessor and the engine's front-end processor.

    It fixes what a host sees of the plug-in's shape: the product name, one stereo
    input bus "Input" and one stereo output bus "Output", the channel names, which
    layouts are accepted (1 -> 1 or 2 -> 2 channels), a single program "Default"
    and the non-realtime switch. Host parameters are ordinary JUCE parameters
    added by the front end; this layer keeps no list of its own. */
class PluginParameterAudioProcessor : public juce::AudioProcessor
{
public:
    explicit PluginParameterAudioProcessor (const juce::String& productName);
    ~PluginParameterAudioProcessor() override;

    /** The bus layout every instance starts with: stereo "Input" and "Output". */
    static BusesProperties getDefaultBusesProperties();

    const juce::String getName() const override { return productName; }

    void setNonRealtime (bool isNonRealtime) noexcept override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

    /** Restores a host's state as setStateInformation does, and says whether the plug-in took
        it: bytes it refuses leave it as it was, and the reason comes back. The VST3 wrapper
        answers the host's setState from this, so that a host can tell its user. This layer's
        own version hands the bytes to setStateInformation and takes them. */
    virtual juce::Result readStateInformation (const void* data, int sizeInBytes);

    /** "Right" for channel 1, "Left" for every other index. */
    static juce::String getChannelName (int channelIndex);

    /** What a prepare that names no largest block (0 or less, as a host that does not know it
        passes on) prepares for: the engine's own block, which it renders every longer block in.
        The VST3 wrapper prepares itself and the processor for it as well. */
    static constexpr int blockSizeWhenUnknown = 512;

    /** The longest block anything is prepared for, whatever the host announced (2^31 - 1 would
        ask for gigabytes of buffers): a longer block runs in slices of it, as every block longer
        than the one prepared for does. */
    static constexpr int largestBlockToPrepare = 65536;

    /** The largest block to prepare for when the host announced this one. */
    static constexpr int blockSizeToPrepare (int announced) noexcept
    {
        return announced > 0 ? juce::jmin (announced, largestBlockToPrepare) : blockSizeWhenUnknown;
    }

    //==============================================================================
    // Bypass aligned with the reported latency

    /** Lines are made for this many channels, whatever the layout, so that the audio
        thread never allocates when a later layout has more channels than the first. */
    static constexpr int maxBypassChannels = 2;

    /** Builds the bypass delay lines (once), sets their delay to the reported latency,
        clamped to 32767 samples, and silences them, as the engine is when prepared; sizes the
        copies of a block the switch needs for blocks of up to maxBlockSize samples (they only
        grow). A latency of 0 gives a delay of 0: bypassed audio is then untouched. Tells the
        host when the latency it aligns with changed. Message thread, while processing is
        stopped. */
    void prepareBypassDelays (double sampleRate, int maxBlockSize);

    /** Runs each channel (up to the lines built) through its delay line in place. A
        latency that changed since prepareBypassDelays reaches the lines here, so the delay
        always equals the latency the host was told. Audio thread: no allocation. */
    void processBypassed (juce::AudioBuffer<float>& buffer) noexcept;

    /** One host block, processed or bypassed by the host. The engine runs either way
        (processUnbypassed, on a copy of the block while bypassed) and the delay lines see
        every input sample, so both sounds are current whenever the host switches: the output
        is the engine's or the input delayed by the reported latency, and where the host
        switched it cross-fades from one to the other over getBypassFadeLength() samples
        (the first block after a prepare takes its side at once). A block longer than any
        announced one (the VST3 wrapper slices those, only a direct caller sends one) runs in
        pieces of the longest announced one, each with its part of the MIDI, where it is
        bypassed or fades; processed with no fade to make, the engine takes it whole. Audio
        thread: no allocation. */
    void processWithHostBypass (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept;

    /** The samples a switch of the host's bypass fades over: 10 ms at the prepared rate. */
    int getBypassFadeLength() const noexcept { return bypassFadeLength; }

    /** The latency the delay lines were last set to; -1 before the first prepare. */
    int getBypassDelayLatency() const noexcept { return delayLatency.load(); }

protected:
    /** The processing the host's bypass fades from and to (processWithHostBypass). This
        layer's own leaves the block as it is. Audio thread. */
    virtual void processUnbypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) noexcept {}

    /** Told of the MIDI events of a long block that did not fit the room of the piece they fell
        in (processWithHostBypass), so that the count is not lost. Audio thread. */
    virtual void bypassMidiLeftOut (int /*numEvents*/) noexcept {}

    /** Called after the non-realtime flag changed, so the engine can follow it
        (the sample manager's offline flag). */
    virtual void nonRealtimeModeChanged (bool /*isNonRealtime*/) noexcept {}

private:
    const juce::String productName;

    // Created by prepareBypassDelays (message thread, processing stopped); only their
    // delay changes afterwards, under each line's own spin lock.
    std::vector<std::unique_ptr<LatencyDelayLine>> bypassDelays;
    std::atomic<int> delayLatency { -1 };

    void alignBypassDelaysWithLatency() noexcept;
    void processBypassPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed) noexcept;
    /** Processed, with no fade running: the engine on the block in place, the lines fed. */
    void processWithoutFade (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numChannels) noexcept;
    void crossFadeBypass (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& from, int numChannels, bool bypassed) noexcept;

    // Sized by prepareBypassDelays; the audio thread writes them while a block runs. The dry
    // copy holds a block's input on its way through the delay lines, the engine copy the
    // block the engine runs on while bypassed.
    juce::AudioBuffer<float> dryCopy, engineCopy;
    static constexpr int bypassPieceMidiBytes = 4096;
    juce::MidiBuffer bypassPieceMidi; // the MIDI of one piece of a long block (audio thread)
    int bypassFadeLength = 1;
    // Audio thread only (prepare resets it while processing is stopped): how far the output is
    // into the bypass, 0 (the engine's) to bypassFadeLength (the delayed input); -1 until the
    // first block after a prepare.
    int bypassFadePosition = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginParameterAudioProcessor)
};

} // namespace quor
