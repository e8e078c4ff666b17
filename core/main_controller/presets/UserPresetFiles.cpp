/*
 * Turns preset trees into ".preset" files and folders of such files back into trees, and decides
 * which names and targets are allowed. Writes end in replaceFile, reached through writePresetText
 * or, for a node without a preset, straight from writePresetEntryFile. Extraction goes over the
 * same tree twice: checkExtraction tests names, limits and existing targets while writing nothing,
 * then writeExtraction creates the folders and files. The two passes must skip the same nodes,
 * because the second does not repeat the folder checks. unpackEmbeddedUserPresets expands a frame
 * and feeds it into that extraction.
 */
#include "core/main_controller/presets/UserPresetFiles.h"
#include "tools/platform/FolderWalk.h"

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"
#include "core/main_controller/presets/PresetFileReader.h"
#include "core/main_controller/presets/PresetFileText.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/SiblingFileWriter.h"

#include <zstd.h>

namespace quor
{

namespace preset_files_detail
{
const juce::Identifier fileNameId ("FileName");
const juce::Identifier isDirectoryId ("isDirectory");

juce::Result replaceFile (const juce::File& file, const juce::String& text)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("no file was given");

    if (file.isDirectory())
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, "it is a folder"));

    // The temporary sibling needs an existing parent folder, and none is created here;
    // writeExtraction makes its sub-folders before it writes into them.
    if (! file.getParentDirectory().isDirectory())
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, "the folder " + file.getParentDirectory().getFullPathName() + " does not exist"));

    if (const auto r = SiblingFileWriter::writeText (file, text); r.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, r.getErrorMessage()));

    return juce::Result::ok();
}

bool isDirectoryNode (const juce::ValueTree& node)
{
    return (bool) node.getProperty (isDirectoryId, false);
}

/** Where an existing entry of the folder would be written: it must be what the tree says
    it is, and stay below the root once its links are resolved. */
juce::Result checkExistingTarget (const juce::File& target, bool isFolder, const juce::File& root, const juce::String& entry)
{
    // exists() follows links, so a link whose target is missing counts as absent. The second test
    // sends such a link on to the check below instead of passing it as a free name.
    if (! target.exists() && ! target.isSymbolicLink())
        return juce::Result::ok();

    if (! ResolvedPath::isBelow (target, root))
        return juce::Result::fail ("the entry " + entry.quoted() + " leads outside " + root.getFullPathName());

    if (isFolder && ! target.isDirectory())
        return juce::Result::fail ("the entry " + entry.quoted() + " is a folder in the presets, but a file exists in its place");

    if (! isFolder && target.isDirectory())
        return juce::Result::fail ("the entry " + entry.quoted() + " is a preset, but a folder exists in its place");

    return juce::Result::ok();
}

/** Checks the whole tree against the folder it goes into before anything is written: names,
    depth, number of entries, preset contents and what already exists at each target. */
juce::Result checkExtraction (const juce::ValueTree& tree, const juce::File& folder, const juce::File& root,
                              const juce::String& path, int depth, int& numEntries)
{
    for (const auto& child : tree)
    {
        // The counter is shared by reference through the recursion, so the limit covers the whole
        // tree and not one folder. Unnamed folder nodes count too. Entry 20000 passes and entry
        // 20001 fails.
        if (++numEntries > UserPresetFiles::maxExtractedEntries)
            return juce::Result::fail ("it holds more than " + juce::String (UserPresetFiles::maxExtractedEntries) + " entries");

        const auto name = child.getProperty (fileNameId).toString();
        const bool isFolder = isDirectoryNode (child);
        const auto entry = path + name;

        // An unnamed folder node is skipped when written, but its name must not escape either.
        if (isFolder && name.isEmpty())
            continue;

        if (! (isFolder ? UserPresetFiles::isValidPresetFileName (name) : UserPresetFiles::isValidPresetName (name)))
            return juce::Result::fail ("the name " + entry.quoted() + " is no plain file name");

        // The target is built just as the writing pass builds it, with the extension added for
        // presets, so the check looks at the path that will be written.
        const auto target = folder.getChildFile (isFolder ? name : name + UserPresetFiles::presetExtension);
        const auto existing = checkExistingTarget (target, isFolder, root, entry);

        if (existing.failed())
            return existing;

        if (isFolder)
        {
            // The top call passes depth 0, so a bank is level 1. Folders at level 8 pass (7 + 1)
            // and a folder at level 9 fails (8 + 1).
            if (depth + 1 > UserPresetFiles::maxFolderDepth)
                return juce::Result::fail ("its folders nest deeper than " + juce::String (UserPresetFiles::maxFolderDepth) + " levels");

            const auto r = checkExtraction (child, target, root, entry + "/", depth + 1, numEntries);

            if (r.failed())
                return r;
        }
        else if (child.getNumChildren() > 0)
        {
            // Only the first child is checked because writePresetEntryFile writes only that one. A
            // node without children becomes an empty file and has nothing to check.
            const auto r = PresetFileText::checkWritable (child.getChild (0));

            if (r.failed())
                return juce::Result::fail ("the preset " + entry.quoted() + " cannot be written: " + r.getErrorMessage());
        }
    }

    return juce::Result::ok();
}

// Walks the tree in the order of its nodes and stops at the first failure; what was written before
// that stays in place. It relies on checkExtraction having accepted the whole tree for the same
// folder.
juce::Result writeExtraction (const juce::ValueTree& tree, const juce::File& folder)
{
    for (const auto& child : tree)
    {
        if (! isDirectoryNode (child))
        {
            const auto r = UserPresetFiles::writePresetEntryFile (child, folder);

            if (r.failed())
                return r;

            continue;
        }

        const auto name = child.getProperty (fileNameId).toString();

        // checkExtraction passes over the same unnamed folders without looking inside, so their
        // children are unchecked and must not be written.
        if (name.isEmpty())
            continue;

        const auto sub = folder.getChildFile (name);

        // A folder that is already there is used as it is, so extraction adds to existing banks
        // and replaces presets of the same name.
        if (! sub.isDirectory() && ! sub.createDirectory())
            return juce::Result::fail ("the folder " + sub.getFullPathName() + " could not be created");

        const auto r = writeExtraction (child, sub);

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

// findChildFiles promises no order; sorting gives the same tree for the same folder contents on
// every run.
juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToFind, const juce::String& pattern)
{
    auto files = folder.findChildFiles (whatToFind, false, pattern);
    files.sort();
    return files;
}

void appendEntries (juce::ValueTree& node, const juce::File& folder)
{
    for (const auto& f : sortedChildren (folder, juce::File::findFiles, "*.preset"))
    {
        auto entry = UserPresetFiles::createPresetFileEntry (f);

        // A file that could not be read comes back as an invalid node and is left out, so one bad
        // preset does not stop the collection of a folder.
        if (entry.isValid())
            node.appendChild (entry, nullptr);
    }
}
} // namespace preset_files_detail

//==============================================================================
juce::Result UserPresetFiles::writePresetText (const juce::ValueTree& preset, const juce::File& file)
{
    if (! preset.isValid())
        return juce::Result::fail ("there is no preset to write");

    // This has to come before replaceFile, so that a tree XML cannot carry leaves the old file
    // untouched.
    const auto writable = PresetFileText::checkWritable (preset);

    if (writable.failed())
        return juce::Result::fail ("the preset cannot be written: " + writable.getErrorMessage());

    return preset_files_detail::replaceFile (file, PresetFileText::create (preset));
}

bool UserPresetFiles::isValidPresetFileName (const juce::String& name)
{
    // The limit counts UTF-8 bytes, not characters: 128 letters of two bytes each make 256 bytes
    // and are refused.
    if (name.isEmpty() || name == "." || name == ".." || name.getNumBytesAsUTF8() > 255)
        return false;

    // Windows drops trailing dots and spaces from names, so "Lead." and "Lead" would end up as the
    // same file there.
    if (name.startsWithChar (' ') || name.endsWithChar (' ') || name.endsWithChar ('.'))
        return false;

    // JUCE reads a path that starts with "~" as a home folder ("~" or "~user"), wherever it
    // is joined to a folder.
    if (name.startsWithChar ('~'))
        return false;

    // The Windows characters are refused on every platform, which gives a preset tree the same
    // verdict wherever it is extracted. Refusing both separators also keeps a name from reaching
    // into another folder.
    for (auto c : name)
        if (c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c))
            return false;

    return true;
}

bool UserPresetFiles::isValidPresetName (const juce::String& name)
{
    // The extension takes 7 bytes: a name of 248 bytes gives 255 and passes, one of 249 gives 256
    // and fails.
    return isValidPresetFileName (name) && isValidPresetFileName (name + presetExtension);
}

juce::Result UserPresetFiles::resolvePresetFile (const juce::File& root, const juce::File& folder, const juce::String& name, juce::File& result)
{
    // The name is tested before it is joined, since getChildFile follows ".." and takes an
    // absolute path in place of the folder.
    if (! isValidPresetName (name))
        return juce::Result::fail ("the name " + name.quoted() + " is no plain file name");

    const auto file = folder.getChildFile (name + presetExtension);

    // A plain name is not enough, because the folder or an existing file of that name may be a
    // symbolic link to somewhere else.
    if (! ResolvedPath::isBelow (file, root))
        return juce::Result::fail ("the preset " + name.quoted() + " would be written outside " + root.getFullPathName());

    result = file;
    return juce::Result::ok();
}

juce::Array<juce::File> UserPresetFiles::findPresetFiles (const juce::File& folder, bool recursive)
{
    juce::Array<juce::File> result;
    const auto walk = FolderWalk::list (folder, "*.preset", recursive);

    // A preset the walk passed over goes to the log with its reason, as one that does not read.
    for (const auto& line : walk.passedOver())
        juce::Logger::writeToLog ("User presets: " + line);

    // The pattern alone does not settle what is listed: isListedPresetFile also drops hidden
    // files, names with a leading dot and extensions in other letter case.
    for (const auto& f : walk.files)
        if (isListedPresetFile (f))
            result.add (f);

    result.sort();
    return result;
}

bool UserPresetFiles::isListedPresetFile (const juce::File& file)
{
    const auto name = file.getFileName();
    return ! name.startsWithChar ('.') && ! file.isHidden() && name.endsWith (presetExtension)
           && file.getFileExtension() == presetExtension;
}

//==============================================================================
juce::ValueTree UserPresetFiles::createPresetFileEntry (const juce::File& file)
{
    // hasFileExtension ignores letter case, while isListedPresetFile compares the extension
    // exactly.
    if (! file.hasFileExtension (presetExtension) || file.getFileName().startsWithChar ('.'))
        return {};

    juce::ValueTree preset;
    const auto r = PresetFileReader::readTreeFile (file, preset);

    if (r.failed())
    {
        juce::Logger::writeToLog ("User preset left out: " + r.getErrorMessage());
        return {};
    }

    juce::ValueTree node ("PresetFile");
    // The name is stored without its extension, and resolvePresetFile adds it again when the node
    // is written: "Lead.preset" becomes "Lead" and then "Lead.preset" once more.
    node.setProperty (preset_files_detail::fileNameId, file.getFileNameWithoutExtension(), nullptr);
    node.setProperty (preset_files_detail::isDirectoryId, false, nullptr);
    node.appendChild (preset, nullptr);
    return node;
}

juce::ValueTree UserPresetFiles::collectPresetTree (const juce::File& rootFolder)
{
    using namespace preset_files_detail;

    juce::ValueTree tree ("UserPresets");

    // Goes down exactly two levels, banks and their categories. Folders inside a category are not
    // visited, although extraction accepts deeper trees.
    for (const auto& bankFolder : sortedChildren (rootFolder, juce::File::findDirectories, "*"))
    {
        juce::ValueTree bank ("Bank");
        bank.setProperty (fileNameId, bankFolder.getFileName(), nullptr);

        for (const auto& categoryFolder : sortedChildren (bankFolder, juce::File::findDirectories, "*"))
        {
            juce::ValueTree category ("Category");
            category.setProperty (fileNameId, categoryFolder.getFileName(), nullptr);
            category.setProperty (isDirectoryId, true, nullptr);
            appendEntries (category, categoryFolder);
            bank.appendChild (category, nullptr);
        }

        appendEntries (bank, bankFolder);
        bank.setProperty (isDirectoryId, true, nullptr);
        tree.appendChild (bank, nullptr);
    }

    appendEntries (tree, rootFolder);
    return tree;
}

juce::Result UserPresetFiles::writePresetEntryFile (const juce::ValueTree& presetNode, const juce::File& folder)
{
    const auto name = presetNode.getProperty (preset_files_detail::fileNameId).toString();
    juce::File file;
    // The folder serves as its own root here, so the file must stay below this very folder and not
    // just below the root of a larger extraction.
    const auto resolved = resolvePresetFile (folder, folder, name, file);

    if (resolved.failed())
        return resolved;

    // writePresetText refuses an invalid tree, so a node without a preset goes straight to
    // replaceFile with empty text.
    if (presetNode.getNumChildren() == 0)
        return preset_files_detail::replaceFile (file, {});

    return writePresetText (presetNode.getChild (0), file);
}

juce::Result UserPresetFiles::extractPresetTree (const juce::ValueTree& tree, const juce::File& folder)
{
    if (! folder.isDirectory())
        return juce::Result::fail ("The user presets were not extracted: " + folder.getFullPathName() + " is no folder");

    int numEntries = 0;
    // The folder is both the place to write and the root that links may not leave; the recursion
    // changes the first and keeps the second.
    const auto checked = preset_files_detail::checkExtraction (tree, folder, folder, {}, 0, numEntries);

    if (checked.failed())
        return juce::Result::fail ("The user presets were not extracted: " + checked.getErrorMessage());

    return preset_files_detail::writeExtraction (tree, folder);
}

juce::Result UserPresetFiles::unpackEmbeddedUserPresets (const void* data, size_t numBytes, const juce::File& folder)
{
    // Success is returned before the data is looked at, so once the folder exists the frame plays
    // no part in a start.
    if (folder.isDirectory())
        return juce::Result::ok();

    if (folder.exists())
        return juce::Result::fail (folder.getFullPathName() + " is a file, not a folder");

    if (! folder.createDirectory())
        return juce::Result::fail ("the folder " + folder.getFullPathName() + " could not be created");

    if (numBytes > maxFrameBytes)
        return juce::Result::fail ("The embedded user presets are larger than the limit");

    // The size is read from the frame's header, before any memory is taken for the content. A
    // frame that states no size is refused as well, since its expansion could not be judged
    // beforehand.
    const auto declared = ZSTD_getFrameContentSize (data, numBytes);

    if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN || declared > maxExpandedBytes)
        return juce::Result::fail ("The embedded user presets expand beyond the size limit");

    zstd::ZCompressor<UserPresetDictionaryProvider> compressor;
    juce::MemoryBlock frame (data, numBytes);
    juce::ValueTree tree;
    // The limit is passed on as well, so the expansion itself is bounded and does not rest on the
    // size the header declares.
    const auto expanded = compressor.expand (frame, tree, (size_t) maxExpandedBytes);

    if (expanded.failed())
        return juce::Result::fail ("The embedded user presets could not be expanded: " + expanded.getErrorMessage());

    // extractPresetTree does not look at the type of its root, because it also takes bank and
    // category nodes, so the type is settled here.
    if (! tree.hasType ("UserPresets"))
        return juce::Result::fail ("The embedded user presets are no \"UserPresets\" tree");

    return extractPresetTree (tree, folder);
}

} // namespace quor
