#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace quor
{

/** Build-time conversion of project data into the zstd frames the library
    embeds, and of a frame into C++ source (the quor_embed_frame tool drives it;
    the compression area's CMakeLists.txt offers quor_embed_frame() to call the
    tool from a build).

    A value tree is read from an XML file and stored in JUCE's binary value-tree
    form; a text is stored as its UTF-8 bytes with a zero byte. Either is
    compressed into one frame with the chosen dictionary, so it expands with the
    compressor of the matching provider. Pool data is a tree in the pool data-file
    layout with no items: an int64 (little-endian) length, then the tree's frame
    without a dictionary.
*/
struct EmbeddedFrameBuilder
{
    enum class Payload { valueTree, text, poolData };
    enum class Dictionary { none, preset, javascript, userPreset, sampleMap };

    /** "tree", "text" or "pool_data". */
    static std::optional<Payload> parsePayload (const juce::String& name);

    /** "none", "preset", "javascript", "user_preset" or "sample_map". */
    static std::optional<Dictionary> parseDictionary (const juce::String& name);

    /** Reads the source and compresses it into frame. Fails with a message naming
        the file when it cannot be read or (for a tree) is no XML document. */
    static juce::Result buildFrame (const juce::File& source, Payload payload, Dictionary dictionary, juce::MemoryBlock& frame);

    /** Reads a value tree from an XML file; fails with a message naming the file. */
    static juce::Result readTree (const juce::File& source, juce::ValueTree& tree);

    /** Compresses a tree already in memory into one frame with the dictionary. */
    static juce::Result compressTree (const juce::ValueTree& tree, Dictionary dictionary, juce::MemoryBlock& frame);

    /** Sets the "Script" property of the "Processor" with the given ID (anywhere in the
        tree) to the text of the script file, so a script lives in its own source file.
        Fails when the processor is missing, already holds a script, or the file can't be read. */
    static juce::Result fillScriptProperty (juce::ValueTree& tree, const juce::String& processorId, const juce::File& script);

    /** The pool data-file layout around a tree: its frame without dictionary, preceded
        by the frame's length as a little-endian int64. */
    static juce::Result buildPoolData (const juce::ValueTree& tree, juce::MemoryBlock& block);

    /** A C++ source defining `const unsigned char <name>[]` with the bytes and
        `const size_t <name>Size`, inside the namespace when one is given. */
    static juce::String createCppSource (const juce::MemoryBlock& bytes, const juce::String& name, const juce::String& namespaceName);

    /** The matching declarations. */
    static juce::String createCppHeader (const juce::String& name, const juce::String& namespaceName);

    /** True for a name that can be a C++ identifier or a namespace path (a::b). */
    static bool isValidCppName (const juce::String& name, bool allowNamespacePath);
};

} // namespace quor
