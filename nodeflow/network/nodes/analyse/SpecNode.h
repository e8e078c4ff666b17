#pragma once

#include "nodeflow/network/core/NodeBase.h"

namespace nodeflow::analyse
{

/** The "analyse.specs" node: a node of its own that passes the signal unchanged. Its
    creation lists "specs" under "UncompileableNode" (a network holding it is not turned
    into compiled code). The same node serves monophonic and polyphonic networks. */
class SpecNode : public NodeBase
{
public:
    SpecNode (DspNetwork* network, juce::ValueTree tree);

    static juce::Identifier getStaticId();
    static NodeBase* createNode (DspNetwork* network, juce::ValueTree tree) { return new SpecNode (network, tree); }

    void process (ProcessBlockData&) override {}
    void processFrame (FrameView&) override {}
    void reset() override {}
};

} // namespace nodeflow::analyse
