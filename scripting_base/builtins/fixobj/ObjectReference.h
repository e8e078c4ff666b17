#pragma once

#include "scripting_base/builtins/ExactType.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/builtins/ObjectWithJSONConverter.h"
#include "scripting_base/builtins/fixobj/LayoutBase.h"
#include "scripting_base/debug/DebugableObject.h"
#include "tools/helpers/SaturatingConversions.h"

#include <array>
#include <cstring>
#include <functional>
#include <typeinfo>

namespace quor::fixobj
{

/** The script's view of one element of fixed-layout memory ("FixObject"): the layout, the
    address of the element and the owner that bound it (the factory for "create", the array
    or stack for their elements), with one member reference per member. Scripts read and
    write members with the dot syntax (obj.gain = 0.5) and index array members
    (obj.steps[3] = 1); every access converts between a script value and 4 bytes in place
    and allocates nothing.

    The object holds the allocator, so the memory it was bound to lives as long as it does.
    Its owner is held weakly: once the owner is gone the object is not valid; its member
    references still read and write the memory they were made with. A copy into an object
    that is not valid makes it a second view of the source's memory.

    Threads: used on the thread that runs the script holding it (the audio thread
    included); no locks, reference counts are the only atomics.
*/
class ObjectReference final : public LayoutBase,
                        public juce::ReferenceCountedObject,
                        public DebugableObjectBase,
                        public ObjectWithJSONConverter
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ObjectReference>;

    /** The compare-function contract of fixed objects: negative when a is ordered before b,
        0 when the two count as equal (that is how searches find an element), positive
        otherwise. The comparators take the objects by reference: searching and sorting
        touch no reference count. */
    using CompareFunction = std::function<int (const ObjectReference&, const ObjectReference&)>;

    /** One member (or one value of an array member) of a fixed object ("FixObjectMember").
        A whole array member reads as the member reference itself, so scripts index it. */
    class MemberReference : public juce::ReferenceCountedObject,
                            public AssignableObject,
                            public DebugableObjectBase
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<MemberReference>;

        /** index -1 is the whole member; a whole member of several values makes one child
            reference per value. */
        MemberReference (MemoryLayoutItem::Ptr item, juce::uint8* elementData, int index);

        /** The stored value by type; the reference itself for a whole array member; void
            without memory. */
        juce::var getValue() const;

        /** Stores the value converted by type; a whole array member is not written. */
        void setValue (const juce::var& value);

        bool isWholeArrayMember() const noexcept { return index == -1 && item->numElements > 1; }

        // AssignableObject: the values of an array member; indices outside read void and
        // write nothing.
        juce::var getAssignedValue (int valueIndex) const override;
        void assign (int valueIndex, juce::var newValue) override;
        int getCachedIndex (const juce::var& indexValue) const override { return toIntSaturating (indexValue); }

        // The debugger's view.
        juce::Identifier getObjectName() const override;
        juce::String getDebugName() const override { return "%PARENT%." + item->id.toString(); }
        juce::String getDebugDataType() const override;
        juce::String getDebugValue() const override;
        int getNumChildElements() const override { return children.isEmpty() ? -1 : children.size(); }
        DebugInformationBase* getChildElement (int childIndex) override;

        MemoryLayoutItem::Ptr item;
        juce::ReferenceCountedArray<MemberReference> children;
        juce::uint8* data = nullptr;
        int index = -1;

    private:
        juce::uint8* getAddress() const noexcept { return data + item->offset + 4 * juce::jmax (0, index); }
    };

    /** A compare function over one member of type T (juce::int32 for integers, bool for
        booleans, float for floats): the scalar form compares the values, the array form
        the values in turn until one differs. Ascending; floats of which neither is smaller
        count as equal. Keeps a byte offset and a value count (no heap memory). An object
        whose element does not hold the member (another layout, no memory) is ordered by
        its identity, so nothing is read outside an element. */
    template <typename T>
    struct NumberComparator
    {
        int operator() (const ObjectReference& a, const ObjectReference& b) const noexcept;

        int offset = 0;
        int numElements = 1;
    };

    /** A compare function over 2 to 4 members in turn: each key is the member's byte offset
        (16 bits), type code (8 bits) and value count (8 bits); the first key that differs
        decides. Trivially copyable, so the std::function holding it needs no heap memory. */
    template <int NumKeys>
    struct MultiComparator
    {
        int operator() (const ObjectReference& a, const ObjectReference& b) const noexcept;

        static juce::uint32 makeKey (int offset, int type, int numElements) noexcept
        {
            return (juce::uint32) offset | ((juce::uint32) type << 16) | ((juce::uint32) numElements << 24);
        }

        std::array<juce::uint32, NumKeys> keys {};
    };

    /** Unbound: no memory, no owner, element size 0, result "uninitialised". */
    ObjectReference();
    ~ObjectReference() override;

    /** Binds the object to the owner's layout and to the element at elementData, writing
        every member's default value. Called once, right after construction. */
    void init (LayoutBase* ownerLayout, juce::uint8* elementData);

    /** The member reference of that name, or null. */
    MemberReference* getMember (const juce::Identifier& name) const;

    /** Copies the source's element into this one (both valid). Refused (false, nothing
        copied) when the two layouts differ, since the source's element may be shorter.
        A source that is not valid invalidates this object; when this object is not valid it
        becomes a second view of the source's memory. Never allocates. */
    bool copyFrom (const ObjectReference& source);

    /** Writes every member's default value (only while valid). */
    void resetToDefault();

    /** Drops memory and owner; the result becomes "uninitialised". */
    void invalidate();

    /** The owner is alive and there is memory. */
    bool isValid() const noexcept { return owner.get() != nullptr && data != nullptr; }

    /** Whether the element holds numBytes bytes from the byte offset on. */
    bool holdsBytes (int byteOffset, int numBytes) const noexcept
    {
        return data != nullptr && byteOffset >= 0 && (juce::uint64) byteOffset + (juce::uint64) numBytes <= elementSize;
    }

    /** "{", then per member its quoted name, ": " and its value (an integer in decimal, a
        boolean as 1 or 0, a float as number code text, an array member as 0), then "}",
        with the line breaks and indentation of ObjectWithJSONConverter. */
    void writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    /** The fixed object a value holds, or null (one type comparison: the class is final). */
    static ObjectReference* fromVar (const juce::var& v) noexcept
    {
        auto* o = v.getObject();
        return isExactType<ObjectReference> (o) ? static_cast<ObjectReference*> (o) : nullptr;
    }

    // The debugger's view: one child per member.
    juce::Identifier getObjectName() const override;
    int getNumChildElements() const override { return members.size(); }
    DebugInformationBase* getChildElement (int index) override;

    juce::uint64 elementSize = 0;
    juce::uint8* data = nullptr;
    juce::WeakReference<LayoutBase> owner;
    juce::NamedValueSet members;
};

//==============================================================================
namespace comparator_detail
{
    template <typename T>
    inline T readAt (const juce::uint8* address) noexcept
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            juce::int32 i;
            std::memcpy (&i, address, sizeof (i));
            return i != 0;
        }
        else
        {
            T v;
            std::memcpy (&v, address, sizeof (v));
            return v;
        }
    }

    template <typename T>
    inline int compareValues (const juce::uint8* a, const juce::uint8* b, int numElements) noexcept
    {
        for (int i = 0; i < numElements; ++i)
        {
            const auto x = readAt<T> (a + 4 * i), y = readAt<T> (b + 4 * i);

            if (x < y)
                return -1;

            if (y < x)
                return 1;
        }

        return 0;
    }

    /** The order of objects whose elements cannot be compared: by identity. */
    inline int compareIdentity (const ObjectReference& a, const ObjectReference& b) noexcept
    {
        return &a == &b ? 0 : (&a < &b ? -1 : 1);
    }

    template <typename T>
    inline int compareMember (const ObjectReference& a, const ObjectReference& b, int offset, int numElements) noexcept
    {
        const int n = juce::jmax (1, numElements);

        if (! a.holdsBytes (offset, 4 * n) || ! b.holdsBytes (offset, 4 * n))
            return compareIdentity (a, b);

        return compareValues<T> (a.data + offset, b.data + offset, n);
    }
} // namespace comparator_detail

template <typename T>
int ObjectReference::NumberComparator<T>::operator() (const ObjectReference& a, const ObjectReference& b) const noexcept
{
    return comparator_detail::compareMember<T> (a, b, offset, numElements);
}

template <int NumKeys>
int ObjectReference::MultiComparator<NumKeys>::operator() (const ObjectReference& a, const ObjectReference& b) const noexcept
{
    using namespace comparator_detail;

    for (auto key : keys)
    {
        const int offset = (int) (key & 0xffffu);
        const int type = (int) ((key >> 16) & 0xffu);
        const int numElements = (int) (key >> 24);
        int r = 0;

        switch (type)
        {
            case LayoutBase::Integer: r = compareMember<juce::int32> (a, b, offset, numElements); break;
            case LayoutBase::Boolean: r = compareMember<bool> (a, b, offset, numElements); break;
            case LayoutBase::Float:   r = compareMember<float> (a, b, offset, numElements); break;
            default: break;
        }

        if (r != 0)
            return r;
    }

    return 0;
}

} // namespace quor::fixobj
