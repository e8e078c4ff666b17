/*
 * Adds editing to the documentation preview. Switching the mode on first makes sure there is a
 * source folder, asking for one if needed; after that the update goes to a replaceable launcher
 * and the surrounding tiles are shown or hidden. A chosen folder goes into the settings tree and
 * into a separate XML file, which is read back with the same identifiers. Pages are edited in a
 * panel looked up through the enclosing window, loaded either from a file or from the text on
 * display.
 */
#include "components/markdown/QuorMarkdownPreview.h"

#include "components/floating_tiles/ComponentWithBackendConnection.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/markdown/DocUpdater.h"
#include "components/markdown/MarkdownEditorPanel.h"
#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "core/settings/SettingsData.h"
#include "core/settings/SettingsFileReader.h"
#include "tools/markdown/MarkdownFrontMatter.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor
{

namespace
{
// Shared by the writing and the reading side: a DocSettings element holds a DocRepository child
// whose value attribute is the folder path. Changing one of them makes files written earlier
// unreadable here.
const juce::Identifier docSettingsId ("DocSettings"), docRepositoryId ("DocRepository"), valueId ("value");

void launchDocUpdater (QuorMarkdownPreview& p, bool fastMode, bool editingEnabled)
{
    DocUpdater::launch (p.getHolder(), fastMode, editingEnabled, &p);
}

// Gives null while the component is not inside a FloatingTile, for instance before it is added to
// one; settingsDataOf passes that null on.
MainController* controllerOf (juce::Component& c)
{
    if (auto* t = c.findParentComponentOfClass<FloatingTile>())
        return t->getMainController();

    return nullptr;
}

QuorSettings::Data* settingsDataOf (MainController* mc)
{
    return mc != nullptr ? mc->getSettingsData() : nullptr;
}
} // namespace

// One launcher serves all previews because the member is static. It can be replaced, and
// setEditingMode skips the launch when it is empty.
QuorMarkdownPreview::UpdaterLauncher QuorMarkdownPreview::updaterLauncher = launchDocUpdater;

QuorMarkdownPreview::QuorMarkdownPreview (MarkdownDatabaseHolder& h) : MarkdownPreview (h) {}

QuorMarkdownPreview::~QuorMarkdownPreview() = default;

juce::File QuorMarkdownPreview::getDocSettingsFile()
{
    return FrontendHandler::getProductDataFolder().getChildFile ("DocSettings.xml");
}

namespace
{
// Returns an empty File for null XML, another root tag, a missing child or a path that is not
// absolute: "docs/repo" is refused instead of being resolved against the working directory.
// Whether the folder exists is not tested.
juce::File repositoryFolderOf (const juce::XmlElement* xml)
{
    if (xml == nullptr || ! xml->hasTagName (docSettingsId.toString()))
        return {};

    if (auto* r = xml->getChildByName (docRepositoryId.toString()))
    {
        const auto path = r->getStringAttribute (valueId.toString());

        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    return {};
}
} // namespace

juce::File QuorMarkdownPreview::readRepositoryFolder()
{
    return repositoryFolderOf (SettingsFileReader::read (getDocSettingsFile()).get());
}

juce::File QuorMarkdownPreview::parseRepositoryFolder (const void* data, size_t numBytes)
{
    return repositoryFolderOf (SettingsFileReader::parseBytes (data, numBytes, "DocSettings.xml").get());
}

// Without a controller the tree is a static one that lives until the program ends. A ValueTree is
// a reference to shared data, so a change made through the returned copy is seen by the next
// caller.
juce::ValueTree QuorMarkdownPreview::getSettingsTree() const
{
    if (auto* data = settingsDataOf (controllerOf (*const_cast<QuorMarkdownPreview*> (this))))
        return data->getTree();

    static juce::ValueTree shared ("SettingRoot");
    return shared;
}

// Null when there is no enclosing window, no panel with that id, or a panel of another class, so
// callers have to test the result.
MarkdownEditorPanel* QuorMarkdownPreview::findEditorPanel (juce::Component* c)
{
    auto* window = ComponentWithBackendConnection::findFor (c);

    if (window == nullptr)
        return nullptr;

    return dynamic_cast<MarkdownEditorPanel*> (window->findFirstPanelOfType (MarkdownEditorPanel::getPanelId()));
}

// With useShownText no file is looked up, and the panel gets the renderer's current text.
// Otherwise the link must lead to an existing file, or to one the user agrees to create, before
// the panel is touched.
void QuorMarkdownPreview::openPageInEditor (const MarkdownLink& link, bool useShownText)
{
    juce::File file;

    if (! useShownText)
    {
        // The resolvers of this system give no file of their own: the page's markdown source
        // below the root folder is the file.
        file = link.toFile (MarkdownLink::MarkdownSource, getRootDirectory());

        // An empty File has no path to create, so it skips the question and ends at the "File not
        // found" message below.
        if (! file.existsAsFile() && file != juce::File())
        {
            if (! PresetHandler::showYesNoWindow ("No file found", "Do you want to create the file " + file.getFullPathName()))
                return;

            file = MarkdownFrontMatter::createDocumentFile (file.getParentDirectory(), file.getFileNameWithoutExtension(),
                                                            "Please enter a brief description.");
        }

        // Tested again because this also covers a creation that produced no file.
        if (! file.existsAsFile())
        {
            PresetHandler::showMessageWindow ("File not found",
                                              "The file for the URL " + link.toString (MarkdownLink::UrlWithExtra) + " wasn't found.");
            return;
        }
    }

    auto* panel = findEditorPanel (this);

    if (panel == nullptr)
        return;

    panel->setPreview (this);

    if (useShownText)
        panel->loadText (getRenderer().getCurrentText());
    else
        panel->loadFile (file);
}

// True means a folder is now in the settings tree, even if saving it to disk failed. Refusing,
// cancelling or picking a folder that does not qualify gives false and changes no setting.
bool QuorMarkdownPreview::setupRepository()
{
    if (! PresetHandler::showYesNoWindow ("Setup documentation repository for editing",
                                          "You haven't setup a folder for the quor_documentation repository. Do you want to do this now?\n"
                                          "If you want to edit this documentation, you have to clone the quor_documentation repository and select the folder here."))
        return false;

    PresetHandler::ChooserRequest r;
    r.title = "Select quor_documentation repository folder";
    r.mode = PresetHandler::ChooserRequest::Mode::chooseFolder;

    const auto folder = PresetHandler::chooseFile (r);

    // A cancelled chooser keeps editing off (it would otherwise edit without a repository).
    if (folder == juce::File())
        return false;

    // The root is recognised by its "quor-modules" subfolder. Picking /docs works if
    // /docs/quor-modules exists; picking /docs/quor-modules itself fails unless it contains
    // another folder of that name.
    if (! folder.getChildFile ("quor-modules").isDirectory())
    {
        PresetHandler::showMessageWindow ("Invalid folder",
                                          "The directory you specified isn't the repository root folder.\nPlease pull the latest state and select the root folder", 2);
        return false;
    }

    auto tree = getSettingsTree();
    // Existing nodes are reused, so a second setup overwrites the value and adds no duplicate. The
    // null undo manager keeps the change out of any undo history.
    auto docSettings = tree.getOrCreateChildWithName (docSettingsId, nullptr);
    auto repo = docSettings.getOrCreateChildWithName (docRepositoryId, nullptr);
    repo.setProperty (valueId, folder.getFullPathName(), nullptr);

    if (auto* data = settingsDataOf (controllerOf (*this)))
        data->settingWasChanged (docRepositoryId, folder.getFullPathName());

    // The choice is kept in its own settings file, so it is asked for once.
    // Through the checked writer: a full disk cut the file without a word. A file that could
    // not be written is said, and the choice holds for this session only.
    const auto file = getDocSettingsFile();
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    // Only the DocSettings branch is written, which makes it the root element that
    // repositoryFolderOf checks for.
    const auto xml = docSettings.createXml();
    const auto written = xml != nullptr ? SiblingFileWriter::writeText (file, xml->toString (format)) : juce::Result::fail ("no settings to write");

    if (written.failed())
    {
        PresetHandler::showMessageWindow ("Save failed", "The documentation settings could not be written to " + file.getFullPathName() + ": "
                                                             + written.getErrorMessage() + "\nThe folder is used until the program ends.", 3);
        return true;
    }

    PresetHandler::showMessageWindow ("Success", "You've setup the documentation folder successfully. You can start editing the files and make pull requests to improve this documentation.");
    return true;
}

void QuorMarkdownPreview::setEditingMode (bool editing)
{
    // Repeating the current state must end here, otherwise switching off twice would ask the
    // update question and launch the updater again.
    if (editing == editingEnabled)
        return;

    // The order of the tests matters: setupRepository opens dialogs, so it runs only when editing
    // is being switched on and the holder has no source folder.
    if (editing && ! getHolder().hasSourceFolder() && ! setupRepository())
    {
        // editingEnabled is still false at this point, so the button is set back to match it.
        getTopbar().editButton.setToggleStateAndUpdateIcon (false, true);
        return;
    }

    editingEnabled = editing;

    bool fastMode = true;

    // The answer is inverted: "yes" when leaving the mode gives fastMode false, "no" leaves it
    // true. Entering the mode asks nothing and stays with true.
    if (! editing)
        fastMode = ! PresetHandler::showYesNoWindow ("Update local cached documentation",
                                                     "Do you want to update the local cached documentation from your edited files");

    if (updaterLauncher)
        updaterLauncher (*this, fastMode, editing);

    updateTileForEditing();
}

// Reads editingEnabled, so it has to run after that has been set. Outside a tile it does nothing.
void QuorMarkdownPreview::updateTileForEditing()
{
    auto* tile = findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return;

    if (auto* panel = tile->getCurrentFloatingPanel())
        panel->setDisplayedTitle (editingEnabled ? "Preview" : "QUOR Documentation");

    // Only the container's first two tiles follow the mode: of three tiles, indices 0 and 1 change
    // and 2 is left alone. The limit also covers containers with fewer than two.
    if (auto* container = tile->getParentContainer())
        for (int i = 0; i < juce::jmin (2, container->getNumTiles()); ++i)
            container->getTile (i)->getLayoutData().setVisible (editingEnabled);

    // Comes last so that the parent container is refreshed with the new title and visibility
    // already in place.
    FloatingTile::refreshParentContainer (tile);
}

} // namespace quor
