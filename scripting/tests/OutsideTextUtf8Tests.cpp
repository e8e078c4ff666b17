// The scripting layer's readers of outside text over the malformed UTF-8 forms that JUCE's own
// check lets through (quor_test/MalformedUtf8.h): a saved state's compressed script, an
// included file, compressed JSON, a deciphered text and the command-line runner's file and
// arguments. Each malformed form is refused (or reads as nothing where the call gives no
// error), and well-formed text reads as before.
#include "ApiTestTree.h"
#include "ScriptTestSupport.h"
#include "compression/zstd/ZCompressor.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/MalformedUtf8.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/processors/ScriptStateReader.h"
#include "scripting_base/engine/ScriptTextFile.h"

#include <juce_cryptography/juce_cryptography.h>

namespace quor::outside_text_utf8_tests
{
namespace
{
using script_test::ScriptFixture;

juce::String zlibBase64 (const std::string& bytes)
{
    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream zlib (compressed, 9);
        zlib.write (bytes.data(), bytes.size());
    }

    return compressed.getMemoryBlock().toBase64Encoding();
}

TEST (OutsideTextUtf8, ASavedStatesCompressedScriptIsRefusedUnlessItIsUtf8)
{
    for (const auto& c : test::utf8Cases())
    {
        SCOPED_TRACE (c.name);
        juce::String text;
        const auto r = ScriptStateReader::decodeCompressedScript (zlibBase64 ("var s = '" + c.bytes + "';"), text);

        EXPECT_EQ (r.wasOk(), c.wellFormed) << r.getErrorMessage();

        if (c.wellFormed)
            EXPECT_EQ (text, "var s = '" + c.text() + "';");
        else
            EXPECT_EQ (r.getErrorMessage(), "not valid UTF-8");
    }
}

TEST (OutsideTextUtf8, ScriptFilesAreRefusedUnlessTheyAreUtf8)
{
    const auto folder = test::createUniqueTemporaryFolder ("utf8-script-files");

    for (const auto& c : test::utf8Cases())
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile ("Script.js");
        const auto code = "var s = '" + c.bytes + "';";
        ASSERT_TRUE (file.replaceWithData (code.data(), code.size()));

        juce::String text;
        const auto r = ScriptTextFile::read (file, text);
        EXPECT_EQ (r.wasOk(), c.wellFormed) << r.getErrorMessage();
        EXPECT_EQ (text, c.wellFormed ? "var s = '" + c.text() + "';" : juce::String());

        // The command-line runner reads its file the same way.
        juce::String output;
        const auto exitCode = test::runProgram ({ QUOR_SCRIPT_RUNNER, file.getFullPathName() }, &output);
        EXPECT_EQ (exitCode, c.wellFormed ? 0 : 2) << output;
    }

    folder.deleteRecursively();
}

// A script file named through a link that leads round in a loop or to nothing is refused as
// such, by the reader and by the command-line runner, where a loop was "not a regular file"
// and a link to nothing "not found".
TEST (OutsideTextUtf8, AScriptFileBehindALinkThatLeadsNowhereIsRefusedSayingSo)
{
    const auto folder = test::createUniqueTemporaryFolder ("script_links");

    for (const auto& shape : test::LinksLeadingNowhere::make (folder, "x.js"))
    {
        SCOPED_TRACE (shape.what);
        const auto file = folder.getChildFile (shape.name);
        const auto reason = "it " + shape.refusal.fromFirstOccurrenceOf ("entry that ", false, false);

        juce::String text;
        EXPECT_EQ (ScriptTextFile::read (file, text).getErrorMessage(), file.getFileName() + ": " + reason);

        juce::String output;
        EXPECT_EQ (test::runProgram ({ QUOR_SCRIPT_RUNNER, file.getFullPathName() }, &output), 2) << output;
        EXPECT_TRUE (output.contains (reason)) << output;
    }

    folder.deleteRecursively();
}

TEST (OutsideTextUtf8, CompressedJsonIsVoidUnlessItIsUtf8)
{
    for (const auto& c : test::utf8Cases())
    {
        SCOPED_TRACE (c.name);
        const auto json = "{\"a\": \"" + c.bytes + "\"}";
        juce::MemoryBlock frame (json.data(), json.size() + 1);   // with its terminating zero
        ASSERT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compressInplace (frame).wasOk());

        api_test::ApiTreeFixture f;
        f.fixture.engine.getRootObject()->setProperty ("encoded", frame.toBase64Encoding());
        const auto value = f.eval ("Engine.uncompressJSON(encoded)");

        if (c.wellFormed)
            EXPECT_EQ (value["a"].toString(), c.text());
        else
            EXPECT_TRUE (value.isVoid()) << juce::JSON::toString (value);
    }
}

TEST (OutsideTextUtf8, DecipheredBytesThatAreNotUtf8GiveTheEmptyText)
{
    for (const auto& c : test::utf8Cases())
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock data (c.bytes.data(), c.bytes.size() + 1);
        juce::BlowFish ("key", 3).encrypt (data);

        ScriptFixture f;
        f.engine.getRootObject()->setProperty ("secret", data.toBase64Encoding());
        EXPECT_EQ (f.eval ("secret.decrypt(\"key\")").toString(), c.text());
    }
}

/** printf's form of the bytes: each as an octal escape. */
juce::String printfEscapes (const std::string& bytes)
{
    juce::String escaped;

    for (auto byte : bytes)
        escaped << "\\" << juce::String::formatted ("%03o", (unsigned) (unsigned char) byte);

    return escaped;
}

TEST (OutsideTextUtf8, TheRunnerRefusesAnArgumentThatIsNotUtf8)
{
    const auto folder = test::createUniqueTemporaryFolder ("utf8-runner-arguments");

    for (const auto& c : test::utf8Cases())
    {
        SCOPED_TRACE (c.name);

        if (c.wellFormed)
        {
            ASSERT_TRUE (folder.getChildFile (c.text() + ".js").replaceWithText ("print(1);"));
        }

        // The bytes reach the runner through the shell, as a user's argument would.
        juce::String output;
        const auto exitCode = test::runProgram ({ "sh", "-c", "exec \"$0\" \"$1/$(printf '" + printfEscapes (c.bytes) + "').js\"",
                                                  QUOR_SCRIPT_RUNNER, folder.getFullPathName() }, &output);

        if (c.wellFormed)
        {
            EXPECT_EQ (exitCode, 0) << output;
            EXPECT_EQ (output.trim(), "1");
        }
        else
        {
            EXPECT_EQ (exitCode, 2) << output;
            EXPECT_TRUE (output.startsWith ("argument 1 is not UTF-8 text")) << output;
        }
    }

    folder.deleteRecursively();
}
} // namespace
} // namespace quor::outside_text_utf8_tests
