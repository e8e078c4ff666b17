#include "expansions/ExpansionArchive.h"

#include "tools/platform/ContainedPath.h"
#include "tools/platform/ResolvedPath.h"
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

        juce::String problem;
        const auto target = ContainedPath::getSafeTarget (targetFolder, entry->filename, problem);

        if (target == juce::File())
            return juce::Result::fail (problem);

        if (! ResolvedPath::isBelow (target, targetFolder))
            return juce::Result::fail ("Refused entry that leads outside the target folder: " + entry->filename.substring (0, 200));
    }

    return juce::Result::ok();
}

juce::Result ExpansionArchive::extract (const juce::File& archive, const juce::File& targetFolder)
{
    if (! archive.existsAsFile())
        return juce::Result::fail ("the archive " + archive.getFullPathName() + " does not exist");

    // The directory is checked before JUCE reads it (zip64 records, names that are not UTF-8,
    // declared sizes past the bounds).
    ZipArchiveCheck::Summary summary;

    if (auto r = ZipArchiveCheck::check (archive, {}, summary); r.failed())
        return r;

    juce::ZipFile zip (archive);
    const auto checked = checkEntries (zip, targetFolder);

    if (checked.failed())
        return checked;

    if (! targetFolder.createDirectory())
        return juce::Result::fail ("the folder " + targetFolder.getFullPathName() + " could not be created");

    // Each entry bounded by the size it declares (JUCE's own uncompressEntry writes whatever the
    // stream expands to), written through a sibling; the declared sizes passed the check above.
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        juce::String problem;
        const auto target = ContainedPath::getWriteTarget (targetFolder, entry->filename, problem);

        if (target == juce::File())
            return juce::Result::fail (problem);

        if (entry->filename.endsWithChar ('/') || entry->filename.endsWithChar ('\\'))
        {
            if (! target.createDirectory())
                return juce::Result::fail ("the folder " + target.getFullPathName() + " could not be created");

            continue;
        }

        if (! target.getParentDirectory().createDirectory())
            return juce::Result::fail ("the folder " + target.getParentDirectory().getFullPathName() + " could not be created");

        if (const auto r = ZipArchiveCheck::writeEntry (zip, i, target, {}); r.failed())
            return r;

        target.setLastModificationTime (entry->fileTime);
    }

    return juce::Result::ok();
}

} // namespace quor
