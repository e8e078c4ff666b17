#pragma once

#include <juce_core/juce_core.h>

namespace quor::outside_data
{

/** A file's bytes as text, read as juce::File::loadFileAsString tells them apart (UTF-8
    after a byte-order mark or none, UTF-16 after its byte-order mark, else Windows-1252), but
    always well-formed and whole. JUCE's reader lets through what no character walk can take:
    a zero byte, a zero UTF-16 unit or the overlong 0xC0 0x80 read as the end of the text, so
    what followed was lost without a word (a page saved again was cut there), and a lone UTF-16
    surrogate (a pair too, written as two halves) gave bytes that are no UTF-8. Here:
    - UTF-8: each byte that is not part of well-formed UTF-8, and a zero byte, is U+FFFD;
    - UTF-16: a surrogate pair is its code point; a lone surrogate, a zero unit and an odd last
      byte are each U+FFFD;
    - Windows-1252 (any text of which a byte is no UTF-8 to JUCE's check, with a zero byte
      taken as any ASCII character, also a text of one byte): a zero byte and the five bytes
      the code page leaves unassigned are U+FFFD, where JUCE gives U+0007 for those.
    For texts that are shown, edited or passed on whatever they hold; a reader that must
    refuse bad bytes uses toText (OutsideData.h).

    Thread contract: none; it works on its arguments only. */
juce::String toKeptText (const void* data, size_t numBytes);

/** The whole file through toKeptText, when it is a regular file of at most maxBytes
    (RegularFile: a FIFO never blocks the read, a link to /dev/zero never fills the memory, a
    folder or a link loop is refused before a byte is read). text is only changed on success;
    a failure says why. */
juce::Result loadKeptText (const juce::File& file, juce::int64 maxBytes, juce::String& text);

/** loadKeptText with the cap for text files (outside_data::defaultMaxTextBytes); empty when
    the file is refused or cannot be read. */
juce::String loadKeptText (const juce::File& file);

} // namespace quor::outside_data
