#pragma once

#include "HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace quor::host
{

/** What to render and how: the signal, its length and the host's block settings. */
struct RenderSettings
{
    juce::File inputFile;              // read when set, else a generated signal
    juce::String generator = "sine";   // "sine", "impulse" or "noise"
    double sineFrequency = 1000.0;
    double generatorGainDb = -6.0;
    double seconds = 1.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int numChannels = 2;
    bool compensateLatency = true;     // drop the reported latency from the start, as a DAW does
    int bitsPerSample = 32;
};

/** Renders audio through the plug-in block by block, the way a DAW's offline
    bounce does, and writes the result as a WAV file. */
class OfflineRenderer
{
public:
    explicit OfflineRenderer (HostedPlugin& pluginToUse) : plugin (pluginToUse) {}

    /** Sets the bus layout and prepares the plug-in. Throws when the plug-in
        refuses the channel layout. */
    void prepare (const RenderSettings& settings);

    /** Processes the input (read or generated) and returns the output. */
    juce::AudioBuffer<float> render (const RenderSettings& settings);

    static juce::AudioBuffer<float> readInput (const RenderSettings& settings, double& sampleRateOut);
    static void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample);

private:
    HostedPlugin& plugin;
};

} // namespace quor::host
