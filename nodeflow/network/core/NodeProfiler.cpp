/*
 * Times a scope from construction to destruction and updates the node's smoothed CPU figure, but
 * only while its network has profiling enabled.
 */
#include "nodeflow/network/core/NodeProfiler.h"

#include "nodeflow/network/core/DspNetwork.h"

namespace nodeflow
{

namespace profiler_detail
{
bool isProfiling (const NodeBase* n) noexcept
{
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    return network != nullptr && network->isCpuProfilingEnabled();
}
} // namespace profiler_detail

NodeProfiler::NodeProfiler (NodeBase* n, int numSamplesToReport) noexcept
    : node (n), enabled (profiler_detail::isProfiling (n)), numSamples (numSamplesToReport)
{
    if (enabled)
        start = juce::Time::getMillisecondCounterHiRes();
}

NodeProfiler::~NodeProfiler() noexcept
{
    if (! enabled)
        return;

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    // A moving average in milliseconds: 2.0 before and 3.0 now give 2.1. A null node never gets
    // here, since it leaves enabled false.
    const auto usage = 0.1 * elapsed + 0.9 * node->getCpuUsage();
    node->setCpuUsage (usage);
    node->reportProcessingLoad (usage, numSamples);
}

} // namespace nodeflow
