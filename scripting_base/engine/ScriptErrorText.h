#pragma once

#include "tools/text/NumberText.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstring>

namespace quor
{

/** The text of a run-time script error, built in fixed storage: joining its pieces never
    allocates, so an error found on the audio thread can be written down there. A text
    longer than the storage is cut at a character boundary.

        location.raise (ScriptErrorText() << "Array index out of range: " << index);

    Nodes raise joined texts through CodeLocation::raiseJoined, which keeps the storage out
    of their own (recursive) frames.

    Threads: a value on the stack of the thread that builds it. */
class ScriptErrorText
{
public:
    static constexpr size_t capacity = 160; // the size of an audio-thread run's report text

    ScriptErrorText() noexcept = default;
    ScriptErrorText (const char* text) noexcept { *this << text; }
    ScriptErrorText (const juce::String& text) noexcept { *this << text; }

    ScriptErrorText& operator<< (const char* text) noexcept
    {
        if (text != nullptr)
            append (text, std::strlen (text));

        return *this;
    }

    /** A juce::String keeps UTF-8: its bytes are read in place. */
    ScriptErrorText& operator<< (const juce::String& text) noexcept { return *this << text.toRawUTF8(); }
    ScriptErrorText& operator<< (const juce::Identifier& id) noexcept { return *this << id.getCharPointer().getAddress(); }

    ScriptErrorText& operator<< (juce::int64 number) noexcept
    {
        char digits[24];
        int n = 0;
        auto magnitude = number < 0 ? (juce::uint64) 0 - (juce::uint64) number : (juce::uint64) number;

        do
        {
            digits[n++] = (char) ('0' + (int) (magnitude % 10));
            magnitude /= 10;
        } while (magnitude != 0);

        if (number < 0)
            digits[n++] = '-';

        char text[24];

        for (int i = 0; i < n; ++i)
            text[i] = digits[n - 1 - i];

        append (text, (size_t) n);
        return *this;
    }

    ScriptErrorText& operator<< (int number) noexcept { return *this << (juce::int64) number; }

    /** A number with a fixed count of decimals, as juce::String (value, decimals) writes it:
        with a point whatever locale a host runs under. */
    ScriptErrorText& appendFixed (double value, int decimals) noexcept
    {
        char digits[64];
        const auto n = number_text::write (digits, sizeof (digits), value, number_text::Notation::fixed, juce::jlimit (0, 15, decimals));

        if (n > 0)
            append (digits, juce::jmin ((size_t) n, sizeof (digits) - 1));

        return *this;
    }

    const char* get() const noexcept { return text; }
    size_t length() const noexcept { return used; }
    juce::String toString() const { return juce::String (juce::CharPointer_UTF8 (text)); }

private:
    void append (const char* bytes, size_t numBytes) noexcept
    {
        auto n = juce::jmin (numBytes, capacity - 1 - used);

        // A cut never splits a UTF-8 sequence: continuation bytes of the last character go too.
        if (n < numBytes)
            while (n > 0 && (((unsigned char) bytes[n]) & 0xc0) == 0x80)
                --n;

        std::memcpy (text + used, bytes, n);
        used += n;
        text[used] = 0;
    }

    char text[capacity] = {};
    size_t used = 0;
};

} // namespace quor
