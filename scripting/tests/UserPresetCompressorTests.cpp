// The user-preset compressor: round trip between instances, frames of other dictionaries,
// and hostile frames (over-sized, over-declared, cut short, not a tree) that must fail
// with a reason and leave the target tree unchanged.

#include "scripting_base/support/UserPresetCompressor.h"

#include <gtest/gtest.h>

#include <zstd.h>

namespace user_preset_compressor_tests_testfile
{

using quor::UserPresetCompressor;

juce::ValueTree makePreset()
{
    juce::ValueTree preset ("Preset");
    preset.setProperty ("Version", "1.0.0", nullptr);

    juce::ValueTree content ("Content");
    for (int i = 0; i < 22; ++i)
    {
        juce::ValueTree control ("Control");
        control.setProperty ("type", "ScriptSlider", nullptr);
        control.setProperty ("id", "Knob" + juce::String (i), nullptr);
        control.setProperty ("value", i * 0.37, nullptr);
        content.appendChild (control, nullptr);
    }

    preset.appendChild (content, nullptr);
    preset.appendChild (juce::ValueTree ("MidiAutomation"), nullptr);
    return preset;
}

/** A plain zstd frame (no dictionary) of the bytes. */
juce::MemoryBlock plainFrame (const void* data, size_t size, int level = 1)
{
    juce::MemoryBlock frame (ZSTD_compressBound (size));
    const auto written = ZSTD_compress (frame.getData(), frame.getSize(), data, size, level);
    EXPECT_FALSE (ZSTD_isError (written));
    frame.setSize (written);
    return frame;
}

TEST (UserPresetCompressor, ATreeRoundTripsBetweenInstances)
{
    const auto preset = makePreset();
    juce::MemoryBlock frame;

    {
        UserPresetCompressor writer;
        ASSERT_TRUE (writer.compress (preset, frame).wasOk());
    }

    EXPECT_EQ (ZSTD_getDictID_fromFrame (frame.getData(), frame.getSize()), quor::UserPresetDictionaryProvider::dictionaryId);
    EXPECT_LT (frame.getSize(), 600u);

    UserPresetCompressor reader;
    juce::ValueTree restored;
    const auto r = reader.expand (frame, restored);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_TRUE (restored.isEquivalentTo (preset));

    juce::MemoryBlock untouched ("keep", 4);
    EXPECT_TRUE (reader.compress (juce::ValueTree(), untouched).failed());
    EXPECT_EQ (untouched, juce::MemoryBlock ("keep", 4));
}

TEST (UserPresetCompressor, HostileFramesFailWithAReasonAndLeaveTheTreeUnchanged)
{
    UserPresetCompressor compressor;

    juce::MemoryBlock good;
    ASSERT_TRUE (compressor.compress (makePreset(), good).wasOk());

    juce::MemoryBlock otherDictionary;
    ASSERT_TRUE (zstd::ZCompressor<quor::PresetDictionaryProvider>().compress (makePreset(), otherDictionary).wasOk());

    const std::vector<char> zeros33MiB ((size_t) 33 * 1024 * 1024, 0);
    const std::vector<char> zeros1MiB ((size_t) 1024 * 1024, 0);
    const juce::String notATree ("<Preset Version=\"1.0.0\"/>");

    juce::MemoryBlock tooLarge (UserPresetCompressor::maxFrameSize + 1, true);
    tooLarge.copyFrom (good.getData(), 0, good.getSize());

    juce::MemoryBlock streamed (64);
    {
        // A frame without a declared content size (streaming API, size unknown).
        auto* cctx = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter (cctx, ZSTD_c_contentSizeFlag, 0);
        ZSTD_outBuffer out { streamed.getData(), streamed.getSize(), 0 };
        ZSTD_inBuffer in { "abc", 3, 0 };
        ZSTD_compressStream2 (cctx, &out, &in, ZSTD_e_end);
        streamed.setSize (out.pos);
        ZSTD_freeCCtx (cctx);
    }

    juce::MemoryBlock truncated (good.getData(), good.getSize() - 5);
    juce::MemoryBlock flipped (good);
    static_cast<char*> (flipped.getData())[flipped.getSize() / 2] ^= 0x5a;

    struct Case
    {
        const char* name;
        juce::MemoryBlock frame;
        const char* expectedError; // nullptr: any reason
    };

    const Case cases[] = {
        { "empty", {}, zstd::Errors::unresolvedContentSize },
        { "random bytes", juce::MemoryBlock ("not a zstd frame at all", 23), zstd::Errors::unresolvedContentSize },
        { "frame over 8 MiB", tooLarge, UserPresetCompressor::sizeLimitError },
        { "declares 33 MiB", plainFrame (zeros33MiB.data(), zeros33MiB.size()), UserPresetCompressor::sizeLimitError },
        { "content size unknown", streamed, zstd::Errors::unresolvedContentSize },
        { "cut short", truncated, nullptr },
        { "flipped byte", flipped, nullptr },
        { "the preset dictionary's frame", otherDictionary, nullptr },
        { "1 MiB of zeros is no tree", plainFrame (zeros1MiB.data(), zeros1MiB.size()), nullptr },
        { "text is no tree", plainFrame (notATree.toRawUTF8(), notATree.getNumBytesAsUTF8()), nullptr },
    };

    for (auto& c : cases)
    {
        juce::ValueTree tree ("Unchanged");
        tree.setProperty ("marker", 42, nullptr);

        const auto r = compressor.expand (c.frame, tree);
        EXPECT_TRUE (r.failed()) << c.name;
        EXPECT_TRUE (r.getErrorMessage().isNotEmpty()) << c.name;

        if (c.expectedError != nullptr)
        {
            EXPECT_EQ (r.getErrorMessage(), juce::String (c.expectedError)) << c.name;
        }

        EXPECT_TRUE (tree.hasType ("Unchanged")) << c.name;
        EXPECT_EQ ((int) tree["marker"], 42) << c.name;
    }

    // The instance is still usable after every failure.
    juce::ValueTree restored;
    EXPECT_TRUE (compressor.expand (good, restored).wasOk());
}

} // namespace user_preset_compressor_tests_testfile
