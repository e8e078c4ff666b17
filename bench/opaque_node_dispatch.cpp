// Cost of running a node through the opaque node's function table, against
// calling the same node type directly. Prints the ratio of the two times.

#include "nodeflow/core/OpaqueNode.h"
#include "bench/WallClock.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
// The work is one multiply per sample, 128 for a stereo block of 64, so the cost of the call
// itself is spread over that little arithmetic.
struct BenchGain
{
    void prepare (nodeflow::PlaybackSpecs) {}
    void reset() {}

    void process (nodeflow::ProcessBlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.data[c][i] *= gain;
    }

    void setGain (double v) { gain = (float) v; }
    float gain = 0.999f;
};

} // namespace

int main()
{
    constexpr int blockSize = 64, numBlocks = 400000;
    std::vector<float> left (blockSize, 1.0f), right (blockSize, 1.0f);
    float* channels[] = { left.data(), right.data() };
    // The block points at the two vectors through channels, so both loops below process the same
    // memory in place.
    nodeflow::ProcessBlockData block { channels, nullptr, blockSize, 0, 2 };

    // Used without a prepare call, which BenchGain leaves empty.
    BenchGain direct;
    nodeflow::OpaqueNode opaque;
    opaque.create<BenchGain>();
    opaque.prepare ({ 48000.0, blockSize, 2, nullptr });

    // The huge start values lose to the first measured time, and the minimum then drops rounds
    // slowed by other load.
    double best[2] = { 1e9, 1e9 };

    for (int round = 0; round < 5; ++round)
    {
        best[0] = std::min (best[0], quor::bench::wallSecondsFor ([&] { for (int b = 0; b < numBlocks; ++b) { direct.process (block); left[0] = right[0] = 1.0f; } }));
        best[1] = std::min (best[1], quor::bench::wallSecondsFor ([&] { for (int b = 0; b < numBlocks; ++b) { opaque.process (block); left[0] = right[0] = 1.0f; } }));
    }

    // Above 1 the opaque path is slower: 1.05 means 5 % more time per block.
    std::printf ("opaque node process / direct process (64-sample stereo blocks): %.3f\n", best[1] / best[0]);
    std::printf ("opaque node object stored inline: %s\n", opaque.objectStorage.isInline() ? "yes" : "no");
    return 0;
}
