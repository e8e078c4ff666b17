// The memory the plug-in's first instance takes in the host's process: how much of the
// library's code a host's first steps with it bring into memory.
#include "PluginUnderTest.h"

#include "quor_test/ResidentCode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
using namespace acceptance;

juce::File pluginLibrary (const juce::File& bundle)
{
    const auto found = bundle.getChildFile ("Contents/x86_64-linux").findChildFiles (juce::File::findFiles, false, "*.so");
    return found.isEmpty() ? juce::File() : found.getFirst();
}

/** A folder of its own, removed with what it holds (after the instance made from it). */
struct ScratchFolder
{
    juce::File folder = juce::File::createTempFile ("start-up-memory");
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
};

/** The largest share of the library's code that may be in memory after a host's first
    steps on a machine the plug-in has never run on: the functions they run are about a tenth
    of it, spread over under a third of the library's 64 kB windows (76 to 80 of 257 after a
    state restore, which compiles the scripts and so runs the script engine's reader, value
    release and call set-up; the first instance also writes the settings it did not find).
    The count depends on the cores the process may use: 76 to 77 on one core or many, 79 to 80
    on two, which is the share 0.304 to 0.308. */
constexpr double largestResidentShare = 0.33;

/** Points the plug-in's settings and data folders at an empty folder for this process, so that
    every run measures a first start on a machine: with settings already written by an earlier
    instance the first steps run less of the library (59 rather than 64 windows at creation). */
void useEmptyHome (const juce::File& home)
{
    home.getChildFile (".config").createDirectory();
    home.getChildFile (".local/share").createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
}
} // namespace

// Laid out together, the functions that a host's load, scan, create, prepare and first blocks
// run fill few of the 64 kB windows a page fault maps in full. Spread among the code that only
// the editor and other settings run, they brought in over half of it. Each step a host takes
// in its first moments with an instance (one after the other, in one process, as a host takes
// them) leaves the share within the bound.
TEST (PluginStartUpMemory, AHostsFirstStepsBringInLittleOfTheLibrarysCode)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer build's instrumented code is not the release library's layout";
#endif
    // A copy of the bundle that no other process maps, its library out of the page cache:
    // what this process's first steps bring in is then read by its own page faults, however
    // the built library happens to be cached (just linked, or read through by a test beside
    // this one, it was cached in large folios, and the first step alone mapped 71 windows
    // instead of 48).
    const ScratchFolder scratch;
    ASSERT_TRUE (scratch.folder.isDirectory()) << scratch.folder.getFullPathName();
    const auto bundle = scratch.folder.getChildFile (juce::File (QUOR_VST3_BUNDLE).getFileName());
    ASSERT_TRUE (juce::File (QUOR_VST3_BUNDLE).copyDirectoryTo (bundle)) << QUOR_VST3_BUNDLE;
    const auto library = pluginLibrary (bundle);
    ASSERT_TRUE (library.existsAsFile()) << bundle.getFullPathName();
    ASSERT_TRUE (quor::test::dropFromPageCache (library.getFullPathName().toStdString())) << library.getFullPathName();
    useEmptyHome (scratch.folder.getChildFile ("home"));

    PluginUnderTest plugin (48000.0, 512, bundle.getFullPathName());
    juce::MemoryBlock state;

    const auto run = [&plugin] (double rate, int block)
    {
        plugin.prepare (rate, block);
        ASSERT_TRUE (allFinite (plugin.process (musicLikeSignal (4 * block, rate, 0.5f), block)));
    };

    struct Step
    {
        const char* what;
        std::function<void()> take;
    };

    const Step steps[] = {
        { "created", [] {} },
        { "prepared at 48 kHz, 512 samples, and run", [&] { run (48000.0, 512); } },
        { "prepared at 44.1 kHz, 64 samples, and run", [&] { run (44100.0, 64); } },
        { "prepared at 96 kHz, 2048 samples, and run", [&] { run (96000.0, 2048); } },
        { "its state saved", [&] { state = plugin.saveHostState(); } },
        { "its state restored and run", [&] { plugin.restoreHostState (state); run (48000.0, 512); } },
    };

    for (const auto& step : steps)
    {
        step.take();
        const auto code = quor::test::residentCodeOf (library.getFullPathName().toStdString());
        ASSERT_GT (code.codeBytes, 0u) << "the library's code is not mapped under " << library.getFullPathName();
        std::printf ("%s: %lu kB of %lu kB resident (%.3f), in %lu of %lu 64 kB windows\n", step.what, code.residentBytes >> 10, code.codeBytes >> 10,
                     code.residentShare(), code.touchedWindows, code.windows);

        EXPECT_LE (code.residentShare(), largestResidentShare)
            << step.what << ": " << (code.residentBytes >> 10) << " kB of " << (code.codeBytes >> 10) << " kB resident, in " << code.touchedWindows
            << " of " << code.windows << " 64 kB windows";
    }
}
