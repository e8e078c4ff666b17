// Feeds any bytes to the sample-archive extractor as the first part of an archive: it must
// refuse or extract them without reading outside the bytes and without writing outside the
// target folder. Each input is checked in a dry run, then extracted and the target emptied.

#include "lossless_codec/archive/VorcArchiver.h"
#include "tools/fuzz/FuzzTimeout.h"

namespace
{
/** A folder of this process for the part and the target, removed at exit. */
struct Workspace
{
    Workspace()
    {
        folder = juce::File::createTempFile ("quor-archive-fuzz");
        folder.createDirectory();
    }

    ~Workspace() { folder.deleteRecursively(); }

    juce::File folder;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Workspace workspace;
    const auto part = workspace.folder.getChildFile ("fuzz.qa1");
    const auto target = workspace.folder.getChildFile ("out");

    if (! part.replaceWithData (data, size))
        return 0;

    vorc::VorcArchiver archiver;
    std::atomic<double> progress { 0.0 }, partProgress { 0.0 }, totalProgress { 0.0 };

    vorc::VorcArchiver::DecompressData d;
    d.overwriteMode = vorc::VorcArchiver::ForceOverwrite;
    d.supportFullDynamics = true;
    d.sourceFile = part;
    d.targetDirectory = target;
    d.progress = &progress;
    d.partProgress = &partProgress;
    d.totalProgress = &totalProgress;

    d.dryRun = true;
    archiver.extractSampleData (d);

    if (target.exists()) // a dry run writes nothing
        __builtin_trap();

    d.dryRun = false;
    archiver.extractSampleData (d);

    // Nothing but the part and the target may appear in the workspace.
    if (workspace.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 2)
        __builtin_trap();

    target.deleteRecursively();
    return 0;
}
