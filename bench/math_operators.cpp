// Cost of the math operator nodes' block processing (add, mul, clip, tanh) through the
// opaque node's callback table, against a bare loop of the same formula over the same
// buffer. Prints the median of the paired ratios for the 1-voice and the 256-voice
// instance (the latter looking up the rendered voice's operand); the targets are at most
// 1.1 (one voice) and 1.2 (256 voices).
//
// Usage: bench_math_operators [rounds, default 41]

#include "bench/BenchArguments.h"
#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/VoiceIndexHandler.h"
#include "nodeflow/nodes/math/OpNode.h"

#include "bench/BenchSignalBlock.h"
#include "bench/PairedRatio.h"

#include <cmath>
#include <cstdio>

namespace math_operators_bench
{
using namespace nodeflow;
namespace ops = nodeflow::math::Operations;

constexpr int blockSize = 512;
constexpr int numBlocks = 4000;

/** The bare loops: the operators' formulas written out, without any node around them. */
struct Bare
{
    static void add (float* d, int n, float v) { for (int i = 0; i < n; ++i) d[i] = d[i] + v; }
    static void mul (float* d, int n, float v) { for (int i = 0; i < n; ++i) d[i] = d[i] * v; }
    static void clip (float* d, int n, float v) { for (int i = 0; i < n; ++i) d[i] = std::min (std::max (d[i], -v), v); }
    static void tanh (float* d, int n, float v) { for (int i = 0; i < n; ++i) d[i] = std::tanh (v * d[i]); }
};

template <typename OpType, int NV>
double measure (void (*bare) (float*, int, float), float value, int rounds)
{
    VoiceIndexHandler voices (NV > 1);
    voices.setVoiceIndex (NV > 1 ? 5 : -1);

    OpaqueNode node;
    node.create<math::OpNode<OpType, NV>>();
    node.parameters[0].callback.call (value);
    node.prepare ({ 48000.0, blockSize, 2, &voices });

    // mul by 1 and add of 0 keep the signal as it is over the many blocks; clip and tanh
    // settle after the first block, as they do for the bare loop.
    quor::bench::BenchSignalBlock stereo (blockSize);
    auto& channels = stereo.channels;
    auto& block = stereo.block;

    const auto baseline = [&] {
        for (int b = 0; b < numBlocks; ++b)
            for (int c = 0; c < 2; ++c)
                bare (channels[c], blockSize, value);
    };

    const auto ours = [&] {
        for (int b = 0; b < numBlocks; ++b)
            node.process (block);
    };

    const auto ratio = quor::bench::medianPairedRatio (rounds, baseline, ours);
    node.destroyObject();
    return ratio;
}

int run (int rounds)
{
    struct Row
    {
        const char* name;
        double mono, poly;
    };

    const Row rows[] = {
        { "add", measure<ops::add, 1> (&Bare::add, 0.0f, rounds), measure<ops::add, 256> (&Bare::add, 0.0f, rounds) },
        { "mul", measure<ops::mul, 1> (&Bare::mul, 1.0f, rounds), measure<ops::mul, 256> (&Bare::mul, 1.0f, rounds) },
        { "clip", measure<ops::clip, 1> (&Bare::clip, 0.5f, rounds), measure<ops::clip, 256> (&Bare::clip, 0.5f, rounds) },
        { "tanh", measure<ops::tanh, 1> (&Bare::tanh, 1.0f, rounds), measure<ops::tanh, 256> (&Bare::tanh, 1.0f, rounds) },
    };

    std::printf ("math operators, %d blocks of %d samples x 2 channels, median of %d paired rounds\n", numBlocks, blockSize, rounds);
    std::printf ("%-6s %12s %12s   (node / bare loop; targets <= 1.10 and <= 1.20)\n", "op", "1 voice", "256 voices");

    bool ok = true;

    for (const auto& r : rows)
    {
        std::printf ("%-6s %12.3f %12.3f\n", r.name, r.mono, r.poly);
        ok = ok && r.mono <= 1.1 && r.poly <= 1.2;
    }

    std::printf ("%s\n", ok ? "all within target" : "ABOVE TARGET");
    return 0;
}
} // namespace math_operators_bench

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    return math_operators_bench::run (arguments.wholeNumber (1, 41, 3));
}
