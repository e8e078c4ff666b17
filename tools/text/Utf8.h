#pragma once

#include "juce_lib/WellFormedUtf8.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace quor::utf8
{

// decode and toTextReplacingInvalid: juce_lib/WellFormedUtf8.h (JUCE's clipboard read uses them).

/** The byte offset of the first byte that is not part of well-formed UTF-8, or -1 when all
    numBytes bytes are well-formed. A zero byte is well-formed (U+0000). JUCE's
    CharPointer_UTF8::isValidString accepts overlong forms, surrogates and sequences that run
    into the terminating zero, and stops at the first zero byte: use this check instead for
    every text that comes from outside. */
int64_t findInvalidByte (const void* data, size_t numBytes) noexcept;

inline bool isValid (const void* data, size_t numBytes) noexcept { return findInvalidByte (data, numBytes) < 0; }

/** The same check over the bytes a juce::String holds (up to its terminating zero). Texts
    read by juce calls that do not check (juce::File::loadFileAsString, juce::String::fromUTF8
    in a release build) may hold any bytes. */
int64_t findInvalidByte (const juce::String& text) noexcept;

/** "invalid UTF-8 at byte N" for the offset of a failed check. */
juce::String describeInvalidByte (int64_t offset);

/** Reads outside bytes as text. Fails with "invalid UTF-8 at byte N" for bytes that are not
    well-formed and with "zero byte at byte N" for a U+0000 (a juce::String would end there
    and drop the rest without a word); result is left untouched then. No bytes (data may be
    null then) give an empty text. */
juce::Result toText (const void* data, size_t numBytes, juce::String& result);

/** A program's arguments (argv[1] to argv[argc - 1]) as texts. Fails with "argument N is not
    UTF-8 text (invalid UTF-8 at byte M)" for the first that is not well-formed; result is
    left untouched then. */
juce::Result readArguments (int argc, const char* const* argv, juce::StringArray& result);

/** Bytes that should be UTF-8 but may not be, as a text that names them exactly (a file name
    in a line for the user): well-formed sequences are decoded, and each byte that is not part
    of one is written as "\x" and two upper-case hex digits ("caf\xE9" for Latin-1 "cafe"
    with an acute e). A backslash of the bytes stays one backslash. */
juce::String escapeInvalid (const void* data, size_t numBytes);

/** Number of bytes at the start of text that are well-formed UTF-8 (all of them when the
    text is well-formed): where a reader that must not see bad bytes stops. */
size_t getValidPrefixLength (const juce::String& text) noexcept;

} // namespace quor::utf8
