/*
 * Builds hashed references to text and splits dotted paths into them. The factories and parse end
 * in one constructor, which settles the kind and computes the hash, so that matches can work from
 * those two alone. Text is only copied by toString.
 */
#include "tools/dispatch/HashedCharPtr.h"

#include <cstring>

namespace quor::dispatch
{

namespace hashed_char_ptr_detail
{
bool isStar (const char* text, size_t length) noexcept { return length == 1 && text[0] == '*'; }
} // namespace hashed_char_ptr_detail

// Members are set in declaration order, so text and numBytes have already been made null-proof
// when the hash reads them.
HashedCharPtr::HashedCharPtr (const char* t, size_t length, Kind kindIfNotWildcard) noexcept
    : text (t != nullptr ? t : ""),
      numBytes (t != nullptr ? length : 0),
      kind (t == nullptr ? Kind::none : hashed_char_ptr_detail::isStar (t, length) ? Kind::wildcard : kindIfNotWildcard),
      hash (computeHash (text, numBytes))
{
}

HashedCharPtr HashedCharPtr::fromCString (const char* t) noexcept
{
    return HashedCharPtr (t, t != nullptr ? std::strlen (t) : 0, Kind::measuredString);
}

HashedCharPtr HashedCharPtr::makeWildcard() noexcept
{
    return HashedCharPtr ("*", 1, Kind::wildcard);
}

int32_t HashedCharPtr::computeHash (const char* t, size_t length) noexcept
{
    uint32_t h = 0; // unsigned arithmetic wraps like the 32-bit hash it stands for

    // For "ab" this gives 97 * 31 + 98 = 3105; a byte of 0xC3 counts as -61.
    for (size_t i = 0; i < length; ++i)
        h = h * 31u + static_cast<uint32_t> (static_cast<int32_t> (static_cast<int8_t> (t[i])));

    return static_cast<int32_t> (h);
}

bool HashedCharPtr::matches (const HashedCharPtr& other) const noexcept
{
    if (! isValid() || ! other.isValid())
        return false;

    return isWildcard() || other.isWildcard() || hash == other.hash;
}

juce::String HashedCharPtr::toString() const
{
    // The length is passed because a path element ends at a dot, not at a zero.
    return juce::String::fromUTF8 (text, static_cast<int> (numBytes));
}

HashedPath HashedPath::makeAllWildcards() noexcept
{
    HashedPath p;

    for (auto& e : p.elements)
        e = HashedCharPtr::makeWildcard();

    return p;
}

HashedPath HashedPath::parse (const char* text)
{
    HashedPath p;

    if (text == nullptr || *text == 0)
        return p;

    const char* position = text;

    for (int index = 0; index < numElements; ++index)
    {
        // Catches a trailing dot too: after "a." the position is on the terminator.
        if (*position == '.' || *position == 0)
            throw juce::Result::fail ("expected token");

        const char* end = position;
        while (*end != 0 && *end != '.')
            ++end;

        if (*position == '*' && end != position + 1)
            throw juce::Result::fail ("expected '.'");

        p.elements[index] = HashedCharPtr (position, static_cast<size_t> (end - position));

        // "modules.*" stops here at index 1, so sender and slot stay unset and match nothing.
        if (*end == 0)
            break;

        position = end + 1;
    }

    return p;
}

} // namespace quor::dispatch
