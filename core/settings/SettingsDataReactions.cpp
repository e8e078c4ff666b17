// QuorSettings::Data: the checks of typed values and the reactions of the engine to accepted
// ones, and the names of audio output channel pairs.

#include "SettingsData.h"
#include "tools/text/ParserTextCheck.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/settings/GlobalSettingManager.h"
#include "core/settings/SettingCatalogue.h"
#include "tools/helpers/MidiChannelFilterData.h"
#include "tools/helpers/RegexFunctions.h"
#include "tools/text/SemanticVersionChecker.h"

#include <cmath>

namespace quor
{

namespace
{
namespace messages
{
const char* const autosaveInterval = "The autosave interval must be between 1 and 30 minutes";
const char* const version = "The version number is not a valid semantic version number. Use something like 1.0.0.\n"
                            " This is required for the user presets to detect whether it should ask for updating the presets after a version bump.";
// checkInput puts the typed text in front of this, hence the leading blank.
const char* const wrongFormat = " doesn't match the required format.";
const char* const code = "The code doesn't match the required formula. Use something like 'Abcd'\n"
                         "This is required for exported AU plugins to pass the AU validation.";
const char* const illegalName = "Illegal Project name\nThe Project name must not contain exotic characters";
const char* const emptyName = "The project name / company name must not be empty";
const char* const quorPathNoDirectory = "The QUOR path is not a valid directory";
const char* const quorPathNoSource = "The QUOR path does not contain the QUOR source code";
const char* const scriptPathNoDirectory = "The global script folder is not a valid directory";
const char* const reopenTitle = "Reopen QUOR window";
const char* const reopenText = "Restart QUOR (or reopen this window) in order to apply the new Graphics setting";
} // namespace messages

// Both cases are spelled out because the check against this list is case-sensitive. Accented
// letters and dots are refused.
const char* const nameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890 _-";

/** A folder typed as text: only absolute paths name one (a relative text names nothing). */
juce::File folderFromText (const juce::String& text)
{
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}

bool isExistingFolder (const juce::String& text)
{
    const auto f = folderFromText (text);
    return f != juce::File() && f.isDirectory();
}

/** The number that a text starts with ("125%" gives 125), read from at most nine digits so
    that a long run of digits cannot overflow; 0 without a leading digit. */
int leadingInteger (const juce::String& text)
{
    // A sign or a decimal point ends the digits: "-5" gives 0 and "12.5" gives 12. The largest
    // result, 999999999, still fits an int.
    return text.trimStart().initialSectionContainingOnly ("0123456789").substring (0, 9).getIntValue();
}

/** "Yes" / "No" as the settings store toggles, anything else as JUCE reads it. */
bool toBool (const juce::var& v)
{
    // Texts are compared exactly, so "yes" or "True" counts as false. Values from getSettingValue
    // usually arrive as real booleans already and take the cast below.
    if (v.isString())
        return v.toString() == "Yes" || v.toString() == "true" || v.toString() == "1";

    return (bool) v;
}
} // namespace

//==============================================================================
// Checks

juce::String QuorSettings::Data::checkInput (const juce::Identifier& id, const juce::var& newValue) const
{
    const auto name = id.toString();
    const auto text = newValue.toString();

    if (name == "AutosaveInterval")
    {
        const auto minutes = quor::parser_text::readNumber (text);
        // Both limits are included and fractions are allowed: 1.5 and 30 pass, 30.5 does not. The
        // finite test turns away infinity and NaN.
        return std::isfinite (minutes) && minutes >= 1.0 && minutes <= 30.0 ? juce::String() : messages::autosaveInterval;
    }

    if (name == "Version")
    {
        SemanticVersionChecker::Version v;
        SemanticVersionChecker::parseVersion (v, text);
        return v.valid ? juce::String() : messages::version;
    }

    if (name == "BundleIdentifier" || name == "AppGroupID")
    {
        // Each form needs its fixed prefix and two further parts made of letters, digits or
        // underscores. "com.mycompany.synth" fits, while a hyphen as in "com.my-company.synth"
        // does not.
        const auto expression = name == "BundleIdentifier" ? "com\\.[\\w_]+\\.[\\w_]+$" : "group\\.[\\w_]+\\.[\\w_]+$";
        return RegexFunctions::matchesWildcard (expression, text) ? juce::String() : text + messages::wrongFormat;
    }

    if (name == "PluginCode" || name == "CompanyCode")
    {
        // The pattern has no anchors, so the length test is what holds the text to four
        // characters. "Abcd" passes; "ABcd" fails the pattern and "Abcde" the length.
        const bool ok = text.length() == 4 && RegexFunctions::matchesWildcard ("[A-Z][a-z][a-z][a-z]", text);
        return ok ? juce::String() : messages::code;
    }

    if (name == "Name" || name == "Company")
    {
        // Tested first because containsOnly accepts an empty text, which would otherwise pass as a
        // valid name.
        if (text.isEmpty())
            return messages::emptyName;

        return text.containsOnly (nameCharacters) ? juce::String() : messages::illegalName;
    }

    if (name == "QuorPath")
    {
        // The folder itself is tested before its content, so the user learns whether the path is
        // wrong or merely points at another folder.
        if (! isExistingFolder (text))
            return messages::quorPathNoDirectory;

        return folderFromText (text).getChildFile (SettingCatalogue::coreSourceFolderName).isDirectory()
                   ? juce::String()
                   : messages::quorPathNoSource;
    }

    if (name == "GlobalScriptPath")
        return isExistingFolder (text) ? juce::String() : messages::scriptPathNoDirectory;

    // Ids without a rule above accept whatever was typed.
    return {};
}

//==============================================================================
// Reactions

void QuorSettings::Data::settingWasChanged (const juce::Identifier& id, const juce::var& newValue)
{
    // The first three groups run before the null test because they work without a controller: a
    // message, the desktop scale, and the device path, which does its own check. Everything after
    // the test uses mc directly, including the apply methods called there. The autosave,
    // call-stack and optimization branches read the setting back through getSettingValue, so the
    // tree must already hold the accepted value when this is called; the other branches use
    // newValue.
    const auto name = id.toString();

    if (name == "UseOpenGL")
    {
        PresetHandler::showMessageWindow (messages::reopenTitle, messages::reopenText, 0);
        return;
    }

    if (name == "GlobalQuorScaleFactor")
    {
        applyScaleFactor (newValue);
        return;
    }

    if (name == "Samplerate" || name == "BufferSize" || name == "Driver" || name == "Device" || name == "Output"
        || name == "MidiInput")
    {
        applyDeviceSetting (id, newValue);
        return;
    }

    if (mc == nullptr)
        return;

    if (name == "EnableAutosave" || name == "AutosaveInterval")
        applyAutosaveSettings();
    else if (name == "CodeFontSize")
        mc->getScriptCompileBroadcaster().setCodeFontSize ((float) quor::parser_text::readNumber (newValue.toString()));
    else if (name == "EnableCallstack")
        mc->getScriptCompileBroadcaster().sendCallstackSetting (toBool (getSettingValue (id)));
    else if (name == "EnableOptimizations")
        mc->getScriptCompileBroadcaster().sendOptimizationSetting (toBool (getSettingValue (id)));
    else if (name == "AudioThreadGuardEnabled")
        mc->getKillStateHandler().setReportIllegalCalls (toBool (newValue));
    else if (name == "EnableDebugMode")
        toBool (newValue) ? mc->getDebugLogger().startLogging() : mc->getDebugLogger().stopLogging();
    else if (name == "MidiChannels")
        applyMidiChannels (newValue);
    else if (name == "LinkExpansionsToProject")
        linkExpansionsToProject (toBool (newValue));
}

void QuorSettings::Data::applyAutosaveSettings()
{
    // The autosaver reads both settings back through getSettingValue: an interval outside
    // 1 ... 30 (or no number) means 5 minutes.
    mc->getAutoSaver().updateAutosaveTimer();
}

void QuorSettings::Data::applyScaleFactor (const juce::var& value)
{
    // "125%" gives 125 / 100.0 = 1.25. A text without a leading digit gives 0, which falls outside
    // the range below and leaves the scale alone. The limits 0.75 and 1.5 are themselves accepted.
    const auto factor = leadingInteger (value.toString()) / 100.0;

    if (factor < 0.75 || factor > 1.5)
        return;

    auto& desktop = juce::Desktop::getInstance();

    // Compared as float because the desktop stores a float: 1.1 as a double differs from 1.1 as a
    // float, so an unchanged scale would look like a new one.
    if (desktop.getGlobalScaleFactor() != (float) factor)
        desktop.setGlobalScaleFactor ((float) factor);
}

void QuorSettings::Data::applyMidiChannels (const juce::var& value)
{
    auto* chain = mc->getMainSynthChain();

    if (chain == nullptr)
        return;

    // The option's position becomes a single bit: "All channels" is index 0 and gives mask 1,
    // "Channel 3" is index 3 and gives 8. An unknown text gives mask 0. getDefaultSetting turns
    // such a mask back into an option by its highest bit, so the order of the options matters to
    // both.
    const auto index = getMidiChannelOptions().indexOf (value.toString());
    MidiChannelFilterData filter;
    filter.restoreFromMask (index >= 0 ? (1 << index) : 0);

    auto& channels = chain->getActiveChannelData();
    channels.enableAllChannels.store (filter.enableAllChannels);

    // Channels count from 1 here but the filter's array counts from 0, so channel 16 reads slot
    // 15.
    for (int c = 1; c <= 16; ++c)
        channels.setChannelEnabled (c, filter.channels[(size_t) c - 1]);
}

void QuorSettings::Data::linkExpansionsToProject (bool shouldLink)
{
    // The expansion handler knows its folder; a controller without one has no expansions.
    if (auto* expansions = mc->getExpansionServices())
        expansions->linkExpansionsToProject (shouldLink);
}

void QuorSettings::Data::applyDeviceSetting (const juce::Identifier& id, const juce::var& value)
{
    auto* driver = getDriver();
    auto* dm = getDeviceManager();

    // The manager is reached through the driver, so a manager that is not null proves that the
    // driver is not null either. The lambdas below rely on this and use the driver without a test.
    if (dm == nullptr)
        return;

    const auto name = id.toString();
    const auto text = value.toString();

    // Through the driver, which keeps a device playing when the new set-up does not open.
    const auto say = [] (const juce::Result& r)
    {
        if (r.failed())
            PresetHandler::showMessageWindow (AudioProcessorDriver::deviceErrorTitle, r.getErrorMessage(), 3);
    };

    // Takes a function that edits the set-up, so each setting touches just its own fields. Some
    // callers capture locals by reference, so the edit must have run by the time changeDeviceSetup
    // returns.
    const auto applySetup = [driver, say] (const AudioProcessorDriver::SetupChange& change) { say (driver->changeDeviceSetup (change)); };

    if (name == "Samplerate")
    {
        const auto rate = quor::parser_text::readNumber (value.toString());

        // Zero, negative and non-finite rates are dropped without a message, and the device keeps
        // its present rate.
        if (std::isfinite (rate) && rate > 0.0)
            applySetup ([rate] (auto& s) { s.sampleRate = rate; });
        return;
    }

    if (name == "BufferSize")
    {
        // Reading just the leading digits lets an option carry a unit: "512 samples" gives 512.
        applySetup ([&] (auto& s) { s.bufferSize = leadingInteger (text); });
        return;
    }

    if (name == "Output")
    {
        if (text.isEmpty())
            return;

        // Finds the pair by its displayed name, so the text must match an entry of
        // getChannelPairNames exactly. Without a current device the list is empty and nothing
        // changes.
        const auto index = getChannelPairNames (dm->getCurrentAudioDevice()).indexOf (text);

        if (index < 0)
            return;

        applySetup ([index] (auto& s)
        {
            // With the default flag left on, the device manager would ignore the channel bits set
            // below.
            s.useDefaultOutputChannels = false;
            s.outputChannels.clear();
            // Pair i covers channels 2i and 2i + 1, so pair 1 switches on bits 2 and 3. The clear
            // before it drops the earlier pair.
            s.outputChannels.setBit (2 * index);
            s.outputChannels.setBit (2 * index + 1);
        });
        return;
    }

    if (name == "MidiInput")
    {
        // Bit i belongs to the device at index i, as in getDefaultSetting: mask 5 enables devices
        // 0 and 2 and disables the others. Devices without a name are left untouched but still use
        // up their index, so the later bits stay aligned.
        const auto mask = (juce::int64) value;
        const auto devices = juce::MidiInput::getAvailableDevices();

        for (int i = 0; i < juce::jmin (devices.size(), 63); ++i)
            if (devices[i].name.isNotEmpty())
                dm->setMidiInputDeviceEnabled (devices[i].identifier, ((mask >> i) & 1) != 0);

        return;
    }

    // Driver and Device
    if (text.isEmpty())
        return;

    // Changing the driver switches the device type, while Device replaces just the output device
    // name in the current set-up.
    if (name == "Driver")
        say (driver->changeDeviceType (text));
    else
        applySetup ([&] (auto& s) { s.outputDeviceName = text; });

    // Reached for Driver and Device alone, since the other settings return earlier. It is sent
    // even when the change failed and a message was shown.
    sendChangeMessage();
}

//==============================================================================
// Output channel names

juce::StringArray QuorSettings::Data::getChannelPairNames (juce::AudioIODevice* device)
{
    juce::StringArray pairs;

    if (device == nullptr)
        return pairs;

    const auto names = device->getOutputChannelNames();

    // Steps by two so that an entry's position is half the number of its first channel.
    // applyDeviceSetting turns the position back into channel bits, so leaving out or reordering
    // entries would select the wrong outputs.
    for (int i = 0; i < names.size(); i += 2)
    {
        if (i + 1 < names.size())
            pairs.add (getNameForChannelPair (names[i], names[i + 1]));
        else
            pairs.add (names[i].trim());
    }

    return pairs;
}

juce::String QuorSettings::Data::getCurrentOutputName (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};

    const auto pairs = getChannelPairNames (device);
    // The highest active bit identifies the pair: with channels 2 and 3 active it is 3, and (3 -
    // 1) / 2 = 1 is the second pair.
    const auto highest = device->getActiveOutputChannels().getHighestBit();
    const auto index = (highest - 1) / 2; // rounds toward zero: bit 0 gives pair 0, no bit gives -1

    // The range test catches the -1 of a device without active outputs, as well as an index past
    // the end of the list.
    return juce::isPositiveAndBelow (index, pairs.size()) ? pairs[index] : juce::String();
}

// Finds the longest beginning both names share, ignoring case, cuts it back to a blank and leaves
// it out of the second name. "Output 11" and "Output 12" share "Output 1", 8 characters; cutting
// back to the blank leaves 7, which gives "Output 11 + 12" and not "Output 11 + 2".
juce::String QuorSettings::Data::getNameForChannelPair (const juce::String& first, const juce::String& second)
{
    int prefixLength = 0;

    // Starts one short of the full first name, so the shared part is never the whole name, and
    // goes downwards so that the first match is the longest.
    for (int length = first.length() - 1; length > 0; --length)
    {
        if (first.substring (0, length).equalsIgnoreCase (second.substring (0, length)) && second.length() >= length)
        {
            prefixLength = length;
            break;
        }
    }

    // Shorten the common part to end at a blank ("Output 1" / "Output 2" share "Output ").
    while (prefixLength > 0 && first[prefixLength - 1] != ' ')
        --prefixLength;

    // With no shared part ending in a blank, prefixLength is 0 and the second name appears in
    // full. Trimming removes stray blanks around either name.
    return first.trim() + " + " + second.substring (prefixLength).trim();
}

} // namespace quor
