/*
 * Pairs the object's ordered property set with a hash table of positions. Lookups go through
 * findPosition, which trusts the table only while indexIsCurrent confirms that it still matches
 * the set, and otherwise scans. Writes change the set and the table together, then call
 * noteIndexed to record the state the table stands for. rebuildIndex makes the table from the set
 * again, or drops it when the set is small.
 */
#include "tools/containers/NameIndexedObject.h"
#include "tools/containers/NamedValueStorage.h"

namespace quor
{

namespace name_indexed_object
{
    /** What a name without a value gives, as juce::DynamicObject::getProperty. */
    static const juce::var noValue;
}

NameIndexedObject::NameIndexedObject (const NameIndexedObject& other) : juce::DynamicObject (other)
{
    // The copy's names are at the same positions, in their own storage.
    if (other.indexIsCurrent())
    {
        // The cells can be copied unchanged, since equal names share one pooled text and so hash
        // alike in both objects. The recorded storage address is still the other object's, so
        // without noteIndexed the copy would count as out of date.
        index = std::make_unique<Index> (*other.index);
        noteIndexed();
    }
}

NameIndexedObject::~NameIndexedObject() = default;

juce::Array<juce::NamedValueSet::NamedValue>& NameIndexedObject::getPropertyArray() noexcept
{
    // A name the index knows to be new is added without the set's own scan for it.
    return storageOf (getProperties());
}

bool NameIndexedObject::indexIsCurrent() const noexcept
{
    if (index == nullptr)
        return false;

    auto& properties = const_cast<NameIndexedObject*> (this)->getProperties();
    const int size = properties.size();
    auto* first = properties.begin();

    // The test for size > 0 must come before first[size - 1] is read.
    return size == index->indexedSize && size > 0 && first == index->indexedStorage
        && first[size - 1].name.getCharPointer().getAddress() == index->indexedLastName;
}

void NameIndexedObject::noteIndexed() noexcept
{
    auto& properties = getProperties();
    const int size = properties.size();
    index->indexedSize = size;
    index->indexedStorage = properties.begin();
    index->indexedLastName = size > 0 ? properties.begin()[size - 1].name.getCharPointer().getAddress() : nullptr;
}

size_t NameIndexedObject::homeCell (const juce::Identifier& name) const noexcept
{
    const auto address = (juce::uint64) (juce::pointer_sized_uint) name.getCharPointer().getAddress();
    // The shift keeps the top bits of the product, as many as the table needs: 128 cells give a
    // shift of 57, which leaves 7 bits, 0 to 127.
    return (size_t) ((address * 0x9e3779b97f4a7c15ull) >> index->hashShift);
}

int NameIndexedObject::findCell (const juce::Identifier& name) const noexcept
{
    auto* first = const_cast<NameIndexedObject*> (this)->getProperties().begin();
    const auto& cells = index->cells;
    const auto mask = cells.size() - 1;

    // Only an empty cell ends a miss, so the table must never fill up. The caller makes sure that
    // the index is current, as the cells lead straight into the property array.
    for (auto cell = homeCell (name);; cell = (cell + 1) & mask)
    {
        const int entry = cells[cell];

        if (entry == 0)
            return -1;

        if (first[entry - 1].name == name)
            return (int) cell;
    }
}

int NameIndexedObject::findPosition (const juce::Identifier& name) const noexcept
{
    if (indexIsCurrent())
    {
        const auto cell = findCell (name);
        return cell < 0 ? -1 : index->cells[(size_t) cell] - 1;
    }

    return const_cast<NameIndexedObject*> (this)->getProperties().indexOf (name);
}

juce::var* NameIndexedObject::findProperty (const juce::Identifier& name) const noexcept
{
    const auto position = findPosition (name);
    return position < 0 ? nullptr : const_cast<NameIndexedObject*> (this)->getProperties().getVarPointerAt (position);
}

void NameIndexedObject::enterPosition (int position) noexcept
{
    auto& cells = index->cells;
    const auto mask = cells.size() - 1;
    const auto& name = getProperties().getName (position);
    auto cell = homeCell (name);

    // Doesn't look for the name itself: the caller enters only positions whose name has no cell
    // yet.
    while (cells[cell] != 0)
        cell = (cell + 1) & mask;

    cells[cell] = position + 1;
}

void NameIndexedObject::eraseCell (size_t cell) noexcept
{
    // Linear probing's deletion: each later entry of the run that could not sit in its
    // home cell moves back into the hole, so that no lookup stops short of it.
    auto* first = getProperties().begin();
    auto& cells = index->cells;
    const auto mask = cells.size() - 1;
    auto hole = cell;

    for (auto next = (hole + 1) & mask; cells[next] != 0; next = (next + 1) & mask)
    {
        const auto home = homeCell (first[cells[next] - 1].name);
        // Asks whether home lies after the hole and up to next, going round the table's end. With
        // the hole at 5, an entry at 6 with home 5 moves back, but one with home 6 stays. With 128
        // cells and the hole at 127, an entry at 0 with home 127 moves.
        const bool staysPut = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);

        if (! staysPut)
        {
            cells[hole] = cells[next];
            hole = next;
        }
    }

    cells[hole] = 0;
}

void NameIndexedObject::rebuildIndex()
{
    const int size = getProperties().size();

    if (size <= indexThreshold)
    {
        index.reset();
        return;
    }

    // At most half full, so that a miss meets an empty cell soon.
    size_t numCells = 64;
    int bits = 6;

    // For 33 names, 64 cells are fewer than 66, so the table gets 128 cells and 7 bits.
    while (numCells < (size_t) size * 2)
    {
        numCells *= 2;
        ++bits;
    }

    if (index == nullptr)
        index = std::make_unique<Index>();

    index->cells.assign (numCells, 0);
    index->hashShift = 64 - bits;

    for (int i = 0; i < size; ++i)
        enterPosition (i);

    noteIndexed();
}

bool NameIndexedObject::hasProperty (const juce::Identifier& name) const
{
    // A name that holds a method counts as absent here, though getProperty still returns its
    // value.
    const auto* v = findProperty (name);
    return v != nullptr && ! v->isMethod();
}

const juce::var& NameIndexedObject::getProperty (const juce::Identifier& name) const
{
    if (const auto* v = findProperty (name))
        return *v;

    return name_indexed_object::noValue;
}

void NameIndexedObject::setProperty (const juce::Identifier& name, const juce::var& newValue)
{
    // Replacing a value moves no name, so the index stays current.
    if (auto* existing = findProperty (name))
    {
        *existing = newValue;
        return;
    }

    // Read before the add, which changes the size and would make any index look out of date.
    const bool wasCurrent = indexIsCurrent();
    getPropertyArray().add (juce::NamedValueSet::NamedValue (name, newValue));
    const int size = getProperties().size();

    // With 128 cells the 64th name is entered in place; the 65th needs 130, so the table is
    // rebuilt with 256.
    if (wasCurrent && (size_t) size * 2 <= index->cells.size())
    {
        enterPosition (size - 1);
        noteIndexed();
    }
    else if (size > indexThreshold)
    {
        rebuildIndex();
    }
}

void NameIndexedObject::removeProperty (const juce::Identifier& name)
{
    if (! indexIsCurrent())
    {
        getProperties().remove (name);
        rebuildIndex();
        return;
    }

    const auto cell = findCell (name);

    if (cell < 0)
        return;

    const int position = index->cells[(size_t) cell] - 1;
    // The cell goes first, because eraseCell hashes names through positions that must still match
    // the array. Afterwards, removing position 4 (entry 5) turns entry 6 into 5.
    eraseCell ((size_t) cell);
    getPropertyArray().remove (position);

    // The names after it moved one position down.
    for (auto& entry : index->cells)
        if (entry > position + 1)
            --entry;

    if (getProperties().size() <= indexThreshold)
        rebuildIndex();
    else
        noteIndexed();
}

juce::DynamicObject::Ptr NameIndexedObject::clone()
{
    Ptr copy (new NameIndexedObject (*this));
    // Replaces values only, so the index the copy constructor took over still fits.
    copy->cloneAllProperties();
    return copy.get();
}

} // namespace quor
