#pragma once

#include <juce_core/juce_core.h>

namespace zstd
{

/** The level of every compressor and of every prepared compression dictionary. */
constexpr int defaultCompressionLevel = 19;

/** The most bytes one expansion may produce when its caller names no cap of its own.
    Every engine caller names the cap of its kind of data (see expand); this one serves
    tools and scripts that hand over small blocks. */
constexpr size_t defaultExpansionLimit = (size_t) 16 * 1024 * 1024;

/** The most bytes of a file given as the source to compress or convert: the frame of a larger
    one would not expand under the default limit. (A file to expand is read up to the largest
    frame whose content fits the expansion's own cap.) */
constexpr juce::int64 maxFileSourceBytes = (juce::int64) defaultExpansionLimit;

/** The failure texts of the compression wrapper, in one place. */
struct Errors
{
    static constexpr const char* writingFailed = "Writing to memory failed";
    static constexpr const char* creationFailed = "Creation from memory failed";
    static constexpr const char* unresolvedContentSize = "Can't resolve content size";
    static constexpr const char* stringTargetForValue = "Can't use String as target for Value";
    static constexpr const char* unknown = "Unknown Error";

    /** The refusal of an expansion whose content passes its caller's cap. */
    static juce::String beyondLimit (unsigned long long contentSize, size_t limit)
    {
        return "The content of " + juce::String ((juce::uint64) contentSize) + " bytes is larger than the limit of "
               + juce::String ((juce::uint64) limit) + " bytes";
    }

    /** The refusal of a file source larger than its direction reads, before a byte is read. */
    static juce::String fileBeyondLimit (const juce::File& file, juce::int64 limit)
    {
        return "The file " + file.getFullPathName() + " is larger than the limit of " + juce::String (limit) + " bytes";
    }

    /** The refusal of a stream that has produced its cap and would go on. */
    static juce::String streamBeyondLimit (size_t limit)
    {
        return "The expanded data goes on past the limit of " + juce::String ((juce::uint64) limit) + " bytes";
    }
};

} // namespace zstd
