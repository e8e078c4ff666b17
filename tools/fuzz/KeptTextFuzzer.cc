// Fuzzes the readers that keep any text whole: outside_data::toKeptText (files that are shown,
// edited or embedded) and utf8::toTextReplacingInvalid (the X clipboard's read, which gets every
// byte another program offers, zero bytes among them). Whatever the bytes, the kept text is
// well-formed UTF-8 and nothing after a zero is lost: every byte of a UTF-8 or Windows-1252
// text gives a byte of UTF-8 at least, and every UTF-16 unit one (byte-order marks aside); the
// clipboard's text keeps every byte up to its end, and bytes that were well-formed UTF-8
// without a zero come back as they were; its Latin-1 read gives each byte its own letter.

#include "tools/platform/KeptText.h"
#include "tools/text/Utf8.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/SilentLog.h"

#include <cstring>

namespace
{
void checkWhole (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();

    if (quor::utf8::findInvalidByte (text) >= 0 || std::strlen (raw) != text.getNumBytesAsUTF8())
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    quor::fuzz::silenceLog();

    if (size > 1024 * 1024)
        return 0;

    const auto kept = quor::outside_data::toKeptText (data, size);
    checkWhole (kept);

    const auto utf16 = size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));
    const auto leastBytes = utf16 ? (size - 2) / 2 : (size > 3 ? size - 3 : 0);

    if (kept.getNumBytesAsUTF8() < leastBytes)
        __builtin_trap();

    const auto replaced = quor::utf8::toTextReplacingInvalid (data, size);
    checkWhole (replaced);

    if (quor::utf8::isValid (data, size) && std::memchr (data, 0, size) == nullptr
        && (replaced.getNumBytesAsUTF8() != size || std::memcmp (replaced.toRawUTF8(), data, size) != 0))
        __builtin_trap();

    // The clipboard's Latin-1 read (STRING): one character a byte, each its own value, and a
    // zero byte U+FFFD.
    const auto latin1 = quor::utf8::fromLatin1ReplacingZero (data, size);
    checkWhole (latin1);

    if ((size_t) latin1.length() != size)
        __builtin_trap();

    auto c = latin1.getCharPointer();

    for (size_t i = 0; i < size; ++i)
        if (c.getAndAdvance() != (data[i] != 0 ? (juce::juce_wchar) data[i] : (juce::juce_wchar) 0xfffd))
            __builtin_trap();

    return 0;
}
