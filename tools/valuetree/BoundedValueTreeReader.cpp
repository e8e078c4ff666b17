#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/valuetree/OutsideTreeDepth.h"
#include "tools/text/Utf8.h"
#include "tools/containers/PropertySetBuilder.h"

#include "juce_lib/ValueTreeProperties.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace quor
{
static_assert (BoundedValueTreeReader::defaultMaxDepth == maxOutsideTreeDepth, "the default is the shared ceiling");

namespace
{
// The type markers of juce::var's binary form.
enum VarMarker : juce::uint8
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

// A node is at least a one-letter type with its zero byte and two count bytes; a
// property a one-letter name with its zero byte and one size byte.
constexpr size_t minChildBytes = 4;
constexpr size_t minPropertyBytes = 3;

class Cursor
{
public:
    // No caller gets more than the shared ceiling: the reading and the tree recurse once per level.
    // A cursor that only counts walks the tree's form for its names: it makes no tree, no
    // Identifier and no value (each value's bytes are stepped over).
    Cursor (const juce::uint8* d, size_t n, int depthLimit, int maxDistinctNames = defaultMaxDistinctNames,
            bool onlyCountNames = false)
        : data (d), size (n), maxDepth (juce::jmin (depthLimit, maxOutsideTreeDepth)), names (maxDistinctNames),
          countOnly (onlyCountNames) {}

    size_t getPosition() const noexcept { return pos; }
    const juce::String& getError() const noexcept { return error; }

    /** True when the read ended on a name past the bound: the data is whole, but refused. */
    bool hadTooManyNames() const noexcept { return names.wasExceeded(); }

    bool readTree (juce::ValueTree& result, int depth)
    {
        if (depth > maxDepth)
            return fail ("the tree is nested deeper than " + juce::String (maxDepth) + " levels");

        juce::String type;

        if (! readName (type, "a tree type"))
            return false;

        juce::ValueTree tree;

        if (! countOnly)
            tree = juce::ValueTree { juce::Identifier (type) };

        int numProperties = 0;

        if (! readCount (numProperties, minPropertyBytes, "property count"))
            return false;

        // Built in one pass and given to the tree whole: its setProperty compares each new
        // name with every one before it.
        PropertySetBuilder properties;

        for (int i = 0; i < numProperties; ++i)
        {
            juce::String name;
            juce::var value;

            if (! readName (name, "a property name"))
                return false;

            if (countOnly)
            {
                if (! skipValue())
                    return false;

                continue;
            }

            if (! readValue (value, depth + 1))
                return false;

            // A number that is not finite: the property reads as absent, so its default applies.
            if (std::exchange (droppedNumber, false))
                continue;

            properties.set (juce::Identifier (name), std::move (value));
        }

        if (! countOnly)
            value_tree_properties::setAll (tree, properties.take());

        int numChildren = 0;

        if (! readCount (numChildren, minChildBytes, "child count"))
            return false;

        for (int i = 0; i < numChildren; ++i)
        {
            juce::ValueTree child;

            if (! readTree (child, depth + 1))
                return false;

            if (! countOnly)
                tree.appendChild (child, nullptr);
        }

        result = tree;
        return true;
    }

    bool readValue (juce::var& result, int depth)
    {
        if (depth > maxDepth)
            return fail ("a value is nested deeper than " + juce::String (maxDepth) + " levels");

        juce::int64 numBytes = 0;

        if (! readCompressedInt (numBytes, "value size"))
            return false;

        if (numBytes == 0)
        {
            result = juce::var();
            return true;
        }

        if (numBytes < 0 || (juce::uint64) numBytes > remaining())
            return fail ("a value claims " + juce::String (numBytes) + " bytes where " + juce::String ((juce::int64) remaining()) + " remain");

        const auto marker = data[pos++];
        const auto bodySize = (size_t) numBytes - 1;
        const auto* body = data + pos;

        switch (marker)
        {
            case markerInt:       return expectSize (bodySize, 4) && take (result, (int) readLittleEndian (body, 4));
            case markerInt64:     return expectSize (bodySize, 8) && take (result, (juce::int64) readLittleEndian (body, 8));
            case markerBoolTrue:  return expectSize (bodySize, 0) && take (result, true);
            case markerBoolFalse: return expectSize (bodySize, 0) && take (result, false);
            case markerUndefined: return expectSize (bodySize, 0) && take (result, juce::var());

            case markerDouble:
            {
                if (! expectSize (bodySize, 8))
                    return false;

                const auto bits = readLittleEndian (body, 8);
                double d;
                std::memcpy (&d, &bits, sizeof (d));

                // No reader downstream expects NaN or infinity, and JUCE's text form of NaN is
                // undefined behaviour: such a number is left out (see droppedNumber).
                if (! std::isfinite (d))
                {
                    droppedNumber = true;
                    return take (result, juce::var());
                }

                return take (result, d);
            }

            case markerString:
            {
                // The text's UTF-8 bytes and one zero byte that ends it.
                if (bodySize == 0 || body[bodySize - 1] != 0)
                    return fail ("a text value has no end");

                juce::String text;

                if (utf8::toText (body, bodySize - 1, text).failed())
                    return fail ("a text value is not valid UTF-8");

                pos += bodySize;
                result = text;
                return true;
            }

            case markerBinary:
                pos += bodySize;
                result = juce::MemoryBlock (body, bodySize);
                return true;

            case markerArray:
                return readArray (result, bodySize, depth);

            default:
                return fail ("a value has the unknown type " + juce::String ((int) marker));
        }
    }

    bool fail (const juce::String& what)
    {
        if (error.isEmpty())
            error = what + " (at byte " + juce::String ((juce::int64) pos) + ")";

        return false;
    }

private:
    size_t remaining() const noexcept { return size - pos; }

    /** Steps over one value's bytes (the size that leads it, then that many bytes). */
    bool skipValue()
    {
        juce::int64 numBytes = 0;

        if (! readCompressedInt (numBytes, "value size"))
            return false;

        if (numBytes < 0 || (juce::uint64) numBytes > remaining())
            return fail ("a value claims " + juce::String (numBytes) + " bytes where " + juce::String ((juce::int64) remaining()) + " remain");

        pos += (size_t) numBytes;
        return true;
    }

    bool droppedNumber = false; ///< set when the value just read was a number that is not finite

    static juce::uint64 readLittleEndian (const juce::uint8* bytes, int numBytes) noexcept
    {
        juce::uint64 v = 0;

        for (int i = numBytes; --i >= 0;)
            v = (v << 8) | bytes[i];

        return v;
    }

    template <typename ValueType>
    bool take (juce::var& result, ValueType value)
    {
        result = juce::var (value);
        pos += sizeOfLastBody;
        return true;
    }

    bool expectSize (size_t bodySize, size_t expected)
    {
        if (bodySize != expected)
            return fail ("a value's size does not match its type");

        sizeOfLastBody = bodySize;
        return true;
    }

    bool readArray (juce::var& result, size_t bodySize, int depth)
    {
        const auto end = pos + bodySize;
        int count = 0;

        // Every element is at least its one size byte.
        if (! readCount (count, 1, "array size"))
            return false;

        if ((size_t) count > end - juce::jmin (end, pos))
            return fail ("an array claims more elements than its bytes hold");

        juce::Array<juce::var> elements;
        elements.ensureStorageAllocated (count);

        for (int i = 0; i < count; ++i)
        {
            juce::var element;

            if (! readValue (element, depth + 1))
                return false;

            droppedNumber = false; // the element stays, void, so the others keep their places

            if (pos > end)
                return fail ("an array element runs past the array");

            elements.add (element);
        }

        if (pos != end)
            return fail ("an array's size does not match its elements");

        result = elements;
        return true;
    }

    bool readCompressedInt (juce::int64& value, const char* what)
    {
        if (remaining() == 0)
            return fail (juce::String ("the data ends before a ") + what);

        const auto header = data[pos++];
        const auto numBytes = (size_t) (header & 0x7f);

        if (numBytes > 4 || numBytes > remaining())
            return fail (juce::String ("a damaged ") + what);

        const auto v = (juce::int64) readLittleEndian (data + pos, (int) numBytes);
        pos += numBytes;
        value = (header & 0x80) != 0 ? -v : v;
        return true;
    }

    // A count of items that each need at least minBytesEach of the bytes that remain.
    bool readCount (int& count, size_t minBytesEach, const char* what)
    {
        juce::int64 v = 0;

        if (! readCompressedInt (v, what))
            return false;

        if (v < 0 || (juce::uint64) v > remaining() / minBytesEach)
            return fail (juce::String ("a ") + what + " of " + juce::String (v) + " does not fit the bytes that remain");

        count = (int) v;
        return true;
    }

    bool readName (juce::String& name, const char* what)
    {
        const auto* start = data + pos;
        const auto* zero = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));

        if (zero == nullptr)
            return fail (juce::String ("the data ends inside ") + what);

        const auto length = (size_t) (zero - start);

        if (length == 0)
            return fail (juce::String ("empty text for ") + what);

        if (utf8::toText (start, length, name).failed())
            return fail (juce::String (what) + " is not valid UTF-8");

        // Counted before the caller makes an Identifier of it.
        if (! names.add (std::string_view (reinterpret_cast<const char*> (start), length)))
            return fail ("the tree holds " + names.describeExcess());

        pos += length + 1;
        return true;
    }

    const juce::uint8* data;
    size_t size;
    size_t pos = 0;
    size_t sizeOfLastBody = 0;
    int maxDepth;
    DistinctNames names; ///< the type and property names met so far, views of data
    const bool countOnly;
    juce::String error;
};

juce::Result failure (const Cursor& cursor)
{
    return juce::Result::fail ((cursor.hadTooManyNames() ? "Refused value tree data: " : "Damaged value tree data: ")
                               + cursor.getError());
}
} // namespace

juce::Result BoundedValueTreeReader::read (const void* data, size_t numBytes, juce::ValueTree& result, size_t* bytesUsed, int maxDepth,
                                           int maxDistinctNames)
{
    if (data == nullptr || numBytes == 0)
        return juce::Result::fail ("Damaged value tree data: no bytes");

    // The names are counted first, so a tree past the bound is refused before any of its
    // names becomes an Identifier; any other fault is left to the read, which says it in full.
    {
        Cursor count (static_cast<const juce::uint8*> (data), numBytes, maxDepth, maxDistinctNames, true);
        juce::ValueTree none;

        if (! count.readTree (none, 0) && count.hadTooManyNames())
            return failure (count);
    }

    Cursor cursor (static_cast<const juce::uint8*> (data), numBytes, maxDepth, maxDistinctNames);
    juce::ValueTree tree;

    if (! cursor.readTree (tree, 0))
        return failure (cursor);

    result = tree;

    if (bytesUsed != nullptr)
        *bytesUsed = cursor.getPosition();

    return juce::Result::ok();
}

juce::Result BoundedValueTreeReader::read (const juce::MemoryBlock& block, juce::ValueTree& result)
{
    return read (block.getData(), block.getSize(), result);
}

juce::Result BoundedValueTreeReader::readVar (const void* data, size_t numBytes, juce::var& result, size_t* bytesUsed, int maxDepth)
{
    if (data == nullptr || numBytes == 0)
        return juce::Result::fail ("Damaged value tree data: no bytes");

    Cursor cursor (static_cast<const juce::uint8*> (data), numBytes, maxDepth);
    juce::var value;

    if (! cursor.readValue (value, 0))
        return failure (cursor);

    result = value;

    if (bytesUsed != nullptr)
        *bytesUsed = cursor.getPosition();

    return juce::Result::ok();
}

bool BoundedValueTreeReader::isStrictUTF8 (const void* data, size_t length)
{
    return length <= (size_t) std::numeric_limits<int>::max() && utf8::isValid (data, length);
}

} // namespace quor
