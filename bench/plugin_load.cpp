// The plug-in's cost to a host that loads it: the bundle's module opened with dlopen and entered,
// then its first instance made, in a small process that has linked none of the plug-in's
// libraries (plugin-load-probe, bench/probes), as a host's scanner or its first insert does. The
// medians of seven fresh processes: the time to load, the time to the first instance, the resident
// growth and the shared objects added. Given another build's bundle (the one before a change), both
// are measured in turn in the same run and this build's figures are given as ratios to its own.
//   bench_plugin_load [other.vst3]
#include "bench/BenchArguments.h"
#include "bench/BenchReport.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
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
