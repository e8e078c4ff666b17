/*
 * Turns a network tree into base-64 text around a zstd frame, and back. Writing serialises,
 * compresses and encodes; reading undoes these steps in reverse order, checks sizes before the
 * expensive ones and returns at the first failure. The caller's tree is assigned only for an empty
 * text or after the last check.
 */
#include "node_network/core/EmbeddedNetworkText.h"

#include "compression/zstd/ZCompressor.h"
#include "node_network/core/NetworkIds.h"
#include "tools/text/BoundedBase64.h"
#include "tools/valuetree/BoundedValueTreeReader.h"

#include <zstd.h>

namespace nodeflow
{

juce::String EmbeddedNetworkText::write (const juce::ValueTree& networkTree)
{
    if (! networkTree.isValid())
        return {};

    juce::MemoryBlock binary;
    {
        // The stream trims the block to the bytes written when it is destroyed, so this scope must
        // close before the block is compressed.
        juce::MemoryOutputStream out (binary, false);
        networkTree.writeToStream (out);
    }

    juce::MemoryBlock compressed;

    if (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (binary, compressed).failed())
        return {};

    return compressed.toBase64Encoding();
}

juce::Result EmbeddedNetworkText::read (const juce::String& text, juce::ValueTree& result)
{
    if (text.isEmpty())
    {
        result = {};
        return juce::Result::ok();
    }

    // Counts UTF-8 bytes, not characters: 4194304 bytes pass, one more fails.
    if (text.getNumBytesAsUTF8() > (size_t) maxTextLength)
        return juce::Result::fail ("Embedded network: the text is longer than " + juce::String (maxTextLength) + " bytes");

    juce::MemoryBlock frame;

    if (auto r = quor::BoundedBase64::decode (text, frame, (size_t) maxTextLength); r.failed())
        return juce::Result::fail ("Embedded network: " + r.getErrorMessage());

    // Reads the size declared in the frame header without expanding anything, so an oversized
    // claim is refused before expand runs.
    const auto contentSize = ZSTD_getFrameContentSize (frame.getData(), frame.getSize());

    if (contentSize == ZSTD_CONTENTSIZE_ERROR || contentSize == ZSTD_CONTENTSIZE_UNKNOWN)
        return juce::Result::fail ("Embedded network: no zstd frame with a known size");

    if (contentSize > (unsigned long long) maxTreeBytes)
        return juce::Result::fail ("Embedded network: the tree claims more than " + juce::String ((juce::int64) maxTreeBytes) + " bytes");

    juce::MemoryBlock binary;

    if (auto r = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().expand (frame, binary); r.failed())
        return juce::Result::fail ("Embedded network: " + r.getErrorMessage());

    juce::ValueTree tree;

    if (auto r = quor::BoundedValueTreeReader::read (binary, tree); r.failed())
        return juce::Result::fail ("Embedded network: " + r.getErrorMessage());

    // An invalid tree has no type and is refused here too.
    if (! tree.hasType (PropertyIds::Network))
        return juce::Result::fail ("Embedded network: the tree is a " + tree.getType().toString().quoted() + ", not a network");

    result = tree;
    return juce::Result::ok();
}

} // namespace nodeflow
