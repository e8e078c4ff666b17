/*
 * Keeps a fixed number of fixed-layout elements in one allocator block and lets scripts search,
 * sort, fill, copy and encode them, with a counting stack built on top. Script calls enter through
 * small wrapper functions that the constructors register. init has to run before
 * setCompareFunction, whose check of the search keys needs the element size. Slot copies and sorts
 * end in updateSlotData, which keeps slotData and numSlotsOutOfPlace in step with the element
 * objects. findCounted depends on both when it chooses between stepping through the block, reading
 * slot by slot and calling the compare function.
 */
#include "scripting_base/builtins/fixobj/Array.h"

#include "scripting_base/builtins/InPlaceSort.h"
#include "scripting_base/builtins/fixobj/Factory.h"
#include "scripting_base/debug/EngineDebugEntries.h"
#include "tools/complex_data/VariantBuffer.h"

namespace quor::fixobj
{

namespace array_wrappers
{
    using V = juce::var;

    // Precondition for both casts: o is an object of that class, which holds because the
    // constructors register these wrappers on the object being built. The stack wrappers must
    // therefore be registered by Stack only.
    Array& array (ApiClass* o) { return *static_cast<Array*> (o); }
    Stack& stack (ApiClass* o) { return *static_cast<Stack*> (o); }

    V indexOf (ApiClass* o, V v)        { return array (o).indexOf (v); }
    V contains (ApiClass* o, V v)       { return array (o).contains (v); }
    V fill (ApiClass* o, V v)           { array (o).fill (v); return V::undefined(); }
    V clear (ApiClass* o)               { array (o).clear(); return V::undefined(); }
    V copy (ApiClass* o, V name, V t)   { return array (o).copy (name.toString(), t); }
    V size (ApiClass* o)                { return array (o).size(); }
    V sort (ApiClass* o)                { array (o).sort(); return V::undefined(); }
    V toBase64 (ApiClass* o)            { return array (o).toBase64(); }
    V fromBase64 (ApiClass* o, V text)  { return array (o).fromBase64 (text.toString()); }

    V insert (ApiClass* o, V v)         { return stack (o).insert (v); }
    V remove (ApiClass* o, V v)         { return stack (o).remove (v); }
    V removeElement (ApiClass* o, V i)  { return stack (o).removeElement (toIntSaturating (i)); }
    V isEmpty (ApiClass* o)             { return stack (o).isEmpty(); }
    V set (ApiClass* o, V v)            { stack (o).set (v); return V::undefined(); }
    V clearQuick (ApiClass* o)          { stack (o).clearQuick(); return V::undefined(); }

    /** Whether a text is exactly what juce::MemoryBlock::toBase64Encoding writes for numBytes
        bytes: the count, ".", then ((numBytes * 8) + 5) / 6 characters of its alphabet. JUCE's
        decoder trusts the count and skips foreign characters, so junk behind the right count
        would decode into the block; it is refused here before anything is decoded. */
    bool isBase64OfSize (const juce::String& text, juce::int64 numBytes)
    {
        // For 4 bytes the text has to begin with "4.", so a text made for another block size fails
        // here, before its characters are looked at.
        const auto prefix = juce::String (numBytes) + ".";

        if (! text.startsWith (prefix))
            return false;

        // Six bits per character, rounded up: 4 bytes are 32 bits, and (32 + 5) / 6 gives 6
        // characters. An empty block gives 0 characters, so only "0." is accepted for it.
        const auto expectedChars = ((numBytes * 8) + 5) / 6;
        const auto encoded = text.getCharPointer() + prefix.length();
        static const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");

        juce::int64 n = 0;

        // The count is tested before the character is read, so an overlong text is refused at its
        // first surplus character instead of being walked to its end.
        for (auto c = encoded; ! c.isEmpty(); ++n)
            if (n >= expectedChars || ! alphabet.containsChar (c.getAndAdvance()))
                return false;

        // A text that is too short leaves the loop without a refusal and is caught by this
        // comparison.
        return n == expectedChars;
    }
} // namespace array_wrappers

//==============================================================================
Array::Array (ScriptObjectOwner* owner, int numElements)
    : ConstScriptingObject (owner, 1),
      length (juce::jmax (0, numElements))
{
    using namespace array_wrappers;

    addConstant ("length", length);

    addFunction1 ("indexOf", array_wrappers::indexOf);
    addFunction1 ("contains", array_wrappers::contains);
    addFunction1 ("fill", array_wrappers::fill);
    addFunction ("clear", array_wrappers::clear);
    addFunction2 ("copy", array_wrappers::copy);
    addFunction ("size", array_wrappers::size);
    addFunction ("sort", array_wrappers::sort);
    addFunction ("toBase64", array_wrappers::toBase64);
    addFunction1 ("fromBase64", array_wrappers::fromBase64);
}

Array::~Array() = default;

// Binds the array to its memory. The order matters: sizes first, then the block, then the default
// element, then the element objects, whose slot entries updateSlotData compares with addresses in
// the block.
void Array::init (Factory& factory)
{
    allocator = factory.allocator;
    layout = factory.layout;
    layoutHash = factory.getLayoutHash();
    elementSize = (juce::int64) getElementSizeInBytes();
    // Multiplied in 64 bits because elementSize is a juce::int64: 64 bytes times 100,000,000 slots
    // is 6,400,000,000, more than an int can hold.
    totalBytes = elementSize * length;

    // With no slots or an empty layout, data stays null and elements stays empty, while length can
    // still be above 0. Loops elsewhere therefore go by elements.size() or look the element up
    // with a checked index.
    if (totalBytes == 0)
        return;

    data = allocator->allocate ((size_t) totalBytes);
    elements.ensureStorageAllocated (length);

    // A single member without default bytes rules out the ready-made default element, because
    // copying a whole element would also overwrite the bytes that have no default. resetSlot then
    // goes through the element object instead.
    bool defaultsCoverTheElement = true;

    for (const auto& item : layout)
        defaultsCoverTheElement = defaultsCoverTheElement && item->hasDefaultBytes();

    if (defaultsCoverTheElement)
    {
        defaultElement.allocate ((size_t) elementSize, true);

        for (const auto& item : layout)
            item->resetValue (defaultElement.get());
    }

    slotData.allocate ((size_t) length, true);
    // Matches the zeroed slotData, where no null entry equals its place. Each updateSlotData call
    // below then takes one off, so three slots count 3, 2, 1, 0 if every element is bound to its
    // own place.
    numSlotsOutOfPlace = length; // every slot starts empty, then takes its place below

    for (int i = 0; i < length; ++i)
    {
        auto* e = new ObjectReference();
        // The array takes its reference before init runs, so a counted pointer made and dropped on
        // the way could not delete the new element.
        elements.add (e);
        e->init (this, data + (juce::int64) i * elementSize);
        updateSlotData (i);
    }
}

// Has to follow anything that may change which object sits in a slot or which memory that object
// points to. The index must be valid, as neither the element nor the entry is checked.
void Array::updateSlotData (int index) noexcept
{
    auto* e = elements.getObjectPointerUnchecked (index);
    auto* place = data + (juce::int64) index * elementSize;
    // Read before the entry is overwritten, since the counter is adjusted by the difference
    // between the old state and the new one.
    const bool wasOutOfPlace = slotData[index] != place;

    // An element of another size gets null, so the key searches never read its bytes with this
    // layout's offsets; they ask the compare function for that slot.
    slotData[index] = e->data != nullptr && (juce::int64) e->elementSize == elementSize ? e->data : nullptr;
    // A slot leaving its place adds 1, one coming back subtracts 1, and one that stays in or out
    // changes nothing. Sorting back into block order can thus bring the count to 0 again and
    // re-enable the block search.
    numSlotsOutOfPlace += (slotData[index] != place ? 1 : 0) - (wasOutOfPlace ? 1 : 0);
}

void Array::resetSlot (int index) noexcept
{
    auto* e = elements.getObjectPointerUnchecked (index);

    // slotData is written to rather than the slot's place in the block, because after a sort the
    // element in this slot owns bytes elsewhere in the block.
    if (defaultElement != nullptr && slotData[index] != nullptr && e->isValid())
        copyElement (slotData[index], defaultElement.get(), (size_t) elementSize);
    else
        e->resetToDefault();
}

bool Array::copyIntoSlot (int index, const ObjectReference& source)
{
    auto* e = elements.getObjectPointer (index);

    if (e == nullptr)
        return false;

    // The slot entry is refreshed even when the copy is refused, so it reflects the element's
    // present memory whatever copyFrom did.
    const bool copied = e->copyFrom (source);
    updateSlotData (index);
    return copied;
}

void Array::clear()
{
    for (int i = 0; i < elements.size(); ++i)
        resetSlot (i);
}

namespace array_search
{
    /** The search over slots when every key is one value: the probe's values are read once
        and the key loop has a fixed length, so it unrolls. */
    template <int NumKeys>
    int findScalarKeys (const Array::SearchKeys& k, juce::uint8* const* slots, const juce::uint8* block, juce::int64 stride, int n,
                        const juce::uint8* probe, const ObjectReference::CompareFunction& compare,
                        const juce::ReferenceCountedArray<ObjectReference>& elements, const ObjectReference& object)
    {
        using comparator_detail::readAt;

        // Local copies with a size known at compile time keep the inner loops free of reads
        // through k.
        int offsets[NumKeys], types[NumKeys];
        juce::int32 probeInts[NumKeys];
        float probeFloats[NumKeys];

        for (int key = 0; key < NumKeys; ++key)
        {
            offsets[key] = k.keys[key].offset;
            types[key] = k.keys[key].type;
            // A bool is read as one byte and widened, so the three bytes behind it play no part in
            // the comparison.
            probeInts[key] = types[key] == LayoutBase::Boolean ? (juce::int32) readAt<bool> (probe + offsets[key])
                                                               : readAt<juce::int32> (probe + offsets[key]);
            // Filled for every key but used for Float keys only. Reading four bytes is within
            // bounds for a bool too, because SearchKeys::add counts four bytes for each value and
            // the caller has checked the probe for bytesNeeded.
            probeFloats[key] = readAt<float> (probe + offsets[key]);
        }

        bool allIntegers = true;

        for (int key = 0; key < NumKeys; ++key)
            allIntegers = allIntegers && types[key] == LayoutBase::Integer;

        // Integer keys only (the usual case): plain word comparisons, no type branches.
        const auto differsInIntegers = [&] (const juce::uint8* d) noexcept
        {
            unsigned int differ = 0;

            for (int key = 0; key < NumKeys; ++key)
                differ |= (unsigned int) (readAt<juce::int32> (d + offsets[key]) != probeInts[key]);

            return differ != 0;
        };

        // block is non-null only while every slot is in its place, so element i is at block + i *
        // stride and no entry needs a null test. With a stride of 12, element 2 starts at byte 24.
        if (allIntegers && block != nullptr)
        {
            for (int i = 0; i < n; ++i)
                if (! differsInIntegers (block + (juce::int64) i * stride))
                    return i;

            return -1;
        }

        const auto differs = [&] (const juce::uint8* d) noexcept
        {
            unsigned int differ = 0;

            for (int key = 0; key < NumKeys; ++key)
            {
                const auto* at = d + offsets[key];

                if (types[key] == LayoutBase::Float)
                {
                    // Compared as floats and not as words, so that 0.0 and -0.0, whose bits
                    // differ, count as equal just as they do with a less-than comparator.
                    const float x = readAt<float> (at);
                    differ |= (unsigned int) (x < probeFloats[key]) | (unsigned int) (probeFloats[key] < x);
                }
                else if (types[key] == LayoutBase::Integer)
                    differ |= (unsigned int) (readAt<juce::int32> (at) != probeInts[key]);
                else if (types[key] == LayoutBase::Boolean)
                    differ |= (unsigned int) ((juce::int32) readAt<bool> (at) != probeInts[key]);
            }

            return differ != 0;
        };

        // Every slot in its place: the block itself, element after element.
        if (block != nullptr)
        {
            for (int i = 0; i < n; ++i)
                if (! differs (block + (juce::int64) i * stride))
                    return i;

            return -1;
        }

        // Reached when at least one slot is out of place. Going by slot keeps the answer in script
        // order: after a sort, the returned index is the position in elements, not the position in
        // the block.
        for (int i = 0; i < n; ++i)
        {
            const auto* d = slots[i];

            // A null entry has no bytes that fit the keys, so this one slot is decided by the
            // compare function, where 0 means equal.
            if (d == nullptr ? compare (*elements.getObjectPointerUnchecked (i), object) == 0 : ! differs (d))
                return i;
        }

        return -1;
    }

    template <typename T>
    int typeCodeOf() noexcept
    {
        if constexpr (std::is_same_v<T, float>)
            return LayoutBase::Float;
        else if constexpr (std::is_same_v<T, bool>)
            return LayoutBase::Boolean;
        else
            return LayoutBase::Integer;
    }

    // The unnamed pointer is only a tag that selects the overload and its template argument; it is
    // never read. target() gives null unless the function holds exactly this comparator type, and
    // then k is left untouched.
    template <typename T>
    bool getKeys (const ObjectReference::CompareFunction& f, Array::SearchKeys& k, ObjectReference::NumberComparator<T>*)
    {
        auto* c = f.target<ObjectReference::NumberComparator<T>>();

        if (c != nullptr)
            k.add (c->offset, typeCodeOf<T>(), c->numElements);

        return c != nullptr;
    }

    template <int N>
    bool getKeys (const ObjectReference::CompareFunction& f, Array::SearchKeys& k, ObjectReference::MultiComparator<N>*)
    {
        auto* c = f.target<ObjectReference::MultiComparator<N>>();

        // Each key is packed in one number: offset in the low 16 bits, type in the next 8, number
        // of values in the top 8. For example 0x03010008 unpacks to offset 8, type code 1 and 3
        // values.
        if (c != nullptr)
            for (auto key : c->keys)
                k.add ((int) (key & 0xffffu), (int) ((key >> 16) & 0xffu), (int) (key >> 24));

        return c != nullptr;
    }

    /** The keys of a member comparator held by the function; false for other functions. */
    bool findSearchKeys (const ObjectReference::CompareFunction& f, Array::SearchKeys& k)
    {
        using R = ObjectReference;
        // A function holds one target type, so at most one call adds keys and the rest are skipped
        // once it has. The largest comparator listed has 4 keys, which is the capacity of
        // SearchKeys::keys; a larger one would need more room there.
        return getKeys (f, k, (R::MultiComparator<2>*) nullptr) || getKeys (f, k, (R::MultiComparator<3>*) nullptr)
            || getKeys (f, k, (R::MultiComparator<4>*) nullptr) || getKeys (f, k, (R::NumberComparator<juce::int32>*) nullptr)
            || getKeys (f, k, (R::NumberComparator<float>*) nullptr) || getKeys (f, k, (R::NumberComparator<bool>*) nullptr);
    }
} // namespace array_search

// Must be called after init, because elementSize is still 0 before it and any comparator with keys
// would be turned down for key searches.
void Array::setCompareFunction (const CompareFunction& f)
{
    compareFunction = f;
    // Emptied first because add appends: keys left from the previous function would otherwise stay
    // in the comparison and could overrun the array of four.
    searchKeys = {};
    // Keys that reach past the end of an element are not used for direct reads; searches then fall
    // back to the compare function. A key at offset 8 with 2 values needs 16 bytes, so a 12-byte
    // element fails the test.
    searchByKeys = array_search::findSearchKeys (f, searchKeys) && searchKeys.bytesNeeded <= elementSize;
    keysAreScalar = true;

    for (int k = 0; k < searchKeys.numKeys; ++k)
        keysAreScalar = keysAreScalar && searchKeys.keys[k].numElements == 1;
}

// Picks the cheapest search that is valid for the present state; each of them returns the lowest
// matching slot.
int Array::findCounted (const ObjectReference* object) const
{
    if (object == nullptr || ! compareFunction)
        return -1;

    // size() is virtual, so a stack searches its counted elements only. The second bound covers an
    // empty layout, where length can exceed the number of element objects.
    const int n = juce::jmin (size(), elements.size());

    // Member comparators: equality read straight from the slots' bytes. A slot without them
    // (its element not valid, or a view of memory of another size) asks the comparator.
    if (searchByKeys && object->holdsBytes (0, searchKeys.bytesNeeded))
    {
        const auto* probe = object->data;

        if (keysAreScalar)
        {
            auto* const* slots = slotData.get();
            // A single slot out of place is enough to give up the block walk, since a position in
            // the block would no longer name the right slot.
            const auto* block = numSlotsOutOfPlace == 0 ? data : nullptr;
            const auto& k = searchKeys;

            switch (k.numKeys)
            {
                case 1: return array_search::findScalarKeys<1> (k, slots, block, elementSize, n, probe, compareFunction, elements, *object);
                case 2: return array_search::findScalarKeys<2> (k, slots, block, elementSize, n, probe, compareFunction, elements, *object);
                case 3: return array_search::findScalarKeys<3> (k, slots, block, elementSize, n, probe, compareFunction, elements, *object);
                case 4: return array_search::findScalarKeys<4> (k, slots, block, elementSize, n, probe, compareFunction, elements, *object);
                default: break;
            }
        }

        // Keys with several values, such as an array member, are compared value by value here,
        // with the same per-slot fallback for null entries.
        for (int i = 0; i < n; ++i)
        {
            const auto* d = slotData[i];

            if (d != nullptr ? searchKeys.equal (d, probe) : compareFunction (*elements.getObjectPointerUnchecked (i), *object) == 0)
                return i;
        }

        return -1;
    }

    // The general case, for script functions and other comparators without keys, and for a probe
    // too short for the keys. It costs one call per element until a match.
    for (int i = 0; i < n; ++i)
        if (compareFunction (*elements.getObjectPointerUnchecked (i), *object) == 0)
            return i;

    return -1;
}

int Array::indexOf (const juce::var& value) const
{
    return findCounted (ObjectReference::fromVar (value));
}

void Array::fill (const juce::var& value)
{
    if (auto* source = ObjectReference::fromVar (value))
    {
        for (int i = 0; i < elements.size(); ++i)
            copyIntoSlot (i, *source);
    }
    else
    {
        // Virtual: on a stack this runs Stack::clear, so filling with something that is no fixed
        // object also sets its count to 0. Filling with a fixed object leaves the count alone.
        clear();
    }
}

bool Array::copy (const juce::String& memberName, const juce::var& target)
{
    auto* item = memberName.isEmpty() ? nullptr : findItem (juce::Identifier (memberName));

    if (item == nullptr || item->type == Illegal)
    {
        raiseScriptError ("Can't find property " + memberName);
        // From here on valueOf gives void for every slot, so the target is still written to its
        // full length.
        item = nullptr;
    }

    // An array member gives its first value.
    const auto valueOf = [this, item] (int slot) -> juce::var
    {
        auto* e = elements.getObjectPointer (slot);

        // Four bytes are required because one value of a member is read; an element without them
        // yields void instead of a read beyond its memory.
        if (item == nullptr || e == nullptr || ! e->holdsBytes (item->offset, 4))
            return {};

        return MemoryLayoutItem::readValue (item->type, e->data + item->offset);
    };

    if (auto* buffer = VariantBuffer::fromVar (target))
    {
        if (buffer->size != length)
            raiseScriptError ("buffer size mismatch");

        // A slot beyond a smaller buffer fails with the buffer's own error, which ends the copy.
        for (int i = 0; i < length; ++i)
            buffer->setSample (i, toFloatNarrowing ((double) valueOf (i)));

        return true;
    }

    if (auto* values = target.getArray())
    {
        values->ensureStorageAllocated (length);

        for (int i = 0; i < length; ++i)
        {
            // Existing entries are overwritten and missing ones appended, so the script's array
            // object is kept. With 3 slots, a target of 5 entries keeps its last two and a target
            // of 1 grows to 3.
            if (i < values->size())
                values->set (i, valueOf (i));
            else
                values->add (valueOf (i));
        }

        return true;
    }

    return false;
}

void Array::sort()
{
    // Without a compare function there is no order to sort by, and calling an empty std::function
    // would throw.
    if (! compareFunction)
        return;

    // For a stack only the counted elements are sorted; the slots behind them stay where they are.
    const int n = juce::jmin (size(), elements.size());
    auto& compare = compareFunction;

    // The element objects change places; the bytes in the block stay where they are.
    inPlaceSort (elements.begin(), n, [&compare] (ObjectReference* a, ObjectReference* b)
    {
        return compare (*a, *b) < 0;
    });

    // The objects took their memory along, so every sorted slot's entry is stale now. If values
    // 30, 10, 20 were sorted, slot 0 points at the block's second element, and all three slots
    // count as out of place.
    for (int i = 0; i < n; ++i)
        updateSlotData (i);
}

juce::String Array::toBase64() const
{
    return juce::MemoryBlock (data, (size_t) totalBytes).toBase64Encoding();
}

bool Array::fromBase64 (const juce::String& text)
{
    if (! array_wrappers::isBase64OfSize (text, totalBytes))
        return false;

    juce::MemoryBlock decoded;

    // Decoding goes into a temporary block first, so a failure leaves the array's memory as it
    // was.
    if (! decoded.fromBase64Encoding (text) || (juce::int64) decoded.getSize() != totalBytes)
        return false;

    // The bytes land in block order, while the element objects keep their order and addresses.
    // After a sort, slot 0 therefore shows whatever arrived at its element's place, and slotData
    // needs no refresh.
    if (totalBytes > 0)
        std::memcpy (data, decoded.getData(), (size_t) totalBytes);

    return true;
}

juce::var Array::getAssignedValue (int index) const
{
    // The value refers to the element object itself, not to a copy, so a script that keeps it sees
    // later changes to that element.
    if (auto* e = elements.getObjectPointer (index))
        return juce::var (e);

    return {};
}

void Array::assign (int index, juce::var newValue)
{
    // Values that are no fixed object are ignored, and a bad index is turned down in copyIntoSlot;
    // neither is reported to the script.
    if (auto* source = ObjectReference::fromVar (newValue))
        copyIntoSlot (index, *source);
}

void Array::writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces)
{
    const Whitespace ws (out, indentLevel, allOnOneLine);
    out << ws.indent << "[" << ws.newLine;

    // Only counted elements are written, so an empty stack gives just the two brackets.
    const int n = juce::jmin (size(), elements.size());

    for (int i = 0; i < n; ++i)
    {
        elements.getObjectPointerUnchecked (i)->writeAsJSON (out, indentLevel + 1, allOnOneLine, maximumDecimalPlaces);

        if (i < n - 1)
            out << ",";
    }

    out << ws.indent << "]" << ws.newLine;
}

juce::Identifier Array::getObjectName() const
{
    static const juce::Identifier id ("FixObjectArray");
    return id;
}

DebugInformationBase* Array::getChildElement (int index)
{
    if (! juce::isPositiveAndBelow (index, length))
        return nullptr;

    // Read through a weak reference: the entry shows void once the array is gone.
    return new LambdaValueInformation (AssignableObject::IndexedValue (this, index), "%PARENT%[" + juce::String (index) + "]", {},
                                       DebugInformation::Variables, {});
}

//==============================================================================
namespace stack_detail
{
    // One maker shared by all stacks. It stays null until setViewerFactory is called, and stacks
    // have no popup until then.
    Stack::ViewerFactory viewerFactory = nullptr;
}

Stack::Stack (ScriptObjectOwner* owner, int numElements)
    : Array (owner, numElements)
{
    // "size", "indexOf", "contains" and "clear" come twice: each wrapper calls the virtual
    // operation, which is the stack's.
    addFunction1 ("insert", array_wrappers::insert);
    addFunction1 ("remove", array_wrappers::remove);
    addFunction1 ("removeElement", array_wrappers::removeElement);
    addFunction ("size", array_wrappers::size);
    addFunction1 ("indexOf", array_wrappers::indexOf);
    addFunction1 ("contains", array_wrappers::contains);
    addFunction ("isEmpty", array_wrappers::isEmpty);
    addFunction1 ("set", array_wrappers::set);
    addFunction ("clear", array_wrappers::clear);
    addFunction ("clearQuick", array_wrappers::clearQuick);
}

Stack::~Stack() = default;

// Resets every slot, counted or not, before the count drops to 0; clearQuick only drops the count
// and leaves the old bytes in place.
void Stack::clear()
{
    Array::clear();
    position = 0;
}

bool Stack::insert (const juce::var& value)
{
    auto* source = ObjectReference::fromVar (value);

    // The duplicate test sees counted elements only, and without a compare function it finds none.
    // A stack with no element objects is refused here, before position is used as an index.
    if (source == nullptr || elements.isEmpty() || findCounted (source) != -1)
        return false;

    if (! copyIntoSlot (position, *source))
        return false;

    // With length 4 the first three inserts fill slots 0 to 2 and position stops at 3. Further
    // inserts overwrite slot 3, which is never counted, so position always names an existing slot.
    position = juce::jmin (length - 1, position + 1);
    return true;
}

bool Stack::remove (const juce::var& value)
{
    const int index = indexOf (value);
    return index != -1 && removeElement (index);
}

bool Stack::removeElement (int index)
{
    if (! juce::isPositiveAndBelow (index, position))
        return false;

    // Lowered first, so that position names the last counted slot. With 3 elements, removing index
    // 0 copies slot 2 into slot 0, resets slot 2 and leaves a count of 2. Bytes move and objects
    // stay, so a script holding element 0 now sees the moved values.
    --position;
    copyIntoSlot (index, *elements.getObjectPointerUnchecked (position));
    resetSlot (position);
    return true;
}

void Stack::set (const juce::var& value)
{
    auto* source = ObjectReference::fromVar (value);

    if (source == nullptr || elements.isEmpty())
        return;

    // An element that compares equal is overwritten, so members the compare function does not look
    // at are updated while the count stays the same.
    if (const int index = findCounted (source); index != -1)
    {
        copyIntoSlot (index, *source);
        return;
    }

    // Unlike insert, a full stack is left unchanged: with length 4 and position 3 nothing is
    // written. position advances only if the copy succeeded.
    if (position < length - 1 && copyIntoSlot (position, *source))
        ++position;
}

juce::Identifier Stack::getObjectName() const
{
    static const juce::Identifier id ("FixObjectStack");
    return id;
}

void Stack::setViewerFactory (ViewerFactory factory) noexcept
{
    stack_detail::viewerFactory = factory;
}

juce::Component* Stack::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    return stack_detail::viewerFactory != nullptr ? stack_detail::viewerFactory (*this) : nullptr;
}

} // namespace quor::fixobj
