/*
 * Gives the JUCE device manager made-up device types, so a test can ask for a setup and get a
 * known error text back. The manager asks a type for its device names, has it create a device and
 * calls open, which either refuses with a message or stores the setup that the getters later
 * report. The host at the end registers two such types with its manager and asks for a setup that
 * the device accepts.
 */
#pragma once

// Audio devices for the tests of device changes that do not open: a driver whose devices refuse
// what the test names, and a stand-alone host's controller playing one of them.

#include "core/main_controller/MainController.h"
#include "core/settings/GlobalSettingManager.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace quor::test
{

/** A device that refuses what the test names: its name "Busy", 96000 Hz, 2048 samples and the
    second output pair. */
struct PickyDevice : public juce::AudioIODevice
{
    PickyDevice (const juce::String& name, const juce::String& type) : juce::AudioIODevice (name, type) {}

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2", "Out 3", "Out 4" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 2048 }; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int size) override
    {
        // Tested before the format, so "Busy" and "Dead" fail with this text whatever rate, size
        // or channels are asked for.
        if (getName() != "Good")
            return "the device is in use";

        if (rate == 96000.0)
            return "the device refuses 96000 Hz";

        if (size == 2048)
            return "the device refuses 2048 samples";

        // Bits count from zero, so bit 2 is Out 3, the first channel of the second pair.
        if (outputs[2])
            return "the device refuses Out 3 + Out 4";

        // Reached only when nothing was refused; a failed open returns earlier and leaves the
        // stored state as it was.
        opened = true;
        currentRate = rate;
        currentSize = size;
        activeOutputs = outputs;
        // An empty string is how JUCE's open reports success.
        return {};
    }

    // Rate, size and channels keep their last values; only the open flag falls.
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // The callback is dropped, so no audio block is ever requested from it.
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return opened; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    bool opened = false;
    double currentRate = 0.0;
    int currentSize = 0;
    juce::BigInteger activeOutputs;
};

/** "Picky" lists "Good" and "Busy"; "Broken" lists "Dead" only. */
struct PickyType : public juce::AudioIODeviceType
{
    explicit PickyType (const juce::String& name, juce::StringArray devices)
        : juce::AudioIODeviceType (name), names (std::move (devices)) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputs) const override { return wantInputs ? juce::StringArray() : names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? names.indexOf (d->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        // The caller owns the new device. A name that is not listed gives a null pointer.
        return names.contains (output) ? new PickyDevice (output, getTypeName()) : nullptr;
    }

    juce::StringArray names;
};

/** A stand-alone host's controller playing "Good" at 44100 Hz, 256 samples, Out 1 + Out 2. */
struct PlayingHost : public MainController,
                     public AudioProcessorDriver
{
    PlayingHost()
    {
        // Comes first because the next line dereferences the device manager.
        createDeviceObjects();
        auto& dm = *getDeviceManager();
        dm.addAudioDeviceType (std::make_unique<PickyType> ("Picky", juce::StringArray { "Good", "Busy" }));
        dm.addAudioDeviceType (std::make_unique<PickyType> ("Broken", juce::StringArray { "Dead" }));
        // Selects by type name, so "Picky" must already have been added.
        dm.setCurrentAudioDeviceType ("Picky", true);

        auto setup = dm.getAudioDeviceSetup();
        setup.outputDeviceName = "Good";
        setup.sampleRate = 44100.0;
        setup.bufferSize = 256;
        // With this flag left on, the manager would pick the channels itself and ignore the mask
        // below.
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.clear();
        // Sets bits 0 and 1, which are Out 1 and Out 2; bit 2 stays clear, so open accepts the
        // mask.
        setup.outputChannels.setRange (0, 2, true);
        opened = dm.setAudioDeviceSetup (setup, true);
    }

    // The error text from setting up the device; empty when it opened.
    juce::String opened;
};

} // namespace quor::test
