#pragma once

#include "scripting_base/builtins/fixobj/ObjectReference.h"

namespace quor::fixobj
{

class Factory;

/** "FixObjectArray" (factory.createArray (n)): a fixed number of fixed objects in one memory
    block allocated at creation; element i lives at block + i * element size. Scripts index
    it (arr[i] reads the element object, arr[i] = obj copies obj's bytes into slot i),
    iterate it with for-in loops and call its methods: "indexOf", "contains", "fill",
    "clear", "copy", "size", "sort", "toBase64", "fromBase64"; constant "length".

    Sorting reorders the element objects, not the bytes in the block: after a sort arr[0] is
    the smallest element while "toBase64" keeps the bytes in allocation order. The sort
    stays inside its range whatever the compare function answers; the order of equal
    elements is not kept.

    Creation allocates everything; afterwards searching, sorting, index access, filling and
    clearing allocate nothing when the compare function is built from member names or is
    the built-in one (a script compare function costs a script call per comparison).

    Threads: the thread that runs the script holding it (the audio thread included); no
    locks.
*/
class Array : public LayoutBase,
              public AssignableObject,
              public ObjectWithJSONConverter,
              public ConstScriptingObject
{
public:
    using CompareFunction = ObjectReference::CompareFunction;

    /** A length below 0 counts as 0 (no slots, no block). */
    Array (ScriptObjectOwner* owner, int numElements);
    ~Array() override;

    /** Takes the factory's layout and allocator, the block and one bound element per slot.
        The factory calls it right after construction, then sets the compare function. */
    void init (Factory& factory);

    /** The array resets every slot; the stack also uncounts them. */
    virtual void clear();

    /** The number of slots (the stack: its counted elements). */
    virtual int size() const { return length; }

    /** The first slot below size() whose element compares equal to the fixed object, -1
        when none does or the value is no fixed object. */
    int indexOf (const juce::var& value) const;
    bool contains (const juce::var& value) const { return indexOf (value) != -1; }

    /** Every slot takes a fixed object's bytes, or its default values for any other value. */
    void fill (const juce::var& value);

    /** One member of every slot into a buffer (as floats) or a script array; false for any
        other target. An unknown member reads void, a buffer of another size is reported and
        still written. */
    bool copy (const juce::String& memberName, const juce::var& target);

    /** Sorts the first size() elements by the compare function (see the class notes). */
    void sort();

    /** The block's bytes as JUCE's memory-block base-64 text. */
    juce::String toBase64() const;

    /** Takes the bytes of a base-64 text of exactly the block's size, as toBase64 writes it;
        anything else (another size, junk, junk behind the right size) leaves the memory and
        gives false. The text is checked before anything is decoded. */
    bool fromBase64 (const juce::String& text);

    /** The element object of a slot, or null. */
    ObjectReference* getElement (int index) const noexcept { return elements.getObjectPointer (index); }

    /** Slot index takes a fixed object's bytes (ObjectReference::copyFrom); false when the
        slot does not exist or the copy is refused. Every change of an element goes through
        here, so the array's own view of its elements' memory stays current. */
    bool copyIntoSlot (int index, const ObjectReference& source);

    int getLength() const noexcept { return length; }
    juce::int64 getTotalBytes() const noexcept { return totalBytes; }

    // AssignableObject: every slot, also a stack's uncounted ones.
    juce::var getAssignedValue (int index) const override;
    void assign (int index, juce::var newValue) override;
    int getCachedIndex (const juce::var& indexValue) const override { return toIntSaturating (indexValue); }

    /** "[", each counted element at the next level and ",", "]". */
    void writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    // The debugger's view: one child per slot.
    juce::Identifier getObjectName() const override;
    int getNumChildElements() const override { return length; }
    DebugInformationBase* getChildElement (int index) override;

    /** The array a value holds (arrays and stacks), or null. */
    static Array* fromVar (const juce::var& v) noexcept { return dynamic_cast<Array*> (v.getObject()); }

    /** Installs a copy of the factory's compare function (at creation and whenever the
        factory's changes); a comparator built from member names is also taken apart into
        the keys that searches read straight from the slots. */
    void setCompareFunction (const CompareFunction& f);
    const CompareFunction& getCompareFunction() const noexcept { return compareFunction; }

    /** The members a comparator built from member names looks at: its equality (compare
        gives 0) is every key's values being equal, which a search can test directly on the
        bytes, with the probe's element checked once instead of at every element. */
    struct SearchKeys
    {
        struct Key
        {
            int offset = 0, type = LayoutBase::Illegal, numElements = 1;
        };

        Key keys[4];
        int numKeys = 0;
        int bytesNeeded = 0; // the end of the furthest key

        void add (int offset, int type, int numElements)
        {
            keys[numKeys++] = { offset, type, juce::jmax (1, numElements) };
            bytesNeeded = juce::jmax (bytesNeeded, offset + 4 * juce::jmax (1, numElements));
        }

        /** Without early exits: the keys' differences are or-ed together, so that a search
            over elements that match in some keys only runs without mispredicted branches. */
        bool equal (const juce::uint8* a, const juce::uint8* b) const noexcept
        {
            using comparator_detail::readAt;
            unsigned int differ = 0;

            for (int k = 0; k < numKeys; ++k)
            {
                const auto& key = keys[k];

                for (int i = 0; i < key.numElements; ++i)
                {
                    const int at = key.offset + 4 * i;

                    switch (key.type)
                    {
                        case LayoutBase::Integer:
                            differ |= (unsigned int) (readAt<juce::int32> (a + at) != readAt<juce::int32> (b + at));
                            break;
                        case LayoutBase::Boolean:
                            differ |= (unsigned int) (readAt<bool> (a + at) != readAt<bool> (b + at));
                            break;
                        case LayoutBase::Float:
                        {
                            // Neither smaller counts as equal, as the comparators have it.
                            const float x = readAt<float> (a + at), y = readAt<float> (b + at);
                            differ |= (unsigned int) (x < y) | (unsigned int) (y < x);
                            break;
                        }
                        default: // another type compares as equal
                            break;
                    }
                }
            }

            return differ == 0;
        }
    };


protected:
    /** The first counted slot that compares equal, -1 for none or for no fixed object. */
    int findCounted (const ObjectReference* object) const;

    /** Refreshes the array's view of one slot's memory after its element changed. */
    void updateSlotData (int index) noexcept;

    /** Writes the default values into a slot's element (ObjectReference::resetToDefault),
        in one copy of the default element when every byte has a default. */
    void resetSlot (int index) noexcept;

    juce::int64 elementSize = 0;
    int length = 0;
    juce::int64 totalBytes = 0;
    juce::ReferenceCountedArray<ObjectReference> elements;
    juce::uint8* data = nullptr;

    // Per slot, the memory of its element when that holds an element of this layout's size
    // (null otherwise): searches by member names read it without visiting the objects.
    juce::HeapBlock<juce::uint8*> slotData;

    // How many slots' memory is not their place in the block (after a sort, or views of
    // other memory); while none is, searches step through the block directly.
    int numSlotsOutOfPlace = 0;

    // The element as resetting leaves it, when the defaults cover all of its bytes.
    juce::HeapBlock<juce::uint8> defaultElement;

    CompareFunction compareFunction;
    SearchKeys searchKeys;
    bool searchByKeys = false, keysAreScalar = false;
};

/** "FixObjectStack" (factory.createStack (n)): an array that counts its elements from slot 0
    upwards, adds elements without duplicates and removes one by moving the last counted
    element into its place (the order is not kept). It counts at most length - 1 elements:
    an insert into a full stack writes the uncounted last slot and still answers true.

    Methods besides the array's: "insert", "remove", "removeElement", "isEmpty", "set",
    "clearQuick"; "size", "indexOf", "contains" and "clear" see the counted elements only.
    A stack of no slots refuses every insert and set. Nothing of it allocates after creation
    (with a compare function from member names or the built-in one).

    Threads: as the array. The debugger's popup for a stack is its Viewer (in the script
    tools, which register a maker for it at start-up).
*/
class Stack : public Array
{
public:
    Stack (ScriptObjectOwner* owner, int numElements);
    ~Stack() override;

    void clear() override;
    int size() const override { return position; }

    bool insert (const juce::var& value);
    bool remove (const juce::var& value);
    bool removeElement (int index);
    bool isEmpty() const noexcept { return position == 0; }
    void set (const juce::var& value);
    void clearQuick() noexcept { position = 0; }

    juce::Identifier getObjectName() const override;

    /** The debugger's view of a stack (built by the script tools). */
    class Viewer;

    /** Makes the popup of a stack's debugger entry; the script tools register one. */
    using ViewerFactory = juce::Component* (*) (Stack& stack);
    static void setViewerFactory (ViewerFactory factory) noexcept;

    juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* parent) override;

private:
    int position = 0;
};

} // namespace quor::fixobj
