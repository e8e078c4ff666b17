#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** Markup nested depth levels deep ("<a><a>...</a></a>"), written as text: no element tree is
    built for it, so a test can hand a reader a nesting that building would not survive. */
inline juce::String nestedMarkup (int depth)
{
    juce::String open, close;
    open.preallocateBytes ((size_t) depth * 3);
    close.preallocateBytes ((size_t) depth * 4);

    for (int i = 0; i < depth; ++i)
    {
        open << "<a>";
        close << "</a>";
    }

    return open + close;
}

/** JUCE's binary value-tree form (ValueTree::writeToStream) of a chain of "a" trees depth
    levels deep, written byte by byte for the same reason. */
inline juce::MemoryBlock nestedTreeBytes (int depth)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);

    for (int i = 0; i < depth; ++i)
    {
        out.writeString ("a");
        out.writeCompressedInt (0);                     // properties
        out.writeCompressedInt (i + 1 < depth ? 1 : 0); // children
    }

    out.flush();
    return block;
}

/** An element tree depth levels deep, built without recursion (freeing it recurses: keep
    depth within what the thread's stack holds). */
inline std::unique_ptr<juce::XmlElement> nestedElement (int depth)
{
    auto root = std::make_unique<juce::XmlElement> ("a");
    auto* bottom = root.get();

    for (int i = 1; i < depth; ++i)
        bottom = bottom->createNewChildElement ("a");

    return root;
}

/** How many levels a tree nests along its first children. */
inline int depthOf (const juce::ValueTree& tree)
{
    int depth = 0;

    for (auto t = tree; t.isValid(); t = t.getNumChildren() > 0 ? t.getChild (0) : juce::ValueTree())
        ++depth;

    return depth;
}

} // namespace quor::test
