/*
 * Narrows what an audio device offers to short lists for a settings page, and finds its active
 * output pair; a null device gives an empty list or 0.
 */
#include "scripting/api_objects/SettingsDeviceLists.h"

namespace quor::ScriptingApi
{

juce::Array<int> SettingsDeviceLists::getUsableBufferSizes (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};

    auto sizes = device->getAvailableBufferSizes();

    if (sizes.size() > 7)
    {
        juce::Array<int> shortList;

        for (int size : { 64, 128, 256, 512, 1024 })
            if (sizes.contains (size))
                shortList.add (size);

        // Offering 64 to 576 in steps of 64 makes nine sizes, cut to 64, 128, 256 and 512. With
        // under three matches the full list stays.
        if (shortList.size() > 2)
            sizes = shortList;
    }

    sizes.addIfNotAlreadyThere (device->getCurrentBufferSizeSamples());
    sizes.addIfNotAlreadyThere (device->getDefaultBufferSize());
    sizes.sort();
    return sizes;
}

juce::StringArray SettingsDeviceLists::getUsableSampleRates (juce::AudioIODevice* device)
{
    juce::StringArray rates;

    if (device == nullptr)
        return rates;

    const auto offered = device->getAvailableSampleRates();

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        if (offered.contains (rate))
            rates.add (juce::String ((int) rate));

    return rates;
}

int SettingsDeviceLists::getCurrentOutputPair (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return 0;

    const int highest = device->getActiveOutputChannels().getHighestBit();
    // Highest channel 3 gives pair 1; no active channel gives -1.
    return highest < 0 ? -1 : (highest - 1) / 2;
}

} // namespace quor::ScriptingApi
