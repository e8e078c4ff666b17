// libFuzzer entry: a processor state from outside bytes (JUCE's binary value-tree form,
// read by the bounded reader) restored into a network holder, whose networks are then
// prepared, processed, edited and cleared. Build with -DQUOR_BUILD_FUZZERS=ON and clang.

#include "node_network/fuzz/FuzzSetup.h"
#include "node_network/tests/TestNodeFamily.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/fuzz/FuzzTimeout.h"

#include <cstdint>

namespace
{
void exercise (nodeflow::DspNetwork& n)
{
    n.setNumChannels (2);

    try
    {
        n.prepareToPlay (44100.0, 64.0);
    }
    catch (const nodeflow::Error&)
    {
    }

    float left[64] = {}, right[64] = {};
    float* channels[] = { left, right };
    n.process (channels, 2, 64);

    n.createAndAdd ("container.chain", {}, n.getNetworkId());
    n.clear (true, true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    nodeflow::fuzz::setUpOnce();

    juce::ValueTree state;

    if (quor::BoundedValueTreeReader::read (data, size, state).failed())
        return 0;

    nodeflow::testfamily::Holder holder;
    holder.restoreNetworks (state);

    for (int i = 0; i < holder.getNumNetworks(); ++i)
        exercise (*holder.getNetwork (i));

    juce::ValueTree saved ("Processor");
    holder.saveNetworks (saved);
    holder.clearAllNetworks();
    nodeflow::fuzz::deliverMessages();
    return 0;
}
