#include "compression/zstd/ZValueKinds.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/Utf8.h"

#include "tools/valuetree/BoundedValueTreeReader.h"

#include <limits>

#include <zstd.h>

namespace zstd
{

bool writeToMemory (const juce::MemoryBlock& source, juce::MemoryOutputStream& out)
{
    return out.write (source.getData(), source.getSize());
}

bool writeToMemory (const juce::String& source, juce::MemoryOutputStream& out)
{
    return out.writeString (source);
}

bool writeToMemory (const juce::ValueTree& source, juce::MemoryOutputStream& out)
{
    source.writeToStream (out);
    return true;
}

juce::Result writeToMemory (const juce::File& source, juce::MemoryOutputStream& out, juce::int64 maxBytes)
{
    // Only a regular file is read: a FIFO waited for a writer when it was opened, and a
    // missing file or a device (whose size reads as 0) passed as an empty file. A file over
    // the cap is refused before its read: it went into memory whole, however large.
    const auto refusal = quor::RegularFile::copyInto (source, out, maxBytes);

    if (refusal == quor::RegularFile::Refusal::tooLarge)
        return juce::Result::fail (Errors::fileBeyondLimit (source, maxBytes));

    return refusal == quor::RegularFile::Refusal::none ? juce::Result::ok() : juce::Result::fail (Errors::writingFailed);
}

juce::int64 maxFrameBytesFor (size_t maxExpandedBytes)
{
    // The frame is read into memory whole: never more than a reader takes into memory, also
    // where zstd gives 0 for a content size it cannot bound.
    const auto bound = ZSTD_compressBound (maxExpandedBytes);
    constexpr auto inMemory = quor::RegularFile::maxBytesInMemory;
    return bound == 0 || bound > (size_t) inMemory ? inMemory : (juce::int64) bound;
}

bool createFromMemory (const juce::MemoryBlock& data, juce::MemoryBlock& target)
{
    // Exactly the data: bytes of a larger target would otherwise trail the result.
    target.replaceAll (data.getData(), data.getSize());
    return true;
}

bool createFromMemory (const juce::MemoryBlock& data, juce::String& target)
{
    auto* text = static_cast<const char*> (data.getData());
    size_t length = 0;

    while (length < data.getSize() && text[length] != 0)
        ++length;

    // Decoding invalid UTF-8 with JUCE could read past the end of the block.
    if (quor::utf8::toText (text, length, target).failed())
    {
        target = {};
        return false;
    }

    return target.isNotEmpty();
}

bool createFromMemory (const juce::MemoryBlock& data, juce::ValueTree& target)
{
    juce::ValueTree tree;
    const auto result = quor::BoundedValueTreeReader::read (data, tree);

    if (result.failed())
        juce::Logger::writeToLog (result.getErrorMessage());

    target = tree;
    return target.isValid();
}

bool createFromMemory (const juce::MemoryBlock& data, juce::File& target)
{
    if (data.isEmpty())
        return target.deleteFile();

    // Through a sibling whose write is checked (it makes the folder): JUCE's replaceWithData
    // does not look at what its write did, so a disk that filled up half way put the cut
    // bytes in place of the file and answered true.
    return quor::SiblingFileWriter::write (target, [&data] (juce::OutputStream& out) { return out.write (data.getData(), data.getSize()); }).wasOk();
}

bool isPlausibleBinaryValueTree (const void* data, size_t numBytes)
{
    juce::ValueTree ignored;
    return quor::BoundedValueTreeReader::read (data, numBytes, ignored).wasOk();
}

} // namespace zstd
