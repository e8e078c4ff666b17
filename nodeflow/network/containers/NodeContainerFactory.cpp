#include "nodeflow/network/containers/NodeContainerFactory.h"

#include "nodeflow/network/containers/FrameContainers.h"
#include "nodeflow/network/containers/ParallelNode.h"
#include "nodeflow/network/containers/SerialNode.h"

namespace nodeflow
{

NodeContainerFactory::NodeContainerFactory (DspNetwork* network) : NodeFactory (network)
{
    add<ChainNode>();
    add<SplitNode>();
    add<MultiChannelNode>();
    add<ModulationChainNode>();
    add<MidiChainNode>();
    add<SingleSampleBlock<1>>();
    add<SingleSampleBlock<2>>();
    add<SingleSampleBlockX>();
    add<OfflineChainNode>();
    add<NoMidiChainNode>();
    add<SidechainNode>();
    add<BranchNode>();
}

} // namespace nodeflow
