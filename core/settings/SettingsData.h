#pragma once

#include "tools/events/SafeChangeBroadcaster.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace quor
{

class MainController;
class AudioProcessorDriver;

struct QuorSettings
{
    /** The engine's model of named settings: one value tree ("SettingRoot") with a node per
        category and below it a node per setting holding its "value".

        The product build creates three categories: OtherSettings (its ten settings at their
        defaults), then AudioSettings and MidiSettings, read from "DeviceSettings.xml" (a
        device manager's own "DEVICESETUP" file gives an empty category). Every lookup works
        for every id of the vocabulary (SettingCatalogue), so a setting that no category
        holds reads as its default. Toggles hold "Yes" / "No"; a number typed in the settings
        window is stored as text, so every reader converts.

        getSettingValue is the engine's one read path of settings: the compile time-out, the
        call-stack switch and the autosaver read through it.

        checkInput judges a typed value and returns the message for the user (empty when the
        value is accepted); settingWasChanged applies an accepted value to the running engine
        (autosave timer, code font size, audio-thread guard, interface scale, debug logger,
        MIDI channel filter, devices, expansion folder link). The settings window calls one,
        then the other.

        Thread contract: message thread only, construction included; the tree has no lock.
        The change message (after a Driver or Device change, or from an open settings window)
        is delivered asynchronously on the message thread.
    */
    class Data : public SafeChangeBroadcaster
    {
    public:
        /** Builds the tree and loads the product build's categories. mc may be null (no
            engine reactions then). */
        explicit Data (MainController* mc);
        ~Data() override;

        //==============================================================================
        // Reading

        /** The "value" of the first category node (in tree order) that holds the id, else
            its default; "Yes" reads as true, "No" as false, anything else as it is. */
        juce::var getSettingValue (const juce::Identifier& id) const;

        /** The default of an id: fixed, or computed from the machine and the engine
            (GlobalScriptPath, DefaultProjectFolder, EnableDebugMode, the device settings).
            Undefined for ids without one. */
        juce::var getDefaultSetting (const juce::Identifier& id) const;

        juce::StringArray getOptionsFor (const juce::Identifier& id) const;
        bool isFileId (const juce::Identifier& id) const;
        bool isToggleListId (const juce::Identifier& id) const;

        /** "### " + the display name + a line break, then the text's lines, each with a line
            break; empty for ids without a text. */
        juce::String getMarkdownText (const juce::Identifier& id) const;

        /** The id with a blank before every upper-case letter that does not follow an
            upper-case letter (never before the first): "OSXStaticLibs" -> "OSXStatic Libs".
            Removing every blank gives the id back. */
        static juce::String getDisplayName (const juce::Identifier& id);

        /** "DeviceSettings.xml" for AudioSettings and MidiSettings, "GeneralSettings.xml" for
            GeneralSettings (both in the product data folder); an empty file otherwise. */
        static juce::File getFileForSetting (const juce::Identifier& category);

        /** The settings tree ("SettingRoot"). */
        juce::ValueTree getTree() const { return data; }

        /** A deep copy of a category node as XML (a ProjectSettings copy loses its
            RedirectSampleFolder child); null for an invalid node. */
        static std::unique_ptr<juce::XmlElement> createXmlForCategory (const juce::ValueTree& categoryNode);

        /** "All channels", "Channel 1" ... "Channel 16". */
        static juce::StringArray getMidiChannelOptions();

        //==============================================================================
        // Loading

        /** Replaces the category's node from its file (bounded reader; a missing, huge or
            malformed file gives an empty node), moves it to the end of the root and fills in
            the absent settings with their defaults. */
        void loadSettingsFromFile (const juce::Identifier& category);

        /** The category node made from a parsed file: a "DEVICESETUP" file gives an empty
            node for AudioSettings and MidiSettings; any other tree is used as read; a tree the file cannot make
            (SettingsFileReader::toTree) is invalid. */
        static juce::ValueTree convertToSettingsTree (const juce::XmlElement& xml, const juce::Identifier& category);

        /** Appends the category's absent settings, in list order, with their defaults. */
        void addMissingSettings (juce::ValueTree& categoryNode, const juce::Identifier& category);

        /** Appends a setting node with its default unless the node already has one. */
        void addSetting (juce::ValueTree& categoryNode, const juce::Identifier& id);

        //==============================================================================
        // Checks and reactions

        /** Empty when the value is acceptable for the id, else the message for the user.
            Changes nothing. */
        juce::String checkInput (const juce::Identifier& id, const juce::var& newValue) const;

        /** Applies an accepted value to the engine; ids without a reaction are ignored. */
        void settingWasChanged (const juce::Identifier& id, const juce::var& newValue);

        /** The device manager of the processor's driver; null in the plug-in. */
        juce::AudioDeviceManager* getDeviceManager() const;

        /** The name of the device's current output pair; empty without a device. */
        static juce::String getCurrentOutputName (juce::AudioIODevice* device);

        /** "Output 1" and "Output 2" give "Output 1 + 2"; "Left" and "Right" give
            "Left + Right". */
        static juce::String getNameForChannelPair (const juce::String& first, const juce::String& second);

        /** The device's output channels named in pairs (a last odd channel by its own name). */
        static juce::StringArray getChannelPairNames (juce::AudioIODevice* device);

        MainController* getMainController() const noexcept { return mc; }

    private:
        AudioProcessorDriver* getDriver() const;
        void applyAutosaveSettings();
        void applyScaleFactor (const juce::var& value);
        void applyMidiChannels (const juce::var& value);
        void applyDeviceSetting (const juce::Identifier& id, const juce::var& value);
        void linkExpansionsToProject (bool shouldLink);

        juce::ValueTree data { "SettingRoot" };
        MainController* mc;

        JUCE_DECLARE_NON_COPYABLE (Data)
    };
};

/** The spelling by which other subsystems name the settings model. */
using SettingsData = QuorSettings::Data;

} // namespace quor
