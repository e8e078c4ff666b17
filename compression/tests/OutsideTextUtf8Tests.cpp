// The compression area's readers of outside text over the malformed UTF-8 forms that JUCE's own
// check lets through (quor_test/MalformedUtf8.h): a compressed text value, a binary value tree's
// texts and names, and a folder's redirect file. Each malformed form is refused, and
// well-formed text reads as before.
#include "compression/pools/FileHandlerBase.h"
#include "compression/zstd/ZValueKinds.h"
#include "quor_test/MalformedUtf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace quor::outside_text_utf8_tests
{
namespace
{
/** The tree's binary form with the placeholder's bytes replaced by the case's (same length). */
juce::MemoryBlock withBytesOf (const juce::ValueTree& tree, const std::string& placeholder, const std::string& bytes)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    auto block = out.getMemoryBlock();
    auto* data = static_cast<char*> (block.getData());
    auto* at = std::search (data, data + block.getSize(), placeholder.begin(), placeholder.end());
    EXPECT_NE (at, data + block.getSize());

    if (at != data + block.getSize())
        std::memcpy (at, bytes.data(), bytes.size());

    return block;
}

TEST (OutsideTextUtf8, CompressedTextsTreesAndRedirectFilesRefuseMalformedText)
{
    for (const auto& c : test::utf8Cases())
    {
        SCOPED_TRACE (c.name);
        const std::string placeholder (c.bytes.size(), 'X');

        juce::String text;
        EXPECT_EQ (zstd::createFromMemory (juce::MemoryBlock (c.bytes.data(), c.bytes.size()), text), c.wellFormed);
        EXPECT_EQ (text, c.text());

        juce::ValueTree withValue ("Tree"), withName ("Tree");
        withValue.setProperty ("value", juce::String (placeholder), nullptr);
        withName.setProperty (juce::Identifier (juce::String (placeholder)), 1, nullptr);

        juce::ValueTree read;
        EXPECT_EQ (zstd::createFromMemory (withBytesOf (withValue, placeholder, c.bytes), read), c.wellFormed);
        EXPECT_EQ (read["value"].toString(), c.text());

        EXPECT_EQ (zstd::createFromMemory (withBytesOf (withName, placeholder, c.bytes), read), c.wellFormed);

        if (c.wellFormed)
        {
            EXPECT_TRUE (read.hasProperty (juce::Identifier (c.text())));
        }

        const auto redirect = "/some/folder/" + c.bytes;
        juce::String problem;
        const auto path = FileHandlerBase::checkLinkFileBytes (redirect.data(), redirect.size(), problem);
        EXPECT_EQ (problem, c.wellFormed ? juce::String() : juce::String ("not UTF-8 text"));
        EXPECT_EQ (path, c.wellFormed ? "/some/folder/" + c.text() : juce::String());
    }
}
} // namespace
} // namespace quor::outside_text_utf8_tests
