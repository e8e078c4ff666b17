/*
 * Loads and saves the machine's general settings and, for a stand-alone host, opens the audio
 * device and saves its set-up. The base constructor takes early values from the device file,
 * loadGeneralSettings replaces them from the general file, and the destructor writes the members
 * back. Both files are written through replaceFileThroughSibling. Device changes follow one path:
 * record the present state, try the change, then let keepAPlayingDevice bring back a device if it
 * failed. The derived destructor runs first, so the device file is written and the device released
 * before the general settings are saved.
 */
#include "GlobalSettingManager.h"

#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/ParserTextCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quor
{

namespace
{
juce::XmlElement::TextFormat utf8Format()
{
    juce::XmlElement::TextFormat f;
    f.customEncoding = "UTF-8";
    return f;
}

/** An attribute of a settings file as a number: its text read by parser_text::readNumber
    (XmlElement::getDoubleAttribute hands it to JUCE's reader, which sums an exponent's digits
    in an int), or the fallback when the element does not have it. */
double numberAttribute (const juce::XmlElement& xml, juce::StringRef name, double fallback)
{
    return xml.hasAttribute (name) ? parser_text::readNumber (xml.getStringAttribute (name)) : fallback;
}

/** A scale factor from a file: one that is not a usable size (not finite, zero or negative) is
    the default, so a hostile file cannot hand the interface a nonsense factor. */
double usableScaleFactor (double stored)
{
    return std::isfinite (stored) && stored > 0.0 ? stored : 1.0;
}
} // namespace

// getDeviceData is static, so it can be called here although the derived part does not exist yet.
// Both values hold only until loadGeneralSettings reads the general file.
GlobalSettingManager::GlobalSettingManager()
{
    if (auto device = AudioProcessorDriver::getDeviceData())
    {
        // The device file stores the factor as a float: keep exactly what a float holds.
        globalScaleFactor = usableScaleFactor ((double) (float) numberAttribute (*device, "SCALE_FACTOR", 1.0));
        useOpenGL = device->getBoolAttribute ("OPEN_GL", false);
    }
}

GlobalSettingManager::~GlobalSettingManager()
{
    saveSettingsAsXml();
    // Cleared so that a scale-factor notification still waiting in the message queue finds no
    // manager and does nothing.
    masterReference.clear();
}

void GlobalSettingManager::initialiseSettings (MainController* mc)
{
    // The manager keeps ownership and passes on a raw pointer; a second call destroys the previous
    // object.
    settingsObject = std::make_unique<QuorSettings::Data> (mc);

    if (mc != nullptr)
        mc->setSettingsData (settingsObject.get());
}

juce::File GlobalSettingManager::getGeneralSettingsFile()
{
    return FrontendHandler::getProductDataFolder().getChildFile (generalSettingsFileName);
}

juce::File GlobalSettingManager::getGeneralSettingsFileInUse() const
{
    // A default-constructed File means that no folder was set.
    return settingsFolder == juce::File() ? getGeneralSettingsFile() : settingsFolder.getChildFile (generalSettingsFileName);
}

juce::File GlobalSettingManager::getDeviceSettingsFile()
{
    return FrontendHandler::getProductDataFolder().getChildFile (deviceSettingsFileName);
}

std::unique_ptr<juce::XmlElement> GlobalSettingManager::readSettingsFile (const juce::File& f)
{
    return SettingsFileReader::read (f);
}

juce::Result GlobalSettingManager::replaceFileThroughSibling (const juce::File& f, const juce::String& text)
{
    if (const auto unread = SettingsFileReader::check (f); unread.failed())
    {
        // Renamed, whatever it is (a folder, a FIFO, a link): nothing of it is read or lost.
        const auto aside = f.getSiblingFile (f.getFileName() + ".corrupt").getNonexistentSibling (false);

        // If the move fails, the method returns before anything is written, so whatever is at the
        // path stays there.
        if (std::rename (f.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
        {
            const auto failure = juce::Result::fail (SiblingFileWriter::describeFailure (f, "it could not be read (" + unread.getErrorMessage()
                                                                                                 + ") nor moved aside to " + aside.getFileName()));
            juce::Logger::writeToLog (failure.getErrorMessage());
            return failure;
        }

        juce::Logger::writeToLog ("Settings file " + f.getFullPathName() + " could not be read (" + unread.getErrorMessage() + "): kept as "
                                  + aside.getFileName());
    }

    const auto r = SiblingFileWriter::writeText (f, text);

    if (r.wasOk())
        return r;

    const auto failure = juce::Result::fail (SiblingFileWriter::describeFailure (f, r.getErrorMessage()));
    juce::Logger::writeToLog (failure.getErrorMessage());
    return failure;
}

bool GlobalSettingManager::loadGeneralSettings (bool checkSamples, FrontendHandler* handler)
{
    // Read before any member is touched, so a failed load leaves all values as they were.
    const auto xml = readSettingsFile (getGeneralSettingsFileInUse());

    if (xml == nullptr)
        return false;

    diskMode = getStoredDiskMode (*xml);
    globalScaleFactor = usableScaleFactor (numberAttribute (*xml, "SCALE_FACTOR", 1.0));
    midiChannels = xml->getIntAttribute ("MIDI_CHANNELS", 1);
    voiceAmountMultiplier = getNearestVoiceAmountMultiplier (numberAttribute (*xml, "VOICE_AMOUNT_MULTIPLIER", defaultVoiceAmountMultiplier));
    useOpenGL = xml->getBoolAttribute ("OPEN_GL", false);

    channelFilterFromInt (channelFilter, midiChannels);

    // Without a handler the mode is only stored in the member, and the sample manager is not told.
    if (auto* mc = handler != nullptr ? handler->getMainController() : nullptr)
        mc->getSampleManager().setDiskMode (diskMode);

    if (checkSamples)
    {
        // A stored true is taken at its word and skips the check.
        if (xml->getBoolAttribute ("SAMPLES_FOUND", false))
        {
            if (handler != nullptr)
                handler->setSamplesFound (true);
        }
        else if (missingSampleCheck)
        {
            const auto found = missingSampleCheck();

            if (handler != nullptr)
                handler->setSamplesFound (found);
        }
    }

    return true;
}

int GlobalSettingManager::getStoredDiskMode (const juce::XmlElement& settings)
{
    return settings.getIntAttribute ("DISK_MODE", 0) == 1 ? 1 : 0;
}

int GlobalSettingManager::getNearestVoiceAmountMultiplier (double storedValue) noexcept
{
    // Compared as doubles first: a NaN or a huge number is never cast to int.
    if (std::isnan (storedValue))
        return defaultVoiceAmountMultiplier;

    // This also catches infinity, so only values between 1 and 8 reach the cast at the end.
    if (storedValue >= 8.0)
        return 8;

    if (storedValue <= 1.0)
        return 1;

    // The cast cuts off the fraction instead of rounding: 3.9 gives 3.
    return (int) storedValue;
}

double GlobalSettingManager::getVoiceAmountFactorFor (int multiplier) noexcept
{
    switch (multiplier)
    {
        case 2:  return 0.5;
        case 4:  return 0.25;
        case 8:  return 0.125;
        default: return 1.0;
    }
}

// saveSettingsAsXml compares this text with the file's, so a change to the attribute order or the
// format makes the next save rewrite an otherwise equal file.
juce::String GlobalSettingManager::createGeneralSettingsText() const
{
    juce::XmlElement xml ("GLOBAL_SETTINGS");
    xml.setAttribute ("DISK_MODE", diskMode);
    xml.setAttribute ("SCALE_FACTOR", globalScaleFactor);
    xml.setAttribute ("VOICE_AMOUNT_MULTIPLIER", voiceAmountMultiplier);
    xml.setAttribute ("MIDI_CHANNELS", midiChannels);
    xml.setAttribute ("SAMPLES_FOUND", allSamplesFound ? 1 : 0);
    xml.setAttribute ("OPEN_GL", useOpenGL ? 1 : 0);

    return xml.toString (utf8Format());
}

bool GlobalSettingManager::saveSettingsAsXml() const
{
    const auto text = createGeneralSettingsText();
    const auto file = getGeneralSettingsFileInUse();

    // Tested before the comparison, so a manager that may not write returns false even when the
    // file already holds the same text.
    if (! settingsWritable || (settingsFolder != juce::File() && ! settingsFolder.isDirectory()))
        return false;

    // Through the door: a settings file that is a link to /dev/zero passes a size check and never ends.
    if (juce::String current; outside_data::readText (file, maxSettingsFileBytes, current).wasOk() && current == text)
        return true;

    // A file that could not be read also ends up here, and is moved aside before the new one is
    // written.
    return replaceFileThroughSibling (file, text).wasOk();
}

void GlobalSettingManager::applyScaleFactor (double factor, int notification)
{
    if (factor == globalScaleFactor)
        return;

    // Stored before anyone is told, so a listener that reads globalScaleFactor already sees the
    // new value.
    globalScaleFactor = factor;

    if (notification == 2)
    {
        notifyScaleFactorListeners (factor);
        return;
    }

    juce::WeakReference<GlobalSettingManager> safeThis (this);

    // Each change queues its own call with its own factor. Going from 1.0 to 1.5 and then 2.0
    // before the queue runs tells the listeners 1.5 and then 2.0, while the member is 2.0 during
    // both calls.
    juce::MessageManager::callAsync ([safeThis, factor]
    {
        if (auto* m = safeThis.get())
            m->notifyScaleFactorListeners (factor);
    });
}

void GlobalSettingManager::notifyScaleFactorListeners (double factor)
{
    // The size is read again on each pass, so the index stays in range when a callback adds or
    // removes listeners. A destroyed listener gives null and is skipped.
    for (int i = 0; i < scaleFactorListeners.size(); ++i)
        if (auto* l = scaleFactorListeners.getReference (i).get())
            l->onScaleFactorChanged ((float) factor);
}

void GlobalSettingManager::addScaleFactorListener (ScaleFactorListener* l)
{
    for (auto& existing : scaleFactorListeners)
        if (existing.get() == l)
            return;

    scaleFactorListeners.add (l);
}

void GlobalSettingManager::removeScaleFactorListener (ScaleFactorListener* l)
{
    // Runs backwards so that a removal only shifts entries that were already visited.
    for (int i = scaleFactorListeners.size(); --i >= 0;)
        if (scaleFactorListeners.getReference (i).get() == l)
            scaleFactorListeners.remove (i);
}

//==============================================================================
AudioProcessorDriver::~AudioProcessorDriver()
{
    // At the end nobody is left to be told: a failed write is in the log only.
    saveDeviceSettingsAsXml();

    // The player is detached from the manager before either is destroyed; otherwise the device
    // could call into a deleted player. Clearing the processor then ends the player's use of an
    // object it does not own.
    if (deviceManager != nullptr && callback != nullptr)
    {
        deviceManager->removeAudioCallback (callback.get());
        deviceManager->removeMidiInputDeviceCallback ({}, callback.get());
        callback->setProcessor (nullptr);
    }

    callback.reset();
    deviceManager.reset();
}

std::unique_ptr<juce::XmlElement> AudioProcessorDriver::getDeviceData()
{
    return readSettingsFile (getDeviceSettingsFile());
}

// Objects that exist are kept, so initialiseAudioDriver can call this again without invalidating
// pointers handed out by getDeviceManager or getPlayer.
void AudioProcessorDriver::createDeviceObjects()
{
    if (deviceManager == nullptr)
        deviceManager = std::make_unique<juce::AudioDeviceManager>();

    if (callback == nullptr)
        callback = std::make_unique<juce::AudioProcessorPlayer>();
}

void AudioProcessorDriver::initialiseAudioDriver (const juce::XmlElement* deviceData, juce::AudioProcessor& processor,
                                                  const std::function<void (const juce::String&)>& log)
{
    createDeviceObjects();

    auto initialiseDefault = [&]
    {
        log ("Audio Driver Default Initialisation");
        // No inputs and two outputs, the same request as for the stored set-up.
        const auto error = deviceManager->initialiseWithDefaultDevices (0, 2);

        if (error.isNotEmpty())
            log ("Error initialising with default settings: " + error);
    };

    if (deviceData == nullptr || ! deviceData->hasTagName ("DEVICESETUP"))
    {
        initialiseDefault();
    }
    else
    {
        const auto error = deviceManager->initialise (0, 2, deviceData, true);

        // Both are tested because the manager can end up without an open device and still give no
        // error text.
        if (error.isNotEmpty() || deviceManager->getCurrentAudioDevice() == nullptr)
        {
            log ("Error initialising with stored settings: " + error);
            initialiseDefault();
        }
    }

    // The processor is set before the player is attached, so the first audio callback already has
    // something to run.
    callback->setProcessor (&processor);
    deviceManager->addAudioCallback (callback.get());
    deviceManager->addMidiInputDeviceCallback ({}, callback.get());
}

juce::Result AudioProcessorDriver::changeDeviceSetup (const SetupChange& change)
{
    if (deviceManager == nullptr)
        return juce::Result::ok();

    const auto previousType = deviceManager->getCurrentAudioDeviceType();
    const auto previous = deviceManager->getAudioDeviceSetup();
    const bool hadDevice = deviceManager->getCurrentAudioDevice() != nullptr;

    // The change works on a copy, so previous stays intact for going back.
    auto setup = previous;
    change (setup);
    // The new set-up is opened while the arguments are evaluated, so keepAPlayingDevice sees the
    // manager after the attempt next to the values recorded before it. The true marks the set-up
    // as the user's choice, which makes it part of the state that saveDeviceSettingsAsXml writes.
    return keepAPlayingDevice (previousType, previous, hadDevice, deviceManager->setAudioDeviceSetup (setup, true));
}

juce::Result AudioProcessorDriver::changeDeviceType (const juce::String& typeName)
{
    if (deviceManager == nullptr || typeName == deviceManager->getCurrentAudioDeviceType())
        return juce::Result::ok();

    const auto& types = deviceManager->getAvailableDeviceTypes();

    // JUCE ignores a type name it does not know. Without this test, such a name would be reported
    // as a driver that opened nothing whenever no device was open.
    if (std::none_of (types.begin(), types.end(), [&typeName] (auto* t) { return t->getTypeName() == typeName; }))
        return juce::Result::ok();

    // Recorded before the switch, because changing the type closes the current device and replaces
    // the set-up.
    const auto previousType = deviceManager->getCurrentAudioDeviceType();
    const auto previous = deviceManager->getAudioDeviceSetup();
    const bool hadDevice = deviceManager->getCurrentAudioDevice() != nullptr;

    // JUCE's manager gives no reason when a driver opens nothing.
    deviceManager->setCurrentAudioDeviceType (typeName, true);
    const bool opened = deviceManager->getCurrentAudioDevice() != nullptr;
    return keepAPlayingDevice (previousType, previous, hadDevice, opened ? juce::String() : "the " + typeName + " driver opened no device");
}

// Judges a change by the error text and by whether a device is open now. With no error, an open
// device is a success, and so is having none when none was open before. In the other cases it
// tries the previous state, then the defaults, and returns a failure even if one of them opens, so
// the caller can tell the user.
juce::Result AudioProcessorDriver::keepAPlayingDevice (const juce::String& previousType,
                                                       const juce::AudioDeviceManager::AudioDeviceSetup& previous,
                                                       bool hadDevice, juce::String error)
{
    auto& dm = *deviceManager;

    // A change that opened nothing where something played counts as failed even without a reason.
    if (error.isEmpty() && (dm.getCurrentAudioDevice() != nullptr || ! hadDevice))
        return juce::Result::ok();

    if (error.isEmpty())
        error = "no device is open";

    bool restored = false;

    if (hadDevice)
    {
        // The type goes first, because a set-up names devices that belong to the current type.
        if (dm.getCurrentAudioDeviceType() != previousType)
            dm.setCurrentAudioDeviceType (previousType, true);

        // Switching the type back may already have reopened the same set-up; it is applied again
        // only when it differs or nothing is open.
        if (dm.getCurrentAudioDevice() == nullptr || dm.getAudioDeviceSetup() != previous)
            dm.setAudioDeviceSetup (previous, true);

        restored = dm.getCurrentAudioDevice() != nullptr;
    }

    // Also reached when no device was open before the failed change, since there is then nothing
    // to go back to.
    if (! restored)
        dm.initialiseWithDefaultDevices (0, 2);

    return juce::Result::fail ("The audio driver could not be opened (" + error + ").\n"
                               + (restored ? "The previous settings are kept." : "The default settings will be loaded."));
}

juce::Result AudioProcessorDriver::saveDeviceSettingsAsXml() const
{
    if (deviceManager == nullptr)
        return juce::Result::ok();

    const auto setup = deviceManager->createStateXml();

    // JUCE returns null as long as no set-up was explicitly chosen, so a host running on default
    // devices leaves the file alone.
    if (setup == nullptr)
        return juce::Result::ok();

    // Unlike saveSettingsAsXml, this does not compare with the present file, so each call with a
    // chosen set-up writes it again.
    return replaceFileThroughSibling (getDeviceSettingsFile(), setup->toString (utf8Format()));
}

} // namespace quor
