// The start of quor-studio on the product's own data (its interface live, the script editor,
// watch table, console, graph editor and documentation laid out) against quor-host
// interactive opening the product's editor: the wall time from the start of each program until
// it says "ready", the median of five runs each, as a ratio (target at most 3). Both need an
// X display (run under xvfb-run); without one the bench says so and measures nothing.
#include "bench/BenchReport.h"
#include "tools/platform/UniqueFolder.h"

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

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
}
} // namespace

int main()
{
    if (std::getenv ("DISPLAY") == nullptr)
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

    appData.deleteRecursively();

    const auto s = median (studio), h = median (host);
    std::cout << "quor-host interactive to its editor: " << h << " ms; quor-studio to its window: " << s << " ms (medians of 5)\n";

    if (s <= 0.0 || h <= 0.0)
    {
        std::cout << "studio start: a program did not say ready\n";
        return 1;
    }

    quor::bench::reportRatio ("studio start against the host's editor", s / h, 3.0);
    return 0;
}
