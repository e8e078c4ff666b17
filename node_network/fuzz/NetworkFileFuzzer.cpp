// libFuzzer entry: a stored network file from outside bytes, read by the bounded network file
// reader, built with the node families, prepared and run for one block. A file that reads
// must give a "Network" tree; nothing may crash, hang or recurse without end (connection
// loops, capped node counts and nesting). Build with -DQUOR_BUILD_FUZZERS=ON and clang.

#include "node_network/core/NetworkFileReader.h"
#include "node_network/fuzz/FuzzSetup.h"
#include "node_network/tests/TestNodeFamily.h"
#include "tools/fuzz/FuzzTimeout.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    nodeflow::fuzz::setUpOnce();

    juce::ValueTree tree;

    if (nodeflow::NetworkFileReader::read (data, size, tree).failed())
        return 0;

    if (! tree.hasType ("Network"))
        std::abort(); // a read that succeeds gives a network tree

    nodeflow::testfamily::Holder holder;
    auto network = nodeflow::fuzz::buildPreparedNetwork (holder, tree);

    float left[32] = {}, right[32] = {};
    float* channels[] = { left, right };
    network->process (channels, 2, 32);

    network = nullptr;
    nodeflow::fuzz::deliverMessages();
    return 0;
}
