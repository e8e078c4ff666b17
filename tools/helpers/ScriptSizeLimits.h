#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The sizes a script may ask for, checked before anything is allocated for them.

    A script runs inside someone else's host: one line asking for a billion elements must
    give a located error, not take the memory, overflow JUCE's int sizes or crash.

    - requestedCount: the largest count one request may name: padding an array up to an
      index, reserving array storage, the samples of a new buffer.
    - arraySize: the most elements one array may hold, far below the count at which JUCE's
      growth rule (n + n / 2 + 8, in int) overflows.
    - stringBytes: a string holds fewer bytes than this (JUCE counts lengths in int).

    Errors are thrown as juce::String texts for the engine to locate.
    Threads: stateless.
*/
struct ScriptSizeLimits
{
    static constexpr int requestedCount = 1 << 20;
    static constexpr int arraySize = 1 << 24;
    static constexpr size_t stringBytes = (size_t) 1 << 28;

    /** Throws "<what> out of range: <count>" for a count above requestedCount. */
    static void checkRequestedCount (juce::int64 count, const char* what)
    {
        if (count > requestedCount)
            throw juce::String (what) + " out of range: " + juce::String (count);
    }

    /** Throws "Array size out of range: <size>" when an array would hold more than arraySize elements. */
    static void checkArraySize (juce::int64 newSize)
    {
        if (newSize > arraySize)
            throw juce::String ("Array size out of range: ") + juce::String (newSize);
    }

    /** Throws "String too long" when a string would hold stringBytes bytes or more. */
    static void checkStringBytes (size_t numBytes)
    {
        if (numBytes >= stringBytes)
            throw juce::String ("String too long");
    }
};

} // namespace quor
