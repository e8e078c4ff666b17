// The start of quor-studio on the product's own data (its interface live, the script editor,
// watch table, console, graph editor and documentation laid out) against quor-host
// interactive opening the product's editor: the wall time from the start of each program until
// it says "ready", the median of five runs each, as a ratio (target at most 3). And the start
// on a project folder with a link to / in every folder of it against the start on the same
// folder without the links (target at most 2: links are not followed out of the folder).
// Both need an X display (run under xvfb-run); without one the bench says so and measures
// nothing.
#include "bench/BenchReport.h"
#include "tools/platform/UniqueFolder.h"
#include "tools/platform/XDisplayName.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace
{
/** Milliseconds until the program's output holds a line "ready..." (the program reads "quit"
    from its input right after it and ends); a negative value when it never says so. */
double millisecondsUntilReady (const juce::StringArray& programAndArguments)
{
    juce::StringArray args { "/bin/sh", "-c", "echo quit | exec \"$0\" \"$@\"" };
    args.addArray (programAndArguments);

    juce::ChildProcess child;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    if (! child.start (args))
        return -1.0;

    juce::String output;
    char buffer[4096];
    double ready = -1.0;

    while (ready < 0.0)
    {
        const auto n = child.readProcessOutput (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        output += juce::String::fromUTF8 (buffer, n);

        if (output.startsWith ("ready") || output.contains ("\nready"))
            ready = juce::Time::getMillisecondCounterHiRes() - start;
    }

    child.waitForProcessToFinish (60000);
    return ready;
}

/** A copy of the studio's test project in `into`; with links, every folder of the copy (its
    root too) gets a symbolic link "root" to /, each added to `links`. */
juce::File copyProject (const juce::File& into, const juce::String& name, juce::Array<juce::File>* links)
{
    const auto project = into.getChildFile (name);
    juce::File (QUOR_STUDIO_FIXTURE).copyDirectoryTo (project);

    if (links != nullptr)
    {
        auto folders = project.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no);
        folders.add (project);

        for (const auto& folder : folders)
            if (juce::File ("/").createSymbolicLink (folder.getChildFile ("root"), false))
                links->add (folder.getChildFile ("root"));
    }

    return project;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
}
} // namespace

int main()
{
    if (! quor::XDisplayName::isNamed())
    {
        std::cout << "studio start: skipped, no X display (run under xvfb-run)\n";
        return 0;
    }

    // Settings and pools of both programs go to a folder of the bench's own.
    const auto appData = quor::claimUniqueFolderOrThrow ("quor-studio-bench");
    setenv ("QUOR_APPDATA_DIR", appData.getFullPathName().toRawUTF8(), 1);

    std::vector<double> studio, host;

    for (int run = 0; run < 5; ++run)
    {
        host.push_back (millisecondsUntilReady ({ QUOR_HOST_PROGRAM, "interactive", QUOR_VST3_BUNDLE }));
        studio.push_back (millisecondsUntilReady ({ QUOR_STUDIO_PROGRAM }));
    }

    const auto projects = quor::claimUniqueFolderOrThrow ("quor-studio-bench-projects");
    juce::Array<juce::File> links;
    const auto clean = copyProject (projects, "clean", nullptr), linked = copyProject (projects, "linked", &links);
    std::vector<double> cleanStarts, linkedStarts;

    for (int run = 0; run < 5; ++run)
    {
        cleanStarts.push_back (millisecondsUntilReady ({ QUOR_STUDIO_PROGRAM, "--trust", clean.getFullPathName() }));
        linkedStarts.push_back (millisecondsUntilReady ({ QUOR_STUDIO_PROGRAM, "--trust", linked.getFullPathName() }));
    }

    // The links go first; deleteRecursively never follows one, but none is left for it to meet.
    for (const auto& link : links)
        link.deleteFile();

    projects.deleteRecursively();
    appData.deleteRecursively();
    const auto c = median (cleanStarts), l = median (linkedStarts);
    std::cout << "quor-studio on the test project: " << c << " ms; with a link to / in each of its " << links.size()
              << " folders: " << l << " ms (medians of 5)\n";

    const auto s = median (studio), h = median (host);
    std::cout << "quor-host interactive to its editor: " << h << " ms; quor-studio to its window: " << s << " ms (medians of 5)\n";

    if (s <= 0.0 || h <= 0.0 || c <= 0.0 || l <= 0.0)
    {
        std::cout << "studio start: a program did not say ready\n";
        return 1;
    }

    quor::bench::reportRatio ("studio start against the host's editor", s / h, 3.0);
    quor::bench::reportRatio ("studio start with a link to / in every folder against the clean folder", l / c, 2.0);
    return 0;
}
