/*
 * Translates a prototype object into a list of member items with types and byte offsets, and
 * converts values between script vars and their 4-byte stored form. createLayout walks the
 * properties once, takes each type from getTypeCode and builds an item, whose constructor converts
 * the default through writeValue. resetValue later just copies those bytes into an element. The
 * hash and the element size are derived from the finished list, so they have to be computed after
 * it.
 */
#include "scripting_base/builtins/fixobj/LayoutBase.h"

#include "tools/helpers/SaturatingConversions.h"
#include "tools/text/ParserTextCheck.h"

#include <cstring>

namespace quor::fixobj
{

namespace layout_detail
{
    /** Nested arrays are followed to their first element this deep at most (an array that
        holds itself as its first element would otherwise never end the descent). */
    constexpr int maxArrayDescent = 4096;

    // The first element alone decides for an array: [[1.5, 2], 3] is Float, and [1, 2.5] is
    // Integer, so its second value is converted to an integer when stored.
    int getTypeCode (const juce::var& value) noexcept
    {
        const juce::var* v = &value;

        for (int depth = 0; v->isArray(); ++depth)
        {
            auto* a = v->getArray();

            // An empty array has no element to take a type from.
            if (a->isEmpty() || depth >= maxArrayDescent)
                return LayoutBase::Illegal;

            v = &a->getReference (0);
        }

        // A 64-bit integer is accepted too, but it is stored in 32 bits through toIntSaturating.
        if (v->isInt() || v->isInt64())
            return LayoutBase::Integer;

        if (v->isBool())
            return LayoutBase::Boolean;

        if (v->isDouble())
            return LayoutBase::Float;

        return LayoutBase::Illegal;
    }

    /** The default of a member: arrays copied one level, so the script changing its
        prototype afterwards does not change the defaults. */
    juce::var copyDefault (const juce::var& value)
    {
        if (auto* a = value.getArray())
            return juce::Array<juce::var> (*a);

        return value;
    }
} // namespace layout_detail

//==============================================================================
LayoutBase::MemoryLayoutItem::MemoryLayoutItem (Allocator::Ptr allocatorToUse, const juce::Identifier& memberId, int typeCode,
                                                int byteOffset, int numValues, const juce::var& defaultValueToUse)
    : id (memberId), type (typeCode), offset (byteOffset), numElements (numValues), defaultValue (defaultValueToUse),
      allocator (std::move (allocatorToUse))
{
    // An illegal member keeps zero default bytes, which matches its byte size of zero.
    if (type == Illegal)
        return;

    auto* entries = defaultValue.getArray();
    // The entry count must match exactly, or the loop below would read past the default array or
    // leave values unset. A single value may come plain or as a one-entry array.
    const bool writesAll = numElements != 1 ? (entries != nullptr && entries->size() == numElements)
                                            : (entries == nullptr || entries->size() == 1);

    if (! writesAll)
        return;

    numDefaultBytes = 4 * numElements;
    defaultBytes.allocate ((size_t) numDefaultBytes, true);

    if (entries == nullptr)
        writeValue (type, defaultBytes.get(), defaultValue);
    else
        for (int i = 0; i < numElements; ++i)
            writeValue (type, defaultBytes.get() + 4 * i, entries->getReference (i));
}

void LayoutBase::MemoryLayoutItem::resetValue (juce::uint8* elementData) const noexcept
{
    // The offset is relative to the start of the element, so elementData must point to a whole
    // element and not to the member.
    if (elementData != nullptr && numDefaultBytes > 0)
        std::memcpy (elementData + offset, defaultBytes.get(), (size_t) numDefaultBytes);
}

// Each legal type writes exactly 4 bytes, so the address needs that much room. memcpy avoids
// reading one type through a pointer to another.
void LayoutBase::MemoryLayoutItem::writeValue (int type, juce::uint8* address, const juce::var& value) noexcept
{
    switch (type)
    {
        case Integer:
        {
            const juce::int32 i = toIntSaturating (value);
            std::memcpy (address, &i, sizeof (i));
            break;
        }
        case Boolean:
        {
            // A boolean fills a whole 32-bit integer, which keeps the slots of all number types
            // equally wide.
            const juce::int32 i = (bool) value ? 1 : 0;
            std::memcpy (address, &i, sizeof (i));
            break;
        }
        case Float:
        {
            // A text goes through parser_text::toDouble: JUCE's reader sums an exponent in an int.
            const float f = toFloatNarrowing (parser_text::toDouble (value));
            std::memcpy (address, &f, sizeof (f));
            break;
        }
        // An illegal member owns no bytes; writing here would hit its neighbour.
        default:
            break;
    }
}

juce::var LayoutBase::MemoryLayoutItem::readValue (int type, const juce::uint8* address)
{
    switch (type)
    {
        case Integer:
        case Boolean:
        {
            juce::int32 i;
            std::memcpy (&i, address, sizeof (i));
            return type == Integer ? juce::var ((int) i) : juce::var (i != 0);
        }
        case Float:
        {
            float f;
            std::memcpy (&f, address, sizeof (f));
            // Widening shows the float's precision: a stored 0.1 reads back as about 0.100000001.
            return (double) f;
        }
        default:
            return {};
    }
}

//==============================================================================
LayoutBase::~LayoutBase()
{
    // JUCE requires this before the object goes away. Weak holders such as DefaultCompare then
    // read null instead of a dangling pointer.
    masterReference.clear();
}

LayoutBase::Layout LayoutBase::createLayout (Allocator::Ptr allocator, const juce::var& prototype, juce::Result& result)
{
    result = juce::Result::ok();
    Layout items;
    auto* object = prototype.getDynamicObject();

    if (object == nullptr || object->getProperties().isEmpty())
    {
        result = juce::Result::fail ("No data");
        return items;
    }

    const auto& properties = object->getProperties();

    if (properties.size() > maxMembers)
    {
        result = juce::Result::fail ("Too many members: " + juce::String (properties.size()) + " (at most " + juce::String (maxMembers) + ")");
        return items;
    }

    // Running byte position of the next member. For { gain: 0.5, note: 60, pan: [0.0, 0.0] } the
    // offsets are 0, 4 and 8, and the element takes 16 bytes.
    int offset = 0;

    for (const auto& p : properties)
    {
        const auto& value = p.value;
        const int type = layout_detail::getTypeCode (value);

        // The loop goes on after an illegal member, so a later failure replaces this text and the
        // item is still added.
        if (type == Illegal)
            result = juce::Result::fail ("illegal data type: \"" + value.toString() + "\"");

        const bool isArray = value.isArray();
        const int numValues = isArray ? value.size() : 1;

        // Replaces the message just set for strings and objects; a void value keeps the first one.
        if (! isArray && (value.isString() || value.isObject()))
            result = juce::Result::fail ("illegal type");

        const int numBytes = type == Illegal ? 0 : 4 * numValues;

        // Compares with the space left instead of adding to the offset. At offset 65532 one more
        // value fits, while an array of two fails and ends the list before that member.
        if (numBytes > maxElementBytes - offset)
        {
            result = juce::Result::fail ("Element too large: more than " + juce::String (maxElementBytes) + " bytes");
            return items;
        }

        items.add (new MemoryLayoutItem (allocator, p.name, type, offset, numValues, layout_detail::copyDefault (value)));
        offset += numBytes;
    }

    return items;
}

int LayoutBase::computeLayoutHash (const Layout& items)
{
    juce::String text;

    for (const auto& item : items)
        text << item->id.toString() << juce::String (item->type);

    // juce::String::hashCode's formula, in unsigned arithmetic so that wrapping is defined.
    juce::uint32 h = 0;

    // For a single integer member "a" the text is "a0": 97 first, then 31 * 97 + 48 = 3055.
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        h = 31u * h + (juce::uint32) t.getAndAdvance();

    return (int) h;
}

size_t LayoutBase::getElementSizeInBytes (const Layout& items) noexcept
{
    size_t n = 0;

    for (const auto& item : items)
        n += (size_t) item->getByteSize();

    return n;
}

// A linear search. Property names are unique within a prototype, so the first match is the sole
// one.
LayoutBase::MemoryLayoutItem* LayoutBase::findItem (const juce::Identifier& id) const
{
    for (const auto& item : layout)
        if (item->id == id)
            return item.get();

    return nullptr;
}

} // namespace quor::fixobj
