#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace quor
{

/** Identifiers keyed by the text of their names: the identifier juce::Identifier (name) makes,
    found again by a hash of the name's characters (checked against the identifier's own text)
    instead of the string pool's lock and binary search over every pooled string.

    The slots grow with the names in use, so a lookup stays a probe or two however many names a
    script makes (a fixed table sent every name past it to the pool's search, whose cost grows
    with the pool). When the table needs room it first lets go of the names nobody else holds
    any more (their identifiers held only by the table and the pool), so the pool's own garbage
    collection can free them as it did without the table, and a long session's names do not
    pile up in the pool. At most maxNames names are kept; a name past them is made by the pool
    each time it is asked for, as without the table.

    Threads: one at a time (pooledIdentifier (const juce::String&) holds a lock around it). */
class IdentifierTable
{
public:
    /** initialSlots is rounded up to a power of two, at least 2. */
    IdentifierTable (size_t initialSlots, size_t maxNames);

    /** The identifier of name (a null identifier for an empty name). */
    juce::Identifier get (const juce::String& name);

    /** True when the table keeps name. */
    bool contains (const juce::String& name) const;

    /** How many names the table keeps. */
    size_t size() const noexcept { return used; }

    /** How many slots it has (at least twice the names it keeps). */
    size_t capacity() const noexcept { return slots.size(); }

private:
    struct Entry
    {
        std::uint64_t hash = 0;
        juce::Identifier id;
    };

    /** The index of the slot that holds the name of this text and hash, or of the empty slot
        where it would go. */
    size_t find (const char* text, std::uint64_t hash) const noexcept;

    /** Keeps the names held elsewhere, in slots enough for as many again and more. */
    void rebuild();

    std::vector<Entry> slots;
    size_t used = 0, missesAtLimit = 0;
    const size_t initialSlots, maxNames, maxSlots;
};

} // namespace quor
