#pragma once

#include "node_network/core/NetworkIds.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/valuetree/BoundedXmlReader.h"

namespace nodeflow
{

/** Reads a stored network file (XML with a "Network" root) from outside bytes through the
    bounded reader: at most maxBytes, maxElements elements and maxDepth levels of markup
    (deeper files are refused before JUCE's recursive parser sees them; a network may nest
    its nodes 64 levels, which is 128 levels of markup). A failure says why and leaves the
    tree untouched; a file whose root is no "Network", or a network without its root node, is
    refused too.

    Stateless; any thread. */
struct NetworkFileReader
{
    static constexpr juce::int64 maxBytes = 64 * 1024 * 1024;
    static constexpr int maxElements = 4 * 1024 * 1024;
    static constexpr int maxDepth = 256;

    static juce::Result read (const void* data, size_t numBytes, juce::ValueTree& result);
    static juce::Result readFile (const juce::File& file, juce::ValueTree& result);
};

inline juce::Result NetworkFileReader::read (const void* data, size_t numBytes, juce::ValueTree& result)
{
    constexpr quor::BoundedXmlReader::Limits limits { maxBytes, maxElements, maxDepth };
    constexpr quor::BoundedXmlReader::TreeLimits treeLimits { maxElements, 256, 1024 * 1024 };

    juce::ValueTree tree;

    if (auto r = quor::BoundedXmlReader::readTree (data, numBytes, limits, treeLimits, tree); r.failed())
        return r;

    if (! tree.hasType (PropertyIds::Network))
        return juce::Result::fail ("the file holds a " + tree.getType().toString() + ", not a network");

    // A network without children is a module tree's reference to a network by its id; a file
    // is the network itself, and one without its root node would be looked up by id and
    // skipped as not found.
    if (tree.getNumChildren() == 0)
        return juce::Result::fail ("the network " + tree[PropertyIds::ID].toString().quoted() + " has no root node");

    result = tree;
    return juce::Result::ok();
}

inline juce::Result NetworkFileReader::readFile (const juce::File& file, juce::ValueTree& result)
{
    // A link that leads round in a loop or to nothing is left to the read, which says so.
    if (! file.existsAsFile() && quor::ResolvedPath::whyUnresolved (file).isEmpty())
        return juce::Result::fail ("no file " + file.getFullPathName());

    if (file.getSize() > maxBytes)
        return juce::Result::fail (file.getFullPathName() + " is larger than " + juce::String (maxBytes) + " bytes");

    juce::MemoryBlock bytes;

    if (auto r = quor::outside_data::readBytes (file, (juce::int64) maxBytes, bytes); r.failed())
        return juce::Result::fail ("can't read " + file.getFullPathName() + ": " + r.getErrorMessage());

    return read (bytes.getData(), bytes.getSize(), result);
}


} // namespace nodeflow
