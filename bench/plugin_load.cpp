// The plug-in's cost to a host that loads it: the bundle's module opened with dlopen and entered,
// then its first instance made, in a small process that has linked none of the plug-in's
// libraries (plugin-load-probe, bench/probes), as a host's scanner or its first insert does. The
// medians of seven fresh processes: the time to load, the time to the first instance, the resident
// growth and the shared objects added. Given another build's bundle (the one before a change), both
// are measured in turn in the same run and this build's figures are given as ratios to its own.
// Then the whole host process that lists the plug-in (`quor-host info`, which loads, scans,
// instantiates, prepares and runs it): its peak resident size (the kernel's VmHWM of the ended
// process), median of seven. Each figure that has a line is printed as a share of it.
//   bench_plugin_load [other.vst3]
#include "bench/BenchArguments.h"
#include "bench/BenchReport.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
/** The product's lines for a host process: the resident memory the plug-in's load and first
    instance add, and the whole of a small host process that lists it. */
constexpr double firstInstanceResidentLineMb = 20.0, hostProcessResidentLineMb = 25.0;

struct Load
{
    double loadMs = 0, instanceMs = 0, residentMb = 0, objects = 0;
};

/** One fresh probe process; false when it could not load the bundle. */
bool probe (const juce::String& bundle, Load& out)
{
    juce::ChildProcess child;

    if (! child.start (juce::StringArray { QUOR_PLUGIN_LOAD_PROBE, bundle }))
        return false;

    const auto output = child.readAllProcessOutput();

    if (! child.waitForProcessToFinish (120000) || child.getExitCode() != 0)
    {
        std::fprintf (stderr, "%s", output.toRawUTF8());
        return false;
    }

    const auto field = [&] (const char* key)
    {
        return output.fromFirstOccurrenceOf (juce::String (key) + "=", false, false).upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    };

    out = { field ("load_ms"), field ("instance_ms"), field ("rss_growth_kb") / 1024.0, field ("objects") };
    return true;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

Load medianOf (const std::vector<Load>& runs)
{
    const auto of = [&] (double Load::* m)
    {
        std::vector<double> v;

        for (const auto& r : runs)
            v.push_back (r.*m);

        return median (v);
    };

    return { of (&Load::loadMs), of (&Load::instanceMs), of (&Load::residentMb), of (&Load::objects) };
}

/** The peak resident size in MB of one run of the program (its output discarded), as the kernel
    counts it for the ended process (VmHWM); a negative figure when it did not run or failed. */
double peakResidentOfRun (const std::vector<const char*>& arguments)
{
    std::vector<char*> argv;

    for (const auto* a : arguments)
        argv.push_back (const_cast<char*> (a));

    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto error = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (error != 0)
        return -1.0;

    int status = 0;
    rusage usage {};

    while (wait4 (pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return -1.0;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? (double) usage.ru_maxrss / 1024.0 : -1.0;
}

/** A figure as a share of its line (at most 1.00 meets it). */
void printLine (const char* what, double figure, double limit, const char* unit)
{
    std::printf ("  %s %.1f %s of its line %.0f %s: %.2f (%s)\n", what, figure, unit, limit, unit, figure / limit,
                 figure <= limit ? "within" : "over");
}

void printRow (const char* name, const Load& l)
{
    std::printf ("%-12s %9.1f %12.1f %12.1f %8.0f\n", name, l.loadMs, l.instanceMs, l.residentMb, l.objects);
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments args (argc, argv);
    const juce::String thisBuild (QUOR_VST3_BUNDLE), other (args.word (1));
    constexpr int rounds = 7;
    std::vector<Load> mine, theirs;

    for (int i = 0; i < rounds; ++i)
    {
        Load l;

        if (! probe (thisBuild, l))
            return 1;

        mine.push_back (l);

        if (other.isNotEmpty())
        {
            if (! probe (other, l))
                return 1;

            theirs.push_back (l);
        }
    }

    std::printf ("The plug-in loaded by a bare process (plugin-load-probe), median of %d fresh processes, load %.2f\n", rounds,
                 quor::bench::loadAverage());
    std::printf ("%-12s %9s %12s %12s %8s\n", "", "load ms", "instance ms", "resident MB", "objects");
    const auto a = medianOf (mine);
    printRow ("this build", a);

    // The whole host process: `quor-host info` on this build's bundle.
    const auto bundle = thisBuild.toStdString();
    std::vector<double> hostPeaks;

    for (int i = 0; i < rounds; ++i)
    {
        const auto peak = peakResidentOfRun ({ QUOR_HOST_PROGRAM, "info", bundle.c_str() });

        if (peak < 0.0)
        {
            std::fprintf (stderr, "quor-host info did not run on %s\n", bundle.c_str());
            return 1;
        }

        hostPeaks.push_back (peak);
    }

    std::printf ("the product's lines (this build; load %.2f):\n", quor::bench::loadAverage());
    std::printf ("  load + first instance in the bare process %.1f ms (reported: its line is a ratio to a peer's, measured beside it)\n",
                 a.loadMs + a.instanceMs);
    printLine ("load + first instance, resident growth in the bare process", a.residentMb, firstInstanceResidentLineMb, "MB");
    printLine ("quor-host info, the whole process's peak resident size", median (hostPeaks), hostProcessResidentLineMb, "MB");

    if (theirs.empty())
        return 0;

    const auto b = medianOf (theirs);
    printRow ("other", b);
    std::printf ("(other: %s)\n", other.toRawUTF8());

    const quor::bench::RatioRows row { 44, 2 };
    row ("load + first instance, time: this / other", (a.loadMs + a.instanceMs) / (b.loadMs + b.instanceMs), 0.0);
    row ("load + first instance, resident: this / other", a.residentMb / b.residentMb, 0.0);
    row ("shared objects loaded: this / other", a.objects / b.objects, 0.0);
    return 0;
}
