// Ring-buffer write cost: one 512-sample stereo block written by the display
// buffer (sequence-counted, never dropped) against the earlier design in the same
// run (an access flag that dropped a block when a reader held it), rebuilt here
// with the same steps: data-lock try, flag exchange, copy, counters, display post.
// Both run without a reader, which is the common case on the audio thread.

#include "bench/BenchArguments.h"
#include "tools/complex_data/SimpleRingBuffer.h"

#include <chrono>
#include <iostream>

namespace
{
constexpr int blockSize = 512;
constexpr int ringLength = 131072;

/** The earlier write path: a writer that skipped its block when the ring was busy. */
class DroppingRingWriter
{
public:
    DroppingRingWriter() : ring (2, ringLength) { ring.clear(); }

    void write (const float* const* data, int numChannels, int numSamples) noexcept
    {
        const quor::ReadWriteSpinLock::ScopedTryReadLock sl (dataLock);

        if (! sl.ok())
            return;

        int expected = 0;

        if (! access.compare_exchange_strong (expected, 1, std::memory_order_acquire))
            return;

        const int wi = writeIndex.load (std::memory_order_relaxed);
        const int first = juce::jmin (ringLength - wi, numSamples);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::copy (ring.getWritePointer (c, wi), data[c], first);

        const int rest = numSamples - first;

        for (int c = 0; c < numChannels && rest > 0; ++c)
            juce::FloatVectorOperations::copy (ring.getWritePointer (c), data[c] + first, rest);

        writeIndex.store ((wi + numSamples) % ringLength);
        available.fetch_add (numSamples);
        ring.setNotClear();
        access.store (0, std::memory_order_release);
        updater.sendDisplayIndexMessage ((float) available.load());
    }

private:
    juce::AudioBuffer<float> ring;
    quor::ReadWriteSpinLock dataLock;
    quor::ComplexDataUIUpdaterBase updater;
    std::atomic<int> access { 0 }, writeIndex { 0 }, available { 0 };
};

template <typename Write>
double nanosecondsPerBlock (int blocks, Write&& write)
{
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < blocks; ++i)
        write();

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / blocks;
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    const int blocks = arguments.wholeNumber (1, 2000000, 1000);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random r (7);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

    const float* channels[] = { block.getReadPointer (0), block.getReadPointer (1) };

    DroppingRingWriter dropping;
    quor::SimpleRingBuffer::Ptr ring (new quor::SimpleRingBuffer());
    ring->setRingBufferSize (2, ringLength);

    double best[2] = { 1.0e30, 1.0e30 };

    // Interleaved rounds, best of each, so frequency changes hit both alike.
    for (int round = 0; round < 5; ++round)
    {
        best[0] = juce::jmin (best[0], nanosecondsPerBlock (blocks / 5, [&] { dropping.write (channels, 2, blockSize); }));
        best[1] = juce::jmin (best[1], nanosecondsPerBlock (blocks / 5, [&] { ring->write (channels, 2, blockSize); }));
    }

    std::cout << "ring buffer write, 2 x " << blockSize << " samples into 2 x " << ringLength << "\n"
              << "  earlier dropping writer (baseline): " << best[0] << " ns per block\n"
              << "  sequence-counted writer:            " << best[1] << " ns per block\n"
              << "  ratio to baseline:                  " << best[1] / best[0] << " (target <= 1.2)\n";
    return 0;
}
