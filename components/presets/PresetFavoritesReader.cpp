#include "components/presets/PresetFavoritesReader.h"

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
    const char* p;
    const char* end;
    juce::String error;

    bool failed() const noexcept { return error.isNotEmpty(); }

    bool fail (const juce::String& reason)
    {
        if (error.isEmpty())
            error = reason + " at byte " + juce::String ((juce::int64) (p - start));

        return false;
    }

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

        const auto* firstDigit = p;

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

        if (! std::isfinite (std::strtod (number.c_str(), nullptr)))
            return fail ("a number is out of range");

        if ((size_t) (p - firstDigit) == (size_t) numIntegerDigits && numIntegerDigits >= 19)
        {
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
        flag = false;
        skipWhitespace();

        if (p >= end)
            return fail ("a value is missing");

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

uint32_t PresetFavoritesReader::KeyIndex::hashOf (const std::string& key) noexcept
{
    // FNV-1a: keys are short and this runs once per key while its bytes are hot.
    uint32_t h = 2166136261u;

    for (auto c : key)
        h = (h ^ (uint8_t) c) * 16777619u;

    return h;
}

int PresetFavoritesReader::KeyIndex::find (const std::vector<Entry>& entries, const std::string& key) const noexcept
{
    if (slots.empty())
        return -1;

    const auto h = hashOf (key);
    const auto mask = slots.size() - 1;

    for (auto i = (size_t) h & mask;; i = (i + 1) & mask)
    {
        const auto& slot = slots[i];

        if (slot.index < 0)
            return -1;

        if (slot.hash == h && entries[(size_t) slot.index].key == key)
            return slot.index;
    }
}

void PresetFavoritesReader::KeyIndex::add (const std::vector<Entry>& entries, int index)
{
    if ((numUsed + 1) * 2 > slots.size())
        grow();

    const auto h = hashOf (entries[(size_t) index].key);
    const auto mask = slots.size() - 1;
    auto i = (size_t) h & mask;

    while (slots[i].index >= 0)
        i = (i + 1) & mask;

    slots[i] = { h, index };
    ++numUsed;
}

void PresetFavoritesReader::KeyIndex::grow()
{
    std::vector<Slot> old (std::max<size_t> (64, slots.size() * 2));
    old.swap (slots);
    const auto mask = slots.size() - 1;

    for (const auto& slot : old)
    {
        if (slot.index < 0)
            continue;

        auto i = (size_t) slot.hash & mask;

        while (slots[i].index >= 0)
            i = (i + 1) & mask;

        slots[i] = slot;
    }
}

PresetFavoritesReader::Result PresetFavoritesReader::read (const char* text, size_t numBytes, size_t maxEntries)
{
    using preset_favorites_reader_detail::Scanner;
    Result result;
    Scanner s { text, text + numBytes, {}, text };

    const bool ok = s.expect ('{') && s.readMembers (1, [&] (std::string&& key)
    {
        bool favorite = false;
        s.skipWhitespace();

        if (s.p < s.end && *s.p == '{')
        {
            ++s.p;
            const bool entryOk = s.readMembers (2, [&] (std::string&& member)
            {
                bool flag = false;

                if (! s.skipValue (3, flag))
                    return false;

                if (member == "Favorite")
                    favorite = flag;

                return true;
            });

            if (! entryOk)
                return false;
        }
        else
        {
            bool ignored;

            if (! s.skipValue (2, ignored))
                return false;
        }

        const auto found = result.index.find (result.entries, key);

        if (found >= 0)
            result.entries[(size_t) found].favorite = favorite;
        else if (result.entries.size() >= maxEntries)
            ++result.numDropped;
        else
        {
            result.entries.push_back ({ std::move (key), favorite });
            result.index.add (result.entries, (int) result.entries.size() - 1);
        }

        return true;
    });

    if (ok)
    {
        s.skipWhitespace();

        if (s.p != s.end)
            s.fail ("text follows the database");
    }

    if (! ok || s.failed())
    {
        result.entries.clear();
        result.index.clear();
        result.numDropped = 0;
        result.error = s.error.isNotEmpty() ? s.error : juce::String ("it is no favourites database");
    }

    return result;
}

std::string PresetFavoritesReader::write (const std::vector<Entry>& entries)
{
    std::string out = "{";

    auto appendQuoted = [&out] (const std::string& s)
    {
        out += '"';

        for (auto ch : s)
        {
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
        out += i == 0 ? "\n  " : ",\n  ";
        appendQuoted (entries[i].key);
        out += ": {\"Favorite\": ";
        out += entries[i].favorite ? "true" : "false";
        out += "}";
    }

    out += entries.empty() ? "}\n" : "\n}\n";
    return out;
}

} // namespace quor
