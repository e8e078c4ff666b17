// Global routing on the audio path, each against its bare equivalent in the same run:
// - a signal slot's push and pull of a 512-sample stereo block against a plain copy with
//   gain followed by an add with gain (FloatVectorOperations), target <= 1.2;
// - a value sent into a cable with 8 targets against 8 direct virtual calls, target <= 1.5.
// The ratios are medians of paired rounds (bench/PairedRatio.h); the nanoseconds printed
// beside them are the best of 5 rounds.
//
// Usage: bench_global_routing [calls per round, default 400000] [rounds, default 31]

#include "bench/BenchArguments.h"
#include "BenchSignal.h"
#include "PairedRatio.h"
#include "nodeflow/routing/GlobalRoutingManager.h"

#include <chrono>
#include <iostream>

namespace
{
using Manager = nodeflow::routing::GlobalRoutingManager;

constexpr int blockSize = 512;
constexpr int numTargets = 8;

struct NodeStandIn : public Manager::SelectableTargetBase
{
    juce::String getTargetId() const override { return "bench"; }
};

/** A target that keeps a running sum, so the calls cannot be removed. Its body is kept out
    of line: the baseline must make eight calls as the cable does, and the compiler would
    otherwise guess the type of the direct calls and inline the sum in their place. */
struct SummingTarget : public Manager::CableTargetBase
{
    __attribute__ ((noinline)) void sendValue (double v) override { sum += v; }
    juce::String getTargetId() const override { return "sum"; }
    double sum = 0.0;
};

template <typename Work>
double nanosecondsPerCall (int calls, Work&& work)
{
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < calls; ++i)
        work (i);

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    const int calls = arguments.wholeNumber (1, 400000, 1000);
    const int rounds = arguments.wholeNumber (2, 31, 1, 1000);

    auto signal = quor::bench::makeBenchSignal (blockSize);
    juce::AudioBuffer<float> slotCopy (2, blockSize), out (2, blockSize);
    out.clear();

    Manager::Ptr manager = new Manager();
    auto slot = static_cast<Manager::Signal*> (manager->getOrCreateSlot ("bus", Manager::SlotType::Signal).get());
    NodeStandIn send;
    nodeflow::PlaybackSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = blockSize;
    specs.numChannels = 2;
    slot->setSendNode (&send, specs);

    float* in[] = { signal.getWritePointer (0), signal.getWritePointer (1) };
    float* outChannels[] = { out.getWritePointer (0), out.getWritePointer (1) };
    nodeflow::ProcessBlockData pushData { in, nullptr, blockSize, 0, 2 };
    nodeflow::ProcessBlockData pullData { outChannels, nullptr, blockSize, 0, 2 };

    auto cable = static_cast<Manager::Cable*> (manager->getOrCreateSlot ("c", Manager::SlotType::Cable).get());
    SummingTarget targets[numTargets];
    Manager::CableTargetBase* direct[numTargets];

    for (int i = 0; i < numTargets; ++i)
    {
        cable->addTarget (&targets[i]);
        direct[i] = &targets[i];
    }

    auto copyAndAdd = [&] {
        for (int c = 0; c < 2; ++c)
        {
            juce::FloatVectorOperations::copyWithMultiply (slotCopy.getWritePointer (c), in[c], 0.5f, blockSize);
            juce::FloatVectorOperations::addWithMultiply (outChannels[c], slotCopy.getReadPointer (c), 0.5f, blockSize);
        }
    };

    auto pushAndPull = [&] {
        slot->push (pushData, 0.5f);
        slot->pull (pullData, 0.5f, 0);
    };

    auto directCalls = [&] (int i) {
        const double v = (double) (i & 1023) / 1023.0;

        for (auto* t : direct)
            t->sendValue (v);
    };

    auto cableSend = [&] (int i) { cable->sendValue (nullptr, (double) (i & 1023) / 1023.0); };

    const int blockCalls = juce::jmax (1, calls / 20);

    // The ratios: medians of paired rounds on the thread's own CPU time, the two halves in
    // turns, so the other work on the machine and its frequency changes hit both alike.
    const double signalRatio = quor::bench::medianPairedRatio (
        rounds,
        [&] { for (int i = 0; i < blockCalls; ++i) copyAndAdd(); },
        [&] { for (int i = 0; i < blockCalls; ++i) pushAndPull(); });

    const double cableRatio = quor::bench::medianPairedRatio (
        rounds,
        [&] { for (int i = 0; i < calls; ++i) directCalls (i); },
        [&] { for (int i = 0; i < calls; ++i) cableSend (i); });

    // The absolute figures, best of 5 interleaved rounds.
    double best[4] = { 1.0e30, 1.0e30, 1.0e30, 1.0e30 };

    for (int round = 0; round < 5; ++round)
    {
        best[0] = juce::jmin (best[0], nanosecondsPerCall (blockCalls, [&] (int) { copyAndAdd(); }));
        best[1] = juce::jmin (best[1], nanosecondsPerCall (blockCalls, [&] (int) { pushAndPull(); }));
        best[2] = juce::jmin (best[2], nanosecondsPerCall (calls, directCalls));
        best[3] = juce::jmin (best[3], nanosecondsPerCall (calls, cableSend));
    }

    for (auto& t : targets)
        cable->removeTarget (&t);

    std::cout << "global routing, stereo blocks of " << blockSize << " samples, " << numTargets << " cable targets\n"
              << "  copy with gain + add with gain (baseline): " << best[0] << " ns per block\n"
              << "  signal slot push + pull:                   " << best[1] << " ns per block\n"
              << "  ratio to baseline (median of " << rounds << " paired):  " << signalRatio << " (target <= 1.2)\n"
              << "  8 direct virtual calls (baseline):         " << best[2] << " ns per value\n"
              << "  cable value to 8 targets:                  " << best[3] << " ns per value\n"
              << "  ratio to baseline (median of " << rounds << " paired):  " << cableRatio << " (target <= 1.5)\n";
    return 0;
}
