#pragma once

#include "nodeflow/factory/NodeFactory.h"

namespace nodeflow
{

/** The node family "container": "chain", "modchain", "midichain", "offline", "sidechain". */
class NodeContainerFactory : public NodeFactory
{
public:
    explicit NodeContainerFactory (DspNetwork* network);
    juce::Identifier getId() const override { return "container"; }
};

} // namespace nodeflow
