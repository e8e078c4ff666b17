/*
 * Packs a folder of presets into one ValueTree and unpacks such a tree into the preset folder.
 * Each child is a preset that carries its path relative to the root as a property; build adds it
 * and importPresets takes it off again. On the way back getImportTarget turns the path into a file
 * below the root or refuses it, and the result counts what became of the children.
 */
#include "components/presets/PresetCollection.h"

#include "components/presets/PresetBrowserFiles.h"
#include "core/main_controller/PresetHandler.h"
#include "core/main_controller/presets/PresetFileReader.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "tools/platform/ResolvedPath.h"

#include <set>

namespace quor
{

juce::Array<juce::File> PresetCollection::collectPresetFiles (const juce::File& folder)
{
    return PresetBrowserFiles::findAllPresets (folder);
}

juce::String PresetCollection::getRelativeName (const juce::File& root, const juce::File& folder)
{
    // Forward slashes let a collection made on Windows be read elsewhere. A preset outside the
    // root gets an empty path, which getImportTarget refuses.
    return folder.isAChildOf (root) ? folder.getRelativePathFrom (root).replaceCharacter ('\\', '/') : juce::String();
}

juce::Result PresetCollection::build (const juce::File& root, const juce::File& source, juce::ValueTree& collection)
{
    juce::ValueTree result (collectionType);

    for (const auto& f : collectPresetFiles (source))
    {
        juce::ValueTree preset;

        if (PresetFileReader::readTreeFile (f, preset).failed())
            return juce::Result::fail ("The preset " + f.getFullPathName() + " could not be found");

        preset.setProperty (filePathId, getRelativeName (root, f), nullptr);
        result.appendChild (preset, nullptr);
    }

    // Assigned at the end, so a preset that cannot be read leaves the caller's tree as it was.
    collection = result;
    return juce::Result::ok();
}

juce::Result PresetCollection::writeToFile (const juce::ValueTree& collection, const juce::File& file, juce::File& target)
{
    target = file.withFileExtension (fileExtension);
    return PresetHandler::writeValueTreeCompressed (collection, target);
}

juce::File PresetCollection::getImportTarget (const juce::File& root, const juce::File& category, const juce::ValueTree& child)
{
    const auto path = child.getProperty (filePathId).toString().replaceCharacter ('\\', '/');

    if (path.isEmpty() || path.startsWithChar ('/') || juce::File::isAbsolutePath (path))
        return {};

    auto parts = juce::StringArray::fromTokens (path, "/", {});

    if (parts.size() > maxFolderDepth + 1)
        return {};

    // Each part has to pass as a typed name would, which rules out ".." as well as the empty part
    // in "Bank//Soft.preset".
    for (const auto& p : parts)
        if (! PresetBrowserFiles::isValidEntryName (p))
            return {};

    const auto& fileName = parts[parts.size() - 1];

    // The second test looks at the name alone: ".preset" leaves an empty name and is refused.
    if (! fileName.endsWith (PresetBrowserFiles::presetExtension)
        || ! PresetBrowserFiles::isValidEntryName (fileName.dropLastCharacters (juce::String (PresetBrowserFiles::presetExtension).length())))
        return {};

    // For "Bank/Lead/Soft.preset", a chosen category Mine/Pads gives Mine/Pads/Soft.preset: the
    // path's own folders are dropped, so presets from different folders can meet in one file.
    // Without a category the whole path is rebuilt below the root.
    const bool intoCategory = category.isDirectory() && (category == root || category.isAChildOf (root));
    auto target = intoCategory ? category.getChildFile (fileName) : root.getChildFile (parts.joinIntoString ("/"));

    if (! ResolvedPath::isBelow (target, root))
        return {};

    return target;
}

juce::String PresetCollection::ImportResult::getReport() const
{
    auto text = juce::String (imported) + " presets were imported from the collection";

    if (skipped > 0)
        text << "\n" << skipped << " presets were not updated.";

    if (failed > 0)
        text << "\n" << failed << " presets could not be written.";

    if (refused > 0)
        text << "\n" << refused << " presets were refused: their path leads outside the preset folder.";

    if (merged > 0)
        text << "\n" << merged << " presets had the name of another preset of the collection and were merged into its file.";

    return text;
}

PresetCollection::ImportResult PresetCollection::importPresets (const juce::File& root, const juce::File& category,
                                                                const juce::ValueTree& collection, bool replaceExisting)
{
    ImportResult result;
    // Paths written during this run, which tells a file the import made itself from one that was
    // there before.
    std::set<juce::String> written;

    for (const auto& child : collection)
    {
        const auto target = getImportTarget (root, category, child);

        if (target == juce::File())
        {
            ++result.refused;
            continue;
        }

        const auto key = target.getFullPathName();

        if (written.count (key) > 0)
            ++result.merged;

        // Two children for a new Soft.preset count as one imported and one merged. Without
        // replaceExisting the first stays and the second is not counted as skipped; with it the
        // second overwrites the first, and imported still rises once.
        if (! replaceExisting && target.exists())
        {
            if (written.count (key) == 0)
                ++result.skipped;

            continue;
        }

        // ValueTree copies share their data, so removing the path without createCopy would change
        // the caller's collection.
        auto preset = child.createCopy();
        preset.removeProperty (filePathId, nullptr);

        if (! target.getParentDirectory().createDirectory().wasOk()
            || UserPresetFiles::writePresetText (preset, target).failed())
        {
            // One failure does not stop the import; the remaining children are still tried.
            ++result.failed;
            continue;
        }

        if (written.insert (key).second)
            ++result.imported;
    }

    return result;
}

} // namespace quor
