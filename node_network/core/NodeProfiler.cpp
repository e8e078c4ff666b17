/*
 * Folds one measured call into the node's smoothed usage: 2 ms stored and 4 ms elapsed give 2.2.
 */
#include "node_network/core/NodeProfiler.h"

namespace nodeflow
{

void NodeProfiler::report() noexcept
{
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    const auto usage = 0.1 * elapsed + 0.9 * node->getCpuUsage();
    node->setCpuUsage (usage);
    node->reportProcessingLoad (usage, numSamples);
}

} // namespace nodeflow
