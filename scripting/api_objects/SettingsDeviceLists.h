#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace quor::ScriptingApi
{

/** What the Settings object offers of an audio device: its buffer sizes, sample rates and
    output pairs as the settings window lists them. Each gives the no-device value for null.
    Threads: the caller's; the device is only read. */
struct SettingsDeviceLists
{
    /** The device's sizes; more than 7 are cut to those of 64, 128, 256, 512 and 1024 it
        offers (when more than 2 are), then the current and default sizes are added, sorted. */
    static juce::Array<int> getUsableBufferSizes (juce::AudioIODevice* device);

    /** Of 44100, 48000, 88200, 96000, 176400 and 192000 those the device offers, as texts. */
    static juce::StringArray getUsableSampleRates (juce::AudioIODevice* device);

    /** (h - 1) / 2 for the highest active output channel h; -1 with none active; 0 for null. */
    static int getCurrentOutputPair (juce::AudioIODevice* device);
};

} // namespace quor::ScriptingApi
