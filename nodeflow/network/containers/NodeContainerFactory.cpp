/*
 * Registers the node types of the "container" family, each under its static id with a function
 * that creates it, in the order in which the family lists them.
 */
#include "nodeflow/network/containers/NodeContainerFactory.h"

#include "nodeflow/network/containers/FrameContainers.h"
#include "nodeflow/network/containers/ParallelNode.h"
#include "nodeflow/network/containers/SerialNode.h"
#include "nodeflow/network/containers/SoftBypassNode.h"

namespace nodeflow
{

NodeContainerFactory::NodeContainerFactory (DspNetwork* network) : NodeFactory (network)
{
    add<ChainNode>();
    add<SplitNode>();
    add<MultiChannelNode>();
    add<ModulationChainNode>();
    add<MidiChainNode>();
    // Each template argument gives a separate type, and so a registration of its own.
    add<SingleSampleBlock<1>>();
    add<SingleSampleBlock<2>>();
    add<SingleSampleBlockX>();
    add<OfflineChainNode>();
    add<NoMidiChainNode>();
    add<SoftBypassNode>();
    add<SidechainNode>();
    add<BranchNode>();
}

} // namespace nodeflow
