#pragma once

#include "node_network/core/NodeBase.h"

namespace nodeflow
{

/** The target of a "Bypassed" connection: a value inside [0.5, 1.0] (both ends inside)
    runs the node, any other value bypasses it. The node's "Bypassed" property is not
    written; the node's setBypassed is called on the thread that sends the value.

    It keeps a copy of the node's bypass source text from its construction and writes it
    back when it goes (a rebuilt chain replaces the target). The range passed at
    construction is replaced by 0.5..1.0 in every case.
*/
class NodeBase::DynamicBypassParameter : public parameter::dynamic_base
{
public:
    DynamicBypassParameter (NodeBase* targetNode, juce::Range<double> ignoredRange);
    ~DynamicBypassParameter() override;

    void call (double value) noexcept override;

    bool isBypassed() const noexcept { return lastBypassed.load(); }
    juce::Range<double> getEnablingRange() const noexcept { return enablingRange; }

    /** Whether the value lies outside the enabling interval (non-finite values count as
        outside). */
    static bool bypassesAt (double value) noexcept { return ! (value >= 0.5 && value <= 1.0); }

private:
    std::atomic<bool> lastBypassed { false };
    juce::WeakReference<NodeBase> node;
    const juce::Range<double> enablingRange { 0.5, 1.0 };
    juce::String savedBypassSource;
};

} // namespace nodeflow
