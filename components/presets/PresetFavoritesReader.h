#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quor
{

/** Reads the favourites database "db.json" in one pass: a JSON object whose members are
    favourite keys, each an object with a member "Favorite". A general JSON parser builds
    an object whose members it looks up one by one, so a large database took quadratic
    time; this reader keeps each key and its flag in file order and nothing else.

    Strict JSON throughout: the members' other values (anything but "Favorite") are checked
    and skipped, nested at most maxDepth levels. A member that is no object stands for a
    key that is not a favourite. A key given twice keeps its last flag, in its first place.
    A "Favorite" that is a number counts as set when it is not zero; any other value as not
    set. More than maxEntries keys: the rest are dropped, and numDropped says how many.

    Thread contract: stateless; any thread.
*/
struct PresetFavoritesReader
{
    /** One key and its flag, as the entries hand them out. */
    struct Entry
    {
        std::string_view key; ///< UTF-8, valid while the entries are unchanged
        bool favorite = false;
    };

    /** The keys in file order with their flags. The key bytes of all entries sit in one
        block and each entry is 12 bytes, so hundreds of thousands of keys take a few
        allocations instead of one string each. */
    class Entries
    {
    public:
        size_t size() const noexcept { return items.size(); }
        bool empty() const noexcept { return items.empty(); }
        Entry operator[] (size_t i) const noexcept { return { keyOf (i), items[i].favorite }; }
        std::string_view keyOf (size_t i) const noexcept { return { bytes.data() + items[i].offset, items[i].length }; }
        void setFavorite (size_t i, bool favorite) noexcept { items[i].favorite = favorite; }
        const std::string& keyBytes() const noexcept { return bytes; }

        /** Adds a key whose bytes are already at the end of the block (see appendBytes). */
        void appendItem (uint32_t offset, uint32_t length, bool favorite) { items.push_back ({ offset, length, favorite }); }
        void append (std::string_view key, bool favorite);

        /** Puts key bytes at the end of the block, returns their offset. */
        uint32_t appendBytes (std::string_view key);

        void reserve (size_t numKeys, size_t numKeyBytes);
        void clear() noexcept { items.clear(); bytes.clear(); }

        struct Iterator
        {
            const Entries* owner;
            size_t i;
            Entry operator*() const noexcept { return (*owner)[i]; }
            Iterator& operator++() noexcept { ++i; return *this; }
            bool operator!= (const Iterator& other) const noexcept { return i != other.i; }
        };

        Iterator begin() const noexcept { return { this, 0 }; }
        Iterator end() const noexcept { return { this, items.size() }; }

    private:
        struct Item
        {
            uint32_t offset = 0, length = 0;
            bool favorite = false;
        };

        std::vector<Item> items;
        std::string bytes;
    };

    /** Finds entries by key: an open-addressing table of entry indices with their hashes,
        flat in memory so that a database of hundreds of thousands of keys loads and answers
        without a node per key. */
    class KeyIndex
    {
    public:
        /** The entry holding the key, or -1. */
        int find (const Entries& entries, std::string_view key) const noexcept;

        /** Adds entries[index] (whose key is not in the table yet). */
        void add (const Entries& entries, int index);

        /** What findOrAppend did. */
        enum class Outcome { found, appended, full };

        /** One probe for both: the entry holding the key whose bytes sit at the end of the
            entries' block (in index), or else that key made an entry with the flag and added
            here, unless entries holds maxEntries already. */
        Outcome findOrAppend (Entries& entries, uint32_t offset, uint32_t length, uint32_t hash, bool favorite, size_t maxEntries, int& index);

        /** Makes room for this many keys at once, so a large database is never rehashed. */
        void reserve (size_t numKeys);

        /** Asks the processor for the first slot of a hash ahead of its look-up: a batch of
            keys then waits for memory once instead of once per key. Needs room for the batch
            reserved first (a rehash moves the slots). */
        void prefetch (uint32_t hash) const noexcept;

        static uint32_t hashOf (std::string_view key) noexcept;

        void clear() noexcept { slots.clear(); numUsed = 0; }

    private:
        struct Slot
        {
            uint32_t hash = 0;
            int32_t index = -1;
        };

        void grow();
        void rehash (size_t numSlots);

        std::vector<Slot> slots; // power-of-two size, at most half used
        size_t numUsed = 0;
    };

    struct Result
    {
        Entries entries;
        KeyIndex index;
        size_t numDropped = 0;
        juce::String error; ///< empty when the text was a database
    };

    static constexpr int maxDepth = 8;

    static Result read (const char* text, size_t numBytes, size_t maxEntries);

    /** The JSON text of the entries, in their order (what read gives back). */
    static std::string write (const Entries& entries);
};

} // namespace quor
