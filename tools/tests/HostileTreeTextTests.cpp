// The value-tree texts of scripts (zlib-compressed binary trees in JUCE's
// memory-block Base64 form) against damaged and hostile texts: each gives an
// invalid tree quickly and within bounded memory; the texts the writer makes load.

#include "tools/valuetree/ValueConversions.h"

#include <quor_test/MemoryLimit.h>
#include <quor_test/ThreadCpuTime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace hostile_tree_text_tests
{

juce::MemoryBlock zlibOf (const void* data, size_t size)
{
    juce::MemoryOutputStream compressed;
    {
        // The inner scope ends the compressor before the block is taken: its destructor writes out
        // the rest of the zlib stream, which the block would otherwise lack.
        juce::GZIPCompressorOutputStream zipper (compressed, 9);
        zipper.write (data, size);
    }

    return compressed.getMemoryBlock();
}

juce::String textOf (const juce::MemoryBlock& compressed)
{
    // JUCE's form is the byte count in decimal, a dot, then six bits per character, so four bytes
    // give "4." and six characters.
    return compressed.toBase64Encoding();
}

juce::String textOfTreeBytes (std::vector<juce::uint8> treeBytes)
{
    return textOf (zlibOf (treeBytes.data(), treeBytes.size()));
}

struct Case { const char* name; juce::String text; };

std::vector<Case> hostileTreeTexts()
{
    const std::vector<char> zeros (20 * 1024 * 1024, 0);
    // Four bytes: the type name "T" with its terminator, no properties, no children. A zlib stream
    // ends in a four-byte checksum, so the case below that drops three bytes loses only part of
    // that.
    const auto valid = zlibOf ("T\0\0\0", 4);

    // In the child count case, 4 says how many bytes the number takes and ff ff ff 7f, low byte
    // first, is 2^31-1; no child follows.
    return {
        { "Base64 count of 2 GB", "2000000000.A" },
        { "invalid UTF-8 after the count", juce::String::fromUTF8 ("4.AAA\xe8", 6) },
        { "20 MB of zeros in 20 KB", textOf (zlibOf (zeros.data(), zeros.size())) },
        { "array claiming 2^31-1 elements", textOfTreeBytes ({ 'T', 0, 1, 'p', 0, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0 }) },
        { "child count of 2^31-1", textOfTreeBytes ({ 'T', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f }) },
        { "text value claiming 2 GB", textOfTreeBytes ({ 'T', 0, 1, 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 5, 'a', 0 }) },
        { "zlib stream cut short", textOf (juce::MemoryBlock (valid.getData(), valid.getSize() - 3)) },
        { "bytes that are no zlib stream", textOf (juce::MemoryBlock ("not zlib", 8)) },
    };
}

TEST (HostileTreeTexts, AreRefusedQuicklyWithinBoundedMemory)
{
    for (const auto& c : hostileTreeTexts())
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree tree;
        EXPECT_LT (quor::test::threadSecondsFor ([&] { tree = quor::valueTreeFromBase64 (c.text); }), 1.0);
        EXPECT_FALSE (tree.isValid());
        // A refused text still gives an object, one without properties, and not a void var.
        EXPECT_EQ (quor::varFromBase64 (c.text).getDynamicObject()->getProperties().size(), 0);
        // The limit leaves room for the 20 MB of zeros but not for a buffer of the 2 GB some texts
        // claim.
        EXPECT_TRUE (quor::test::runsWithinMemory (64 * 1024 * 1024, [&c] { quor::valueTreeFromBase64 (c.text); }));
    }
}

TEST (HostileTreeTexts, TextsTheWriterMakesStillLoad)
{
    juce::ValueTree tree ("State");
    tree.setProperty ("gain", 0.5, nullptr);
    tree.setProperty ("name", juce::String::fromUTF8 ("Kl\xc3\xa4ng"), nullptr);
    tree.appendChild (juce::ValueTree ("Child").setProperty ("id", 3, nullptr), nullptr);

    const auto text = quor::valueTreeToBase64 (tree);
    // Compares types, properties and children; == would ask whether both are the same shared tree.
    EXPECT_TRUE (quor::valueTreeFromBase64 (text).isEquivalentTo (tree));

    // JUCE's own reader accepts the same text: the stored format is unchanged.
    juce::MemoryBlock compressed;
    ASSERT_TRUE (compressed.fromBase64Encoding (text));
    EXPECT_TRUE (juce::ValueTree::readFromGZIPData (compressed.getData(), compressed.getSize()).isEquivalentTo (tree));
}

} // namespace hostile_tree_text_tests
