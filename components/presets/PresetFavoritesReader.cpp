/*
 * Turns the text of a favourites database into a list of entries with a hash table over their
 * keys, and writes such a list back as text. Reading sizes both from a count of braces, then moves
 * one cursor through the top-level object, handing each key and its flag to a batch that enters
 * them into list and table together. The batch holds keys back, so it has to be flushed once the
 * closing brace is read. The table stores hashes and entry numbers but no keys, so a look-up needs
 * the very list the table was filled from. Any error empties the whole result and leaves a reason.
 */
#include "components/presets/PresetFavoritesReader.h"
#include "tools/text/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace quor
{

namespace preset_favorites_reader_detail
{
/** A cursor over the text that fails once and keeps the first reason. */
struct Scanner
{
    // The unread text is [p, end). It need not end in a NUL, so every read through p is preceded
    // by a comparison with end.
    const char* p;
    const char* end;
    juce::String error;

    bool failed() const noexcept { return error.isNotEmpty(); }

    // Returns false so that a caller can fail and return in one statement. The innermost failure
    // reports first and its reason stays while the outer levels unwind: the text "{x" gives
    // "expected a string at byte 1".
    bool fail (const juce::String& reason)
    {
        if (error.isEmpty())
            error = reason + " at byte " + juce::String ((juce::int64) (p - start));

        return false;
    }

    // Stays at the beginning of the text while p moves, so that fail can give a byte offset.
    const char* start = p;

    void skipWhitespace() noexcept
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    bool expect (char c)
    {
        skipWhitespace();

        if (p < end && *p == c)
        {
            ++p;
            return true;
        }

        return fail (juce::String ("expected '") + c + "'");
    }

    // Skips whitespace but leaves the character itself unread and records no error; the caller
    // steps over it. This suits optional characters, where expect would fail the whole read.
    bool peek (char c)
    {
        skipWhitespace();
        return p < end && *p == c;
    }

    static int hexValue (char c) noexcept
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool readHex4 (uint32_t& v)
    {
        if (end - p < 4)
            return fail ("a \\u escape is cut off");

        v = 0;

        for (int i = 0; i < 4; ++i)
        {
            const auto h = hexValue (p[i]);

            if (h < 0)
                return fail ("a \\u escape holds no hex digits");

            v = (v << 4) | (uint32_t) h;
        }

        p += 4;
        return true;
    }

    // Expects a code point up to 0x10ffff that is no surrogate; readString replaces lone
    // surrogates before it calls. For example, 0xe9 becomes the two bytes c3 a9, and 0xfffd the
    // three bytes ef bf bd.
    static void appendUtf8 (std::string& s, uint32_t c)
    {
        if (c < 0x80)
            s += (char) c;
        else if (c < 0x800)
        {
            s += (char) (0xc0 | (c >> 6));
            s += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            s += (char) (0xe0 | (c >> 12));
            s += (char) (0x80 | ((c >> 6) & 0x3f));
            s += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            s += (char) (0xf0 | (c >> 18));
            s += (char) (0x80 | ((c >> 12) & 0x3f));
            s += (char) (0x80 | ((c >> 6) & 0x3f));
            s += (char) (0x80 | (c & 0x3f));
        }
    }

    /** A string, decoded into UTF-8 (the bytes were checked as UTF-8 before). */
    bool readString (std::string& out)
    {
        out.clear();
        skipWhitespace();

        // Single quotes as well: the engine's JSON reader has always taken them.
        if (p >= end || (*p != '"' && *p != '\''))
            return fail ("expected a string");

        // The string ends at the same kind of quote that opened it, so the other kind may stand
        // inside unescaped, as in "it's".
        const auto quote = *p++;

        while (p < end)
        {
            // The plain run up to the next quote, backslash or control byte, in one go.
            const auto* run = p;

            while (p < end && *p != quote && *p != '\\' && (unsigned char) *p >= 0x20)
                ++p;

            out.append (run, (size_t) (p - run));

            if (p >= end)
                break;

            const auto c = (unsigned char) *p++;

            if (c == (unsigned char) quote)
                return true;

            if (c < 0x20)
                return fail ("a string holds a control character");

            if (c != '\\')
            {
                out += (char) c;
                continue;
            }

            if (p >= end)
                break;

            switch (*p++)
            {
                case '"':  out += '"'; break;
                case '\'': out += '\''; break;
                case '\\': out += '\\'; break;
                case '/':  out += '/'; break;
                case 'b':  out += '\b'; break;
                case 'f':  out += '\f'; break;
                case 'n':  out += '\n'; break;
                case 'r':  out += '\r'; break;
                case 't':  out += '\t'; break;
                case 'u':
                {
                    uint32_t v = 0;

                    if (! readHex4 (v))
                        return false;

                    // A NUL is refused: no key of a juce::String could ever match it.
                    if (v == 0)
                        return fail ("a string holds a NUL character (\\u0000)");

                    // A high surrogate followed by a low one is one character; alone, either
                    // becomes the replacement character.
                    if (v >= 0xd800 && v < 0xdc00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u')
                    {
                        p += 2;
                        uint32_t low = 0;

                        if (! readHex4 (low))
                            return false;

                        if (low >= 0xdc00 && low < 0xe000)
                            v = 0x10000 + ((v - 0xd800) << 10) + (low - 0xdc00);
                        else
                        {
                            // The second escape has been read already and cannot be put back, so
                            // both are settled here: the replacement character for the first, then
                            // the second as itself, or as a replacement if it is a surrogate too.
                            appendUtf8 (out, 0xfffd);
                            v = low >= 0xd800 && low < 0xe000 ? 0xfffd : low;
                        }
                    }
                    else if (v >= 0xd800 && v < 0xe000)
                    {
                        v = 0xfffd;
                    }

                    appendUtf8 (out, v);
                    break;
                }
                default:
                    return fail ("a string holds an unknown escape");
            }
        }

        return fail ("a string is not closed");
    }

    // Compares just the word's own bytes. In "truex" the word matches, and the caller then fails
    // on the "x" where it wants a comma or a closing bracket.
    bool readLiteral (const char* word)
    {
        const auto n = std::strlen (word);

        if ((size_t) (end - p) < n || std::memcmp (p, word, n) != 0)
            return fail ("unknown value");

        p += n;
        return true;
    }

    /** A JSON number; its value only as far as "is it zero" goes. */
    bool readNumber (bool& nonZero)
    {
        const auto* first = p;
        nonZero = false;

        if (p < end && *p == '-')
            ++p;

        if (p >= end || ! (*p >= '0' && *p <= '9'))
            return fail ("unknown value");

        // Taken behind the sign, so that a minus does not count as a digit in the length test
        // further down.
        const auto* firstDigit = p;

        // A leading zero stands alone, as JSON demands: of "012" only the "0" is taken, and the
        // caller stumbles over the "1". In the other branch the first digit is 1 to 9, hence
        // nonZero.
        if (*p == '0')
            ++p;
        else
            while (p < end && *p >= '0' && *p <= '9')
                nonZero = true, ++p;

        const auto numIntegerDigits = p - firstDigit;

        if (p < end && *p == '.')
        {
            ++p;

            if (p >= end || ! (*p >= '0' && *p <= '9'))
                return fail ("a number has no digits after its point");

            while (p < end && *p >= '0' && *p <= '9')
                nonZero = nonZero || *p != '0', ++p;
        }

        if (p < end && (*p == 'e' || *p == 'E'))
        {
            ++p;

            if (p < end && (*p == '+' || *p == '-'))
                ++p;

            if (p >= end || ! (*p >= '0' && *p <= '9'))
                return fail ("a number has no exponent digits");

            while (p < end && *p >= '0' && *p <= '9')
                ++p;
        }

        // A number a double cannot hold is damage, not a value; so is an integer beyond the
        // 64-bit range (the engine's JSON reader refuses both).
        const std::string number (first, p);

        if (! std::isfinite (number_text::read (number.c_str()))) // a point under any locale
            return fail ("a number is out of range");

        // True when neither a point nor an exponent followed the digits. Up to 18 digits always
        // fit into 64 bits, so only longer integers need the exact test: 9223372036854775807
        // passes, 9223372036854775808 does not.
        if ((size_t) (p - firstDigit) == (size_t) numIntegerDigits && numIntegerDigits >= 19)
        {
            // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE
            // would refuse a good number.
            errno = 0;
            std::strtoll (number.c_str(), nullptr, 10);

            if (errno == ERANGE)
                return fail ("an integer beyond the 64-bit range");
        }

        return true;
    }

    /** Any value, checked and skipped. flag: what it says as a "Favorite". */
    bool skipValue (int depth, bool& flag)
    {
        // Only the literal true and a number other than zero turn the flag on; strings, null,
        // arrays and objects leave it false.
        flag = false;
        skipWhitespace();

        if (p >= end)
            return fail ("a value is missing");

        // Each nested array or object costs a level of recursion, so this limit also bounds the
        // stack that a text of many opening brackets can use.
        if (depth > PresetFavoritesReader::maxDepth)
            return fail ("the values nest deeper than " + juce::String (PresetFavoritesReader::maxDepth) + " levels");

        switch (*p)
        {
            case '"':
            case '\'': { std::string ignored; return readString (ignored); }
            case 't': flag = true; return readLiteral ("true");
            case 'f': return readLiteral ("false");
            case 'n': return readLiteral ("null");
            case '[':
            {
                ++p;

                if (peek (']'))
                    return ++p, true;

                for (;;)
                {
                    bool ignored;

                    if (! skipValue (depth + 1, ignored))
                        return false;

                    // After a comma the loop goes back to reading a value, so "[1,]" fails: the
                    // "]" is no value.
                    if (peek (','))
                        { ++p; continue; }

                    return expect (']');
                }
            }
            case '{':
            {
                ++p;
                bool ignored;
                return readMembers (depth + 1, [&] (std::string&&) { return skipValue (depth + 1, ignored); });
            }
            default:
                return readNumber (flag);
        }
    }

    /** The members of an object whose '{' was read; onMember reads each value. */
    template <typename OnMember>
    bool readMembers (int depth, OnMember&& onMember)
    {
        juce::ignoreUnused (depth);

        if (peek ('}'))
            return ++p, true;

        std::string key;

        for (;;)
        {
            // The order is key, colon, value, and the first failure ends it. The key is reused on
            // each round, which is fine after the move because readString clears it first.
            if (! readString (key) || ! expect (':') || ! onMember (std::move (key)))
                return false;

            if (peek (','))
            {
                ++p;
                continue;
            }

            return expect ('}');
        }
    }
};
} // namespace preset_favorites_reader_detail

// Does not look for an entry with the same key; the caller has to do that first, as
// PresetFavorites::setFavorite does.
void PresetFavoritesReader::Entries::append (std::string_view key, bool favorite)
{
    const auto offset = appendBytes (key);
    appendItem (offset, (uint32_t) key.size(), favorite);
}

// Bytes added here belong to no entry until appendItem names their offset and length. Offsets have
// 32 bits, so the block must stay below 4 GiB.
uint32_t PresetFavoritesReader::Entries::appendBytes (std::string_view key)
{
    const auto offset = (uint32_t) bytes.size();
    bytes.append (key.data(), key.size());
    return offset;
}

void PresetFavoritesReader::Entries::reserve (size_t numKeys, size_t numKeyBytes)
{
    items.reserve (numKeys);
    bytes.reserve (numKeyBytes);
}

uint32_t PresetFavoritesReader::KeyIndex::hashOf (std::string_view key) noexcept
{
    // FNV-1a: keys are short and this runs once per key while its bytes are hot.
    uint32_t h = 2166136261u;

    // The cast matters where char is signed: without it a byte from 0x80 up would be sign-extended
    // and change the upper bits of the hash as well.
    for (auto c : key)
        h = (h ^ (uint8_t) c) * 16777619u;

    return h;
}

int PresetFavoritesReader::KeyIndex::find (const Entries& entries, std::string_view key) const noexcept
{
    if (slots.empty())
        return -1;

    const auto h = hashOf (key);
    const auto mask = slots.size() - 1;

    // Linear probing. The mask stands in for a modulo because the number of slots is a power of
    // two. The walk ends because the table is kept at most half full, and an empty slot proves the
    // key absent since slots are not freed one by one.
    for (auto i = (size_t) h & mask;; i = (i + 1) & mask)
    {
        const auto& slot = slots[i];

        if (slot.index < 0)
            return -1;

        if (slot.hash == h && entries.keyOf ((size_t) slot.index) == key)
            return slot.index;
    }
}

// The key must not be in the table yet: add takes the first free slot without comparing keys. The
// entry has to be in the list already, as its key is read from there.
void PresetFavoritesReader::KeyIndex::add (const Entries& entries, int index)
{
    // Growing comes before the mask is taken, since it changes the number of slots. With 64 slots,
    // 32 keys fit; the 33rd gives 66 > 64 and doubles the table. An empty table gets its first 64
    // slots here.
    if ((numUsed + 1) * 2 > slots.size())
        grow();

    const auto h = hashOf (entries.keyOf ((size_t) index));
    const auto mask = slots.size() - 1;
    auto i = (size_t) h & mask;

    while (slots[i].index >= 0)
        i = (i + 1) & mask;

    slots[i] = { h, index };
    ++numUsed;
}

void PresetFavoritesReader::KeyIndex::grow()
{
    rehash (std::max<size_t> (64, slots.size() * 2));
}

void PresetFavoritesReader::KeyIndex::reserve (size_t numKeys)
{
    // Finds the smallest power of two, from 64 up, with two slots per key: 100 keys need 200 slots
    // and get 256. A table that is large enough already is kept, never shrunk.
    size_t numSlots = 64;

    while (numSlots < numKeys * 2)
        numSlots *= 2;

    if (numSlots > slots.size())
        rehash (numSlots);
}

void PresetFavoritesReader::KeyIndex::rehash (size_t numSlots)
{
    std::vector<Slot> old (numSlots);
    // After the swap slots is the new, empty table and old holds the former one, which is freed on
    // return.
    old.swap (slots);
    const auto mask = slots.size() - 1;

    for (const auto& slot : old)
    {
        if (slot.index < 0)
            continue;

        // The stored hash gives the new position, so no key has to be read again. Keys in the
        // table are distinct, so a free slot is all that is looked for.
        auto i = (size_t) slot.hash & mask;

        while (slots[i].index >= 0)
            i = (i + 1) & mask;

        slots[i] = slot;
    }
}

// Fetches the slot where probing for this hash would begin. It is a hint: results do not depend on
// it.
void PresetFavoritesReader::KeyIndex::prefetch (uint32_t hash) const noexcept
{
    if (! slots.empty())
        __builtin_prefetch (slots.data() + ((size_t) hash & (slots.size() - 1)));
}

// One probe serves both the look-up and the insertion. h must be hashOf the key's bytes, and index
// is written for found and appended, but not for full.
PresetFavoritesReader::KeyIndex::Outcome PresetFavoritesReader::KeyIndex::findOrAppend (Entries& entries, uint32_t offset, uint32_t length,
                                                                                        uint32_t h, bool favorite, size_t maxEntries, int& index)
{
    if ((numUsed + 1) * 2 > slots.size())
        grow();

    // The key's bytes were put at the end of the block already (not yet an entry).
    const auto key = std::string_view (entries.keyBytes().data() + offset, length);
    const auto mask = slots.size() - 1;
    auto i = (size_t) h & mask;

    for (; slots[i].index >= 0; i = (i + 1) & mask)
    {
        if (slots[i].hash == h && entries.keyOf ((size_t) slots[i].index) == key)
        {
            index = slots[i].index;
            return Outcome::found;
        }
    }

    // Tested only after the search, so a key that is already listed is still found once the cap is
    // reached.
    if (entries.size() >= maxEntries)
        return Outcome::full;

    index = (int) entries.size();
    entries.appendItem (offset, length, favorite);
    slots[i] = { h, index };
    ++numUsed;
    return Outcome::appended;
}

namespace preset_favorites_reader_detail
{
/** Every entry of the database's shape opens one object: counting the braces (a fast byte
    search) sizes the list and the table once instead of growing them step by step. */
size_t countObjects (const char* text, size_t numBytes, size_t maxEntries)
{
    // Only an estimate: the outer object counts too, and so do braces inside strings.
    // {"A":{"Favorite":true}} gives 2 for one entry. List and table still grow if more is needed,
    // and the cap keeps a text full of braces from reserving more than maxEntries.
    size_t numObjects = 0;

    for (const char* p = text; p < text + numBytes && numObjects <= maxEntries;)
    {
        const auto* brace = static_cast<const char*> (std::memchr (p, '{', (size_t) (text + numBytes - p)));

        if (brace == nullptr)
            break;

        ++numObjects;
        p = brace + 1;
    }

    return std::min (numObjects, maxEntries);
}

/** Reads one entry's value at the cursor and sets its favourite flag: the forms written
    databases have ({"Favorite":true}, with or without a space after the colon) are taken by
    comparison; any other spelling goes through the full reader. False on bad text. */
bool readEntryValue (Scanner& s, bool& favorite)
{
    favorite = false;
    s.skipWhitespace();

    const auto matches = [&s] (const char* text, size_t n)
    {
        if ((size_t) (s.end - s.p) < n || std::memcmp (s.p, text, n) != 0)
            return false;

        s.p += n;
        return true;
    };

    // Remembered because the comparison may succeed halfway: {"Favorite":true,"x":1} matches up to
    // the colon but not "true}", and the full reader has to begin at the brace again.
    const auto* before = s.p;

    if (matches ("{\"Favorite\":", 12))
    {
        matches (" ", 1);
        favorite = matches ("true}", 5);

        if (favorite || matches ("false}", 6))
            return true;
    }

    s.p = before;

    if (s.p < s.end && *s.p == '{')
    {
        ++s.p;
        // The levels continue the caller's count: the database object is 1, an entry's value 2,
        // the members inside it 3. If "Favorite" occurs more than once, the last one decides.
        return s.readMembers (2, [&] (std::string&& member)
        {
            bool flag = false;

            if (! s.skipValue (3, flag))
                return false;

            if (member.size() == 8 && std::memcmp (member.data(), "Favorite", 8) == 0)
                favorite = flag;

            return true;
        });
    }

    // A value that is no object is checked and passed over. Its key is still entered, not as a
    // favourite, even when the value is a plain true.
    bool ignored;
    return s.skipValue (2, ignored);
}

/** The keys go into the table in batches: their bytes appended to the block as they are
    read, hashed and their slots fetched, then added in file order (what a key-by-key look-up
    would do, without waiting on memory for each key in turn). A key given twice or past the
    cap leaves its bytes unused in the block; the block is bounded by the text. */
struct KeyBatch
{
    using Result = PresetFavoritesReader::Result;
    using KeyIndex = PresetFavoritesReader::KeyIndex;

    KeyBatch (Result& r, size_t cap) : result (r), maxEntries (cap) {}

    // The key's bytes are copied at once because the reader reuses its string. An offset is kept
    // rather than a pointer, so the pending keys stay good even if the block moves.
    void add (const std::string& key, bool favorite)
    {
        const auto offset = result.entries.appendBytes (key);
        pending[numPending++] = { offset, (uint32_t) key.size(), KeyIndex::hashOf (key), favorite };

        if (numPending == batchSize)
            flush();
    }

    void flush()
    {
        // Makes room for the whole batch before prefetching: growing later would move the slots
        // and waste the fetches. 1000 entries and 32 pending keys need 2064 slots, so the table
        // gets 4096.
        result.index.reserve (result.entries.size() + numPending);

        for (size_t i = 0; i < numPending; ++i)
            result.index.prefetch (pending[i].hash);

        for (size_t i = 0; i < numPending; ++i)
        {
            const auto& e = pending[i];
            int found = -1;

            switch (result.index.findOrAppend (result.entries, e.offset, e.length, e.hash, e.favorite, maxEntries, found))
            {
                // A repeated key keeps the place of its first occurrence and takes the flag of the
                // last one.
                case KeyIndex::Outcome::found:    result.entries.setFavorite ((size_t) found, e.favorite); break;
                case KeyIndex::Outcome::full:     ++result.numDropped; break;
                case KeyIndex::Outcome::appended: break;
            }
        }

        numPending = 0;
    }

private:
    static constexpr size_t batchSize = 32;

    struct Pending
    {
        uint32_t offset, length, hash;
        bool favorite;
    };

    Result& result;
    const size_t maxEntries;
    Pending pending[batchSize];
    size_t numPending = 0;
};
} // namespace preset_favorites_reader_detail

PresetFavoritesReader::Result PresetFavoritesReader::read (const char* text, size_t numBytes, size_t maxEntries)
{
    using namespace preset_favorites_reader_detail;
    Result result;
    Scanner s { text, text + numBytes, {}, text };

    const auto expected = countObjects (text, numBytes, maxEntries);
    // A decoded key is never longer than its spelling in the text (an escape of six bytes becomes
    // at most three), so numBytes is enough for all key bytes and the block does not have to move
    // while reading.
    result.entries.reserve (expected, numBytes);
    result.index.reserve (expected);

    KeyBatch batch (result, maxEntries);

    const bool ok = s.expect ('{') && s.readMembers (1, [&] (std::string&& key)
    {
        bool favorite = false;

        if (! readEntryValue (s, favorite))
            return false;

        batch.add (key, favorite);
        return true;
    });

    if (ok)
    {
        // Enters the keys still waiting, up to 31 of them; without this the end of the database
        // would be missing. After an error there is no need, as the result is emptied below.
        batch.flush();
        s.skipWhitespace();

        if (s.p != s.end)
            s.fail ("text follows the database");
    }

    if (! ok || s.failed())
    {
        result.entries.clear();
        result.index.clear();
        result.numDropped = 0;
        // The error must not be empty here: PresetFavorites::load takes an empty one for success.
        result.error = s.error.isNotEmpty() ? s.error : juce::String ("it is no favourites database");
    }

    return result;
}

// Entries come out in list order, one per line, with the space after the colon that readEntryValue
// takes by comparison, so a database written here is read back the quick way.
std::string PresetFavoritesReader::write (const Entries& entries)
{
    std::string out = "{";

    auto appendQuoted = [&out] (std::string_view s)
    {
        out += '"';

        for (auto ch : s)
        {
            // Compared as unsigned, since bytes of a multi-byte character could be negative as
            // char and pass for control characters. They are written unchanged, which keeps the
            // text UTF-8.
            const auto c = (unsigned char) ch;

            if (c == '"' || c == '\\')
                out += '\\', out += (char) c;
            else if (c < 0x20)
            {
                char escape[8];
                std::snprintf (escape, sizeof (escape), "\\u%04x", (unsigned) c);
                out += escape;
            }
            else
                out += (char) c;
        }

        out += '"';
    };

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The comma goes in front of each entry but the first, so none is left before the closing
        // brace, where the reader would refuse it.
        out += i == 0 ? "\n  " : ",\n  ";
        const auto e = entries[i];
        appendQuoted (e.key);
        out += ": {\"Favorite\": ";
        out += e.favorite ? "true" : "false";
        out += "}";
    }

    out += entries.empty() ? "}\n" : "\n}\n";
    return out;
}

} // namespace quor
