/*
 * Does the preset browser's work on disk: listing, checking names, and creating, moving or
 * deleting entries. Listings go through walk, are reduced to presets or folders and then sorted,
 * so that a caller can name an entry by its index. The operations test their input first and touch
 * the disk last, and report through a juce::Result whose message can be shown to the user. Nothing
 * is kept between calls.
 */
#include "components/presets/PresetBrowserFiles.h"

#include "core/main_controller/presets/PresetNotesAndTags.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "tools/platform/FolderWalk.h"

#include <cstring>

namespace quor
{

namespace
{
/** The shared walk: links are neither walked into nor followed out of the folder (a link to
    a bank elsewhere would list, and let the clean-up delete, files anywhere on the machine),
    names that are not UTF-8 and what is no regular file are skipped, each with a line in the
    log. */
juce::Array<juce::File> walk (const juce::File& folder, const FolderWalk::Options& options)
{
    auto result = FolderWalk::list (folder, options);

    for (const auto& lines : { result.skipped, result.brokenLinks })
        for (const auto& line : lines)
            juce::Logger::writeToLog ("Presets: " + line);

    return result.files;
}
} // namespace

bool PresetBrowserFiles::isListedEntry (const juce::File& f)
{
    return f.isDirectory() || UserPresetFiles::isListedPresetFile (f);
}

void PresetBrowserFiles::sortEntries (juce::Array<juce::File>& entries)
{
    // The separator takes part in the comparison: "Bass 2/a.preset" comes before "Bass/a.preset",
    // since a space sorts below "/". Paths that differ in letter case alone compare as equal and
    // keep the order the walk gave them.
    std::stable_sort (entries.begin(), entries.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });
}

juce::Array<juce::File> PresetBrowserFiles::findAllPresets (const juce::File& root)
{
    return listFolder (root, false, true);
}

juce::Array<juce::File> PresetBrowserFiles::listFolder (const juce::File& folder, bool folders, bool recursive)
{
    juce::Array<juce::File> result;

    if (! folder.isDirectory())
        return result;

    FolderWalk::Options options;
    options.find = folders ? FolderWalk::Find::folders : FolderWalk::Find::files;
    options.recursive = recursive;

    // With folders set the walk looks for folders, so the preset test applies to files alone.
    for (const auto& f : walk (folder, options))
        if (folders || UserPresetFiles::isListedPresetFile (f))
            result.add (f);

    sortEntries (result);
    return result;
}

juce::File PresetBrowserFiles::getChildDirectory (const juce::File& root, int index)
{
    // juce::Array's operator[] gives a default File for an index out of range, negative ones
    // included.
    return listFolder (root, true, false)[index];
}

bool PresetBrowserFiles::matchesSearch (const juce::File& file, const juce::File& root, const juce::String& text)
{
    if (text.isEmpty())
        return true;

    // With root "User Presets", the file Bank/Lead/Soft.preset is found by "lead" but not by
    // "user". The extension is part of the searched path, so "preset" finds each preset. A file
    // outside the root is searched by its name.
    const auto path = file.isAChildOf (root) ? file.getRelativePathFrom (root) : file.getFileName();
    return path.containsIgnoreCase (text);
}

juce::String PresetBrowserFiles::makeWildcard (const juce::String& searchText, bool filterActive)
{
    return filterActive ? "*" + searchText + "*" : juce::String ("*");
}

bool PresetBrowserFiles::isValidEntryName (const juce::String& name)
{
    return name.trim().isNotEmpty() && UserPresetFiles::isValidPresetFileName (name);
}

bool PresetBrowserFiles::isValidPresetName (const juce::String& name)
{
    return isValidEntryName (name) && UserPresetFiles::isValidPresetName (name);
}

juce::String PresetBrowserFiles::describeBadName (const juce::String& name)
{
    if (name.trim().isEmpty())
        return "A name is needed.";

    constexpr int maxShownCharacters = 40;
    const auto shown = name.length() > maxShownCharacters ? name.substring (0, maxShownCharacters) + juce::String::charToString ((juce::juce_wchar) 0x2026)
                                                         : name;

    // Control characters would not show in the message: they are named by their code.
    juce::String printable;

    // A tab becomes \x09: its hex code "9" is padded to two digits.
    for (auto c : shown)
        printable << (c < 0x20 || c == 0x7f ? "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2) : juce::String::charToString (c));

    // Lists the rules as a whole instead of testing which one failed. The length comes from the
    // extension: 255 - 7 = 248 bytes.
    return printable.quoted() + " cannot be used as a name: a name is at most "
           + juce::String (255 - (int) std::strlen (presetExtension))
           + " bytes long, is not \".\" or \"..\", holds no / \\ : * ? \" < > | or control character, "
             "does not begin with \"~\" or a space and does not end with a space or a dot.";
}

juce::Result PresetBrowserFiles::createFolder (const juce::File& parent, const juce::String& name)
{
    if (! isValidEntryName (name))
        return juce::Result::fail (describeBadName (name));

    // createDirectory would also make missing parents, so a vanished bank would quietly come back
    // without this test. A folder that exists already under the name counts as success.
    if (! parent.isDirectory())
        return juce::Result::fail ("there is no folder to add to");

    return parent.getChildFile (name).createDirectory();
}

juce::Result PresetBrowserFiles::renameFolder (const juce::File& folder, const juce::String& newName, juce::File& renamed)
{
    if (! isValidEntryName (newName))
        return juce::Result::fail (describeBadName (newName));

    if (! folder.isDirectory())
        return juce::Result::fail ("the folder does not exist");

    const auto target = folder.getSiblingFile (newName);

    if (target.exists())
        return juce::Result::fail (newName.quoted() + " exists already");

    if (! folder.moveFileTo (target))
        return juce::Result::fail ("the folder could not be renamed");

    // Written on success alone; after a failure the caller's File is unchanged.
    renamed = target;
    return juce::Result::ok();
}

juce::File PresetBrowserFiles::getRenameTarget (const juce::File& preset, const juce::String& newName)
{
    if (! isValidPresetName (newName))
        return {};

    // The extension is appended, not exchanged: "Pad 1.2" becomes "Pad 1.2.preset", where
    // withFileExtension would cut it to "Pad 1.preset".
    return preset.getSiblingFile (newName + presetExtension);
}

juce::Result PresetBrowserFiles::movePreset (const juce::File& preset, const juce::File& target)
{
    if (! preset.existsAsFile())
        return juce::Result::fail ("the preset does not exist");

    // moveFileTo would delete an existing target first.
    if (target.exists())
        return juce::Result::fail (target.getFileName().quoted() + " exists already");

    return preset.moveFileTo (target) ? juce::Result::ok() : juce::Result::fail ("the preset could not be moved");
}

juce::Result PresetBrowserFiles::deleteEntry (const juce::File& entry)
{
    if (! entry.exists())
        return juce::Result::fail ("nothing to delete");

    // deleteFile cannot remove a folder that still has content, hence the two ways.
    const bool ok = entry.isDirectory() ? entry.deleteRecursively() : entry.deleteFile();
    return ok ? juce::Result::ok() : juce::Result::fail (entry.getFileName() + " could not be deleted");
}

juce::Result PresetBrowserFiles::replacePreset (const juce::File& source, const juce::File& target)
{
    // This test and the next run before anything is moved, so their failures leave both files as
    // they were.
    if (! source.existsAsFile())
        return juce::Result::fail ("the new preset does not exist");

    if (target.isDirectory())
        return juce::Result::fail (target.getFileName() + " is a folder");

    // Read while target is still the old file; after the moves below the path holds the new
    // content.
    const auto notes = PresetNotesAndTags::getNotes (target);
    const auto tags = PresetNotesAndTags::getTags (target);

    juce::File backup;

    if (target.existsAsFile())
    {
        // "Lead.preset" is set aside as ".Lead.preset.backup", and under another free name when an
        // earlier backup is still there, so that one is not overwritten. Staying in the same
        // folder keeps the move a rename.
        backup = target.getSiblingFile ("." + target.getFileName() + ".backup").getNonexistentSibling (false);

        if (! target.moveFileTo (backup))
            return juce::Result::fail ("the old preset could not be set aside");
    }

    if (! source.moveFileTo (target))
    {
        // backup is still an empty File when there was no old preset, and then there is nothing to
        // put back.
        if (backup != juce::File())
            backup.moveFileTo (target);

        return juce::Result::fail ("the new preset could not take the old one's place");
    }

    if (const auto kept = PresetNotesAndTags::keepNotesAndTags (target, notes, tags); kept.failed())
    {
        // Everything goes back: the new file where it came from, the old one in its place
        // (renames within one folder, which a full disk allows).
        target.moveFileTo (source);

        if (backup != juce::File())
            backup.moveFileTo (target);

        return juce::Result::fail ("the notes and tags of " + target.getFileName() + " could not be kept: " + kept.getErrorMessage());
    }

    // Dropped last, once the new file has its place and its notes and tags: until here it is what
    // a failure is undone from.
    if (backup != juce::File())
        backup.deleteFile();

    return juce::Result::ok();
}

int PresetBrowserFiles::removeStaleTemporaryFiles (const juce::File& root)
{
    if (! root.isDirectory())
        return 0;

    int n = 0;

    FolderWalk::Options options;
    // Walks directly instead of using listFolder, whose preset filter leaves out dot names such as
    // this one. The other options keep their defaults, so the reach of this deletion depends on
    // them.
    options.pattern = temporarySaveFileName;

    for (const auto& f : walk (root, options))
        if (f.deleteFile())
            ++n;

    // Counts the files that were really deleted, not those found.
    return n;
}

} // namespace quor
