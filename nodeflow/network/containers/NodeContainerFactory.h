#pragma once

#include "nodeflow/factory/NodeFactory.h"

namespace nodeflow
{

/** The node family "container", registered in the order of the family's table (the
    containers not built yet are left out, the others keep their relative order):
    chain, split, multi, modchain, midichain, frame1_block, frame2_block, framex_block,
    offline, no_midi, soft_bypass, sidechain, branch. */
class NodeContainerFactory : public NodeFactory
{
public:
    explicit NodeContainerFactory (DspNetwork* network);
    juce::Identifier getId() const override { return "container"; }

private:
    template <typename T>
    void add()
    {
        registerNode (T::getStaticId(), [] (DspNetwork* n, juce::ValueTree t) -> NodeBase* { return new T (n, t); });
    }
};

} // namespace nodeflow
