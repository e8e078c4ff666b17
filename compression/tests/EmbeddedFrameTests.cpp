/*
 * Checks the tool that packs files into compressed frames and prints them as C++ arrays to be
 * built into a program. One side takes arrays already generated by the build, expands them with
 * the matching dictionary and compares them with their corpus files. The other calls the builder
 * directly, with good, broken and oversized sources, and looks at the frame, the error text and
 * the memory used. The corpus and fixture files are found through an environment variable, so the
 * tests that read them depend on how they are started.
 */
#include "CompressionTestHelpers.h"

#include "compression/dictionaries/DictionaryProviders.h"
#include "compression/embedding/EmbeddedFrameBuilder.h"

#include "emptyPoolDataFrame.h"
#include "moduleTreeFrame.h"
#include "scriptFrame.h"

#include "quor_test/HostileXmlDocuments.h"
#include "quor_test/MemoryLimit.h"

#include <gtest/gtest.h>

using namespace compression_test;
using quor::EmbeddedFrameBuilder;

namespace embedded_frame_test
{
/** The corpus files that the build embeds for these tests. */
juce::File corpusFile (const juce::String& path)
{
    // The variable is set when the tests are started through ctest. Without it the path doesn't
    // lead to the corpus, which is why the first check in some tests carries that hint.
    return juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
        .getChildFile ("compression/dictionary_corpus").getChildFile (path);
}

/** Reads the bytes of a generated array back from its C++ text. */
juce::MemoryBlock parseCppArray (const juce::String& source)
{
    juce::MemoryBlock bytes;
    // Takes the text between "[] = {" and "};" and splits it at commas, spaces and line breaks.
    // From "0x1f, 0x00" come the bytes 31 and 0. The empty tokens between a comma and a space
    // don't start with "0x" and are passed over, and an array without values gives an empty block.
    auto body = source.fromFirstOccurrenceOf ("[] = {", false, false).upToFirstOccurrenceOf ("};", false, false);

    for (auto& token : juce::StringArray::fromTokens (body, ", \n", ""))
        if (token.startsWith ("0x"))
        {
            const auto byte = (char) token.substring (2).getHexValue32();
            bytes.append (&byte, 1);
        }

    return bytes;
}
} // namespace embedded_frame_test

using namespace embedded_frame_test;

TEST (EmbeddedFrames, ArraysBuiltByTheToolExpandWithTheirDictionary)
{
    auto xml = juce::parseXML (corpusFile ("module_trees/clipper_chain.xml"));
    ASSERT_NE (xml, nullptr) << "run the tests through ctest";

    juce::ValueTree tree;
    juce::MemoryBlock treeFrame (compression_test_data::moduleTreeFrame, compression_test_data::moduleTreeFrameSize);
    // The array was packed by the build, not here, so this also fails when the dictionary built
    // into the test isn't the one that the tool used.
    ASSERT_TRUE (zstd::ZCompressor<quor::PresetDictionaryProvider>().expand (treeFrame, tree).wasOk());
    EXPECT_TRUE (tree.isEquivalentTo (juce::ValueTree::fromXml (*xml)));
    // The frame names its dictionary in its header. Checking the number shows that the dictionary
    // was really used, which equal trees alone wouldn't prove.
    EXPECT_EQ (readFrameHeader (treeFrame).dictionaryId, quor::PresetDictionaryProvider::dictionaryId);

    juce::String script;
    juce::MemoryBlock scriptFrame (compression_test_data::scriptFrame, compression_test_data::scriptFrameSize);
    ASSERT_TRUE (zstd::ZCompressor<quor::JavascriptDictionaryProvider>().expand (scriptFrame, script).wasOk());
    EXPECT_EQ (script, corpusFile ("scripts/Presets.js").loadFileAsString());
}

TEST (EmbeddedFrames, BuilderPicksTheDictionaryByName)
{
    // Pairs the name given to the tool with the number expected in the frame's header. 0 stands
    // for a frame that names no dictionary.
    struct Case { const char* name; juce::uint32 id; };
    const Case cases[] = { { "none", 0 },
                           { "preset", quor::PresetDictionaryProvider::dictionaryId },
                           { "javascript", quor::JavascriptDictionaryProvider::dictionaryId },
                           { "user_preset", quor::UserPresetDictionaryProvider::dictionaryId },
                           { "sample_map", quor::SampleMapDictionaryProvider::dictionaryId } };

    for (auto& c : cases)
    {
        auto dictionary = EmbeddedFrameBuilder::parseDictionary (c.name);
        ASSERT_TRUE (dictionary.has_value()) << c.name;

        juce::MemoryBlock frame;
        // The same script is packed each time, also with dictionaries made for other content: the
        // choice follows the name and not the file.
        ASSERT_TRUE (EmbeddedFrameBuilder::buildFrame (corpusFile ("scripts/Presets.js"), EmbeddedFrameBuilder::Payload::text, *dictionary, frame).wasOk());
        EXPECT_EQ (readFrameHeader (frame).dictionaryId, c.id) << c.name;
    }

    // Names must match exactly: "preset" is known, "Preset" isn't. An unknown name gives an empty
    // optional and no fallback.
    EXPECT_FALSE (EmbeddedFrameBuilder::parseDictionary ("Preset").has_value());
    EXPECT_FALSE (EmbeddedFrameBuilder::parsePayload ("xml").has_value());
}

TEST (EmbeddedFrames, BadSourcesAreRefusedWithTheFileName)
{
    TemporaryFolder temp;
    auto notXml = temp.getChildFile ("broken.xml");
    // The Child element is never closed, so the text can't be parsed as XML.
    notXml.replaceWithText ("<Processor Type=\"SynthChain\"><Child></Processor>");

    juce::MemoryBlock frame;
    auto broken = EmbeddedFrameBuilder::buildFrame (notXml, EmbeddedFrameBuilder::Payload::valueTree, EmbeddedFrameBuilder::Dictionary::preset, frame);
    EXPECT_TRUE (broken.getErrorMessage().contains ("broken.xml"));

    auto missing = EmbeddedFrameBuilder::buildFrame (temp.getChildFile ("missing.js"), EmbeddedFrameBuilder::Payload::text, EmbeddedFrameBuilder::Dictionary::none, frame);
    EXPECT_TRUE (missing.getErrorMessage().contains ("missing.js"));
    // The same block went through both failed calls, so neither may have left anything in it.
    EXPECT_TRUE (frame.isEmpty());
}

// A source became a tree through JUCE's own conversion, which reserves whatever a binary
// attribute's count claims: "2000000000.A" took 2 GB, "-1.A" threw std::bad_alloc.
TEST (EmbeddedFrames, HostileSourcesAreRefusedWithTheirReasonWithinBoundedMemory)
{
    TemporaryFolder temp;
    const auto source = temp.getChildFile ("hostile.xml");

    for (const auto& c : quor::test::hostileXmlDocuments ("Processor Type=\"SynthChain\""))
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (source.replaceWithText (c.text));
        juce::MemoryBlock frame;
        // The lambda keeps no result; it fills the block declared for this document, and it is
        // called twice below.
        auto build = [&] {
            return EmbeddedFrameBuilder::buildFrame (source, EmbeddedFrameBuilder::Payload::valueTree,
                                                     EmbeddedFrameBuilder::Dictionary::preset, frame);
        };

        // The first run only measures: 256 * 1024 * 1024 is 256 MiB, far above what a short
        // document needs. A document that goes over it is skipped, so that it isn't built a second
        // time without the limit.
        const bool withinMemory = quor::test::runsWithinMemory (256 * 1024 * 1024, [&] { build(); });
        EXPECT_TRUE (withinMemory);

        if (! withinMemory)
            continue;

        const auto r = build();
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains ("hostile.xml"));
        // Each document brings the part of the message that names its own fault, so being refused
        // for some other reason doesn't pass.
        EXPECT_TRUE (r.getErrorMessage().contains (c.refusalPart)) << r.getErrorMessage();
        EXPECT_TRUE (frame.isEmpty());

        // The reader is also called on its own: a failure has to leave the tree invalid and not
        // half filled.
        juce::ValueTree tree;
        EXPECT_TRUE (EmbeddedFrameBuilder::readTree (source, tree).failed());
        EXPECT_FALSE (tree.isValid());
    }

    // A sound binary attribute still reads.
    const juce::MemoryBlock bytes ("\x01\x02\x03", 3);
    // The prefix "base64:" is JUCE's mark for a binary property in XML. It isn't part of the name,
    // so the value is read back as "kept".
    ASSERT_TRUE (source.replaceWithText ("<Processor Type=\"SynthChain\" base64:kept=\"" + bytes.toBase64Encoding() + "\"/>"));
    juce::ValueTree tree;
    ASSERT_TRUE (EmbeddedFrameBuilder::readTree (source, tree).wasOk());
    // Stops here if the property came back as something other than binary, because the next line
    // dereferences the pointer.
    ASSERT_NE (tree["kept"].getBinaryData(), nullptr);
    EXPECT_EQ (*tree["kept"].getBinaryData(), bytes);
}

TEST (EmbeddedFrames, CppSourceHoldsExactlyTheBytes)
{
    // Size 0 matters most: the text must still be well formed, with frameSize = 0 and an array
    // from which no byte is read back.
    for (size_t size : { (size_t) 0, (size_t) 1, (size_t) 16, (size_t) 17, (size_t) 1000 })
    {
        const auto bytes = makeRandomBytes ((juce::int64) size, size);
        const auto source = EmbeddedFrameBuilder::createCppSource (bytes, "frame", "quor::data");
        EXPECT_TRUE (sameBytes (parseCppArray (source), bytes)) << size;
        EXPECT_TRUE (source.contains ("const size_t frameSize = " + juce::String ((int) size) + ";"));
        EXPECT_TRUE (source.contains ("namespace quor::data"));
    }

    struct Case { const char* name; bool asSymbol; bool asNamespace; };
    // "quor::data" is good as a namespace but not as a symbol. Three colons, or two with nothing
    // after them, are refused in both roles, as are the empty name, a leading digit and characters
    // such as "-" and ";".
    const Case names[] = { { "frame", true, true }, { "quor::data", false, true }, { "_x1", true, true },
                           { "1x", false, false }, { "a-b", false, false }, { "", false, false },
                           { "a:::b", false, false }, { "a::", false, false }, { "a;system", false, false } };

    for (auto& c : names)
    {
        EXPECT_EQ (EmbeddedFrameBuilder::isValidCppName (c.name, false), c.asSymbol) << c.name;
        EXPECT_EQ (EmbeddedFrameBuilder::isValidCppName (c.name, true), c.asNamespace) << c.name;
    }
}

TEST (EmbeddedFrames, ScriptPropertyIsFilledFromItsOwnFile)
{
    TemporaryFolder temp;
    const auto script = temp.getChildFile ("interface.js");
    script.replaceWithText ("Content.makeFrontInterface(600, 400);\n");

    // Makes a new tree on each call. Copies of a ValueTree share their data, so with a single tree
    // a script filled in by one case would still be there in the next.
    const auto makeTree = []
    {
        juce::ValueTree root ("Processor"), children ("ChildProcessors"), nested ("Processor");
        root.setProperty ("ID", "Root", nullptr);
        nested.setProperty ("ID", "Interface", nullptr);
        children.appendChild (nested, nullptr);
        root.appendChild (children, nullptr);
        return root;
    };

    auto tree = makeTree();
    ASSERT_TRUE (EmbeddedFrameBuilder::fillScriptProperty (tree, "Interface", script).wasOk());
    // The first child is "ChildProcessors" and its first child is the processor with the ID
    // "Interface". The root stays without a script, so the ID decides and not the position.
    EXPECT_EQ (tree.getChild (0).getChild (0)["Script"].toString(), script.loadFileAsString());
    EXPECT_FALSE (tree.hasProperty ("Script"));

    // A second source for the same processor, a processor that isn't there, a missing file.
    struct Case { const char* id; const char* file; bool alreadyFilled; const char* named; };
    // In the first row the processor already has a script, in the second no processor has the ID,
    // in the third the file doesn't exist. The last column is the word that the error must contain
    // to lead the user to the cause.
    const Case failures[] = { { "Interface", "interface.js", true, "Interface" },
                              { "Missing", "interface.js", false, "Missing" },
                              { "Interface", "gone.js", false, "gone.js" } };

    for (const auto& c : failures)
    {
        auto t = makeTree();

        if (c.alreadyFilled)
            t.getChild (0).getChild (0).setProperty ("Script", "var x = 1;", nullptr);

        const auto r = EmbeddedFrameBuilder::fillScriptProperty (t, c.id, temp.getChildFile (c.file));
        EXPECT_TRUE (r.failed()) << c.id << " " << c.file;
        EXPECT_TRUE (r.getErrorMessage().contains (c.named)) << r.getErrorMessage();
    }
}

TEST (EmbeddedFrames, PoolDataIsTheFramePrecededByItsLength)
{
    const auto fixture = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                             .getChildFile ("compression/tests/fixtures/empty_pool_data.xml");
    juce::MemoryBlock block;
    ASSERT_TRUE (EmbeddedFrameBuilder::buildFrame (fixture, EmbeddedFrameBuilder::Payload::poolData,
                                                   EmbeddedFrameBuilder::Dictionary::none, block).wasOk()) << "run the tests through ctest";

    // Eight bytes of length come first, then the frame. A frame of 50 bytes would give a block of
    // 58 whose first number, read as little endian, is 50: the length doesn't count itself.
    ASSERT_EQ (block.getSize(), 8 + compression_test_data::emptyPoolDataFrameSize);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (block.getData()), (juce::int64) compression_test_data::emptyPoolDataFrameSize);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (block.getData()) + 8, compression_test_data::emptyPoolDataFrame,
                            compression_test_data::emptyPoolDataFrameSize), 0);

    // The pools read their header without a dictionary: any other is refused.
    juce::MemoryBlock refused;
    const auto r = EmbeddedFrameBuilder::buildFrame (fixture, EmbeddedFrameBuilder::Payload::poolData,
                                                     EmbeddedFrameBuilder::Dictionary::preset, refused);
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (refused.isEmpty());
    EXPECT_EQ (EmbeddedFrameBuilder::parsePayload ("pool_data"), EmbeddedFrameBuilder::Payload::poolData);
}
