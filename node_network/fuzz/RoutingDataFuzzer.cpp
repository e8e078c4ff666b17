// libFuzzer entry: outside text as the "EmbeddedData" of a routing matrix node and of a
// node's slider-pack slot, and as a send node's "Connection" list. Whatever the text, the
// matrix routes only to channels it has, the slot keeps a usable pack, and a block runs.
// Build with -DQUOR_BUILD_FUZZERS=ON and clang.

#include "node_network/data/DynamicDataHolder.h"
#include "node_network/fuzz/FuzzSetup.h"
#include "node_network/nodes/InterpretedNode.h"
#include "node_network/routing/DynamicMatrix.h"
#include "node_network/tests/TestNodeFamily.h"
#include "tools/text/Utf8.h"
#include "tools/fuzz/FuzzTimeout.h"

#include <cstdint>
#include <cstdlib>

namespace
{
juce::ValueTree routingNode (const juce::String& kind, const juce::String& id)
{
    return nodeflow::testfamily::makeNodeTree ("routing." + kind, id);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    nodeflow::fuzz::setUpOnce();

    if (size > ((size_t) 1 << 20) || ! quor::utf8::isValid (data, size))
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    nodeflow::testfamily::Holder holder;
    nodeflow::DspNetwork::Ptr network = new nodeflow::DspNetwork (holder,
        nodeflow::testfamily::makeNetworkTree ("net", { routingNode ("matrix", "m"), routingNode ("send", "s"),
                                                        routingNode ("receive", "r"), nodeflow::testfamily::makeGainTree ("g", 1.0) }),
        false);
    network->setNumChannels (2);
    network->prepareToPlay (44100.0, 64.0);

    auto* m = network->getNodeWithId ("m");
    m->setNodePropertyValue ("EmbeddedData", text);
    network->getNodeWithId ("s")->setNodePropertyValue ("Connection", text);

    struct Slot : public nodeflow::data::base {} slot;
    nodeflow::data::dynamic::sliderpack pack (slot, 0);
    pack.initialise (network->getNodeWithId ("g"));
    pack.getDataTree().setProperty ("EmbeddedData", text, nullptr);
    pack.getDataTree().setProperty ("NumParameters", text, nullptr);

    if (auto* sliders = dynamic_cast<quor::SliderPackData*> (pack.getCurrentlyUsedData()); sliders == nullptr || sliders->getNumSliders() < 1)
        std::abort(); // the slot always has a pack to offer

    auto& matrix = *static_cast<nodeflow::routing::dynamic_matrix*> (dynamic_cast<nodeflow::WrapperNode*> (m)->getObjectPtr());
    const auto map = matrix.getPublishedMap();

    for (int i = 0; i < nodeflow::routing::PublishedChannelMap::numChannels; ++i)
        if (map.channel[(size_t) i] >= 2 || map.send[(size_t) i] >= 2)
            std::abort(); // never a route to a channel the block lacks

    network->prepareToPlay (44100.0, 64.0);
    float left[64] = {}, right[64] = {};
    float* channels[] = { left, right };
    network->process (channels, 2, 64);

    network = nullptr;
    nodeflow::fuzz::deliverMessages();
    return 0;
}
