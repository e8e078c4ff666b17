/*
 * Keeps a map from the full path of each listed preset below the root to its tags and a shown
 * flag. A changed root only marks the map as stale, and buildIfNeeded then reads the files again.
 * Rebuilding drops the flags, so setActiveTags has to run after it before isShown can answer true.
 */
#include "core/main_controller/presets/PresetTagDataBase.h"

#include "core/main_controller/presets/PresetNotesAndTags.h"
#include "core/main_controller/presets/UserPresetFiles.h"

namespace quor
{

void PresetTagDataBase::setRootFolder (const juce::File& root)
{
    if (root != rootFolder)
    {
        rootFolder = root;
        rebuildNeeded = true;
    }
}

void PresetTagDataBase::buildDataBase()
{
    entries.clear();

    if (rootFolder.isDirectory())
        for (const auto& f : UserPresetFiles::findPresetFiles (rootFolder, true))
            entries[f.getFullPathName().toStdString()] = { PresetNotesAndTags::getTags (f), false };

    rebuildNeeded = false;
}

void PresetTagDataBase::buildIfNeeded()
{
    if (rebuildNeeded)
        buildDataBase();
}

const PresetTagDataBase::Entry* PresetTagDataBase::findEntry (const juce::File& presetFile) const
{
    const auto it = entries.find (presetFile.getFullPathName().toStdString());
    return it != entries.end() ? &it->second : nullptr;
}

void PresetTagDataBase::setActiveTags (const juce::StringArray& activeTags)
{
    for (auto& [path, entry] : entries)
    {
        // Starting at false for an empty filter keeps the untouched loop from showing everything.
        // With A and B active, an entry tagged only A ends false.
        bool all = ! activeTags.isEmpty();

        for (const auto& t : activeTags)
            all = all && entry.tags.contains (t);

        entry.shown = all;
    }
}

bool PresetTagDataBase::isShown (const juce::File& presetFile) const
{
    const auto* e = findEntry (presetFile);
    return e != nullptr && e->shown;
}

} // namespace quor
