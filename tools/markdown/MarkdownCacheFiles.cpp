/*
 * Turns value trees into compressed frames on disk and back, and looks up page text and pictures
 * in trees already in memory. One process-wide codec, guarded by a mutex, does the compression;
 * reads and writes each work on their own copy of it. A read passes from file to frame to expanded
 * bytes to tree, stops at the first failure, and hands the tree over only after the last stage.
 * The lookups need neither codec nor file.
 */
#include "MarkdownCacheFiles.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/SiblingFileWriter.h"

#include "tools/valuetree/BoundedValueTreeReader.h"

#include <mutex>

namespace quor
{

namespace
{

// The codec may only be touched while the lock is held; copyCodec and setFrameCodec do so.
struct CodecSlot
{
    std::mutex lock;
    MarkdownCacheFiles::FrameCodec codec;
};

CodecSlot& getCodecSlot()
{
    // Built on the first call, so a codec can be registered even while other static objects are
    // still being constructed.
    static CodecSlot slot;
    return slot;
}

// The copy lets the callbacks run with the lock released: a long expansion holds up no other
// thread, and a codec replaced meanwhile stays alive until the call ends.
MarkdownCacheFiles::FrameCodec copyCodec()
{
    auto& slot = getCodecSlot();
    std::lock_guard<std::mutex> g (slot.lock);
    return slot.codec;
}

namespace ids = MarkdownCacheIds;

} // namespace

void MarkdownCacheFiles::setFrameCodec (FrameCodec newCodec)
{
    auto& slot = getCodecSlot();
    std::lock_guard<std::mutex> g (slot.lock);
    slot.codec = std::move (newCodec);
}

bool MarkdownCacheFiles::hasFrameCodec()
{
    const auto c = copyCodec();
    return c.expand != nullptr && c.compress != nullptr;
}

juce::Result MarkdownCacheFiles::readTreeFromFrame (const juce::MemoryBlock& frame, juce::ValueTree& tree)
{
    const auto codec = copyCodec();

    if (codec.expand == nullptr)
        return juce::Result::fail ("No codec for documentation cache files");

    juce::MemoryBlock expanded;
    const auto r = codec.expand (frame, expanded, maxExpandedBytes);

    if (r.failed())
        return r;

    // The limit was already passed to the codec; checking the result keeps the bound even if a
    // codec ignores it.
    if (expanded.getSize() > maxExpandedBytes)
        return juce::Result::fail ("The cache data are too big");

    juce::ValueTree t;
    const auto readResult = BoundedValueTreeReader::read (expanded, t);

    if (readResult.failed())
        return readResult;

    tree = t;
    return juce::Result::ok();
}

juce::Result MarkdownCacheFiles::readTree (const juce::File& file, juce::ValueTree& tree)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("No cache file " + file.getFullPathName());

    if (file.getSize() > maxFileBytes)
        return juce::Result::fail ("The cache file " + file.getFileName() + " is too big");

    juce::MemoryBlock frame;

    // The limit is passed again because the file can grow between the size check and the read.
    if (auto r = outside_data::readBytes (file, (juce::int64) maxFileBytes, frame); r.failed())
        return juce::Result::fail ("Can't read " + file.getFullPathName() + ": " + r.getErrorMessage());

    return readTreeFromFrame (frame, tree);
}

juce::Result MarkdownCacheFiles::writeTree (const juce::ValueTree& tree, const juce::File& file)
{
    const auto codec = copyCodec();

    if (codec.compress == nullptr)
        return juce::Result::fail ("No codec for documentation cache files");

    juce::MemoryOutputStream raw;
    tree.writeToStream (raw);

    juce::MemoryBlock frame;
    const auto r = codec.compress (raw.getMemoryBlock(), frame);

    if (r.failed())
        return r;

    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("Can't create " + file.getParentDirectory().getFullPathName());

    // Through a sibling whose write is checked: JUCE's replaceWithData does not look at what its
    // write did, so a disk that filled up half way put the cut frame in place of the old file.
    if (const auto r = SiblingFileWriter::write (file, [&frame] (juce::OutputStream& out) { return out.write (frame.getData(), frame.getSize()); });
        r.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, r.getErrorMessage()));

    return juce::Result::ok();
}

juce::String MarkdownCacheFiles::findContent (const juce::ValueTree& node, const MarkdownLink& link)
{
    if (! node.isValid())
        return {};

    if (node.getProperty (ids::url).toString() == link.toString (MarkdownLink::UrlOnly))
        return node.getProperty (ids::content).toString();

    for (const auto& c : node)
    {
        // An empty result counts as not found, so a node without text does not hide a later one
        // with the same URL.
        auto s = findContent (c, link);

        if (s.isNotEmpty())
            return s;
    }

    return {};
}

juce::MemoryBlock MarkdownCacheFiles::findImageData (const juce::ValueTree& imageTree, const MarkdownLink& link)
{
    const auto key = link.toString (MarkdownLink::UrlWithAnchor);

    for (const auto& c : imageTree)
    {
        // An entry whose data are not binary is passed over, and a later entry with the same URL
        // can still match.
        if (c.hasType (ids::image) && c.getProperty (ids::url).toString() == key)
            if (auto* mb = c.getProperty (ids::data).getBinaryData())
                return *mb;
    }

    return {};
}

} // namespace quor
