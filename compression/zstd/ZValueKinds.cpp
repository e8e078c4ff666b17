#include "compression/zstd/ZValueKinds.h"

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
    juce::FileInputStream in (source);
    const auto length = source.getSize();

    if (! in.openedOk())
        return length == 0;

    return out.writeFromInputStream (in, length) == length;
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
    if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
    {
        target = {};
        return false;
    }

    target = juce::String::fromUTF8 (text, (int) length);
    return target.isNotEmpty();
}

bool createFromMemory (const juce::MemoryBlock& data, juce::ValueTree& target)
{
    if (! isPlausibleBinaryValueTree (data.getData(), data.getSize()))
    {
        target = {};
        return false;
    }

    juce::MemoryInputStream in (data, false);
    target = juce::ValueTree::readFromStream (in);
    return target.isValid();
}

bool createFromMemory (const juce::MemoryBlock& data, juce::File& target)
{
    target.getParentDirectory().createDirectory();
    return target.replaceWithData (data.getData(), data.getSize());
}

namespace value_kinds_detail
{
/** Walks JUCE's binary value-tree form without building anything. */
struct BinaryTreeScanner
{
    const juce::uint8* data;
    size_t size;
    size_t pos = 0;

    static constexpr int maxDepth = 512;

    size_t remaining() const noexcept { return size - pos; }

    bool skipString() noexcept
    {
        while (pos < size)
            if (data[pos++] == 0)
                return true;

        return false;
    }

    bool readCompressedInt (int& value) noexcept
    {
        if (pos >= size)
            return false;

        const auto header = data[pos++];
        const auto numBytes = (size_t) (header & 0x7f);

        if (numBytes > 4 || remaining() < numBytes)
            return false;

        juce::uint32 v = 0;

        for (size_t i = 0; i < numBytes; ++i)
            v |= (juce::uint32) data[pos++] << (8 * i);

        value = (header & 0x80) != 0 ? -(int) v : (int) v;
        return true;
    }

    bool skip (size_t numBytes) noexcept
    {
        if (numBytes > remaining())
            return false;

        pos += numBytes;
        return true;
    }

    /** Follows a property value the way JUCE's var reader does: the size count, then a
        marker whose payload length JUCE takes from the marker (not from the count) for
        numbers and flags, and from the count for texts, binary data and unknown markers. */
    bool scanValue (int depth) noexcept
    {
        int numBytes = 0;

        if (! readCompressedInt (numBytes) || (size_t) juce::jmax (0, numBytes) > remaining())
            return false;

        if (numBytes <= 0)
            return true; // JUCE reads nothing more: a void value

        const auto payload = (size_t) numBytes - 1;

        switch (data[pos++])
        {
            case 1: return skip (4);              // int
            case 2: case 3: return true;          // true, false
            case 4: case 6: return skip (8);      // double, int64
            case 7:                               // array
            {
                int numElements = 0;

                if (depth > maxDepth || ! readCompressedInt (numElements))
                    return false;

                // Every element takes at least its one-byte size count.
                if (numElements > 0 && (size_t) numElements > remaining())
                    return false;

                for (int i = 0; i < numElements; ++i)
                    if (! scanValue (depth + 1))
                        return false;

                return true;
            }
            default: return skip (payload);       // text, binary data, unknown markers
        }
    }

    bool scanTree (int depth) noexcept
    {
        if (depth > maxDepth || pos >= size || data[pos] == 0)
            return false;

        int numProperties = 0, numChildren = 0;

        if (! skipString() || ! readCompressedInt (numProperties) || numProperties < 0)
            return false;

        // A property is at least a one-letter name, its zero byte and a count byte.
        if ((size_t) numProperties > remaining() / 3)
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            // JUCE reads no value after an empty name, so such bytes cannot be followed here.
            if (pos >= size || data[pos] == 0 || ! skipString() || ! scanValue (depth))
                return false;
        }

        // A child is at least a one-letter type, its zero byte and two count bytes.
        if (! readCompressedInt (numChildren) || numChildren < 0 || (size_t) numChildren > remaining() / 4)
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! scanTree (depth + 1))
                return false;

        return true;
    }
};
} // namespace value_kinds_detail

bool isPlausibleBinaryValueTree (const void* data, size_t numBytes)
{
    value_kinds_detail::BinaryTreeScanner scanner { static_cast<const juce::uint8*> (data), numBytes };
    return data != nullptr && scanner.scanTree (0);
}

} // namespace zstd
