#include "components/multipage/factory/ConstantProviders.h"

#include "components/multipage/PropertyIds.h"
#include "tools/platform/FolderWalk.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor::multipage
{

std::vector<std::pair<juce::Identifier, juce::var>> PlatformInfo::getOperatingSystemValues()
{
    return { { "WINDOWS", false }, { "MAC_OS", false }, { "LINUX", true }, { "NOT_WINDOWS", true }, { "NOT_MAC_OS", true },
             { "NOT_LINUX", false }, { "OS", 3 }, { "OS_String", "LINUX" }, { "LINK_FILENAME", getLinkFileName() } };
}

std::vector<std::pair<juce::Identifier, juce::var>> PlatformInfo::getPluginDirectories()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return { { "vstDirectory", home.getChildFile (".vst").getFullPathName() },
             { "vst3Directory", home.getChildFile (".vst3").getFullPathName() },
             { "aaxDirectory", juce::String() } };
}

} // namespace quor::multipage

namespace quor::multipage::factory
{

namespace ids = property_ids;

namespace
{
/** The file a settings element keeps its values in, below the company's application data
    folder (and the project's, when it asks for one), which is made; or, with file left empty,
    why it has none: what the dialog's properties or the element's description lack. */
juce::Result findSettingsFile (const juce::var& properties, const juce::var& description, juce::File& file)
{
    file = juce::File();
    const auto company = properties[ids::Company].toString();
    const auto useProject = (bool) description[ids::UseProject];
    const auto project = properties[ids::ProjectName].toString();

    if (company.isEmpty())
        return juce::Result::fail ("the dialog names no company, whose folder would keep it");

    if (useProject && project.isEmpty())
        return juce::Result::fail ("the dialog names no project, whose folder would keep it");

    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (company);

    if (useProject)
        folder = folder.getChildFile (project);

    folder.createDirectory();
    const auto name = description[ids::Filename].toString();

    if (name.isEmpty())
        return juce::Result::fail ("it has no \"Filename\"");

    file = folder.getChildFile (name).withFileExtension ((bool) description[ids::ParseJSON] ? ".json" : ".xml");
    return juce::Result::ok();
}
} // namespace

Constants::Constants (Dialog& d, int width, const juce::var& object) : PageBase (d, width, object)
{
    setSize (width, 0);
}

void Constants::setConstant (const juce::Identifier& key, const juce::var& value)
{
    if (auto* s = ownerDialog.getState())
    {
        s->logMessage (MessageType::ValueChange, "Load constant " + key.toString() + " = " + juce::JSON::toString (value, true, 15));

        if (auto* o = s->globalState.getDynamicObject())
            o->setProperty (key, value);
    }
}

void Constants::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRoundedRectangle (area.withWidth (juce::jmax (0.0f, area.getWidth())).withHeight (juce::jmax (0.0f, area.getHeight())), 5.0f);
    g.setColour (Dialog::getDefaultFont (ownerDialog).second.withAlpha (0.5f));
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    g.drawText ("Constants: " + getDescription(), getLocalBounds(), juce::Justification::centred, true);
}

void ProjectInfo::loadConstants()
{
    setConstant ("company", ownerDialog.properties[ids::Company]);
    setConstant ("product", ownerDialog.properties[ids::ProjectName]);
    setConstant ("version", ownerDialog.properties[ids::Version]);
}

void OperatingSystem::loadConstants()
{
    for (const auto& [key, value] : PlatformInfo::getOperatingSystemValues())
        setConstant (key, value);
}

void PluginDirectories::loadConstants()
{
    for (const auto& [key, value] : PlatformInfo::getPluginDirectories())
        setConstant (key, value);
}

void FileLogger::loadConstants()
{
    const auto path = expandProperty (ids::Filename);

    if (juce::File::isAbsolutePath (path))
        if (auto* s = ownerDialog.getState())
            s->setLogFile (juce::File (path));
}

void DirectoryScanner::loadConstants()
{
    const auto source = expandProperty (ids::Source);
    juce::Array<juce::var> list;

    if (juce::File::isAbsolutePath (source))
    {
        auto wildcard = description[ids::Wildcard].toString();

        if (wildcard.isEmpty())
            wildcard = "*";

        // The folder is the user's: only what can be named and opened is listed (a FIFO, a
        // link to nothing or round in a loop and a name that is not UTF-8 are not), and the
        // log says what was passed over. Links lead where they like, as the user made them.
        FolderWalk::Options options;
        options.pattern = wildcard;
        options.find = (bool) description[ids::Directory] ? FolderWalk::Find::folders : FolderWalk::Find::files;
        options.recursive = false;
        options.listLinkedFolders = true;
        options.linksStayBelow = juce::File ("/");
        const auto walk = FolderWalk::list (juce::File (source), options);

        if (auto* s = ownerDialog.getState())
            for (const auto* lines : { &walk.skipped, &walk.brokenLinks })
                for (const auto& line : *lines)
                    s->logMessage (MessageType::FileOperation, line);

        auto found = walk.files;

        std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b) {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
        });

        const auto relative = (bool) description[ids::RelativePath];

        for (const auto& f : found)
            if (! f.isHidden() && ! f.getFileName().startsWithChar ('.'))
                list.add (relative ? f.getFileName() : f.getFullPathName());
    }

    storeValue (juce::var (list));
}

//==============================================================================
PersistentSettings::PersistentSettings (Dialog& d, int width, const juce::var& object) : Constants (d, width, object) {}

juce::File PersistentSettings::getSettingsFile() const
{
    juce::File file;
    findSettingsFile (ownerDialog.properties, description, file);
    return file;
}

void PersistentSettings::loadConstants()
{
    const auto file = getSettingsFile();

    if (file == juce::File())
        return;

    defaultValues.clear();

    for (const auto& line : getItemList())
    {
        auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
        auto value = line.containsChar (':') ? line.fromFirstOccurrenceOf (":", false, false).trim() : juce::String();

        if (value.startsWithChar ('"') || value.startsWithChar ('\''))
            value = value.substring (1);

        if (value.endsWithChar ('"') || value.endsWithChar ('\''))
            value = value.dropLastCharacters (1);

        if (key.isNotEmpty())
            defaultValues.set (key, value);
    }

    settingValues = defaultValues;

    // The file may have been written by anything: it goes through the door for outside data
    // (a regular file of bounded size, strict UTF-8, JSON depth checked, the bounded XML
    // reader); a file that is there but refused keeps the defaults and says why.
    auto read = juce::Result::ok();
    juce::ValueTree tree;

    // A link that leads nowhere readable (a loop) is there, and refused with its reason.
    const auto isThere = file.exists() || file.isSymbolicLink();

    if (isThere && (bool) description[ids::ParseJSON])
    {
        juce::var parsed;

        if (read = outside_data::readJson (file, outside_data::defaultMaxTextBytes, outside_data::defaultJsonDepth, parsed); read.wasOk())
            if (auto* o = parsed.getDynamicObject())
                for (const auto& p : o->getProperties())
                    settingValues.set (p.name, p.value);
    }
    else if (isThere)
    {
        std::unique_ptr<juce::XmlElement> xml;

        if (read = outside_data::readXml (file, outside_data::defaultXmlLimits, xml); read.wasOk())
            read = BoundedXmlReader::elementToTree (*xml, outside_data::defaultTreeLimits, tree);
    }

    if (read.failed())
        if (auto* s = ownerDialog.getState())
            s->logMessage (MessageType::FileOperation, "Ignoring settings file " + file.getFullPathName() + ": " + read.getErrorMessage());

    if (tree.isValid())
    {
        if ((bool) description[ids::UseChildState])
        {
            for (const auto& child : tree)
                settingValues.set (child.getType(), child.getProperty ("value"));
        }
        else
        {
            for (int i = 0; i < tree.getNumProperties(); ++i)
                settingValues.set (tree.getPropertyName (i), tree.getProperty (tree.getPropertyName (i)));
        }
    }

    if (auto* s = ownerDialog.getState())
        s->logMessage (MessageType::FileOperation, "Loading constants from settings file " + file.getFullPathName());

    for (const auto& v : settingValues)
        setConstant (v.name, v.value);
}

juce::Result PersistentSettings::checkState (const juce::var& globalState)
{
    juce::File file;
    const auto found = findSettingsFile (ownerDialog.properties, description, file);
    auto* s = ownerDialog.getState();

    // Without a file there is no path to name: the file name given and what is missing instead.
    if (found.failed() || s == nullptr)
    {
        const auto name = description[ids::Filename].toString();
        const auto why = found.failed() ? found.getErrorMessage() : juce::String ("the dialog has no state");
        return juce::Result::fail ("Can't write setting file" + (name.isEmpty() ? juce::String() : " " + name) + ": " + why);
    }

    if (settingValues.isEmpty())
    {
        s->logMessage (MessageType::FileOperation, "Skip writing empty setting file to " + file.getFullPathName());
        return juce::Result::ok();
    }

    juce::NamedValueSet updated;

    for (const auto& v : settingValues)
    {
        const auto newValue = globalState[v.name];
        s->logMessage (MessageType::FileOperation, "change setting " + v.name.toString() + " in file " + description[ids::Filename].toString() + ": "
                                                       + v.value.toString() + " -> " + newValue.toString());
        updated.set (v.name, newValue);
    }

    settingValues = updated;

    juce::String text;

    if ((bool) description[ids::ParseJSON])
    {
        auto* o = new juce::DynamicObject();

        for (const auto& v : settingValues)
            o->setProperty (v.name, v.value);

        text = juce::JSON::toString (juce::var (o), true, 15);
    }
    else
    {
        const auto rootName = description[ids::ID].toString();
        juce::XmlElement root (juce::XmlElement::isValidXmlName (rootName) ? rootName : juce::String ("Settings"));

        for (const auto& v : settingValues)
        {
            if ((bool) description[ids::UseChildState])
                root.createNewChildElement (v.name.toString())->setAttribute ("value", v.value.toString());
            else
                root.setAttribute (v.name, v.value.toString());
        }

        juce::XmlElement::TextFormat format;
        format.customEncoding = "UTF-8";
        format.lineWrapLength = 60;
        text = root.toString (format);
    }

    text = text.removeCharacters ("\r");

    // Written through a file beside it (onto a link, the file the link names); a failed write
    // is reported with the file and the reason, never taken for a save.
    if (const auto r = SiblingFileWriter::replaceText (file, text, nullptr); r.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, r.getErrorMessage()));

    return juce::Result::ok();
}

} // namespace quor::multipage::factory
