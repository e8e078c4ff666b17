#include "tools/text/IdentifierTable.h"

#include <algorithm>
#include <cstring>

namespace quor
{

namespace
{
/** FNV-1a over the UTF-8 bytes, up to the terminating zero. */
std::uint64_t hashOfText (const char* text) noexcept
{
    std::uint64_t h = 0xcbf29ce484222325ull;

    for (auto* c = reinterpret_cast<const unsigned char*> (text); *c != 0; ++c)
        h = (h ^ *c) * 0x100000001b3ull;

    return h;
}

size_t powerOfTwoAtLeast (size_t n) noexcept
{
    size_t p = 2;

    while (p < n)
        p *= 2;

    return p;
}

/** True when nothing but the table and JUCE's pool holds the identifier's text. */
bool onlyTheTableAndThePoolHold (const juce::Identifier& id) noexcept
{
    return id.toString().getReferenceCount() <= 2;
}
} // namespace

IdentifierTable::IdentifierTable (size_t initial, size_t maxNamesToKeep)
    : slots (powerOfTwoAtLeast (initial)),
      initialSlots (slots.size()),
      maxNames (maxNamesToKeep),
      maxSlots (std::max (slots.size(), powerOfTwoAtLeast (2 * maxNamesToKeep)))
{
}

size_t IdentifierTable::find (const char* text, std::uint64_t hash) const noexcept
{
    // Linear probing up to the first empty slot: at most half the slots are taken, and a
    // rebuild is the only removal, so the name is in no slot past an empty one.
    const auto mask = slots.size() - 1;

    for (auto i = (size_t) hash;; ++i)
    {
        const auto& e = slots[i & mask];

        if (e.id.isNull() || (e.hash == hash && std::strcmp (e.id.getCharPointer().getAddress(), text) == 0))
            return i & mask;
    }
}

bool IdentifierTable::contains (const juce::String& name) const
{
    const auto* text = name.toRawUTF8();
    return name.isNotEmpty() && ! slots[find (text, hashOfText (text))].id.isNull();
}

juce::Identifier IdentifierTable::get (const juce::String& name)
{
    if (name.isEmpty())
        return juce::Identifier (name);

    const auto* text = name.toRawUTF8();
    const auto hash = hashOfText (text);
    auto& e = slots[find (text, hash)];

    if (! e.id.isNull())
        return e.id;

    const juce::Identifier id (name);

    if (used < maxNames)
    {
        e.hash = hash;
        e.id = id;

        if (++used * 2 > slots.size())
            rebuild();
    }
    // At the limit, a rebuild after as many misses as half the limit may find names let go.
    else if (used > 0 && ++missesAtLimit >= std::max<size_t> (maxNames / 2, 1))
    {
        rebuild();
    }

    return id;
}

void IdentifierTable::rebuild()
{
    // Let go of the names nobody else holds first, each decided once: another thread may take
    // one of them from the pool meanwhile, which the pool then serves as before.
    size_t kept = 0;

    for (auto& e : slots)
    {
        if (e.id.isNull())
            continue;

        if (onlyTheTableAndThePoolHold (e.id))
            e.id = juce::Identifier();
        else
            ++kept;
    }

    // Room for as many names again as are kept before the next rebuild, so rebuilding costs
    // a constant share of each name entered.
    std::vector<Entry> rebuilt (std::min (maxSlots, std::max (initialSlots, powerOfTwoAtLeast (4 * kept))));
    const auto mask = rebuilt.size() - 1;

    for (auto& e : slots)
    {
        if (e.id.isNull())
            continue;

        auto i = (size_t) e.hash;

        while (! rebuilt[i & mask].id.isNull())
            ++i;

        rebuilt[i & mask] = std::move (e);
    }

    slots.swap (rebuilt);
    used = kept;
    missesAtLimit = 0;
}

} // namespace quor
