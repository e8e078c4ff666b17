#include "tools/text/PooledIdentifier.h"
#include "tools/text/PooledIdentifierOfText.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace quor
{

namespace
{
struct Entry
{
    const char* text = nullptr;
    juce::Identifier id;
};

/** Open addressing over a power-of-two table; a lookup probes a few slots only, so a full
    neighbourhood sends the name to the pool instead of searching far. The product registers
    a few thousand distinct literals. */
constexpr size_t numSlots = 8192;
constexpr size_t maxProbes = 8;

/** One table per kind of key: the entries, and the lock a lookup holds. */
template <typename EntryType>
struct Table
{
    std::mutex lock;
    std::array<EntryType, numSlots> slots;
};

template <typename EntryType>
Table<EntryType>& getTable()
{
    static Table<EntryType> table;
    return table;
}

size_t slotFor (const char* text) noexcept
{
    auto h = (std::uint64_t) reinterpret_cast<std::uintptr_t> (text);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return (size_t) h & (numSlots - 1);
}

bool holds (const Entry& e, const char* text) noexcept
{
    return e.text == text && std::strcmp (e.id.getCharPointer().getAddress(), text) == 0;
}

/** The table keyed by text: each entry's identifier is its own key. */
struct TextEntry
{
    std::uint64_t hash = 0;
    juce::Identifier id;
};

/** FNV-1a over the UTF-8 bytes, up to the terminating zero. */
std::uint64_t hashOfText (const char* text) noexcept
{
    std::uint64_t h = 0xcbf29ce484222325ull;

    for (auto* c = reinterpret_cast<const unsigned char*> (text); *c != 0; ++c)
        h = (h ^ *c) * 0x100000001b3ull;

    return h;
}
} // namespace

juce::Identifier pooledIdentifier (const char* name)
{
    if (name == nullptr || *name == 0)
        return juce::Identifier (name);

    auto& table = getTable<Entry>();
    const std::lock_guard<std::mutex> sl (table.lock);
    const auto start = slotFor (name);
    Entry* reusable = nullptr;

    for (size_t i = 0; i < maxProbes; ++i)
    {
        auto& e = table.slots[(start + i) & (numSlots - 1)];

        if (holds (e, name))
            return e.id;

        // The same address with other text (a reused buffer) takes the stale slot.
        if (reusable == nullptr && (e.text == nullptr || e.text == name))
            reusable = &e;
    }

    const juce::Identifier id (name);

    if (reusable != nullptr)
    {
        reusable->text = name;
        reusable->id = id;
    }

    return id;
}

juce::Identifier pooledIdentifier (const juce::String& name)
{
    if (name.isEmpty())
        return juce::Identifier (name);

    const auto* text = name.toRawUTF8();
    const auto hash = hashOfText (text);
    auto& table = getTable<TextEntry>();
    const std::lock_guard<std::mutex> sl (table.lock);
    TextEntry* empty = nullptr;

    for (size_t i = 0; i < maxProbes; ++i)
    {
        auto& e = table.slots[(size_t) (hash + i) & (numSlots - 1)];

        if (e.id.isNull())
        {
            empty = &e;
            break; // entries are never removed: the name is in no later slot
        }

        if (e.hash == hash && std::strcmp (e.id.getCharPointer().getAddress(), text) == 0)
            return e.id;
    }

    const juce::Identifier id (name);

    if (empty != nullptr)
    {
        empty->hash = hash;
        empty->id = id;
    }

    return id;
}

} // namespace quor
