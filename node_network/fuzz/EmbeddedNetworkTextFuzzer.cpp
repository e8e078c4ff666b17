// libFuzzer entry: the text form of an embedded network from outside bytes. A text that
// reads must give a "Network" tree that builds a network and writes back to a text that
// reads as the same tree. Build with -DQUOR_BUILD_FUZZERS=ON and clang.

#include "node_network/core/EmbeddedNetworkText.h"
#include "node_network/fuzz/FuzzSetup.h"
#include "node_network/tests/TestNodeFamily.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/text/Utf8.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    nodeflow::fuzz::setUpOnce();

    // Texts reach the reader as juce::Strings, which hold valid UTF-8 only.
    if (size > ((size_t) 1 << 22) || ! quor::utf8::isValid (data, size))
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    juce::ValueTree tree;

    if (nodeflow::EmbeddedNetworkText::read (text, tree).failed() || ! tree.isValid())
        return 0;

    if (! tree.hasType ("Network"))
        std::abort(); // a read that succeeds gives a network tree

    juce::ValueTree again;

    if (nodeflow::EmbeddedNetworkText::read (nodeflow::EmbeddedNetworkText::write (tree), again).failed() || ! again.isEquivalentTo (tree))
        std::abort(); // what was read writes back to the same tree

    nodeflow::testfamily::Holder holder;
    auto network = nodeflow::fuzz::buildPreparedNetwork (holder, tree);

    network = nullptr;
    nodeflow::fuzz::deliverMessages();
    return 0;
}
