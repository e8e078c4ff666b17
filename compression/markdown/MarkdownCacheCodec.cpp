/*
 * Wraps in-place zstd compression in two lambdas and hands them to MarkdownCacheFiles as its frame
 * codec.
 */
#include "MarkdownCacheCodec.h"

#include "compression/zstd/ZCompressor.h"
#include "tools/markdown/MarkdownCacheFiles.h"

namespace quor
{

void registerMarkdownCacheCodec()
{
    using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

    MarkdownCacheFiles::FrameCodec codec;

    // A compressor per call: they share nothing, so cache files can be read on any thread.
    codec.expand = [] (const juce::MemoryBlock& frame, juce::MemoryBlock& expanded, size_t maxBytes)
    {
        Compressor c (19);
        // expandInplace writes into the block it is given, so it gets a copy: after a failure the
        // caller's expanded block is untouched.
        auto block = frame;
        const auto r = c.expandInplace (block, maxBytes);

        if (r.wasOk())
            expanded = std::move (block);

        return r;
    };

    codec.compress = [] (const juce::MemoryBlock& raw, juce::MemoryBlock& frame)
    {
        Compressor c (19);
        // The copy is needed here too, as raw is const.
        auto block = raw;
        const auto r = c.compressInplace (block);

        if (r.wasOk())
            frame = std::move (block);

        return r;
    };

    MarkdownCacheFiles::setFrameCodec (std::move (codec));
}

} // namespace quor
