#pragma once

namespace quor
{

/** The deepest nesting that any reader of outside trees accepts (XML markup, the binary
    value-tree form, the value trees made from them), whatever deeper limit its caller asks
    for. JUCE's XML parser, XmlElement's destructor, ValueTree::fromXml and a value tree's
    destructor each recurse once per level, and a value tree's destructor also notifies the
    whole remaining subtree at every level: a tree 10,000 levels deep needs megabytes of
    stack, while a plug-in host's worker thread may have a few hundred kilobytes. No tree the
    project writes comes near this depth. */
constexpr int maxOutsideTreeDepth = 256;

} // namespace quor
