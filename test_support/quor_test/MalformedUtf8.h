#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace quor::test
{

/** Byte strings for tables over the readers of outside text: the three malformed forms that
    JUCE's own UTF-8 check (CharPointer_UTF8::isValidString) lets through or reads past, and
    one well-formed text with two- and three-byte characters. A reader must refuse each
    malformed one (or show it with replacement characters where it must show everything) and
    read the well-formed one as the same text. */
struct Utf8Case
{
    const char* name;
    std::string bytes;
    bool wellFormed;
    /** The bytes as a line names them: each byte outside a well-formed sequence as "\x" and
        two upper-case hex digits. */
    const char* escaped;

    /** The well-formed text as a juce::String (empty for a malformed case). */
    juce::String text() const { return wellFormed ? juce::String::fromUTF8 (bytes.data(), (int) bytes.size()) : juce::String(); }
};

inline const std::vector<Utf8Case>& utf8Cases()
{
    static const std::vector<Utf8Case> cases {
        { "overlong slash", "a\xc0\xaf" "b", false, "a\\xC0\\xAFb" },        // "/" written in two bytes
        { "surrogate", "a\xed\xa0\x80" "b", false, "a\\xED\\xA0\\x80b" },  // U+D800, a UTF-16 half
        { "truncated", "ab\xe2\x82", false, "ab\\xE2\\x82" },               // the euro sign cut after two bytes
        { "well-formed", "caf\xc3\xa9 \xe2\x82\xac", true, "caf\xc3\xa9 \xe2\x82\xac" } // "cafe" with an acute e, a space, the euro sign
    };
    return cases;
}

} // namespace quor::test
