/*
 * Converts preset trees to zstd frames and back, with size limits applied when reading. Expanding
 * checks the size declared in the frame before it decompresses anything. Both directions work on a
 * local result and hand it over only on success, so a failed call leaves the caller's object as it
 * was.
 */
#include "scripting_base/support/UserPresetCompressor.h"

#include <zstd.h>

namespace quor
{

juce::Result UserPresetCompressor::compress (const juce::ValueTree& tree, juce::MemoryBlock& frame)
{
    if (! tree.isValid())
        return juce::Result::fail (zstd::Errors::writingFailed);

    juce::MemoryBlock result;
    const auto r = compressor.compress (tree, result);

    if (r.wasOk())
        frame.swapWith (result);

    return r;
}

juce::Result UserPresetCompressor::checkFrameSize (const void* data, size_t numBytes)
{
    if (numBytes > maxFrameSize)
        return juce::Result::fail (sizeLimitError);

    const auto declared = ZSTD_getFrameContentSize (data, numBytes);

    // Both codes are huge unsigned values, so they are caught before the limit comparison, which
    // would otherwise report them as a size error.
    if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN)
        return juce::Result::fail (zstd::Errors::unresolvedContentSize);

    if (declared > maxContentSize)
        return juce::Result::fail (sizeLimitError);

    return juce::Result::ok();
}

juce::Result UserPresetCompressor::expand (const juce::MemoryBlock& frame, juce::ValueTree& tree)
{
    const auto sizeCheck = checkFrameSize (frame.getData(), frame.getSize());

    if (sizeCheck.failed())
        return sizeCheck;

    juce::ValueTree expanded;
    const auto r = compressor.expand (frame, expanded, (size_t) maxContentSize);

    if (r.failed())
        return r;

    if (! expanded.isValid())
        return juce::Result::fail (zstd::Errors::creationFailed);

    tree = expanded;
    return juce::Result::ok();
}

} // namespace quor
