#include "expansions/ExpansionArchive.h"

#include "tools/platform/ContainedPath.h"
#include "tools/platform/ZipArchiveCheck.h"

namespace quor
{

juce::Result ExpansionArchive::checkEntries (juce::ZipFile& zip, const juce::File& targetFolder)
{
    const auto numEntries = zip.getNumEntries();

    if (numEntries == 0)
        return juce::Result::fail ("the archive holds no entries (or is no zip archive)");

    if (numEntries > maxEntries)
        return juce::Result::fail ("the archive holds more than " + juce::String (maxEntries) + " entries");

    for (int i = 0; i < numEntries; ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr)
            return juce::Result::fail ("the archive's entry " + juce::String (i) + " cannot be read");

        if (entry->isSymbolicLink)
            return juce::Result::fail ("Refused symbolic link entry: " + entry->filename.substring (0, 200));

        // A link in the folder that leads out, round in a loop or to nothing refuses the entry.
        if (juce::String problem; ContainedPath::getWriteTarget (targetFolder, entry->filename, problem) == juce::File())
            return juce::Result::fail (problem);
    }

    return juce::Result::ok();
}

juce::Result ExpansionArchive::extract (const juce::File& archive, const juce::File& targetFolder)
{
    if (! archive.existsAsFile())
        return juce::Result::fail ("the archive " + archive.getFullPathName() + " does not exist");

    // The directory is checked before JUCE reads it (zip64 records, names that are not UTF-8,
    // declared sizes past the bounds), and JUCE reads the directory that was checked.
    ZipArchiveCheck::Summary summary;
    auto opened = juce::Result::ok();
    const auto zip = ZipArchiveCheck::open (archive, {}, summary, opened);

    if (zip == nullptr)
        return opened;

    const auto checked = checkEntries (*zip, targetFolder);

    if (checked.failed())
        return checked;

    if (! targetFolder.createDirectory())
        return juce::Result::fail ("the folder " + targetFolder.getFullPathName() + " could not be created");

    // Each entry bounded by the size it declares (JUCE's own uncompressEntry writes whatever the
    // stream expands to) and every byte by the archive's budget; an extraction that reaches the
    // budget takes away what it wrote.
    ExtractionBudget budget (summary.budget);
    const auto result = extractEntries (*zip, targetFolder, budget);

    if (budget.wasReached())
        budget.removeWhatWasMade();

    return result;
}

juce::Result ExpansionArchive::extractEntries (juce::ZipFile& zip, const juce::File& targetFolder, ExtractionBudget& budget)
{
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        juce::String problem;
        const auto target = ContainedPath::getWriteTarget (targetFolder, entry->filename, problem);

        if (target == juce::File())
            return juce::Result::fail (problem);

        const auto folder = entry->filename.endsWithChar ('/') || entry->filename.endsWithChar ('\\') ? target : target.getParentDirectory();
        budget.noteMade (folder);

        if (! folder.createDirectory())
            return juce::Result::fail ("the folder " + folder.getFullPathName() + " could not be created");

        if (folder == target)
            continue;

        if (const auto r = ZipArchiveCheck::writeEntry (zip, i, target, {}, budget); r.failed())
            return r;

        target.setLastModificationTime (entry->fileTime);
    }

    return juce::Result::ok();
}

} // namespace quor
