/*
 * Gives a script access to the end user's settings and keeps no state of its own: a method looks
 * up the object that owns a value at the time of the call. Zoom, disk mode, voice multiplier and
 * OpenGL are fields of the settings object. Device calls go from getDriver() through
 * getDeviceManager() to getCurrentDevice(), where a null at one step is passed on and ends as an
 * empty list, an empty text or a fixed number. Changes to the audio set-up go through
 * changeSetup(), which hands a small edit to the driver and passes a failed result to
 * reportFailure().
 */
#include "scripting/api_objects/ScriptingApiSettings.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/settings/GlobalSettingManager.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/api_objects/SettingsDeviceLists.h"

namespace quor::ScriptingApi
{

using api_wrapper::addFallback;
using api_wrapper::Fallback;

namespace
{
// An empty list stays an empty array, so a script can loop over the result without testing for
// undefined.
juce::var toVarArray (const juce::StringArray& texts)
{
    juce::Array<juce::var> list;

    for (const auto& t : texts)
        list.add (t);

    return list;
}

// A script knows MIDI inputs by their display name, while the device manager wants JUCE's
// identifier. If two devices share a name, the first in the list is used and the second cannot be
// reached by name. No match gives an empty text, which the callers test before use.
juce::String findMidiInputIdentifier (const juce::String& name)
{
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        if (device.name == name)
            return device.identifier;

    return {};
}
} // namespace

Settings::Settings (ProcessorWithScriptingContent* owner)
    : ApiClass (0),
      ScriptingObject (owner)
{
    using S = Settings;
    using api_wrapper::add;
    // The text is the name a script calls and the template argument is the method behind it, so
    // the two must be kept in step by hand.
    add<&S::getZoomLevel> (*this, "getZoomLevel");
    add<&S::setZoomLevel> (*this, "setZoomLevel");
    add<&S::getDiskMode> (*this, "getDiskMode");
    add<&S::setDiskMode> (*this, "setDiskMode");
    add<&S::getAvailableDeviceTypes> (*this, "getAvailableDeviceTypes");
    add<&S::getCurrentAudioDeviceType> (*this, "getCurrentAudioDeviceType");
    add<&S::setAudioDeviceType> (*this, "setAudioDeviceType");
    add<&S::getAvailableDeviceNames> (*this, "getAvailableDeviceNames");
    add<&S::getCurrentAudioDevice> (*this, "getCurrentAudioDevice");
    add<&S::setAudioDevice> (*this, "setAudioDevice");
    add<&S::getAvailableOutputChannels> (*this, "getAvailableOutputChannels");
    add<&S::getCurrentOutputChannel> (*this, "getCurrentOutputChannel");
    add<&S::setOutputChannel> (*this, "setOutputChannel");
    add<&S::getAvailableBufferSizes> (*this, "getAvailableBufferSizes");
    add<&S::getCurrentBufferSize> (*this, "getCurrentBufferSize");
    add<&S::setBufferSize> (*this, "setBufferSize");
    add<&S::getAvailableSampleRates> (*this, "getAvailableSampleRates");
    add<&S::getCurrentSampleRate> (*this, "getCurrentSampleRate");
    add<&S::setSampleRate> (*this, "setSampleRate");
    add<&S::getCurrentVoiceMultiplier> (*this, "getCurrentVoiceMultiplier");
    add<&S::setVoiceMultiplier> (*this, "setVoiceMultiplier");
    add<&S::clearMidiLearn> (*this, "clearMidiLearn");
    add<&S::getMidiInputDevices> (*this, "getMidiInputDevices");
    add<&S::toggleMidiInput> (*this, "toggleMidiInput");
    add<&S::isMidiInputEnabled> (*this, "isMidiInputEnabled");
    add<&S::toggleMidiChannel> (*this, "toggleMidiChannel");
    add<&S::isMidiChannelEnabled> (*this, "isMidiChannelEnabled");
    add<&S::getUserDesktopSize> (*this, "getUserDesktopSize");
    add<&S::isOpenGLEnabled> (*this, "isOpenGLEnabled");
    add<&S::setEnableOpenGL> (*this, "setEnableOpenGL");
    add<&S::setEnableDebugMode> (*this, "setEnableDebugMode");
    add<&S::setSampleFolder> (*this, "setSampleFolder");
    addFallback (*this, "startPerfettoTracing", 0, Fallback::undefinedValue); // documented: tracing is not available
    addFallback (*this, "stopPerfettoTracing", 1, Fallback::undefinedValue);
    add<&S::crashAndBurn> (*this, "crashAndBurn");
}

Settings::~Settings() = default;

//==============================================================================
double Settings::getZoomLevel() const
{
    auto* s = api_owner::getSettings (getOwnerProcessor());
    // Without settings the zoom is 1.0, that is unscaled. The cast through float rounds the value,
    // so a stored 1.1 is read as about 1.1000000238.
    return (double) (float) (s != nullptr ? s->globalScaleFactor : 1.0);
}

void Settings::setZoomLevel (double newLevel)
{
    // Values out of range are moved to the nearest limit: 3.0 becomes 2.0 and 0.1 becomes 0.25.
    // The flag asks for an asynchronous notification, so listeners are told after this call and
    // not inside it.
    if (auto* s = api_owner::getSettings (getOwnerProcessor()))
        s->applyScaleFactor (juce::jlimit (0.25, 2.0, newLevel), (int) juce::sendNotificationAsync);
}

int Settings::getDiskMode() const
{
    auto* s = api_owner::getSettings (getOwnerProcessor());
    return s != nullptr ? s->diskMode : 0;
}

void Settings::setDiskMode (int mode)
{
    // Saved to the settings file and read back at start: only the two modes are stored.
    if (auto* s = api_owner::getSettings (getOwnerProcessor()))
        s->diskMode = juce::jlimit (0, 1, mode);
}

int Settings::getCurrentVoiceMultiplier() const
{
    auto* s = api_owner::getSettings (getOwnerProcessor());
    // The 2 stands in when there are no settings. A stored value is returned as it is, without the
    // limits that setVoiceMultiplier() applies.
    return s != nullptr ? s->voiceAmountMultiplier : 2;
}

// An amount out of range is not refused but moved to the nearest limit: 0 is stored as 1 and 20 as
// 8.
void Settings::setVoiceMultiplier (int newVoiceAmount)
{
    if (auto* s = api_owner::getSettings (getOwnerProcessor()))
        s->voiceAmountMultiplier = juce::jlimit (minVoiceMultiplier, maxVoiceMultiplier, newVoiceAmount);
}

bool Settings::isOpenGLEnabled() const
{
    auto* s = api_owner::getSettings (getOwnerProcessor());
    return s != nullptr && s->useOpenGL;
}

void Settings::setEnableOpenGL (bool shouldBeEnabled)
{
    if (auto* s = api_owner::getSettings (getOwnerProcessor()))
        s->useOpenGL = shouldBeEnabled;
}

//==============================================================================
AudioProcessorDriver* Settings::getDriver() const
{
    // The driver is the settings object seen as another type, so a cast is enough. The result is
    // null both when there are no settings and when the settings object is not a driver.
    return dynamic_cast<AudioProcessorDriver*> (api_owner::getSettings (getOwnerProcessor()));
}

juce::AudioDeviceManager* Settings::getDeviceManager() const
{
    auto* driver = getDriver();
    return driver != nullptr ? driver->getDeviceManager() : nullptr;
}

// Null also when a manager exists but has no device open, so callers need one test for both cases.
juce::AudioIODevice* Settings::getCurrentDevice() const
{
    auto* dm = getDeviceManager();
    return dm != nullptr ? dm->getCurrentAudioDevice() : nullptr;
}

// f has to finish inside this call: the setters pass lambdas that capture their parameters by
// reference, and those are gone once the setter returns. Without a driver f is not run and nothing
// is reported.
void Settings::changeSetup (const char* method, const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& f)
{
    if (auto* driver = getDriver())
        reportFailure (method, driver->changeDeviceSetup (f));
}

// Success is silent. The method argument must be the name the script used, since the user reads it
// in the message, for example "Settings.setBufferSize: " and then the reason. Without a controller
// there is no console to reach and the text is dropped.
void Settings::reportFailure (const char* method, const juce::Result& r) const
{
    if (r.wasOk())
        return;

    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
        mc->getConsoleHandler().writeToConsole (juce::String ("Settings.") + method + ": " + r.getErrorMessage(), 1,
                                                api_owner::asProcessor (getOwnerProcessor()));
}

juce::var Settings::getAvailableDeviceTypes()
{
    juce::StringArray names;

    if (auto* dm = getDeviceManager())
        for (auto* type : dm->getAvailableDeviceTypes())
            names.add (type->getTypeName());

    return toVarArray (names);
}

// Asks the open device and not the manager, so the result is empty while no device is open, even
// if a type is selected. getAvailableDeviceNames() goes by the manager's selected type instead.
juce::String Settings::getCurrentAudioDeviceType()
{
    auto* device = getCurrentDevice();
    return device != nullptr ? device->getTypeName() : juce::String();
}

// Despite its name, the parameter is a device type, such as an entry of getAvailableDeviceTypes().
void Settings::setAudioDeviceType (juce::String deviceName)
{
    if (auto* driver = getDriver())
        reportFailure ("setAudioDeviceType", driver->changeDeviceType (deviceName));
}

juce::var Settings::getAvailableDeviceNames()
{
    juce::StringArray names;

    // The manager gives the selected type as a name, so the type object is found by comparing
    // names; without a match the list stays empty. The false asks JUCE for output names, not input
    // names.
    if (auto* dm = getDeviceManager())
        for (auto* type : dm->getAvailableDeviceTypes())
            if (type->getTypeName() == dm->getCurrentAudioDeviceType())
                names = type->getDeviceNames (false);

    return toVarArray (names);
}

juce::String Settings::getCurrentAudioDevice()
{
    auto* device = getCurrentDevice();
    return device != nullptr ? device->getName() : juce::String();
}

void Settings::setAudioDevice (juce::String name)
{
    // Changes the output side alone; the input device in the set-up stays as it was.
    changeSetup ("setAudioDevice", [&] (auto& setup) { setup.outputDeviceName = name; });
}

juce::var Settings::getAvailableOutputChannels()
{
    return toVarArray (SettingsData::getChannelPairNames (getCurrentDevice()));
}

int Settings::getCurrentOutputChannel()
{
    return SettingsDeviceLists::getCurrentOutputPair (getCurrentDevice());
}

void Settings::setOutputChannel (int index)
{
    changeSetup ("setOutputChannel", [&] (auto& setup)
    {
        // Clearing first leaves just the chosen pair on. Otherwise the pair used before would stay
        // enabled beside it.
        setup.outputChannels.clear();

        // Past 255 channels no device has a pair: nothing is enabled.
        if (juce::isPositiveAndBelow (index, 128))
        {
            // The index counts stereo pairs: 0 gives channels 0 and 1, 3 gives 6 and 7, and 127
            // gives 254 and 255.
            setup.outputChannels.setBit (2 * index);
            setup.outputChannels.setBit (2 * index + 1);
        }

        // JUCE ignores outputChannels while this flag is true, so the bits set above would have no
        // effect.
        setup.useDefaultOutputChannels = false;
    });
}

juce::var Settings::getAvailableBufferSizes()
{
    juce::Array<juce::var> sizes;

    for (int size : SettingsDeviceLists::getUsableBufferSizes (getCurrentDevice()))
        sizes.add (size);

    return sizes;
}

int Settings::getCurrentBufferSize()
{
    auto* driver = getDriver();

    if (driver == nullptr || driver->getDeviceManager() == nullptr)
        return 0;

    // The size comes from the processor that the player runs, not from the device. A missing
    // player or processor gives 0, like a missing driver.
    auto* player = driver->getPlayer();
    auto* processor = player != nullptr ? player->getCurrentProcessor() : nullptr;
    return processor != nullptr ? processor->getBlockSize() : 0;
}

void Settings::setBufferSize (int newBlockSize)
{
    changeSetup ("setBufferSize", [&] (auto& setup) { setup.bufferSize = newBlockSize; });
}

juce::var Settings::getAvailableSampleRates()
{
    // The rates reach the script as texts, since they pass through toVarArray(), while
    // getAvailableBufferSizes() gives numbers.
    return toVarArray (SettingsDeviceLists::getUsableSampleRates (getCurrentDevice()));
}

double Settings::getCurrentSampleRate()
{
    auto* device = getCurrentDevice();
    // No open device gives -1.0 here, not the 0 of getCurrentBufferSize().
    return device != nullptr ? device->getCurrentSampleRate() : -1.0;
}

void Settings::setSampleRate (double sampleRate)
{
    changeSetup ("setSampleRate", [&] (auto& setup) { setup.sampleRate = sampleRate; });
}

//==============================================================================
void Settings::clearMidiLearn()
{
    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
        mc->getMacroManager().getMidiControlAutomationHandler().clear();
}

juce::var Settings::getMidiInputDevices()
{
    juce::StringArray names;

    for (const auto& device : juce::MidiInput::getAvailableDevices())
        names.add (device.name);

    return toVarArray (names);
}

void Settings::toggleMidiInput (juce::String midiInputName, bool enableInput)
{
    auto* dm = getDeviceManager();
    const auto identifier = findMidiInputIdentifier (midiInputName);

    // An empty name is refused on its own account, as it would match a device that reports no
    // name. An unknown name or a missing manager is ignored without a console line.
    if (dm != nullptr && midiInputName.isNotEmpty() && identifier.isNotEmpty())
        dm->setMidiInputDeviceEnabled (identifier, enableInput);
}

// False can mean disabled, unknown or no device manager; a script cannot tell these apart.
bool Settings::isMidiInputEnabled (juce::String midiInputName)
{
    auto* dm = getDeviceManager();
    const auto identifier = findMidiInputIdentifier (midiInputName);
    return dm != nullptr && identifier.isNotEmpty() && dm->isMidiInputDeviceEnabled (identifier);
}

void Settings::toggleMidiChannel (int index, bool value)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    // Index 0 is the switch for all channels and 1 to 16 are the MIDI channels, so 17 values are
    // valid.
    if (chain == nullptr || ! juce::isPositiveAndNotGreaterThan (index, 16))
        return;

    auto& channels = chain->getActiveChannelData();

    // The switch is a flag of its own: setting it leaves the flags of the single channels as they
    // were.
    if (index == 0)
        channels.enableAllChannels.store (value);
    else
        channels.setChannelEnabled (index, value);
}

bool Settings::isMidiChannelEnabled (int index)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (chain == nullptr || ! juce::isPositiveAndNotGreaterThan (index, 16))
        return false;

    auto& channels = chain->getActiveChannelData();
    // The array counts from 0, so channel 1 is slot 0 and channel 16 is slot 15. Index 0 has to be
    // handled apart, because subtracting 1 from it would wrap to a huge slot number.
    return index == 0 ? channels.enableAllChannels.load() : channels.channels[(size_t) index - 1].load();
}

juce::var Settings::getUserDesktopSize()
{
    // Without a display (a headless host) there is no main display to measure.
    auto* display = juce::MessageManager::getInstanceWithoutCreating() != nullptr
                        ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()
                        : nullptr;

    if (display == nullptr)
        return juce::Array<juce::var> { 0, 0 };

    // The user area leaves out parts covered by the system, such as a task bar, so it can be
    // smaller than the screen.
    return juce::Array<juce::var> { display->userArea.getWidth(), display->userArea.getHeight() };
}

void Settings::setEnableDebugMode (bool shouldBeEnabled)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return;

    if (shouldBeEnabled)
        mc->getDebugLogger().startLogging();
    else
        mc->getDebugLogger().stopLogging();
}

void Settings::setSampleFolder (juce::var sampleFolder)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    auto* file = ScriptingObjects::ScriptFile::fromVar (sampleFolder);

    // A value that is no File object, or a path that is not an existing folder, is ignored
    // silently; a redirect that cannot be written is reported on the console.
    if (mc != nullptr && file != nullptr && file->getFile().isDirectory())
        reportFailure ("setSampleFolder", mc->getFrontendHandler().writeSampleFolderRedirect (file->getFile()));
}

void Settings::crashAndBurn()
{
    // A script never ends the host's process (and every other plug-in in it).
    reportSoftError (ScriptSoftError::Id::text, 0, 0, "crashAndBurn: a script cannot end the host's process; the call was ignored");
}

} // namespace quor::ScriptingApi
