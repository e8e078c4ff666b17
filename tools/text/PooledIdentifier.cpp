#include "tools/text/PooledIdentifier.h"
#include "tools/text/PooledIdentifierOfText.h"
#include "tools/text/IdentifierTable.h"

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

/** The literals' table: the entries, and the lock a lookup holds. */
struct Table
{
    std::mutex lock;
    std::array<Entry, numSlots> slots;
};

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

/** The names read at run time (a script's identifiers): 1,024 slots to start, growing with
    the names in use up to 262,144 of them (8 MB of slots at most), far more than the scripts
    and documents the product reads make; names nobody holds any more are let go. */
struct TextTable
{
    std::mutex lock;
    IdentifierTable names { 1024, size_t (1) << 18 };
};
} // namespace

juce::Identifier pooledIdentifier (const char* name)
{
    if (name == nullptr || *name == 0)
        return juce::Identifier (name);

    static Table table;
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
    static TextTable table;
    const std::lock_guard<std::mutex> sl (table.lock);
    return table.names.get (name);
}

} // namespace quor
