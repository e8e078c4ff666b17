/*
 * The bytes become a tree first and reach the content only once the reading has succeeded; the
 * kind then picks which of the content's two calls takes it.
 */
#include "scripting/content/ContentStateReader.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/valuetree/BoundedValueTreeReader.h"

namespace quor
{

juce::Result ContentStateReader::restore (ProcessorWithScriptingContent& holder, Kind kind, const void* data, size_t numBytes)
{
    auto* content = holder.getScriptingContent();

    // Asked before the bytes are parsed, so a missing content is the failure reported whatever the
    // data holds.
    if (content == nullptr)
        return juce::Result::fail ("No content");

    juce::ValueTree tree;
    auto r = BoundedValueTreeReader::read (data, numBytes, tree, nullptr, ScriptingApi::Content::maxTreeDepth + 1);

    if (r.failed())
        return r;

    if (kind == Kind::ContentProperties)
        return content->setContentPropertyTree (tree, true);

    return content->restoreFromPresetTree (tree);
}

} // namespace quor
