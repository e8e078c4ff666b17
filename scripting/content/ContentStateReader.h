#pragma once

#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{

/** Restores a content's "ContentProperties" or "Content" tree from bytes that come from
    outside (JUCE's binary value-tree form): the bytes go through BoundedValueTreeReader
    (sizes, depth, UTF-8 checked), the tree through Content::validateOutsideTree, and only
    then into the content. Any failure leaves the content as it was and says why.

    Threads: as the content's restore (the scripting or message thread, no script running).
*/
struct ContentStateReader
{
    enum class Kind { ContentProperties, ControlValues };

    static juce::Result restore (ProcessorWithScriptingContent& holder, Kind kind, const void* data, size_t numBytes);
};

} // namespace quor
