// A burst of MIDI as bad input reaches the plug-in: 10,000 events of every channel message
// kind in one block, idle and driven, at 1x and 4x, through JUCE's hosting class and the VST3
// layers and through the processor alone. For each: the output stays finite; the allocations
// on the processing thread (malloc counted as well as new) in the instance's first burst
// block, in the later ones, and in as many blocks without MIDI; the CPU time of a burst block
// against the same block without MIDI, beside the machine's load average.
//
// A program of its own: the allocation counter replaces the C allocation functions of the
// program, which would hide every allocation from a heap profiler of bench_plugin_in_host.
//
// Usage: bench_plugin_midi_burst [rounds, default 9]

#include "bench/BenchArguments.h"
#include "bench/PluginInHost.h"
#include "test_support/quor_test/AllocationCounter.h"
#include "test_support/quor_test/ThreadCpuTime.h"
#include "tools/platform/HeadlessApplication.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace quor::bench::plugin_in_host;

/** What a broken or hostile MIDI source sends in one block: 10,000 events spread over its
    samples, of every channel message kind on all 16 channels (notes on and off, controllers
    including the channel-mode ones, pitch bends, channel and key pressure, program changes). */
juce::MidiBuffer makeMidiBurst (int numEvents)
{
    juce::MidiBuffer burst;

    for (int i = 0; i < numEvents; ++i)
    {
        const auto channel = 1 + i % 16;
        const auto number = (i * 7) % 128;
        const auto value = (i * 13) % 128;
        const auto position = (int) ((long long) i * blockSize / numEvents);
        juce::MidiMessage m;

        switch (i % 8)
        {
            case 0: case 1: m = juce::MidiMessage::noteOn (channel, number, (juce::uint8) juce::jmax (1, value)); break;
            case 2: case 3: m = juce::MidiMessage::noteOff (channel, (number + 121) % 128, (juce::uint8) value); break;
            case 4: m = juce::MidiMessage::controllerEvent (channel, number, value); break;
            case 5: m = juce::MidiMessage::pitchWheel (channel, (i * 331) % 16384); break;
            case 6: m = i % 16 < 8 ? juce::MidiMessage::channelPressureChange (channel, value) : juce::MidiMessage::aftertouchChange (channel, number, value); break;
            default: m = juce::MidiMessage::programChange (channel, number); break;
        }

        burst.addEvent (m, position);
    }

    return burst;
}

bool isFinite (const juce::AudioBuffer<float>& block)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (! std::isfinite (block.getSample (c, i)))
                return false;

    return true;
}

/** Blocks of the workload's signal with a 10,000-event burst in every one, against the same
    blocks without MIDI, in the same instance. The first burst of the instance's life is run and
    counted apart: the event lists of the VST3 layers (the host's and the wrapper's, JUCE code
    that grows them to the largest burst seen and keeps them) may grow then. After it, a burst
    block must allocate no more than a block without MIDI: through the VST3 layers JUCE 7.0.5's
    wrapper itself allocates once a block (it copies each input bus's channel map by value
    before processing), which the rows without MIDI show. Only the processing call is timed
    (the thread's CPU time) and counted; refilling the host's MIDI buffer is outside it, as it
    is in a host. */
template <typename Product>
void measureMidiBurst (float oversample, const char* label, const Workload& w, int rounds)
{
    constexpr int burstEvents = 10000;
    constexpr int blocksPerRun = 40;
    Product product (oversample, w);
    const auto signal = makeSignal (w);
    const auto burst = makeMidiBurst (burstEvents);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer events;
    events.ensureSize ((size_t) burst.data.size() * 2);
    const auto loadBefore = loadAverage();

    bool finite = true;
    int blockIndex = 0;

    const auto runBlock = [&] (bool withBurst, int& allocations)
    {
        const auto b = blockIndex++ % numBlocks;
        block.copyFrom (0, 0, signal, 0, b * blockSize, blockSize);
        block.copyFrom (1, 0, signal, 1, b * blockSize, blockSize);
        events.clear();

        if (withBurst)
            events.addEvents (burst, 0, -1, 0);

        const auto elapsed = 1000.0 * quor::test::threadSecondsFor ([&]
        {
            const quor::test::ScopedAllocationCounter counter;
            product.process (block, events);
            allocations += counter.getNumAllocations();
        });
        finite = finite && isFinite (block);
        return elapsed;
    };

    int firstBurstAllocations = 0, laterAllocations = 0, plainAllocations = 0;
    runBlock (true, firstBurstAllocations);

    std::vector<double> ratios;

    for (int r = 0; r < rounds + 1; ++r)
    {
        double withBurst = 0.0, without = 0.0;

        // Burst and plain blocks alternate, so drifts of the machine reach both alike.
        for (int i = 0; i < blocksPerRun; ++i)
        {
            if ((i + r) % 2 == 0)
                withBurst += runBlock (true, laterAllocations), without += runBlock (false, plainAllocations);
            else
                without += runBlock (false, plainAllocations), withBurst += runBlock (true, laterAllocations);
        }

        if (r > 0) // the first round warms up
            ratios.push_back (withBurst / juce::jmax (1.0e-9, without));
    }

    const auto numBlocksEach = (rounds + 1) * blocksPerRun;
    std::printf ("MIDI burst of %d events a block, %s, %s: burst / no MIDI %.3f, output %s, allocations on the processing thread: "
                 "%d in the instance's first burst block, %d in %d later burst blocks, %d in as many blocks without MIDI "
                 "(the burst's own: %d); load average %.1f-%.1f\n",
                 burstEvents, label, w.name, median (ratios), finite ? "finite" : "NOT FINITE", firstBurstAllocations, laterAllocations,
                 numBlocksEach, plainAllocations, laterAllocations - plainAllocations, loadBefore, loadAverage());
}

void measureMidiBursts (int rounds)
{
    std::printf ("a MIDI burst (bad input), through the VST3 layers and the processor alone:\n");

    for (const auto* w : { &idle, &driven })
    {
        measureMidiBurst<HostedProduct> (0.0f, "VST3, 1x", *w, rounds);
        measureMidiBurst<HostedProduct> (2.0f, "VST3, 4x linear phase", *w, rounds);
        measureMidiBurst<DirectProduct> (0.0f, "processor alone, 1x", *w, rounds);
        measureMidiBurst<DirectProduct> (2.0f, "processor alone, 4x linear phase", *w, rounds);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);

    return runPluginBench ([&arguments]
    {
        const int rounds = arguments.wholeNumber (1, 9, 1);
        std::printf ("load average at the start: %.1f\n", loadAverage());
        measureMidiBursts (rounds);
        return 0;
    });
}
