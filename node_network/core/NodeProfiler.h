#pragma once

#include "node_network/core/NodeBase.h"

namespace nodeflow
{

/** Measures one process call of a node while the network's CPU profiling is switched on.

    Put one on the stack around the call; when profiling was on at construction, the
    destructor folds the elapsed time into the node's CPU usage (0.1 x new + 0.9 x old,
    in milliseconds of the high-resolution counter) and reports it with the block size
    (reportProcessingLoad), which the connection objects read as the update rate. With
    profiling off it reads one flag and does nothing else.

    Thread contract: audio thread (or whichever thread processes the node); it writes
    only atomics of the node and never allocates or locks.
*/
class NodeProfiler
{
public:
    NodeProfiler (NodeBase* n, int numSamplesToReport) noexcept
        : node (n), enabled (n->isCpuProfilingEnabled()), numSamples (numSamplesToReport)
    {
        if (enabled)
            start = juce::Time::getMillisecondCounterHiRes();
    }

    ~NodeProfiler() noexcept
    {
        if (enabled)
            report();
    }

    NodeProfiler (const NodeProfiler&) = delete;
    NodeProfiler& operator= (const NodeProfiler&) = delete;

private:
    void report() noexcept;

    NodeBase* const node;
    const bool enabled;
    double start = 0.0;
    const int numSamples;
};

} // namespace nodeflow
