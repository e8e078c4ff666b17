/*
 * Keeps the named settings in a value tree with one node per category and answers lookups by id.
 * Construction loads the product categories, fills in what their files lack, then gives the script
 * compile broadcaster and the autosaver a reader that leads back to getSettingValue. A lookup
 * prefers a stored node and otherwise works out the default, either from the catalogue or from the
 * live logger, device manager and player. Stored defaults are therefore snapshots, while ids
 * without a node are worked out again at each lookup.
 */
#include "SettingsData.h"

#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "core/settings/GlobalSettingManager.h"
#include "core/settings/SettingCatalogue.h"
#include "core/settings/SettingsFileReader.h"

namespace quor
{

namespace
{
const juce::Identifier valueId ("value");

// These two categories share one settings file, and a DEVICESETUP root becomes an empty node just
// for them.
bool isDeviceCategory (const juce::Identifier& category)
{
    return category == juce::Identifier ("AudioSettings") || category == juce::Identifier ("MidiSettings");
}
} // namespace

QuorSettings::Data::Data (MainController* m) : SafeChangeBroadcaster (juce::String()), mc (m)
{
    for (const auto& category : SettingCatalogue::getProductCategories())
        data.appendChild (juce::ValueTree (juce::Identifier (category)), nullptr);

    // Each load moves its node to the end of the root, so a full pass in the same order restores
    // the tree order: O, A, M becomes A, M, O, then M, O, A, then O, A, M again. getSettingValue
    // depends on that order when two categories hold the same id.
    for (const auto& category : SettingCatalogue::getProductCategories())
        loadSettingsFromFile (juce::Identifier (category));

    if (mc != nullptr)
    {
        // The engine reads its settings through this object from now on. The reader holds it
        // weakly: the settings may go before the controller (the front end owns both).
        juce::WeakReference<SafeChangeBroadcaster> self (this);
        auto reader = [self] (const juce::Identifier& id)
        {
            // The weak reference is typed on the base class, so the cast recovers Data. Once the
            // settings are gone it yields null and the caller receives a void value.
            auto* settings = dynamic_cast<const Data*> (self.get());
            return settings != nullptr ? settings->getSettingValue (id) : juce::var();
        };

        mc->getScriptCompileBroadcaster().setSettingsSource (reader);
        mc->getAutoSaver().setSettingReader (reader);
    }
}

QuorSettings::Data::~Data() = default;

juce::var QuorSettings::Data::getSettingValue (const juce::Identifier& id) const
{
    juce::var value;
    // Kept apart from the value because a node without a "value" property still counts as found:
    // the lookup then returns void and does not fall back to the default.
    bool found = false;

    for (const auto& category : data)
    {
        const auto node = category.getChildWithName (id);

        if (node.isValid())
        {
            value = node[valueId];
            found = true;
            break;
        }
    }

    if (! found)
        value = getDefaultSetting (id);

    // Applies to stored values and defaults alike. The comparison is exact, so "yes" stays a text.
    if (value.isString())
    {
        if (value.toString() == "Yes")
            return true;

        if (value.toString() == "No")
            return false;
    }

    return value;
}

AudioProcessorDriver* QuorSettings::Data::getDriver() const
{
    // The controller is a driver only if its concrete class also derives from
    // AudioProcessorDriver. The cast gives null otherwise, and also for a null mc, so callers need
    // just one test.
    return dynamic_cast<AudioProcessorDriver*> (mc);
}

juce::AudioDeviceManager* QuorSettings::Data::getDeviceManager() const
{
    if (auto* driver = getDriver())
        return driver->getDeviceManager();

    return nullptr;
}

juce::var QuorSettings::Data::getDefaultSetting (const juce::Identifier& id) const
{
    const auto name = id.toString();

    if (name == "GlobalScriptPath")
        // Only named here: the folder is created by whoever writes scripts into it.
        return FrontendHandler::getProductDataFolder().getChildFile ("scripts").getFullPathName();

    if (name == "DefaultProjectFolder")
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("QUOR Projects").getFullPathName();

    if (name == "EnableDebugMode")
        return mc != nullptr && mc->getDebugLogger().isLogging() ? "Yes" : "No";

    auto* dm = getDeviceManager();
    auto* device = dm != nullptr ? dm->getCurrentAudioDevice() : nullptr;

    // Without a device manager (always so in the plug-in) the device settings read as empty
    // texts and zeros rather than asking a manager that is not there.
    if (name == "Driver")
        return dm != nullptr ? dm->getCurrentAudioDeviceType() : juce::String();

    if (name == "Device")
        return dm == nullptr ? juce::String() : device != nullptr ? device->getName() : juce::String ("No Device");

    if (name == "Output")
        return getCurrentOutputName (device);

    // Both values come from the processor attached to the driver's player, not from the audio
    // device, and read as zero while no processor is attached.
    if (name == "Samplerate" || name == "BufferSize")
    {
        auto* driver = getDriver();
        auto* player = driver != nullptr ? driver->getPlayer() : nullptr;
        auto* processor = player != nullptr ? player->getCurrentProcessor() : nullptr;

        if (name == "Samplerate")
            return processor != nullptr ? processor->getSampleRate() : 0.0;

        return processor != nullptr ? processor->getBlockSize() : 0;
    }

    if (name == "MidiInput")
    {
        // Bit i stands for the device at index i of the available list, the same numbering
        // applyDeviceSetting uses. With devices 0 and 2 enabled the mask is 1 + 4 = 5. Stopping at
        // 63 devices keeps the shift clear of the sign bit.
        juce::int64 mask = 0;

        if (dm != nullptr)
        {
            const auto devices = juce::MidiInput::getAvailableDevices();

            for (int i = 0; i < juce::jmin (devices.size(), 63); ++i)
                if (dm->isMidiInputDeviceEnabled (devices[i].identifier))
                    mask |= (juce::int64) 1 << i;
        }

        return mask;
    }

    if (name == "MidiChannels")
    {
        auto* driver = getDriver();
        const auto channelMask = driver != nullptr ? std::abs (driver->midiChannels) : 0;

        if (channelMask == 0)
            return juce::String();

        // Reverses the mask built in applyMidiChannels: 1 has bit 0 and gives "All channels", 8
        // has bit 3 and gives "Channel 3". With several bits set the highest one decides, and the
        // limit of 16 keeps the index inside the list of 17 options.
        const auto highestBit = juce::jmin (16, juce::findHighestSetBit ((juce::uint32) channelMask));
        return getMidiChannelOptions()[highestBit];
    }

    const auto fixed = SettingCatalogue::getFixedDefault (name);
    // Void from the catalogue means that it has no fixed default, which callers see as undefined.
    return fixed.isVoid() ? juce::var::undefined() : fixed;
}

juce::StringArray QuorSettings::Data::getOptionsFor (const juce::Identifier& id) const
{
    return SettingCatalogue::getOptions (id.toString());
}

bool QuorSettings::Data::isFileId (const juce::Identifier& id) const
{
    return SettingCatalogue::isFileOrFolder (id.toString());
}

bool QuorSettings::Data::isToggleListId (const juce::Identifier& id) const
{
    return SettingCatalogue::isToggleList (id.toString());
}

juce::String QuorSettings::Data::getMarkdownText (const juce::Identifier& id) const
{
    const auto lines = SettingCatalogue::getHelpLines (id.toString());

    if (lines.isEmpty())
        return {};

    juce::String s;
    s << "### " << getDisplayName (id) << "\n";

    for (const auto& line : lines)
        s << line << "\n";

    return s;
}

// Copies the id character by character and looks one character back. The zero in previous marks
// the start, so the first letter gets no blank. "UseOpenGL" becomes "Use Open GL": O and G follow
// lower-case letters, L follows G.
juce::String QuorSettings::Data::getDisplayName (const juce::Identifier& id)
{
    const auto text = id.toString();
    juce::String result;
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (previous != 0 && juce::CharacterFunctions::isUpperCase (c) && ! juce::CharacterFunctions::isUpperCase (previous))
            result << ' ';

        result << juce::String::charToString (c);
        previous = c;
    }

    return result;
}

juce::File QuorSettings::Data::getFileForSetting (const juce::Identifier& category)
{
    if (isDeviceCategory (category))
        return GlobalSettingManager::getDeviceSettingsFile();

    if (category == juce::Identifier ("GeneralSettings"))
        return GlobalSettingManager::getGeneralSettingsFile();

    // OtherSettings ends up here, so loadSettingsFromFile reads no file for it and fills it with
    // defaults.
    return {};
}

std::unique_ptr<juce::XmlElement> QuorSettings::Data::createXmlForCategory (const juce::ValueTree& categoryNode)
{
    if (! categoryNode.isValid())
        return nullptr;

    // The copy is deep, so dropping the child below leaves the live tree as it was. Removing a
    // child that is absent does nothing.
    auto copy = categoryNode.createCopy();

    if (copy.hasType ("ProjectSettings"))
        copy.removeChild (copy.getChildWithName ("RedirectSampleFolder"), nullptr);

    return copy.createXml();
}

juce::StringArray QuorSettings::Data::getMidiChannelOptions()
{
    return SettingCatalogue::getMidiChannelOptions();
}

void QuorSettings::Data::loadSettingsFromFile (const juce::Identifier& category)
{
    const auto file = getFileForSetting (category);

    // The settings file reader bounds size, tag count and depth and refuses malformed text.
    const auto xml = file != juce::File() ? SettingsFileReader::read (file) : nullptr;
    auto node = xml != nullptr ? convertToSettingsTree (*xml, category) : juce::ValueTree();

    if (! node.isValid())
        node = juce::ValueTree (category);

    // The old node goes first, so that a reload does not leave two nodes of this category. The
    // local node is a handle to the same data as the appended one, which is why settings added
    // afterwards show up in the tree.
    data.removeChild (data.getChildWithName (category), nullptr);
    data.appendChild (node, nullptr);
    addMissingSettings (node, category);
}

juce::ValueTree QuorSettings::Data::convertToSettingsTree (const juce::XmlElement& xml, const juce::Identifier& category)
{
    auto tree = SettingsFileReader::toTree (xml, getFileForSetting (category).getFileName());

    // Such a file describes a device set-up and not named settings. With an empty node, lookups of
    // the device settings fall through to getDefaultSetting and report the running device.
    if (tree.hasType ("DEVICESETUP") && isDeviceCategory (category))
        return juce::ValueTree (category);

    return tree;
}

void QuorSettings::Data::addMissingSettings (juce::ValueTree& categoryNode, const juce::Identifier& category)
{
    // The catalogue lists no ids for the device categories, so nothing is stored for them here and
    // their values stay live.
    for (const auto& id : SettingCatalogue::getIdsForCategory (category.toString()))
        addSetting (categoryNode, juce::Identifier (id));
}

void QuorSettings::Data::addSetting (juce::ValueTree& categoryNode, const juce::Identifier& id)
{
    // A value read from the file wins over the default, so calling this again for the same id
    // changes nothing.
    if (categoryNode.getChildWithName (id).isValid())
        return;

    juce::ValueTree child (id);
    child.setProperty (valueId, getDefaultSetting (id), nullptr);
    categoryNode.appendChild (child, nullptr);
}

} // namespace quor
