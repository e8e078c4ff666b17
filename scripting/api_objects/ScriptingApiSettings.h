#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace quor
{
class AudioProcessorDriver;
}

namespace quor::ScriptingApi
{

/** "Settings": the end user's settings. Zoom, disk mode, voice multiplier and the OpenGL
    choice live in the global settings (found as the controller or its plug-in processor);
    the audio-device methods work on the driver's device manager and give the no-device
    results without one (a plug-in has none); MIDI learn, the channel filter of the master
    chain, debug logging and the sample folder reach their owners in the controller.

    Deliberate deviations:
    - the voice multiplier is kept inside 1..8 and the disk mode inside 0..1, since both
      are written to "GeneralSettings.xml" and read back at the next start;
    - crashAndBurn writes a console line instead of ending the host's process;
    - channel indexes outside 0..16 are ignored (they would write past the filter).

    Threads: the thread of the calling script; settings are plain fields written there, the
    device manager is called directly, the channel filter is atomic.
*/
class Settings : public ApiClass,
                 public ScriptingObject
{
public:
    static constexpr int minVoiceMultiplier = 1;
    static constexpr int maxVoiceMultiplier = 8;

    explicit Settings (ProcessorWithScriptingContent* owner);
    ~Settings() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Settings"); return id; }

    double getZoomLevel() const;
    void setZoomLevel (double newLevel);
    int getDiskMode() const;
    void setDiskMode (int mode);

    juce::var getAvailableDeviceTypes();
    juce::String getCurrentAudioDeviceType();
    void setAudioDeviceType (juce::String deviceName);
    juce::var getAvailableDeviceNames();
    juce::String getCurrentAudioDevice();
    void setAudioDevice (juce::String name);
    juce::var getAvailableOutputChannels();
    int getCurrentOutputChannel();
    void setOutputChannel (int index);
    juce::var getAvailableBufferSizes();
    int getCurrentBufferSize();
    void setBufferSize (int newBlockSize);
    juce::var getAvailableSampleRates();
    double getCurrentSampleRate();
    void setSampleRate (double sampleRate);

    int getCurrentVoiceMultiplier() const;
    void setVoiceMultiplier (int newVoiceAmount);
    void clearMidiLearn();
    juce::var getMidiInputDevices();
    void toggleMidiInput (juce::String midiInputName, bool enableInput);
    bool isMidiInputEnabled (juce::String midiInputName);
    void toggleMidiChannel (int index, bool value);
    bool isMidiChannelEnabled (int index);
    juce::var getUserDesktopSize();
    bool isOpenGLEnabled() const;
    void setEnableOpenGL (bool shouldBeEnabled);
    void setEnableDebugMode (bool shouldBeEnabled);
    void setSampleFolder (juce::var sampleFolder);
    void crashAndBurn();

private:
    AudioProcessorDriver* getDriver() const;
    juce::AudioDeviceManager* getDeviceManager() const;
    juce::AudioIODevice* getCurrentDevice() const;

    /** Lets f change a copy of the current set-up and applies it through the driver (as chosen
        by the user). A set-up that does not open leaves the previous one playing; the reason
        goes to the console under the method's name. */
    void changeSetup (const char* method, const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& f);

    /** A failed result's text to the console as an error line, after "Settings.<method>: ". */
    void reportFailure (const char* method, const juce::Result& r) const;
};

} // namespace quor::ScriptingApi
