#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "tools/text/DistinctNames.h"

namespace quor
{

/** Reads JUCE's binary value-tree form (as written by juce::ValueTree::writeToStream)
    from bytes that come from outside: presets, host state, pool headers, saved texts.

    Unlike juce::ValueTree::readFromData it trusts nothing it reads: every count and
    size is checked against the bytes that remain before anything is reserved for it,
    each value's size must be the one its type has, nesting (children and arrays)
    stops at maxDepth, every type name, property name and text is checked to be
    valid UTF-8 without embedded zero bytes, and the tree holds at most maxDistinctNames
    distinct type and property names (counted in a walk over the bytes before any of them
    becomes an Identifier; see defaultMaxDistinctNames). A number that is not finite (NaN, infinity) is
    left out, so no tree from outside carries one on: a property holding one reads as absent
    (its reader's default applies), an array element as void. Any fault ends the read with a
    failed result that says what was wrong and where; the tree is then left as it was.
    Bytes after the tree are not read (the caller decides whether they matter).

    Memory use follows the input: every node, property and array element needs
    bytes of its own, so a read never builds more than a small multiple of its size.

    Thread contract: none needed; each call is independent.
*/
struct BoundedValueTreeReader
{
    /** Deep enough for every tree the project writes, shallow enough for the stack. */
    static constexpr int defaultMaxDepth = 256;

    /** Reads one tree from the start of the bytes into result. bytesUsed, when
        given, receives the size of the tree's form. */
    static juce::Result read (const void* data, size_t numBytes, juce::ValueTree& result,
                              size_t* bytesUsed = nullptr, int maxDepth = defaultMaxDepth,
                              int maxDistinctNames = defaultMaxDistinctNames);

    /** read() of a whole memory block. */
    static juce::Result read (const juce::MemoryBlock& block, juce::ValueTree& result);

    /** Strict UTF-8: no overlong forms, surrogates or code points above U+10FFFF. JUCE's own
        check lets overlong forms through; they decode to other text, and JUCE's string
        copies then write more bytes than they reserved. */
    static bool isStrictUTF8 (const void* data, size_t numBytes);

    /** Reads one value in juce::var's binary form (as written by var::writeToStream). */
    static juce::Result readVar (const void* data, size_t numBytes, juce::var& result,
                                 size_t* bytesUsed = nullptr, int maxDepth = defaultMaxDepth);
};

} // namespace quor
