/*
 * Passes zstd frames both ways between ZCompressor and the installed zstd command-line tool. The
 * fixture first writes both providers' dictionaries into its temporary folder, because the tool
 * takes a dictionary as a file (-D). One test then compresses here and decodes with the tool, the
 * other compresses with the tool and expands here, and both also try a dictionary that doesn't
 * match.
 */
#include "CompressionTestHelpers.h"

#include "compression/dictionaries/DictionaryProviders.h"

#include <gtest/gtest.h>

using namespace compression_test;

/** Frames must be standard zstd frames: the reference command-line tool reads
    ours with the matching dictionary, and we read the tool's. */
class ZstdCommandLineInterop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
        // the tool reports a skip, not a failure.
        if (runProgram ({ "zstd", "--version" }) != 0)
            GTEST_SKIP() << "the zstd command-line tool is not installed";

        writeDictionary ("preset.dict", quor::PresetDictionaryProvider().getDictionary());
        writeDictionary ("sample_map.dict", quor::SampleMapDictionaryProvider().getDictionary());
    }

    void writeDictionary (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        temp.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
    }

    juce::String path (const juce::String& name) const { return temp.getChildFile (name).getFullPathName(); }

    /** Decodes with the tool; returns the exit code. */
    int decodeWithTool (const juce::String& frame, const juce::String& output, const juce::String& dictionary = {})
    {
        juce::StringArray args { "zstd", "-d", "-q", "-f", path (frame), "-o", path (output) };

        if (dictionary.isNotEmpty())
            args.addArray ({ "-D", path (dictionary) });

        return runProgram (args);
    }

    TemporaryFolder temp;
};

TEST_F (ZstdCommandLineInterop, ToolDecodesOurFramesOnlyWithTheMatchingDictionary)
{
    const auto tree = makeRandomTree (12, 4);
    juce::MemoryBlock binaryTree;
    {
        // The scope destroys the stream before binaryTree is compared: MemoryOutputStream grows
        // its block ahead of the data and cuts it to the written size at the end.
        juce::MemoryOutputStream out (binaryTree, false);
        tree.writeToStream (out);
    }

    auto ours = temp.getChildFile ("ours.zst");
    ASSERT_TRUE (zstd::ZCompressor<quor::PresetDictionaryProvider>().compress (tree, ours).wasOk());

    ASSERT_EQ (decodeWithTool ("ours.zst", "decoded.bin", "preset.dict"), 0);
    juce::MemoryBlock decoded;
    temp.getChildFile ("decoded.bin").loadFileAsData (decoded);
    EXPECT_EQ (decoded, binaryTree);

    EXPECT_NE (decodeWithTool ("ours.zst", "none.bin"), 0);
    EXPECT_NE (decodeWithTool ("ours.zst", "other.bin", "sample_map.dict"), 0);
}

TEST_F (ZstdCommandLineInterop, WeExpandTheToolsFrames)
{
    const auto text = juce::String::repeatedString ("<sample Root=\"60\" LoKey=\"58\" HiKey=\"61\"/>\n", 200) + makeRandomLetters (2, 500);
    auto source = temp.getChildFile ("map.xml");
    source.replaceWithText (text);

    // The tool reads a named file, so it can put the content size in the frame header;
    // getContentSize refuses a frame without it.
    ASSERT_EQ (runProgram ({ "zstd", "-q", "-19", "-f", "-D", path ("sample_map.dict"), path ("map.xml"), "-o", path ("dict.zst") }), 0);
    ASSERT_EQ (runProgram ({ "zstd", "-q", "-3", "-f", path ("map.xml"), "-o", path ("plain.zst") }), 0);

    juce::MemoryBlock expectedBytes;
    // Read back from the file, not taken from text: replaceWithText may write other line endings
    // than the string holds, and the tool compressed the file.
    source.loadFileAsData (expectedBytes);

    juce::MemoryBlock withDictionary, withoutDictionary;
    ASSERT_TRUE (zstd::ZCompressor<quor::SampleMapDictionaryProvider>().expand (temp.getChildFile ("dict.zst"), withDictionary).wasOk());
    ASSERT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().expand (temp.getChildFile ("plain.zst"), withoutDictionary).wasOk());
    EXPECT_EQ (withDictionary, expectedBytes);
    EXPECT_EQ (withoutDictionary, expectedBytes);

    juce::MemoryBlock wrong;
    // The text is zstd's own error name, raised when the dictionary ID in the frame header differs
    // from the loaded dictionary's.
    EXPECT_EQ (zstd::ZCompressor<quor::PresetDictionaryProvider>().expand (temp.getChildFile ("dict.zst"), wrong).getErrorMessage(),
               "Dictionary mismatch");
}
