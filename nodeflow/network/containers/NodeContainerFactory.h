#pragma once

#include "nodeflow/factory/NodeFactory.h"

namespace nodeflow
{

/** The node family "container": "chain", "split", "multi", "modchain", "midichain",
    "offline", "no_midi", "sidechain" (in the order of the family's table). */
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
