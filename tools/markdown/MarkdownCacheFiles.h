#pragma once

#include "MarkdownLink.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** The two cache files a documentation set can ship instead of its markdown sources:
    "content.dat" (the item tree with every page's text) and "images.dat" (every picture).
    Each file is one zstd frame (no dictionary) holding one value tree in JUCE's binary form.

    The frame codec lives in the compression area, above this one: it registers itself once
    at start-up through setFrameCodec (quor::registerMarkdownCacheCodec), and tests register
    it the same way. Without a codec every read and write fails with a clear result.

    The files come from outside (the documentation server), so every read is bounded: the
    file size, the expanded size (checked against the frame header before anything is
    reserved) and the tree (counts, sizes, depth and UTF-8, by BoundedValueTreeReader).
    Writing goes to a temporary file that replaces the target only when it was written whole.

    Thread contract: setFrameCodec runs at start-up (or in a test's set-up) before any read;
    the codec is copied under a lock for each call, so reads and writes may run on any thread.
*/
/** The node types and property names of the two cache trees, kept in one place. */
namespace MarkdownCacheIds
{
    inline const juce::Identifier item ("Item");
    inline const juce::Identifier images ("Images");
    inline const juce::Identifier image ("Image");
    inline const juce::Identifier description ("Description");
    inline const juce::Identifier keywords ("Keywords");
    inline const juce::Identifier url ("URL");
    inline const juce::Identifier linkType ("LinkType");
    inline const juce::Identifier tocString ("TocString");
    inline const juce::Identifier colour ("Colour");
    inline const juce::Identifier icon ("Icon");
    inline const juce::Identifier alwaysOpen ("AlwaysOpen");
    inline const juce::Identifier index ("Index");
    inline const juce::Identifier deltaWeight ("DeltaWeight");
    inline const juce::Identifier absoluteWeight ("AbsoluteWeight");
    inline const juce::Identifier filePath ("FilePath");
    inline const juce::Identifier content ("Content");
    inline const juce::Identifier data ("Data");
}

struct MarkdownCacheFiles
{
    static constexpr const char* contentFileName = "content.dat";
    static constexpr const char* imagesFileName = "images.dat";

    /** A cache file bigger than this is refused before it is read. */
    static constexpr juce::int64 maxFileBytes = (juce::int64) 64 * 1024 * 1024;

    /** The most bytes a frame may expand to. */
    static constexpr size_t maxExpandedBytes = (size_t) 128 * 1024 * 1024;

    struct FrameCodec
    {
        /** Expands one frame into at most maxBytes; a failed result leaves the output empty. */
        std::function<juce::Result (const juce::MemoryBlock& frame, juce::MemoryBlock& expanded, size_t maxBytes)> expand;

        /** Compresses the bytes into one frame. */
        std::function<juce::Result (const juce::MemoryBlock& raw, juce::MemoryBlock& frame)> compress;
    };

    static void setFrameCodec (FrameCodec newCodec);
    static bool hasFrameCodec();

    /** Reads a cache file into tree (left unchanged on failure). */
    static juce::Result readTree (const juce::File& file, juce::ValueTree& tree);

    /** Reads a frame's bytes into tree (left unchanged on failure). */
    static juce::Result readTreeFromFrame (const juce::MemoryBlock& frame, juce::ValueTree& tree);

    /** Compresses the tree into the file through a temporary file; the old file stays on failure. */
    static juce::Result writeTree (const juce::ValueTree& tree, const juce::File& file);

    /** The "Content" of the first node, depth-first, whose "URL" is the link's URL and that has
        one; a matching node without content ends only the search of its own subtree. */
    static juce::String findContent (const juce::ValueTree& contentTree, const MarkdownLink& link);

    /** The decoded "Data" of the "Image" child whose "URL" is the link's URL with anchor;
        invalid when there is none or the data do not decode. SVG data are not decoded here. */
    static juce::MemoryBlock findImageData (const juce::ValueTree& imageTree, const MarkdownLink& link);
};

} // namespace quor
