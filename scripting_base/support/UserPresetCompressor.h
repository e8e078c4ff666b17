#pragma once

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/zstd/ZCompressor.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** The compressor of user presets: zstd at level 19 with the user-preset dictionary, for the
    presets embedded in the plug-in and those stored inside expansions.

    Frames come from outside (plug-in data, expansion files), so expanding is bounded before
    zstd runs: a frame over 8 MiB, or one whose header declares more than 32 MiB of content,
    is refused with "User preset expands beyond the size limit". The value tree is read by
    the project's bounded tree reader. On any failure the target is left unchanged and the
    result says why.

    Thread contract: no lock; an instance belongs to one thread at a time.
*/
class UserPresetCompressor
{
public:
    static constexpr size_t maxFrameSize = (size_t) 8 * 1024 * 1024;
    static constexpr unsigned long long maxContentSize = 32ull * 1024 * 1024;
    static constexpr const char* sizeLimitError = "User preset expands beyond the size limit";

    UserPresetCompressor() = default;

    /** Writes the tree as one frame into the block. */
    juce::Result compress (const juce::ValueTree& tree, juce::MemoryBlock& frame);

    /** Expands a frame into the tree; the tree is unchanged unless the result is ok. */
    juce::Result expand (const juce::MemoryBlock& frame, juce::ValueTree& tree);

    /** The size checks alone: ok, or the failure expand would report for them. */
    static juce::Result checkFrameSize (const void* data, size_t numBytes);

private:
    zstd::ZCompressor<UserPresetDictionaryProvider> compressor;

    JUCE_DECLARE_NON_COPYABLE (UserPresetCompressor)
};

} // namespace quor
