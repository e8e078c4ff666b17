#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace quor::test
{

/** A file's bytes in one of the encodings juce::File::loadFileAsString tells apart (UTF-16
    after either byte-order mark, else 8-bit Windows-1252), and the text a reader that keeps
    whatever a file holds (outside_data::toKeptText and each reader built on it) gives for
    them: well-formed, with U+FFFD where a unit or byte is no character, and nothing after it
    lost. */
struct KeptTextCase
{
    std::string name;
    std::string bytes;
    juce::String text;
};

namespace kept_text_cases_detail
{
inline std::string utf16 (bool bigEndian, const std::vector<juce::uint16>& units)
{
    std::string bytes (bigEndian ? "\xfe\xff" : "\xff\xfe");

    for (auto u : units)
    {
        const auto high = (char) (u >> 8), low = (char) (u & 0xff);
        bytes += bigEndian ? std::string { high, low } : std::string { low, high };
    }

    return bytes;
}

inline std::vector<juce::uint16> unitsOf (const std::string& ascii)
{
    return { ascii.begin(), ascii.end() };
}

inline std::vector<juce::uint16> operator+ (std::vector<juce::uint16> a, const std::vector<juce::uint16>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace kept_text_cases_detail

/** The cases, each with the caller's ASCII text before and after its own few characters
    (written in the case's encoding), so that a reader's context (a headline, a script
    statement, an opcode) stays around them. */
inline std::vector<KeptTextCase> keptTextCases (const std::string& before, const std::string& after)
{
    using namespace kept_text_cases_detail;
    const auto fffd = juce::String::charToString (0xfffd);
    const auto around = [&] (const juce::String& middle) { return juce::String (before) + middle + juce::String (after); };
    const auto pre = unitsOf (before), post = unitsOf (after);

    std::vector<KeptTextCase> cases;

    for (const auto bigEndian : { false, true })
    {
        const std::string order = bigEndian ? "UTF-16 BE: " : "UTF-16 LE: ";
        const auto add = [&] (const char* name, const std::vector<juce::uint16>& middle, const juce::String& text)
        {
            cases.push_back ({ order + name, utf16 (bigEndian, pre + middle + post), around (text) });
        };

        add ("well-formed", unitsOf ("caf") + std::vector<juce::uint16> { 0xe9, 0x20ac }, "caf" + juce::String::charToString (0xe9) + juce::String::charToString (0x20ac));
        add ("a surrogate pair", { 'a', 0xd83d, 0xde00, 'b' }, "a" + juce::String::charToString (0x1f600) + "b");
        add ("a lone high surrogate", { 'a', 0xd800, 'b' }, "a" + fffd + "b");
        add ("a lone low surrogate", { 'a', 0xdc00, 'b' }, "a" + fffd + "b");
        add ("a high surrogate before a pair", { 0xd83d, 0xd83d, 0xde00 }, fffd + juce::String::charToString (0x1f600));
        add ("a low surrogate before a high one", { 0xde00, 0xd83d, 'b' }, fffd + fffd + "b");
        add ("a zero unit", { 'a', 0, 'b' }, "a" + fffd + "b");

        // An odd last byte is half a unit: it is shown, after everything else.
        cases.push_back ({ order + "an odd last byte", utf16 (bigEndian, pre + unitsOf ("ab") + post) + "c",
                           around ("ab") + fffd });
    }

    const auto eightBit = [&] (const char* name, const std::string& middle, const juce::String& text, const std::string& mark = {})
    {
        cases.push_back ({ std::string ("8-bit: ") + name, mark + before + middle + after, around (text) });
    };

    const auto e = juce::String::charToString (0xe9);
    eightBit ("Windows-1252 letters", "caf\xe9 \x80", "caf" + e + " " + juce::String::charToString (0x20ac));
    eightBit ("a zero byte", std::string ("caf\xe9\0" "cr\xe8me", 10), "caf" + e + fffd + "cr" + juce::String::charToString (0xe8) + "me");
    eightBit ("a zero byte before the letters", std::string ("\0" "caf\xe9", 5), fffd + "caf" + e);
    eightBit ("a zero byte after a UTF-8 byte-order mark", std::string ("caf\xe9\0" "b", 6), "caf" + e + fffd + "b", "\xef\xbb\xbf");
    eightBit ("a byte Windows-1252 leaves unassigned", "caf\xe9\x81", "caf" + e + fffd);
    return cases;
}

/** UTF-8 texts, with and without the byte-order mark, with the caller's ASCII text before and
    after: JUCE's reader kept a zero byte and the overlong zero (0xC0 0x80) as they were, and
    both read as the end of the text; each becomes U+FFFD, and well-formed text is kept as it is. */
inline std::vector<KeptTextCase> keptUtf8Cases (const std::string& before, const std::string& after)
{
    const auto fffd = juce::String::charToString (0xfffd);
    const auto around = [&] (const juce::String& middle) { return juce::String (before) + middle + juce::String (after); };
    const std::string mark ("\xef\xbb\xbf");
    const auto cafe = juce::String::fromUTF8 ("caf\xc3\xa9");

    return {
        { "zero byte", before + std::string ("ab\0cd", 5) + after, around ("ab" + fffd + "cd") },
        { "overlong zero", before + "ab\xc0\x80" "cd" + after, around ("ab" + fffd + fffd + "cd") },
        { "zero byte after a byte-order mark", mark + before + std::string ("ab\0cd", 5) + after, around ("ab" + fffd + "cd") },
        { "well-formed after a byte-order mark", mark + before + "caf\xc3\xa9" + after, around (cafe) },
        { "well-formed", before + "caf\xc3\xa9 \xe2\x82\xac" + after, around (cafe + " " + juce::String::charToString (0x20ac)) },
    };
}

} // namespace quor::test
