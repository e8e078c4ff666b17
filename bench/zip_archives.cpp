// The cost of reading zip archives from outside through their checks: the directory walk
// (ZipArchiveCheck) before JUCE opens the archive, and the dialog's extraction (path check,
// bounded entry writer through a sibling file) against JUCE's own uncompressTo into a folder.
// Both figures are medians of paired ratios in thread CPU time; 1.0 is the cost of JUCE alone.

#include "bench/PairedRatio.h"
#include "components/multipage/factory/ArchiveTasks.h"
#include "tools/platform/ContainedPath.h"
#include "tools/platform/UniqueFolder.h"
#include "tools/platform/ZipArchiveCheck.h"

#include <cstdio>
#include <string>

namespace
{
juce::MemoryBlock makeArchive (int numEntries, int entryBytes)
{
    juce::ZipFile::Builder builder;
    juce::Random random (3);

    for (int i = 0; i < numEntries; ++i)
    {
        juce::MemoryBlock text ((size_t) entryBytes);

        for (size_t b = 0; b < text.getSize(); ++b)
            text[b] = (char) ('a' + random.nextInt (8));

        builder.addEntry (new juce::MemoryInputStream (text, true), 6, "folder" + juce::String (i % 16) + "/entry" + juce::String (i) + ".txt", juce::Time());
    }

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto archive = makeArchive (2000, 4096);
    const auto scratch = quor::claimUniqueFolderOrThrow ("quor-bench-zip");
    const auto folder = scratch.getChildFile ("out"); // emptied before each extraction

    // Opening: the entry list as JUCE reads it, with and without the directory walk before it.
    auto openPlain = [&] {
        juce::ZipFile zip (new juce::MemoryInputStream (archive, false), true);
        juce::ignoreUnused (zip.getNumEntries());
    };
    auto openChecked = [&] {
        quor::ZipArchiveCheck::Summary summary;
        auto result = juce::Result::ok();
        const auto zip = quor::ZipArchiveCheck::open (std::make_unique<juce::MemoryInputStream> (archive, false), {}, summary, result);
        juce::ignoreUnused (zip != nullptr ? zip->getNumEntries() : 0);
    };

    // Extracting every entry into a fresh folder.
    auto extractPlain = [&] {
        folder.deleteRecursively();
        folder.createDirectory();
        juce::ZipFile zip (new juce::MemoryInputStream (archive, false), true);
        juce::ignoreUnused (zip.uncompressTo (folder, true));
    };
    auto extractChecked = [&] {
        folder.deleteRecursively();
        folder.createDirectory();
        quor::multipage::factory::UnzipTask::ExtractOptions options;
        options.log = [] (const juce::String&) {};
        options.pauseForSmallArchives = false;
        juce::ignoreUnused (quor::multipage::factory::UnzipTask::extractArchive (std::make_unique<juce::MemoryInputStream> (archive, false), folder, options));
    };

    // The part of the extraction that is new: the path check of every entry, links followed.
    juce::StringArray names;

    {
        juce::ZipFile zip (new juce::MemoryInputStream (archive, false), true);

        for (int i = 0; i < zip.getNumEntries(); ++i)
            names.add (zip.getEntry (i)->filename);
    }

    auto pathChecks = [&] {
        for (const auto& n : names)
        {
            juce::String problem;
            juce::ignoreUnused (quor::ContainedPath::getWriteTarget (folder, n, problem));
        }
    };

    // One hostile name (an entry's or a pool reference's) of "./" parts: the check is linear in
    // the name's length, so a megabyte costs about a hundred times 10 kB (at most 150).
    auto dotParts = [] (int numBytes)
    {
        std::string name;

        while ((int) name.size() < numBytes)
            name += "./";

        return juce::String (name) + "x.png";
    };
    const auto smallName = dotParts (10 * 1000), largeName = dotParts (1000 * 1000);
    auto checkName = [] (const juce::String& name) {
        juce::String problem;
        juce::ignoreUnused (quor::ContainedPath::normaliseRelative (name, problem));
    };
    const auto nameGrowth = quor::bench::medianRepeatedRatio (7, 10, [&] { for (int i = 0; i < 100; ++i) checkName (smallName); },
                                                              [&] { checkName (largeName); });

    const auto open = quor::bench::medianPairedRatio (21, openPlain, openChecked);
    extractPlain();
    const auto paths = quor::bench::medianPairedRatio (7, extractPlain, [&] { extractPlain(); pathChecks(); });
    const auto extract = quor::bench::medianPairedRatio (7, extractPlain, extractChecked);
    scratch.deleteRecursively();

    std::printf ("zip archives, 2000 entries of 4 kB (%d kB)\n", (int) (archive.getSize() / 1024));
    std::printf ("  open with the directory check / JUCE's open alone:      %.2f\n", open);
    std::printf ("  the dialog's checked extraction / JUCE's uncompressTo:  %.2f\n", extract);
    std::printf ("  JUCE's uncompressTo and every entry's path check / uncompressTo alone: %.2f\n", paths);
    std::printf ("  the path check of a 1 MB name of \"./\" parts / of a 10 kB one (linear: 100, at most 150): %.1f\n", nameGrowth * 100.0);
    return 0;
}
