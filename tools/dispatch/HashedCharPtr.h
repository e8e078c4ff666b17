#pragma once

#include <cstddef>
#include <cstdint>
#include <juce_core/juce_core.h>

namespace quor::dispatch
{

/** An id or path element of the notification library: a text pointer (not owned: ids are
    static text, path elements point into the parsed text), its length, a kind and a hash.

    The hash starts at 0 and is hash * 31 + byte for every byte, bytes taken as signed
    8-bit values (so "*" hashes to 42). Two elements match when both are set and either is
    a wildcard or their hashes are equal; the texts themselves are never compared.
*/
class HashedCharPtr
{
public:
    enum class Kind : uint8_t
    {
        none = 0,              ///< no id: matches nothing
        measuredString = 1,    ///< a zero-terminated text whose length was measured
        literal = 2,           ///< a string literal of known length
        pointerWithLength = 3, ///< a pointer and a length given by the caller
        wildcard = 42          ///< "*": matches every set element
    };

    /** An unset element (kind none). */
    HashedCharPtr() noexcept = default;

    /** A string literal; "*" becomes a wildcard. */
    template <size_t N>
    HashedCharPtr (const char (&text)[N]) noexcept : HashedCharPtr (text, N - 1, Kind::literal) {}

    /** A zero-terminated text whose length is measured (null gives an unset element);
        "*" becomes a wildcard. */
    static HashedCharPtr fromCString (const char* text) noexcept;

    /** A text of the given length; "*" becomes a wildcard. */
    HashedCharPtr (const char* text, size_t length) noexcept : HashedCharPtr (text, length, Kind::pointerWithLength) {}

    /** A wildcard element with the text "*" (length 1, hash 42). */
    static HashedCharPtr makeWildcard() noexcept;

    static int32_t computeHash (const char* text, size_t length) noexcept;

    bool matches (const HashedCharPtr& other) const noexcept;

    bool isValid() const noexcept { return kind != Kind::none; }
    bool isWildcard() const noexcept { return kind == Kind::wildcard; }

    Kind getKind() const noexcept { return kind; }
    int32_t getHash() const noexcept { return hash; }
    size_t length() const noexcept { return numBytes; }
    const char* getText() const noexcept { return text; }

    juce::String toString() const;

private:
    HashedCharPtr (const char* text, size_t length, Kind kindIfNotWildcard) noexcept;

    const char* text = "";
    size_t numBytes = 0;
    Kind kind = Kind::none;
    int32_t hash = 0;
};

/** Manager id, source id, slot-sender id and slot of a notification path. */
struct HashedPath
{
    enum Element { manager = 0, source, sender, slot, numElements };

    /** Four wildcards: every manager, source, sender and slot. */
    static HashedPath makeAllWildcards() noexcept;

    /** Parses up to four dot-separated elements ("modules.*" etc.); elements that are not
        given stay unset. The elements point into the text, which must outlive the path.
        Throws a juce::Result with "expected token" (a text that starts with a dot, or an
        empty element) or "expected '.'" (a "*" followed by anything but a dot). */
    static HashedPath parse (const char* text);

    HashedCharPtr elements[numElements];
};

} // namespace quor::dispatch
