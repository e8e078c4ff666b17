#pragma once

#include "core/settings/SettingsData.h"
#include "core/settings/SettingsFileReader.h"
#include "tools/helpers/MidiChannelFilterData.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>

namespace quor
{

class FrontendHandler;
class MainController;

/** The settings that belong to the user's machine rather than to a preset, kept in
    "GeneralSettings.xml" in the product data folder: disk mode, interface scale factor,
    voice amount multiplier, MIDI channel filter, whether all samples were found, OpenGL.

    The file is read by loadGeneralSettings and written back when the manager is destroyed.
    Writes go through a temporary sibling that then replaces the file, so a crash never
    leaves a truncated file; an unchanged file is not rewritten. Unreadable, truncated or
    hostile files leave the defaults and write one line to the process log.

    Thread contract: construction, destruction, loading and scale-factor changes run on the
    message thread; an asynchronous scale-factor notification runs later on the message
    thread and holds only a weak reference to the manager.
*/
class GlobalSettingManager
{
public:
    static constexpr const char* generalSettingsFileName = "GeneralSettings.xml";
    static constexpr const char* deviceSettingsFileName = "DeviceSettings.xml";

    /** Settings files larger than this are not parsed. */
    static constexpr juce::int64 maxSettingsFileBytes = SettingsFileReader::maxFileBytes;

    /** Told when the interface scale factor changes. */
    class ScaleFactorListener
    {
    public:
        virtual ~ScaleFactorListener() { masterReference.clear(); }
        virtual void onScaleFactorChanged (float newScaleFactor) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ScaleFactorListener)
    };

    /** Reads "SCALE_FACTOR" (rounded to single precision) and "OPEN_GL" from "DeviceSettings.xml". */
    GlobalSettingManager();

    /** Writes "GeneralSettings.xml". */
    virtual ~GlobalSettingManager();

    /** Replaces the settings data object with a new one for the controller (which then reads
        its settings through it). */
    void initialiseSettings (MainController* mc);
    QuorSettings::Data* getSettingsObject() const noexcept { return settingsObject.get(); }

    /** Reads "GeneralSettings.xml" (any root tag) into the members and applies the MIDI
        channel filter. With checkSamples: a stored "SAMPLES_FOUND" of true marks the samples
        found in the handler; otherwise missingSampleCheck runs (when set) and its answer
        (true: all found) goes into the handler. Returns false when the file was missing or
        unreadable (the values are then unchanged). */
    bool loadGeneralSettings (bool checkSamples, FrontendHandler* handler = nullptr);

    /** The check run at start-up when the samples were not found last time. */
    std::function<bool()> missingSampleCheck;

    /** Writes "GeneralSettings.xml" when its text differs from the file's; false on failure. */
    bool saveSettingsAsXml() const;

    /** The text of "GeneralSettings.xml" for the current members. */
    juce::String createGeneralSettingsText() const;

    /** Stores the factor and tells the listeners: at once for notification 2, else later on
        the message thread. The same value sends nothing. */
    void applyScaleFactor (double factor, int notification);

    void addScaleFactorListener (ScaleFactorListener* l);
    void removeScaleFactorListener (ScaleFactorListener* l);

    static juce::File getGeneralSettingsFile();

    /** Keeps "GeneralSettings.xml" in the folder instead of the product data folder (a
        project's settings stay in the project). A folder that does not exist is never made:
        nothing is written then. Set before loadGeneralSettings. */
    void setGeneralSettingsFolder (const juce::File& folder) { settingsFolder = folder; }

    /** A folder the user has not trusted is read, never written: the settings are then kept
        for this run only. */
    void setGeneralSettingsWritable (bool shouldWrite) { settingsWritable = shouldWrite; }

    /** The "GeneralSettings.xml" this manager reads and writes. */
    juce::File getGeneralSettingsFileInUse() const;
    static juce::File getDeviceSettingsFile();

    /** Parses a settings file through SettingsFileReader; null when missing, too large,
        malformed or hostile (with a log line). */
    static std::unique_ptr<juce::XmlElement> readSettingsFile (const juce::File& f);

    /** Writes the text into a temporary sibling and moves it over the file. A failure keeps
        the old file, is written to the log and is returned as the checked writer says it:
        "Can't write <path>: <the system's reason>". What is at the path and could not be read
        as settings (SettingsFileReader::check) is the user's, not this one's to replace: it is
        first moved aside to "<name>.corrupt" (or "<name>.corrupt(2)" ...), with a log line. */
    static juce::Result replaceFileThroughSibling (const juce::File& f, const juce::String& text);

    static constexpr int defaultVoiceAmountMultiplier = 2;

    /** The streaming mode a stored "DISK_MODE" stands for: 1 (slow, HDD) for 1, else 0 (fast, SSD),
        as the sample manager plays any other number. */
    static int getStoredDiskMode (const juce::XmlElement& settings);

    /** The multiplier a stored "VOICE_AMOUNT_MULTIPLIER" stands for: its whole part within
        1 ... 8; above 8 (infinity included) 8, below 1 it is 1, NaN the default 2. */
    static int getNearestVoiceAmountMultiplier (double storedValue) noexcept;

    /** 2 gives 0.5, 4 gives 0.25, 8 gives 0.125, any other multiplier 1.0. */
    static double getVoiceAmountFactorFor (int multiplier) noexcept;

    int diskMode = 0; // 0 fast (SSD), 1 slow (HDD)
    bool allSamplesFound = false;
    /** The tempo override (above 0) that the engine block reads on the audio thread. */
    std::atomic<double> globalBPM { -1.0 };
    int voiceAmountMultiplier = defaultVoiceAmountMultiplier;
    int midiChannels = 1;
    bool useOpenGL = false;
    double globalScaleFactor = 1.0;

    const MidiChannelFilterData& getMidiChannelFilter() const noexcept { return channelFilter; }

private:
    void notifyScaleFactorListeners (double factor);

    std::unique_ptr<QuorSettings::Data> settingsObject;
    juce::File settingsFolder;
    bool settingsWritable = true;
    MidiChannelFilterData channelFilter;
    juce::Array<juce::WeakReference<ScaleFactorListener>> scaleFactorListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalSettingManager)
    JUCE_DECLARE_NON_COPYABLE (GlobalSettingManager)
};

/** The global settings plus the audio device set-up of a stand-alone host ("DeviceSettings.xml").
    In the plug-in the device manager and player stay null and the device file is only read.

    Thread contract: message thread only.
*/
class AudioProcessorDriver : public GlobalSettingManager
{
public:
    AudioProcessorDriver() = default;

    /** Writes "DeviceSettings.xml" (when there is a device set-up), then the global settings. */
    ~AudioProcessorDriver() override;

    /** The root element of "DeviceSettings.xml", or null when missing or unreadable. */
    static std::unique_ptr<juce::XmlElement> getDeviceData();

    /** Opens the stored devices (root "DEVICESETUP") or the default ones and attaches the
        processor; each step is reported through log. Needs createDeviceObjects first. */
    void initialiseAudioDriver (const juce::XmlElement* deviceData, juce::AudioProcessor& processor,
                                const std::function<void (const juce::String&)>& log);

    /** Creates the device manager and the player (stand-alone hosts only). */
    void createDeviceObjects();

    /** Writes the device manager's explicit set-up into "DeviceSettings.xml". Nothing is
        written (and ok returned) without a device manager or without a set-up chosen on it; a
        write that fails keeps the old file and gives the reason as replaceFileThroughSibling
        does ("Can't write <path>: <the system's reason>"), which the log gets too. */
    juce::Result saveDeviceSettingsAsXml() const;

    juce::AudioDeviceManager* getDeviceManager() const noexcept { return deviceManager.get(); }

    using SetupChange = std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>;

    /** The title under which a failed device change is shown to the user. */
    static constexpr const char* deviceErrorTitle = "Error initialising driver";

    /** Applies a change to the device manager's set-up as the user's choice (every settings
        form, window row and script call that changes the device goes through here). A set-up
        that does not open (a device that is gone or in use, a rate, size or output pair it
        refuses) leaves no device playing in JUCE's manager: the previous set-up is opened
        again, or the default devices when that fails too, and the result fails with the
        device's reason and which of the two now plays. Ok without a device manager. Message
        thread. */
    juce::Result changeDeviceSetup (const SetupChange& change);

    /** Switches the driver (device type) the same way: a driver that opens no device leaves
        the previous driver and set-up playing. An unknown or the current type changes nothing. */
    juce::Result changeDeviceType (const juce::String& typeName);

    /** The player that runs the processor on the device (stand-alone hosts only); null in the plug-in. */
    juce::AudioProcessorPlayer* getPlayer() const noexcept { return callback.get(); }

private:
    juce::Result keepAPlayingDevice (const juce::String& previousType, const juce::AudioDeviceManager::AudioDeviceSetup& previous,
                                     bool hadDevice, juce::String error);

    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    std::unique_ptr<juce::AudioProcessorPlayer> callback;
};

} // namespace quor
