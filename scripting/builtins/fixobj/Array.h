#pragma once

#include "scripting/builtins/fixobj/ObjectReference.h"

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
        The factory calls it right after construction, with the compare function set. */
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

    CompareFunction compareFunction;

protected:
    /** The first counted slot that compares equal, -1 for none or for no fixed object. */
    int findCounted (const ObjectReference* object) const;

    juce::int64 elementSize = 0;
    int length = 0;
    juce::int64 totalBytes = 0;
    juce::ReferenceCountedArray<ObjectReference> elements;
    juce::uint8* data = nullptr;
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
