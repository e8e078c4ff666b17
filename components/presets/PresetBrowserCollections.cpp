/*
 * Moves preset collections between the folders on disk and the clipboard or a file, driven by the
 * menu. An item id built in buildCollectionMenu comes back to performCollectionMenuItem, which
 * hands the root and the current category to one of the static export or import functions and then
 * lists the folders again. Both exports take their data from createPresetCollection, and both
 * imports end in importPresetsFromCollection, so the questions and the choice between one category
 * and the whole root are made there. The encoding, decoding and writing are left to
 * PresetCollection. The static functions return no success flag; they tell the user the outcome
 * themselves.
 */
#include "components/presets/PresetBrowser.h"
#include "tools/platform/OutsideData.h"
#include "components/presets/PresetCollection.h"
#include "core/main_controller/PresetHandler.h"
#include "tools/helpers/QuorDeviceSimulator.h"
#include "tools/platform/ClipboardText.h"

namespace quor
{

namespace preset_collection_ui_detail
{
// Decides the scope of each export and import. The category must exist as a folder strictly below
// the root: the root itself, an empty File or a folder elsewhere gives false, and the callers then
// work on the whole root.
bool isCategory (const juce::File& root, const juce::File& category)
{
    return category.isDirectory() && category.isAChildOf (root);
}

void reportCorrupt (const juce::String& text)
{
    PresetHandler::showMessageWindow ("Preset Data is corrupt", text, 3);
}
} // namespace preset_collection_ui_detail

// Returns a reference to a function-local static, so assigning to the result replaces the writer
// for every browser in the process, until it is assigned again.
std::function<void (const juce::String&)>& PresetBrowser::clipboardWriter()
{
    static std::function<void (const juce::String&)> f = [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); };
    return f;
}

std::function<juce::String()>& PresetBrowser::clipboardReader()
{
    static std::function<juce::String()> f = [] { return outside_data::readClipboardText(); };
    return f;
}

juce::PopupMenu PresetBrowser::buildCollectionMenu() const
{
    juce::PopupMenu m;
    // With no category chosen the File is empty and this is false. With a category "Pads" the
    // items read "Export presets in Pads to Clipboard", otherwise "Export all presets to
    // Clipboard".
    const bool hasCategory = currentCategoryFolder.isDirectory();
    const auto text = hasCategory ? "presets in " + currentCategoryFolder.getFileNameWithoutExtension() : juce::String ("all presets");

    if (! QuorDeviceSimulator::isMobileDevice())
    {
        m.addItem (1, "Show Preset Folder");
        m.addSeparator();
        m.addItem (2, "Import " + text + " from Clipboard");
        m.addItem (4, "Export " + text + " to Clipboard");
        m.addSeparator();
        m.addItem (3, "Import " + text + " from Collection");
        m.addItem (5, "Export " + text + " as Collection");
    }
    else if (hasCategory)
    {
        m.addItem (2, "Import " + text + " from Clipboard");
        m.addItem (4, "Export " + text + " to Clipboard");
    }
    else
    {
        // Added disabled, so it serves as a hint; its id has no case in performCollectionMenuItem.
        m.addItem (8, "You have to select a category for import / export", false);
    }

    return m;
}

void PresetBrowser::performCollectionMenuItem (int itemId)
{
    switch (itemId)
    {
        case 1: rootFolder.revealToUser(); break;
        case 2: importPresetCollection (rootFolder, currentCategoryFolder); break;
        case 3: importPresetCollectionFromFile (rootFolder, currentCategoryFolder); break;
        case 4: exportPresetCollectionToClipboard (rootFolder, currentCategoryFolder); break;
        case 5: exportPresetCollectionToFile (rootFolder, currentCategoryFolder); break;
        // Leaves without listing again. This covers 0, which JUCE menus give when dismissed
        // without a choice.
        default: return;
    }

    // Runs after ids 1 to 5 alike, even when the user declined, because the static functions don't
    // say whether files changed.
    refreshColumns();
    rescanPresets();
}

// An invalid tree means there is nothing to export. A failed build has already been reported here
// by then, so callers just return on it without a message of their own.
juce::ValueTree PresetBrowser::createPresetCollection (const juce::File& root, const juce::File& category)
{
    const bool useCategory = preset_collection_ui_detail::isCategory (root, category);
    const auto message = useCategory ? "Export all presets from the Category " + PresetCollection::getRelativeName (root, category) + "?"
                                     : juce::String ("Export All Presets?");

    if (! PresetHandler::showYesNoWindow ("Export Presets", message, 2))
        return {};

    juce::ValueTree collection;
    const auto r = PresetCollection::build (root, useCategory ? category : root, collection);

    if (r.failed())
    {
        PresetHandler::showMessageWindow ("Error", r.getErrorMessage(), 0);
        return {};
    }

    return collection;
}

void PresetBrowser::exportPresetCollectionToClipboard (const juce::File& root, const juce::File& category)
{
    const auto collection = createPresetCollection (root, category);

    if (! collection.isValid())
        return;

    // The first pair of brackets fetches the replaceable function, the second calls it with the
    // text.
    clipboardWriter() (PresetCollection::toClipboardText (collection));
    PresetHandler::showMessageWindow ("Success", juce::String (collection.getNumChildren()) + " presets were compressed and stored to the clipboard", 0);
}

void PresetBrowser::exportPresetCollectionToFile (const juce::File& root, const juce::File& category)
{
    const auto collection = createPresetCollection (root, category);

    if (! collection.isValid())
        return;

    PresetHandler::ChooserRequest request;
    request.title = "Select Preset Archive Destination";
    request.pattern = "*.qpr";
    request.mode = PresetHandler::ChooserRequest::Mode::saveFile;
    request.warnAboutOverwriting = true;

    const auto chosen = PresetHandler::chooseFile (request);

    // An empty File means that no destination was chosen, which ends the export without a message.
    if (chosen == juce::File())
        return;

    // Filled in by writeToFile. The success message names this path rather than the chosen one, so
    // the user sees where the data went.
    juce::File target;
    const auto r = PresetCollection::writeToFile (collection, chosen, target);

    if (r.failed())
    {
        PresetHandler::showMessageWindow ("Error", r.getErrorMessage(), 3);
        return;
    }

    PresetHandler::showMessageWindow ("Success", juce::String (collection.getNumChildren()) + " presets were compressed and stored to "
                                                     + target.getFullPathName(), 0);
}

void PresetBrowser::importPresetCollection (const juce::File& root, const juce::File& category)
{
    const auto text = clipboardReader()();

    // Checked ahead of decoding so that unrelated clipboard text gets advice on copying, while
    // text with the tags that fails to decode is reported as corrupt.
    if (! PresetCollection::hasTags (text))
    {
        PresetHandler::showMessageWindow ("No preset data found in clipboard",
                                          "Make sure you've copied everything including the [START_PRESETS] and [END_PRESETS] tags", 3);
        return;
    }

    juce::ValueTree collection;

    if (PresetCollection::decodeClipboardText (text, collection).failed())
    {
        preset_collection_ui_detail::reportCorrupt ("The preset data can't be parsed from the clipboard data. Aborting...");
        return;
    }

    importPresetsFromCollection (root, category, collection);
}

void PresetBrowser::importPresetCollectionFromFile (const juce::File& root, const juce::File& category)
{
    PresetHandler::ChooserRequest request;
    request.title = "Select Preset Collection to load";
    request.pattern = "*.qpr";
    request.mode = PresetHandler::ChooserRequest::Mode::openFile;

    const auto chosen = PresetHandler::chooseFile (request);

    if (chosen == juce::File())
        return;

    // The shared reader's reason where it refuses the file (missing, not a regular file, too
    // large: its size is checked before anything is read).
    juce::MemoryBlock bytes;
    juce::ValueTree collection;
    auto r = outside_data::readBytes (chosen, (juce::int64) PresetCollection::maxCompressedBytes, bytes);

    // Decodes only what was read in full. Reusing r keeps the first failure, so the single report
    // below gives the reason for either step.
    if (r.wasOk())
        r = PresetCollection::decodeBytes (bytes.getData(), bytes.getSize(), collection);

    // A damaged file is reported, not silently ignored.
    if (r.failed())
    {
        preset_collection_ui_detail::reportCorrupt ("The preset collection " + chosen.getFileName() + " can't be read: "
                                                    + r.getErrorMessage() + ". Aborting...");
        return;
    }

    importPresetsFromCollection (root, category, collection);
}

// Common end of both import routes. Nothing is written before both questions are answered.
void PresetBrowser::importPresetsFromCollection (const juce::File& root, const juce::File& category, const juce::ValueTree& collection)
{
    const bool useCategory = preset_collection_ui_detail::isCategory (root, category);
    const auto message = useCategory ? "Import all presets from the collection into " + PresetCollection::getRelativeName (root, category) + "?"
                                     : juce::String ("Import All Presets from the collection?");

    if (! PresetHandler::showYesNoWindow ("Import Presets", message, 2) || ! collection.isValid())
        return;

    // Declining here doesn't stop the import; it goes on with replace set to false.
    const bool replace = PresetHandler::showYesNoWindow ("Replace existing presets",
                                                         "Do you want to replace existing presets? Press Cancel to keep the old ones.", 2);

    // An empty File stands for the whole root here, whereas createPresetCollection passes the root
    // itself for that case.
    const auto result = PresetCollection::importPresets (root, useCategory ? category : juce::File(), collection, replace);
    // Merged presets count as worth a look, not just failed and refused ones: with 0 failed, 0
    // refused and 1 merged the report is shown with icon 2 instead of 0.
    const bool anyProblem = result.failed > 0 || result.refused > 0 || result.merged > 0;
    PresetHandler::showMessageWindow ("Successful", result.getReport(), anyProblem ? 2 : 0);
}

} // namespace quor
