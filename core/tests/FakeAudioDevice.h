/*
 * Answers the queries of juce::AudioIODevice from public fields, so a test changes what the device
 * reports by assigning to them, also after construction. The calls that would drive hardware have
 * empty bodies, and the current rate, bit depth and latencies are constants.
 */
#pragma once

// An audio device for tests of what the engine reads from one: channels, sizes and rates as
// the test sets them; it never opens nor plays.

#include <juce_audio_devices/juce_audio_devices.h>

namespace quor::test
{

struct FakeAudioDevice : public juce::AudioIODevice
{
    FakeAudioDevice() : juce::AudioIODevice ("Fake", "FakeType") {}

    FakeAudioDevice (juce::StringArray outputNames, juce::BigInteger activeOutputs)
        : FakeAudioDevice()
    {
        outputs = outputNames;
        active = activeOutputs;
    }

    juce::StringArray getOutputChannelNames() override { return outputs; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return rates; }
    juce::Array<int> getAvailableBufferSizes() override { return sizes; }
    int getDefaultBufferSize() override { return defaultSize; }
    // In JUCE an empty string means that opening succeeded.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentSize; }
    // Independent of rates: a test that sets rates to 48000 alone still reads 44100 here.
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    juce::StringArray outputs;
    juce::Array<double> rates { 44100.0 };
    juce::Array<int> sizes { 512 };
    // Nothing ties these two to sizes; a test that replaces the list sets them as well.
    int defaultSize = 512, currentSize = 512;
    // Bit n stands for outputs[n]; by default no bit is set, so no output is active.
    juce::BigInteger active;
};

} // namespace quor::test
