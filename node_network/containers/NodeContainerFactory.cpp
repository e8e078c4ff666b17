/*
 * Fills the container family's table while the factory is constructed. Each add call passes the
 * base class a type's static id and a lambda that creates a node of that type for a given network
 * and value tree. The id is read from the type itself, so a further container needs its header
 * above and one add line here.
 */
#include "node_network/containers/NodeContainerFactory.h"

#include "node_network/containers/BlockSizeContainers.h"
#include "node_network/containers/CloneNode.h"
#include "node_network/containers/FrameContainers.h"
#include "node_network/containers/OversampleNode.h"
#include "node_network/containers/ParallelNode.h"
#include "node_network/containers/RepitchNode.h"
#include "node_network/containers/SerialNode.h"
#include "node_network/containers/SoftBypassNode.h"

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
    add<OversampleNode<2>>();
    add<OversampleNode<4>>();
    add<OversampleNode<8>>();
    add<OversampleNode<16>>();
    // With -1 getStaticId yields plain "oversample", whereas 2 yields "oversample2x". The
    // template's static_assert admits just the five values registered here.
    add<OversampleNode<-1>>();
    add<FixedBlockNode<8>>();
    add<FixedBlockNode<16>>();
    add<FixedBlockNode<32>>();
    add<FixedBlockNode<64>>();
    add<FixedBlockNode<128>>();
    add<FixedBlockNode<256>>();
    add<FixedBlockXNode>();
    add<DynamicBlockSizeNode>();
    add<OfflineChainNode>();
    add<RepitchNode>();
    add<CloneNode>();
    add<NoMidiChainNode>();
    add<SoftBypassNode>();
    add<SidechainNode>();
    add<BranchNode>();
}

} // namespace nodeflow
