// Fuzzes the bounded reader of JUCE's binary value-tree form: any bytes either
// give a tree or a failure, and a tree that was read writes back to bytes that
// read again into an equivalent tree.

#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::ValueTree tree;

    if (quor::BoundedValueTreeReader::read (data, size, tree).failed())
        return 0;

    juce::MemoryOutputStream out;
    tree.writeToStream (out);

    juce::ValueTree again;

    if (quor::BoundedValueTreeReader::read (out.getData(), out.getDataSize(), again).failed())
        __builtin_trap();

    if (! again.isEquivalentTo (tree))
        __builtin_trap();

    return 0;
}
