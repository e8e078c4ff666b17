// A script or text file embedded into the product is kept whole when it holds a zero byte or
// the overlong form 0xC0 0x80 (JUCE's UTF-8 check lets both through as they are, and they read
// as the end of the text, so the embedded script was cut there without a word): each becomes
// U+FFFD; other texts read as JUCE's file reader reads them.
#include "CompressionTestHelpers.h"

#include "compression/embedding/EmbeddedFrameBuilder.h"
#include "compression/embedding/ExternalFilesTreeBuilder.h"
#include "compression/pools/PoolBase.h"

#include "quor_test/KeptTextCases.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace compression_test;

namespace kept_script_text_tests
{

struct Row
{
    const char* name;
    std::string bytes;
    const char* read; // UTF-8
};

const Row rows[] = {
    { "zero byte", std::string ("var a;\0var b;", 13), "var a;\xef\xbf\xbdvar b;" },
    { "overlong zero", "var a;\xc0\x80var b;", "var a;\xef\xbf\xbd\xef\xbf\xbdvar b;" },
    { "Latin-1, as before", "// caf\xe9\nvar b;", "// caf\xc3\xa9\nvar b;" },
    { "well-formed", "// \xe2\x82\xac\nvar b;", "// \xe2\x82\xac\nvar b;" },
};

using Read = std::function<juce::String()>;
struct Reader { const char* name; Read read; };

/** Every reader that embeds the text of file. */
std::vector<Reader> embeddingReaders (const juce::File& file)
{
    return {
        { "ExternalFilesTreeBuilder", [file]
          {
              quor::ExternalFilesTreeBuilder builder;
              builder.includedScripts.add (file);
              juce::ValueTree tree;
              EXPECT_TRUE (builder.build (tree).wasOk());
              return tree.getChild (0).getChild (0)["Content"].toString();
          } },
        { "EmbeddedFrameBuilder::fillScriptProperty", [file]
          {
              juce::ValueTree root ("Processor"), children ("ChildProcessors"), nested ("Processor");
              nested.setProperty ("ID", "Interface", nullptr);
              children.appendChild (nested, nullptr);
              root.appendChild (children, nullptr);
              EXPECT_TRUE (quor::EmbeddedFrameBuilder::fillScriptProperty (root, "Interface", file).wasOk());
              return nested["Script"].toString();
          } },
        { "EmbeddedFrameBuilder::buildFrame (text)", [file]
          {
              juce::MemoryBlock frame;
              juce::String text;
              EXPECT_TRUE (quor::EmbeddedFrameBuilder::buildFrame (file, quor::EmbeddedFrameBuilder::Payload::text,
                                                                   quor::EmbeddedFrameBuilder::Dictionary::none, frame).wasOk());
              EXPECT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().expand (frame, text).wasOk());
              return text;
          } },
        { "PoolBase::DataProvider::Compressor::read", [file]
          {
              juce::String text;
              EXPECT_TRUE (quor::PoolBase::DataProvider::Compressor().read (std::make_unique<juce::FileInputStream> (file), text).wasOk());
              return text;
          } },
    };
}

TEST (KeptScriptText, EveryEmbeddingReaderKeepsTheTextAfterAZeroByte)
{
    TemporaryFolder temp;
    const auto file = temp.getChildFile ("script.js");

    for (const auto& reader : embeddingReaders (file))
    {
        for (const auto& row : rows)
        {
            ASSERT_TRUE (file.replaceWithData (row.bytes.data(), row.bytes.size()));
            EXPECT_EQ (reader.read(), juce::String::fromUTF8 (row.read)) << reader.name << ": " << row.name;
        }
    }
}

// A script in UTF-16 or 8-bit text is embedded well-formed and whole: a lone surrogate gave
// bytes that are no UTF-8, and a zero unit or byte ended the script.
TEST (KeptScriptText, EveryEmbeddingReaderKeepsEachEncodingWhole)
{
    TemporaryFolder temp;
    const auto file = temp.getChildFile ("script.js");

    for (const auto& c : quor::test::keptTextCases ("var a = \"", "\";\nvar b;"))
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        for (const auto& reader : embeddingReaders (file))
            EXPECT_EQ (reader.read(), c.text) << reader.name << ": " << c.name;
    }
}

} // namespace kept_script_text_tests
