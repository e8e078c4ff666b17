#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace nodeflow
{

/** The text form in which a network tree travels inside a compiled-node factory entry:
    the tree in JUCE's binary value-tree form, compressed as one zstd frame (level 19, no
    dictionary) and written with juce::MemoryBlock::toBase64Encoding ("<byte count>." then
    JUCE's base-64 characters). An empty text means the entry has no network.

    The reader trusts nothing: the text, the frame and the expanded tree are bounded
    (maxTextLength, maxTreeBytes, the bounded value-tree reader's depth) and checked, and
    the tree must be a "Network". Failures come back as results, never as exceptions.

    Thread contract: none needed; pure functions.
*/
struct EmbeddedNetworkText
{
    static constexpr int maxTextLength = 4 * 1024 * 1024;
    static constexpr size_t maxTreeBytes = 16 * 1024 * 1024;

    /** The text of the tree; empty for an invalid tree. Throws nothing. */
    static juce::String write (const juce::ValueTree& networkTree);

    /** Reads the text into result (unchanged on failure). An empty text gives an invalid
        tree and ok. */
    static juce::Result read (const juce::String& text, juce::ValueTree& result);
};

} // namespace nodeflow
