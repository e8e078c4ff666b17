// Whether two builds of the clipper compute the same output: renders a fixed set of
// scenarios (every oversampling setting across a seeded cover of the controls, a table of
// host block sizes, control changes while playing, the benchmark's idle and driven signals)
// to a file, and compares two such files, also counting the samples that differ in any bit.
// bench/orvo_clip_compare.sh renders with the current build and an earlier commit's.
//
// Usage: bench_orvo_clip_equivalence --render <file>
//        bench_orvo_clip_equivalence --compare <reference file> <file>
//            prints the largest output difference and the largest telemetry difference
//            (dB entries), and fails when they exceed 1e-6 and 0.01 dB.

#include "bench/BenchArguments.h"
#include "project/tests/ClipperScenarios.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace orvo_clip_equivalence
{
using namespace clipper_scenarios;

std::vector<float> renderAll()
{
    std::vector<float> out;
    const auto scenarios = makeScenarios();
    const auto inputs = makeInputs();

    for (size_t k = 0; k < scenarios.size(); ++k)
        render (scenarios[k], inputOf (inputs, scenarios[k], k), out);

    return out;
}

std::vector<float> load (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<float> data;
    float v;

    while (in.read (reinterpret_cast<char*> (&v), sizeof v))
        data.push_back (v);

    return data;
}

int compare (const char* referencePath, const char* path)
{
    const auto a = load (referencePath), b = load (path);
    const auto perScenario = (size_t) (2 * numSamples + 16);

    if (a.empty() || a.size() != b.size() || a.size() % perScenario != 0)
    {
        std::printf ("the renders differ in size (%zu, %zu values)\n", a.size(), b.size());
        return 1;
    }

    // Telemetry entries 1..7, 9..11 are dB readings; 8 is a percentage.
    double output = 0.0, telemetryDb = 0.0, activity = 0.0;
    size_t worstScenario = 0, differingSamples = 0;

    for (size_t s = 0; s < a.size() / perScenario; ++s)
    {
        const auto base = s * perScenario;

        for (size_t i = 0; i < (size_t) (2 * numSamples); ++i)
        {
            const auto d = std::abs ((double) a[base + i] - b[base + i]);

            if (std::memcmp (&a[base + i], &b[base + i], sizeof (float)) != 0)
                ++differingSamples;

            if (d > output || std::isnan (d))
            {
                output = std::isnan (d) ? 1.0e9 : d;
                worstScenario = s;
            }
        }

        for (size_t e = 1; e <= 11; ++e)
        {
            const auto d = std::abs ((double) a[base + 2 * numSamples + e] - b[base + 2 * numSamples + e]);
            (e == 8 ? activity : telemetryDb) = std::max (e == 8 ? activity : telemetryDb, d);
        }
    }

    const bool same = output <= 1.0e-6 && telemetryDb <= 0.01;
    std::printf ("%zu scenarios: largest output difference %.3g (scenario %zu), telemetry %.4f dB, clip activity %.4f %%: %s\n"
                 "output samples not bit-identical: %zu of %zu\n",
                 a.size() / perScenario, output, worstScenario, telemetryDb, activity, same ? "same output" : "DIFFERENT",
                 differingSamples, (a.size() / perScenario) * (size_t) (2 * numSamples));
    return same ? 0 : 1;
}
} // namespace orvo_clip_equivalence

int main (int argc, char** argv)
{
    using namespace orvo_clip_equivalence;

    const quor::bench::BenchArguments arguments (argc, argv);

    if (arguments.size() == 3 && arguments.is (1, "--render"))
    {
        const auto out = renderAll();
        std::ofstream file (arguments.word (2), std::ios::binary);
        file.write (reinterpret_cast<const char*> (out.data()), (std::streamsize) (out.size() * sizeof (float)));
        return file ? 0 : 1;
    }

    if (arguments.size() == 4 && arguments.is (1, "--compare"))
        return compare (arguments.word (2), arguments.word (3));

    std::printf ("bench_orvo_clip_equivalence --render <file> | --compare <reference> <file>: see bench/orvo_clip_compare.sh\n");
    return 0;
}
