#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace quor
{

/** An object whose properties stay a juce::NamedValueSet in the order they were first set
    (JSON text, for-in, key lists and the debugger's lists read them in that order), but
    which, once it holds more than indexThreshold of them, also keeps an index from name to
    position, so that an object used as a map (a script's object, its top-level scope, the
    variables all scripts share) finds, replaces and adds a name in constant time instead of
    comparing it with every name it holds.

    The index is a table of positions with open addressing (linear probing, at most half
    full), hashed on the address of the name's pooled text, as names compare. It is made
    and changed only by the object's own writes (setProperty, removeProperty): a lookup
    never writes, so lookups on several threads are as safe as they were. A change made
    past those writes, through getProperties(), shows in the number of properties: the
    index is not used (lookups scan) until the object's next write makes it again. Such a
    change is noticed by what it must change: the number of properties, the place of
    their storage or the last name (a change that restores all three, such as removing
    two names and adding another and the last one again, is not; nothing changes an
    indexed object's names past its writes).

    Threads: as juce::DynamicObject; a write must not meet another thread's access.
*/
class NameIndexedObject : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NameIndexedObject>;

    /** Objects with at most this many properties are scanned: for them a scan is as quick. */
    static constexpr int indexThreshold = 32;

    NameIndexedObject() = default;
    NameIndexedObject (const NameIndexedObject&);
    ~NameIndexedObject() override; // out of line: the class's type description is made once

    bool hasProperty (const juce::Identifier& name) const override;
    const juce::var& getProperty (const juce::Identifier& name) const override;
    void setProperty (const juce::Identifier& name, const juce::var& newValue) override;
    void removeProperty (const juce::Identifier& name) override;

    /** A copy with its values cloned, as juce::DynamicObject::clone, that is indexed too. */
    juce::DynamicObject::Ptr clone() override;

    /** The stored value of the name, or nullptr. */
    juce::var* findProperty (const juce::Identifier& name) const noexcept;

    /** The position of the name among the properties, or -1. */
    int findPosition (const juce::Identifier& name) const noexcept;

    /** Whether the index is in use now (for tests). */
    bool hasIndex() const noexcept { return indexIsCurrent(); }

private:
    /** Made only for objects that pass the threshold: a small object pays one pointer. */
    struct Index
    {
        // Positions + 1 (0: an empty cell); the size is a power of two.
        std::vector<int> cells;
        int hashShift = 64;

        // What the index was last made for: the number of properties, their storage, and
        // the text of the last name.
        int indexedSize = 0;
        const void* indexedStorage = nullptr;
        const void* indexedLastName = nullptr;
    };

    std::unique_ptr<Index> index;

    bool indexIsCurrent() const noexcept;
    void noteIndexed() noexcept;
    size_t homeCell (const juce::Identifier& name) const noexcept;
    int findCell (const juce::Identifier& name) const noexcept;
    void enterPosition (int position) noexcept;
    void eraseCell (size_t cell) noexcept;
    void rebuildIndex();
    juce::Array<juce::NamedValueSet::NamedValue>& getPropertyArray() noexcept;

    NameIndexedObject& operator= (const NameIndexedObject&) = delete;
};

} // namespace quor
