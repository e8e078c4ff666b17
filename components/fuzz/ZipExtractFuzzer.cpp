// Feeds arbitrary bytes as a zip archive to the dialog's extraction: whatever the entries say,
// nothing may be written outside the target folder and nothing may expand past the cap.
#include "components/multipage/factory/ArchiveTasks.h"

#include <juce_events/juce_events.h>

#define QUOR_FUZZ_OWN_INITIALIZE
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/JuceRuntime.h"
#include "tools/platform/UniqueFolder.h"

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    quor::fuzz::keepJuceRuntime();
    return quor::fuzz::applyDefaultFlags (argc, argv);
}

namespace
{
juce::int64 sizeOfTree (const juce::File& folder)
{
    juce::int64 total = 0;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        total += f.getSize();

    return total;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using quor::multipage::factory::UnzipTask;

    if (size > (64u << 10))
        return 0;

    // A sandbox folder of this input's own holding the target, so an escape would show up
    // beside it (and no other program's files ever do).
    const auto sandbox = quor::claimUniqueFolderOrThrow ("quor-zip-fuzz");
    const auto target = sandbox.getChildFile ("target");
    target.createDirectory();

    UnzipTask::ExtractOptions options;
    options.log = [] (const juce::String&) {};
    options.maxBytes = 4 << 20;
    options.pauseForSmallArchives = false;
    options.skipFirstFolder = size > 0 && (data[0] & 1) != 0;
    options.decodeFlac = true; // decoded audio counts against the same cap
    UnzipTask::extractArchive (std::make_unique<juce::MemoryInputStream> (data, size, false), target, options);

    const auto besideTarget = sandbox.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    const auto written = sizeOfTree (target);
    sandbox.deleteRecursively();

    if (besideTarget.size() != 1 || written > options.maxBytes)
        __builtin_trap();

    return 0;
}
