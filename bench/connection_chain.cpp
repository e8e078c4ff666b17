// Cost of the run-time targets that connections build, against doing the same work
// directly:
// - a holder with one target (read spin, forwarding call, the target's value store)
//   against calling the target's parameter callback bare; with a trivial callback (one
//   store) and with a callback that does a node's usual work for a new value (a smoothing
//   coefficient through std::exp);
// - a scaled chain of 8 targets (the source's value to 0..1 once, then into each target's
//   range) against 8 direct juce::NormalisableRange conversions feeding the same callbacks.
// Prints the median of paired ratios. Targets: at most 1.1 (holder) and 1.25 (chain).
//
// Usage: bench_connection_chain [rounds, default 41]

#include "bench/BenchArguments.h"
#include "node_network/connections/DynamicChain.h"

#include "bench/PairedRatio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace connection_chain_bench
{
using namespace nodeflow;

struct Sink
{
    void store (double v) noexcept { value = v; }
    void smooth (double v) noexcept { value = std::exp (-1.0 / (0.001 + std::abs (v) * 441.0)); }

    double value = 0.0;
};

constexpr int numValues = 200000;

double holderRatio (int rounds, bool realistic)
{
    Sink sink;
    ParameterDescription::Callback callback;

    if (realistic)
        callback.bind<&Sink::smooth> (sink);
    else
        callback.bind<&Sink::store> (sink);

    parameter::dynamic_base_holder::Ptr holder = new parameter::dynamic_base_holder();
    holder->setParameter (nullptr, new parameter::dynamic_base (callback));

    return quor::bench::medianPairedRatio (rounds,
        [&] { for (int i = 0; i < numValues; ++i) callback.call (i * (1.0 / numValues)); },
        [&] { for (int i = 0; i < numValues; ++i) holder->call (i * (1.0 / numValues)); });
}

double chainRatio (int rounds)
{
    constexpr int numTargets = 8;
    Sink sinks[numTargets];
    std::vector<juce::NormalisableRange<double>> direct;
    std::vector<ParameterDescription::Callback> callbacks;
    auto chain = parameter::dynamic_chain<1>::Ptr (new parameter::dynamic_chain<1>());

    juce::ValueTree source ("Parameter");
    source.setProperty ("MinValue", 0.0, nullptr);
    source.setProperty ("MaxValue", 100.0, nullptr);
    chain->updateRange (source);
    const juce::NormalisableRange<double> sourceRange (0.0, 100.0);

    for (int i = 0; i < numTargets; ++i)
    {
        const double start = i * 10.0, end = 1000.0 + i * 100.0, skew = (i % 2 == 0) ? 1.0 : 0.5;
        ParameterDescription::Callback callback;
        callback.bind<&Sink::store> (sinks[i]);

        parameter::dynamic_base::Ptr target = new parameter::dynamic_base (callback);
        juce::ValueTree t ("Parameter");
        t.setProperty ("MinValue", start, nullptr);
        t.setProperty ("MaxValue", end, nullptr);
        t.setProperty ("SkewFactor", skew, nullptr);
        target->updateRange (t);
        chain->addTarget (target, false);

        direct.emplace_back (start, end, 0.0, skew);
        callbacks.push_back (callback);
    }

    return quor::bench::medianPairedRatio (rounds,
        [&] {
            for (int v = 0; v < numValues / numTargets; ++v)
            {
                const auto normalised = sourceRange.convertTo0to1 (v * (100.0 * numTargets / numValues));

                for (int i = 0; i < numTargets; ++i)
                    callbacks[(size_t) i].call (direct[(size_t) i].convertFrom0to1 (normalised));
            }
        },
        [&] {
            for (int v = 0; v < numValues / numTargets; ++v)
                chain->call (v * (100.0 * numTargets / numValues));
        });
}
} // namespace connection_chain_bench

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    using namespace connection_chain_bench;
    const juce::ScopedJuceInitialiser_GUI juce;
    const int rounds = arguments.wholeNumber (1, 41, 1, 1000);

    std::printf ("connection targets / the same work done directly (median of %d paired ratios):\n", rounds);
    std::printf ("  holder with one target, trivial callback:   %.3f  (target: at most 1.1)\n", holderRatio (rounds, false));
    std::printf ("  holder with one target, smoothing callback: %.3f  (target: at most 1.1)\n", holderRatio (rounds, true));
    std::printf ("  scaled chain of 8 targets:                  %.3f  (target: at most 1.25)\n", chainRatio (rounds));
    return 0;
}
