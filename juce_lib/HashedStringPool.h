#pragma once

// Compiled inside JUCE's string pool (the mended copy that juce_lib/CMakeLists.txt makes of
// juce_StringPool.cpp), after juce_core.h.

#include <cstdint>
#include <cstring>
#include <vector>

namespace quor::hashed_string_pool
{

/** A name's bytes as the pool compares them: up to the first zero byte (and, for a range, its
    end), the text a juce::String made of them holds. */
struct Key
{
    const char* bytes;
    size_t length;
};

inline Key keyOf (juce::CharPointer_UTF8 text) noexcept
{
    const auto* bytes = text.getAddress();
    return { bytes, std::strlen (bytes) };
}

inline Key keyOf (const juce::String& text) noexcept
{
    return keyOf (text.getCharPointer());
}

inline Key keyOf (juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end) noexcept
{
    const auto* bytes = start.getAddress();
    const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, (size_t) (end.getAddress() - bytes)));
    return { bytes, (size_t) ((zero != nullptr ? zero : end.getAddress()) - bytes) };
}

/** The positions of the global pool's names in its array, by a hash of their bytes: JUCE keeps
    the array sorted and inserts each new name at its place, moving every later one (and the
    garbage collection removes each unused name on its own, moving every later one again), so
    N new names cost time growing with N squared under the pool's lock: 320,000 new names took
    36 s, and collecting 100,000 unused ones of 200,000 took 4.6 s, during which every thread
    making an Identifier waited. With the index the array is kept in the order the names came
    and each name is found or added in constant time.

    Open addressing with linear probing, at most half full, each slot a position and the low
    32 bits of the name's hash. The hash takes a seed made when the index is, so that a
    document cannot be prepared ahead of time whose names all fall into one run of slots.

    Thread contract: used under the pool's lock only. */
class NameIndex
{
public:
    NameIndex() noexcept
        : seed (0x9e3779b97f4a7c15ull ^ (std::uint64_t) juce::Time::getHighResolutionTicks()
                ^ ((std::uint64_t) reinterpret_cast<std::uintptr_t> (this) << 16))
    {
    }

    /** The pooled string of the key's text, added to strings (made by make) when it is new. */
    template <typename Make>
    juce::String find (juce::Array<juce::String>& strings, Key key, Make&& make)
    {
        if (key.length == 0)
            return {};

        if ((size_t) strings.size() + 1 > slots.size() / 2)
            rebuild (strings, juce::jmax ((size_t) 1024, nextPowerOfTwo (4 * ((size_t) strings.size() + 1))));

        const auto h = hashOf (key);
        const auto tag = (std::uint32_t) h;
        const auto mask = slots.size() - 1;

        for (auto i = (size_t) h & mask;; i = (i + 1) & mask)
        {
            auto& slot = slots[i];

            if (slot.position < 0)
            {
                strings.add (make());
                slot = { strings.size() - 1, tag };
                return strings.getReference (slot.position);
            }

            if (slot.tag == tag)
            {
                const auto& candidate = strings.getReference (slot.position);
                const auto* text = candidate.getCharPointer().getAddress();

                if (std::strncmp (text, key.bytes, key.length) == 0 && text[key.length] == 0)
                    return candidate;
            }
        }
    }

    /** Makes the slots again for the names strings holds now (after the garbage collection
        removed some, or to grow). */
    void rebuild (const juce::Array<juce::String>& strings, size_t numSlots = 0)
    {
        if (numSlots == 0)
            numSlots = juce::jmax ((size_t) 1024, nextPowerOfTwo (4 * (size_t) strings.size()));

        slots.assign (numSlots, Slot {});
        const auto mask = numSlots - 1;

        for (int position = 0; position < strings.size(); ++position)
        {
            const auto h = hashOf (keyOf (strings.getReference (position)));
            auto i = (size_t) h & mask;

            while (slots[i].position >= 0)
                i = (i + 1) & mask;

            slots[i] = { position, (std::uint32_t) h };
        }
    }

private:
    struct Slot
    {
        int position = -1;
        std::uint32_t tag = 0;
    };

    static size_t nextPowerOfTwo (size_t n) noexcept
    {
        size_t p = 1;

        while (p < n)
            p <<= 1;

        return p;
    }

    /** Eight bytes at a time, each step a multiply and a fold of the high bits into the low. */
    std::uint64_t hashOf (Key key) const noexcept
    {
        constexpr std::uint64_t k = 0xff51afd7ed558ccdull;
        auto h = seed ^ (key.length * k);
        size_t i = 0;

        for (; i + 8 <= key.length; i += 8)
        {
            std::uint64_t chunk;
            std::memcpy (&chunk, key.bytes + i, 8);
            h = (h ^ chunk) * k;
            h ^= h >> 29;
        }

        std::uint64_t rest = 0;
        std::memcpy (&rest, key.bytes + i, key.length - i);
        h = (h ^ rest) * k;
        h ^= h >> 32;
        h *= 0xc4ceb9fe1a85ec53ull;
        return h ^ (h >> 29);
    }

    std::vector<Slot> slots;
    const std::uint64_t seed;
};

/** The global pool's index, made the first time a name is pooled (also while other statics
    are made) and never destroyed, so that an Identifier made while the program's statics are
    destroyed still finds it. */
inline NameIndex& globalIndex()
{
    static auto* index = new NameIndex();
    return *index;
}

} // namespace quor::hashed_string_pool
