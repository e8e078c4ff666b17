#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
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
    struct Entry
    {
        std::string key; ///< UTF-8
        bool favorite = false;
    };

    /** Finds entries by key: an open-addressing table of entry indices with their hashes,
        flat in memory so that a database of hundreds of thousands of keys loads and answers
        without a node per key. */
    class KeyIndex
    {
    public:
        /** The entry holding the key, or -1. */
        int find (const std::vector<Entry>& entries, const std::string& key) const noexcept;

        /** Adds entries[index] (whose key is not in the table yet). */
        void add (const std::vector<Entry>& entries, int index);

        void clear() noexcept { slots.clear(); numUsed = 0; }

    private:
        struct Slot
        {
            uint32_t hash = 0;
            int32_t index = -1;
        };

        static uint32_t hashOf (const std::string& key) noexcept;
        void grow();

        std::vector<Slot> slots; // power-of-two size, at most half used
        size_t numUsed = 0;
    };

    struct Result
    {
        std::vector<Entry> entries;
        KeyIndex index;
        size_t numDropped = 0;
        juce::String error; ///< empty when the text was a database
    };

    static constexpr int maxDepth = 8;

    static Result read (const char* text, size_t numBytes, size_t maxEntries);

    /** The JSON text of the entries, in their order (what read gives back). */
    static std::string write (const std::vector<Entry>& entries);
};

} // namespace quor
