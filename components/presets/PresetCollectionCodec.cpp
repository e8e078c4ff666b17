// The collection's bytes and text: what the fuzz target reads (tools-level readers only).
#include "components/presets/PresetCollection.h"

#include "tools/text/BoundedBase64.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/zlib/BoundedZlibExpansion.h"

#include <cstring>
#include <string_view>

namespace quor
{

namespace preset_collection_codec_detail
{
/** The text's stored bytes. Text from outside may hold invalid UTF-8, which JUCE's string
    operations can read past: only these bytes are looked at. */
std::string_view rawBytes (const juce::String& text)
{
    // The view borrows the string's storage, so it is good only while text lives unchanged; both
    // callers use it within one call.
    const auto* p = text.toRawUTF8();
    return { p, std::strlen (p) };
}
} // namespace preset_collection_codec_detail

const juce::Identifier PresetCollection::collectionType ("PresetCollection");
const juce::Identifier PresetCollection::filePathId ("FilePath");

// Writes the tree straight into the compressor, so the uncompressed form is never held as a block
// of its own.
juce::MemoryBlock PresetCollection::compress (const juce::ValueTree& collection)
{
    juce::MemoryOutputStream out;

    {
        // The inner scope matters: the compressor writes the end of its stream when it is
        // destroyed, so reading out before that would give a truncated block.
        juce::GZIPCompressorOutputStream zipper (out, 9);
        collection.writeToStream (zipper);
    }

    return out.getMemoryBlock();
}

juce::String PresetCollection::toClipboardText (const juce::ValueTree& collection)
{
    return juce::String (startTag) + compress (collection).toBase64Encoding() + endTag;
}

// Size check, expansion, tree reading and shape checks run in that order, each on what the one
// before let through. The caller's collection is assigned only after the last, so a failure leaves
// it as it was.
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

    // An invalid tree has a null type and is refused here as well.
    if (tree.getType() != collectionType)
        return juce::Result::fail ("the data is no preset collection");

    if (tree.getNumChildren() > maxPresets)
        return juce::Result::fail ("the collection holds more than " + juce::String (maxPresets) + " presets");

    collection = tree;
    return juce::Result::ok();
}

bool PresetCollection::hasTags (const juce::String& text)
{
    const auto bytes = preset_collection_codec_detail::rawBytes (text);
    const std::string_view start (startTag), end (endTag);
    // The length test comes first: it keeps the subtraction from wrapping and the two tags from
    // sharing bytes. With tags of 15 and 13 bytes, the shortest text accepted has 28.
    return bytes.size() >= start.size() + end.size() && bytes.substr (0, start.size()) == start
           && bytes.substr (bytes.size() - end.size()) == end;
}

juce::Result PresetCollection::decodeClipboardText (const juce::String& text, juce::ValueTree& collection)
{
    if (! hasTags (text))
        return juce::Result::fail ("no preset data found");

    const auto bytes = preset_collection_codec_detail::rawBytes (text);

    if (! BoundedValueTreeReader::isStrictUTF8 (bytes.data(), bytes.size()))
        return juce::Result::fail ("the text is not valid UTF-8");

    // The data: after the first start tag, up to the last end tag.
    const auto first = bytes.find (startTag) + std::strlen (startTag);
    const auto last = bytes.rfind (endTag);

    // The length passed below is an unsigned difference, which would wrap to a huge count if last
    // lay before first.
    if (last < first)
        return juce::Result::fail ("the tags overlap");

    juce::MemoryBlock compressed;
    const auto r = BoundedBase64::decode (bytes.data() + first, last - first, compressed, maxCompressedBytes);

    if (r.failed())
        return r;

    return decodeBytes (compressed.getData(), compressed.getSize(), collection);
}

} // namespace quor
