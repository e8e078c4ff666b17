// The collection's bytes and text: what the fuzz target reads (tools-level readers only).
#include "components/presets/PresetCollection.h"

#include "tools/text/BoundedBase64.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/zlib/BoundedZlibExpansion.h"

namespace quor
{

const juce::Identifier PresetCollection::collectionType ("PresetCollection");
const juce::Identifier PresetCollection::filePathId ("FilePath");

juce::MemoryBlock PresetCollection::compress (const juce::ValueTree& collection)
{
    juce::MemoryOutputStream out;

    {
        juce::GZIPCompressorOutputStream zipper (out, 9);
        collection.writeToStream (zipper);
    }

    return out.getMemoryBlock();
}

juce::String PresetCollection::toClipboardText (const juce::ValueTree& collection)
{
    return juce::String (startTag) + compress (collection).toBase64Encoding() + endTag;
}

juce::Result PresetCollection::decodeBytes (const void* data, size_t numBytes, juce::ValueTree& collection)
{
    if (numBytes > maxCompressedBytes)
        return juce::Result::fail ("the collection is larger than " + juce::String ((juce::int64) maxCompressedBytes) + " bytes");

    juce::MemoryBlock treeBytes;
    auto r = BoundedZlibExpansion::expand (data, numBytes, treeBytes, maxExpandedBytes);

    juce::ValueTree tree;

    if (r.wasOk())
        r = BoundedValueTreeReader::read (treeBytes, tree);

    if (r.failed())
        return r;

    if (tree.getType() != collectionType)
        return juce::Result::fail ("the data is no preset collection");

    if (tree.getNumChildren() > maxPresets)
        return juce::Result::fail ("the collection holds more than " + juce::String (maxPresets) + " presets");

    collection = tree;
    return juce::Result::ok();
}

bool PresetCollection::hasTags (const juce::String& text)
{
    return text.startsWith (startTag) && text.endsWith (endTag);
}

juce::Result PresetCollection::decodeClipboardText (const juce::String& text, juce::ValueTree& collection)
{
    if (! hasTags (text))
        return juce::Result::fail ("no preset data found");

    const auto data = text.fromFirstOccurrenceOf (startTag, false, false).upToLastOccurrenceOf (endTag, false, false);

    juce::MemoryBlock compressed;
    const auto r = BoundedBase64::decode (data, compressed, maxCompressedBytes);

    if (r.failed())
        return r;

    return decodeBytes (compressed.getData(), compressed.getSize(), collection);
}

} // namespace quor
