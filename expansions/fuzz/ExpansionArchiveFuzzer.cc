// Fuzzes the expansion installer's check of an archive before it extracts: any bytes are
// either refused by the directory check or opened, and then every entry name is checked
// against a target folder holding a link to itself, a link to nothing and a link out of it.
// Nothing is written; a name the check lets through must name a place below the folder.

#include "expansions/ExpansionArchive.h"
#include "tools/fuzz/SilentLog.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/ContainedPath.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/UniqueFolder.h"
#include "tools/platform/ZipArchiveCheck.h"

#include <unistd.h>

namespace
{
/** The target folder, this process's own (removed when it ends, its links not followed), made
    once and shared by every run: its links are the shapes a user's expansion folder may hold. */
juce::File targetFolder()
{
    static const quor::ScopedUniqueFolder own ("quor-fuzz-expansionarchive");
    static const juce::File folder = []
    {
        const auto& f = own.get();
        const auto link = [&] (const char* target, const char* name)
        { [[maybe_unused]] const auto made = ::symlink (target, f.getChildFile (name).getFullPathName().toRawUTF8()); };
        link ("self", "self");
        link ("missing", "gone");
        link ("/", "out");
        return f;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    quor::fuzz::silenceLog();
    const auto folder = targetFolder();

    quor::ZipArchiveCheck::Summary summary;
    auto opened = juce::Result::ok();
    const auto zip = quor::ZipArchiveCheck::open (std::make_unique<juce::MemoryInputStream> (data, size, false), {}, summary, opened);

    if (zip == nullptr)
        return 0;

    if (quor::ExpansionArchive::checkEntries (*zip, folder).failed())
        return 0;

    // Every name let through leads below the folder, links followed.
    for (int i = 0; i < zip->getNumEntries(); ++i)
    {
        juce::String problem;
        const auto target = quor::ContainedPath::getSafeTarget (folder, zip->getEntry (i)->filename, problem);

        if (target == juce::File() || ! quor::ResolvedPath::isBelow (target, folder))
            __builtin_trap();
    }

    return 0;
}
