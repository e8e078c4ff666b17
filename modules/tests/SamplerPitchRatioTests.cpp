// Sounds stream at any pitch ratio: a sound mapped far above its root keeps its preload, the
// voices' loader buffers are sized for the sampler's largest ratio (at most 32), and a voice
// that reads 20 samples a sample plays what it plays from a sound held wholly in memory.
#include "SamplerTestSupport.h"

#include "quor_test/MemoryLimit.h"

namespace sampler_pitch_ratio_tests
{
using namespace sampler_tests;

// Adds sox-made noise files, a wait for the loading threads and a one-sound map to the sampler
// fixture. HiKey drives the buffer sizes in these tests: over root 60, a top key of 60 + 24 gives
// a ratio of 2^(24/12) = 4, while 60 + 67 gives about 47.9, which is held at 32.
struct PitchRatioFixture : public SamplerFixture
{
    juce::File noiseFile (const juce::String& name, int seconds)
    {
        const auto f = folder.getChildFile (name);

        // A file already in the folder is taken as it is, whatever its length, so each length
        // needs a name of its own.
        if (! f.existsAsFile())
        {
            EXPECT_EQ (test::runProgram ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", f.getFullPathName(), "synth", juce::String (seconds),
                                           "whitenoise", "vol", "0.5" }, nullptr, 120000), 0);
        }

        return f;
    }

    static void waitForThePool (MainController& mc)
    {
        auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();

        while (! pool.isIdle())
            std::this_thread::yield();
    }

    static juce::ValueTree mapOf (const juce::File& f, int hiKey)
    {
        auto map = makeMap ({ f.getFullPathName() }, 60);
        map.getChild (0).setProperty (Ids::HiKey, hiKey, nullptr);
        return map;
    }
};
} // namespace sampler_pitch_ratio_tests

using namespace sampler_pitch_ratio_tests;

// Crosses two file lengths with two top keys and loads each pair into a fresh controller, so that
// the growth of one row cannot hide in memory another row still holds.
TEST_F (PitchRatioFixture, MemoryStaysTheSameAtAnyPitchRatioAndFileLength)
{
    if (! test::isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "sox is not installed";

    const auto minute = noiseFile ("one.wav", 60);
    const auto tenMinutes = noiseFile ("ten.wav", 600);

    struct Row
    {
        const juce::File* file;
        int hiKey;
        juce::int64 growth = 0;
    };

    Row rows[] = { { &minute, 60 + 24 }, { &minute, 60 + 67 }, { &tenMinutes, 60 + 24 }, { &tenMinutes, 60 + 67 } };

    for (auto& row : rows)
    {
        MainController mc;
        DeletionWaiter waiter;
        auto s = makeSampler (mc, 8);
        // The block size has to be known before the map loads, since the preload and loader
        // lengths expected below are computed from 512.
        s->prepareToPlay (48000.0, 512);
        startEngine (mc);

        // Read after the engine has started and again once the pool is idle, so the growth covers
        // the map, its preload and the enlarged buffers, and not the set-up of the controller.
        const auto before = residentBytes();
        s->getSampleMap()->loadUnsavedValueTree (mapOf (*row.file, row.hiKey));
        waitForThePool (mc);
        row.growth = residentBytes() - before;

        ASSERT_EQ (s->getNumSounds(), 1);
        auto* stream = s->getSamplerSound (0)->getReferenceToSound (0);
        EXPECT_FALSE (stream->isEntireSampleLoaded()) << "HiKey " << row.hiKey;
        // Preload and loader buffers of each voice: a block at the largest ratio (held at 32)
        // with a fifth of headroom, or the preload and buffer sizes when those are more.
        const int atRatio = (int) std::round (512 * 32 * 1.2);
        EXPECT_EQ (stream->getPreloadLength(), row.hiKey == 60 + 67 ? atRatio : 8192) << "HiKey " << row.hiKey;

        // At ratio 4 a block needs 512 * 4 * 1.2 = 2457.6 samples, less than both defaults, so
        // 8192 and 4096 stay. At 32 it needs 19660.8, rounded to 19661, which exceeds both.
        const int expectedLoader = row.hiKey == 60 + 67 ? atRatio : 4096;
        EXPECT_EQ (s->getSamplerVoice (0)->getWrappedVoice().getLoader().getBufferSize(), expectedLoader) << "HiKey " << row.hiKey;
        EXPECT_EQ (s->getTemporaryVoiceBuffer().getNumSamples(), row.hiKey == 60 + 67 ? expectedLoader : 512 * 8);

        // Above 32 the console names the sound once.
        int lines = 0;
        mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) {
            // The && binds before the ?:, so a message counts as 1 when it holds both the path and
            // the limit.
            lines += m.text.contains (row.file->getFullPathName()) && m.text.contains ("at most 32") ? 1 : 0;
        });
        EXPECT_EQ (lines, row.hiKey == 60 + 67 ? 1 : 0) << "HiKey " << row.hiKey;

        std::cout << row.file->getFileName() << " HiKey " << row.hiKey << ": resident growth " << row.growth / 1024 << " kB" << std::endl;
    }

    juce::int64 lowest = rows[0].growth, highest = rows[0].growth;

    for (auto& row : rows)
        lowest = juce::jmin (lowest, row.growth), highest = juce::jmax (highest, row.growth);

    // One minute of 16-bit stereo is 11.52 MB and ten minutes are 115.2 MB, so a row that loaded
    // its whole file would stand out beyond the 8 MB allowed between rows.
    if (test::canLimitMemory())
    {
        EXPECT_LT (highest - lowest, (juce::int64) 8 * 1024 * 1024);
    }
}

TEST_F (PitchRatioFixture, AVoiceAtRatioTwentyPlaysWhatAWholeSampleGives)
{
    if (! test::isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "sox is not installed";

    const auto wav = noiseFile ("ten_seconds.wav", 10);

    // Note 112 over root 60: 2^(52/12), a step of 20.16 samples.
    auto renderNote = [&] (int preloadSize, bool& streamed)
    {
        MainController mc;
        DeletionWaiter waiter;
        auto s = makeSampler (mc, 2);
        s->prepareToPlay (48000.0, 512);
        s->setAttributeDirect (ModulatorSampler::PreloadSize, (float) preloadSize);
        s->getSampleMap()->loadUnsavedValueTree (mapOf (wav, 127));
        startEngine (mc);
        waitForThePool (mc);
        // Noted before rendering, so that it tells how the sound was loaded for this PreloadSize.
        streamed = ! s->getSamplerSound (0)->getReferenceToSound (0)->isEntireSampleLoaded();

        const auto out = render (mc, *s, 60, 512, 112, [&mc] { waitForThePool (mc); });
        EXPECT_EQ (s->getSamplerVoice (0)->getWrappedVoice().getLoader().getNumUnderruns(), 0);
        return out;
    };

    // Both flags start at the value the checks reject, so a render that never set them would fail.
    bool streamed = false, wholeStreamed = true;
    const auto streaming = renderNote (8192, streamed);
    const auto whole = renderNote (-1, wholeStreamed);

    EXPECT_TRUE (streamed) << "a ratio above 8 no longer loads the whole sample";
    EXPECT_FALSE (wholeStreamed) << "PreloadSize -1 still loads whole samples";

    int firstDifference = -1;

    // Stops at the first differing frame and compares exactly, without a tolerance.
    for (int i = 0; i < whole.getNumSamples() && firstDifference < 0; ++i)
        for (int c = 0; c < 2; ++c)
            if (streaming.getSample (c, i) != whole.getSample (c, i))
                firstDifference = i;

    EXPECT_EQ (firstDifference, -1);
    // Block 40 starts at source sample 20480 * 20.16, about 412900 of 480000, so the note must
    // still sound there. Without this check two silent renders would count as equal.
    EXPECT_GT (whole.getMagnitude (0, 512 * 40, 512), 0.1f) << "the note still plays after 40 blocks";
}
