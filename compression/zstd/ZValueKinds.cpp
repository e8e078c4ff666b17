#include "compression/zstd/ZValueKinds.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/Utf8.h"

#include "tools/valuetree/BoundedValueTreeReader.h"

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

bool writeToMemory (const juce::File& source, juce::MemoryOutputStream& out)
{
    // Only a regular file is read, up to the most a reader takes into memory: a FIFO waited
    // for a writer when it was opened, a missing file or a device (whose size reads as 0)
    // passed as an empty file, and a larger file was read whole into memory.
    const auto refusal = quor::RegularFile::copyInto (source, out);

    if (refusal == quor::RegularFile::Refusal::none)
        return true;

    juce::Logger::writeToLog ("Can't read " + source.getFullPathName() + ": " + quor::RegularFile::describe (refusal, quor::RegularFile::maxBytesInMemory));
    return false;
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
