#pragma once

#include "nodeflow/factory/NodeFactory.h"

namespace nodeflow
{

/** The node family "container": its 28 container types in the order of the family's
    table: chain, split, multi, modchain, midichain, frame1_block, frame2_block,
    framex_block, oversample2x, oversample4x, oversample8x, oversample16x, oversample,
    fix8_block ... fix256_block, fix_blockx, dynamic_blocksize, offline, repitch, clone,
    no_midi, soft_bypass, sidechain, branch. All are monophonic entries. */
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
