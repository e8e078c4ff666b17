#pragma once

#include "scripting_base/builtins/fixobj/Allocator.h"

#include <cstring>

namespace quor::fixobj
{

/** The memory layout of a prototype object, shared by a fixed-layout factory and by the
    objects, arrays and stacks it makes.

    Every member of the prototype becomes a slot of 4 bytes per value, in declaration
    order without gaps: an integer (signed 32 bit), a boolean (stored as the integer 0 or
    1) or a 32-bit float, chosen by the prototype's value (for an array by its first
    element, descending into nested arrays). Anything else is an illegal member that takes
    no memory and fails the layout. Values are converted on every write; nothing is
    clamped.

    The layout hash is juce::String::hashCode of the member names, each followed by its
    type code in decimal ("gain2note0" for a float gain and an integer note); the Math
    object's range conversions recognise range layouts by it, so the formula is fixed.

    Limits (so that one script line cannot take the host's memory): at most maxMembers
    members and maxElementBytes bytes per element; beyond them the layout fails.

    Threads: built once on the script thread; afterwards read by whatever thread runs the
    script holding the objects (the audio thread included), without locks.
*/
class LayoutBase
{
public:
    /** Type codes; they enter the layout hash, so the numbers are fixed. */
    enum Type
    {
        Integer = 0,
        Boolean = 1,
        Float = 2,
        Illegal = 3
    };

    static constexpr int maxMembers = 1024;
    static constexpr int maxElementBytes = 1 << 16;

    /** One member of the layout (reference-counted, shared by the factory and by everything
        it made). */
    struct MemoryLayoutItem : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<MemoryLayoutItem>;

        MemoryLayoutItem (Allocator::Ptr allocatorToUse, const juce::Identifier& memberId, int typeCode, int byteOffset,
                          int numValues, const juce::var& defaultValueToUse);

        /** 4 bytes per value for the three number types, 0 for an illegal member. */
        int getByteSize() const noexcept { return type == Illegal ? 0 : 4 * numElements; }

        /** Writes the member's default value into the element at elementData. A member of
            several values takes its default array only when it has exactly that many
            entries; a member of one value given as a one-entry array takes that entry.
            Copies bytes converted once, at construction: resetting allocates nothing and
            converts nothing. */
        void resetValue (juce::uint8* elementData) const noexcept;

        /** Whether resetValue writes all of the member's bytes. */
        bool hasDefaultBytes() const noexcept { return numDefaultBytes == getByteSize(); }

        /** One stored value, converted by type (illegal: nothing written). The address
            must be 4-byte aligned. */
        static void writeValue (int type, juce::uint8* address, const juce::var& value) noexcept;

        /** An int, a bool (stored integer not 0), the double of the stored float, or void
            for an illegal member. */
        static juce::var readValue (int type, const juce::uint8* address);

        juce::Identifier id;
        int type = Illegal;
        int offset = 0;
        int numElements = 1;
        juce::var defaultValue;
        Allocator::Ptr allocator;

    private:
        /** The stored form of the default (empty when the default writes nothing). */
        juce::HeapBlock<juce::uint8> defaultBytes;
        int numDefaultBytes = 0;
    };

    using Layout = juce::Array<MemoryLayoutItem::Ptr>;

    LayoutBase() = default;
    virtual ~LayoutBase();

    /** The member items of a prototype object, with the result failed (and its text
        replaced by each later failure) for "No data", an illegal member ("illegal type" for
        a string or object, "illegal data type: " and the quoted value otherwise) or a
        layout beyond the limits. A failed member stays in the list. */
    static Layout createLayout (Allocator::Ptr allocator, const juce::var& prototype, juce::Result& result);

    /** The hash of a member list (see the class notes). */
    static int computeLayoutHash (const Layout& items);

    /** The sum of the member sizes. */
    static size_t getElementSizeInBytes (const Layout& items) noexcept;
    size_t getElementSizeInBytes() const noexcept { return getElementSizeInBytes (layout); }

    int getLayoutHash() const noexcept { return layoutHash; }

    /** The member of that name, or null. */
    MemoryLayoutItem* findItem (const juce::Identifier& id) const;

    /** Copies an element's bytes (a multiple of 4, as every element size is) word by word:
        elements are a few words long, and a library call would cost more than the copy.
        Source and target are distinct elements, or the same one. */
    static void copyElement (juce::uint8* target, const juce::uint8* source, size_t numBytes) noexcept
    {
        for (size_t i = 0; i + 4 <= numBytes; i += 4)
        {
            juce::uint32 word;
            std::memcpy (&word, source + i, 4);
            std::memcpy (target + i, &word, 4);
        }
    }

    Allocator::Ptr allocator;
    Layout layout;
    int layoutHash = 0;
    juce::Result initialisationResult = juce::Result::ok();

    JUCE_DECLARE_WEAK_REFERENCEABLE (LayoutBase)
};

} // namespace quor::fixobj
