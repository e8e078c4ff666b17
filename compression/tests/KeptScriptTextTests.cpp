// A script or text file embedded into the product is kept whole when it holds a zero byte or
// the overlong form 0xC0 0x80 (JUCE's UTF-8 check lets both through as they are, and they read
// as the end of the text, so the embedded script was cut there without a word): each becomes
// U+FFFD; other texts read as JUCE's file reader reads them.
#include "CompressionTestHelpers.h"

#include "compression/embedding/EmbeddedFrameBuilder.h"
#include "compression/embedding/ExternalFilesTreeBuilder.h"
#include "compression/pools/PoolBase.h"

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/KeptTextCases.h"
#include "tools/platform/OutsideData.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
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

/** Every build step that reads a file the project names, as its result. */
struct BuildStep
{
    const char* name;
    std::function<juce::Result (const juce::File&)> build;
    juce::int64 cap = quor::outside_data::defaultMaxTextBytes;
};

std::vector<BuildStep> fileBuildSteps()
{
    const auto buildWith = [] (auto add) {
        return [add] (const juce::File& f) {
            quor::ExternalFilesTreeBuilder builder;
            add (builder, f);
            juce::ValueTree tree;
            return builder.build (tree);
        };
    };

    return {
        { "ExternalFilesTreeBuilder, a script", buildWith ([] (quor::ExternalFilesTreeBuilder& b, const juce::File& f) { b.includedScripts.add (f); }) },
        { "ExternalFilesTreeBuilder, a font", buildWith ([] (quor::ExternalFilesTreeBuilder& b, const juce::File& f) { b.fonts.add ({ "Face", f }); }),
          std::numeric_limits<int>::max() },
        { "ExternalFilesTreeBuilder, a network", buildWith ([] (quor::ExternalFilesTreeBuilder& b, const juce::File& f) { b.networks.add (f); }) },
        { "EmbeddedFrameBuilder::fillScriptProperty", [] (const juce::File& f)
          {
              juce::ValueTree root ("Processor");
              root.setProperty ("ID", "Interface", nullptr);
              return quor::EmbeddedFrameBuilder::fillScriptProperty (root, "Interface", f);
          } },
        { "EmbeddedFrameBuilder::buildFrame (text)", [] (const juce::File& f)
          {
              juce::MemoryBlock frame;
              return quor::EmbeddedFrameBuilder::buildFrame (f, quor::EmbeddedFrameBuilder::Payload::text, quor::EmbeddedFrameBuilder::Dictionary::none, frame);
          } },
        { "EmbeddedFrameBuilder::buildFrame (tree)", [] (const juce::File& f)
          {
              juce::MemoryBlock frame;
              return quor::EmbeddedFrameBuilder::buildFrame (f, quor::EmbeddedFrameBuilder::Payload::valueTree, quor::EmbeddedFrameBuilder::Dictionary::none, frame);
          } },
    };
}

// A script, font or network a project names can be anything: a FIFO never blocks the build, a
// link to /dev/zero never fills its memory, and a folder, a link loop or a file over the cap
// fails the build naming the file, where the text readers embedded an empty script (or waited,
// or read for ever) and called the build done.
TEST (KeptScriptText, EveryBuildStepRefusesWhatIsNoRegularFileNamingIt)
{
    for (const auto& [name, build, cap] : fileBuildSteps())
    {
        TemporaryFolder temp;
        const auto paths = quor::test::HostilePaths::make (temp.folder, "source.js", cap);
        auto hostile = paths.all();
        hostile.add ({ "a link loop", paths.linkLoop });

        for (const auto& [what, file] : hostile)
        {
            SCOPED_TRACE (juce::String (name) + ": " + what);
            const auto before = quor::test::bytesReadByProcess();
            auto r = juce::Result::ok();
            {
                quor::test::HangGuard guard ([fifo = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (fifo); });
                r = build (file);
                EXPECT_FALSE (guard.hasFired()) << "the build waited for a writer of the FIFO";
            }
            EXPECT_LT (quor::test::bytesReadByProcess() - before, 16 * 1024 * 1024) << "refused before the file was read";
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (r.getErrorMessage().contains (file.getFileName())) << r.getErrorMessage();
        }
    }
}

} // namespace kept_script_text_tests
