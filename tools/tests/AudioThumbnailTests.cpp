#include "EditorTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/complex_data/QuorAudioThumbnail.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/image/SamePixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <set>

namespace quor
{
namespace
{
using test::editors::snapshot;

juce::var makeBuffer (int n, std::function<float (int)> f)
{
    auto* b = new VariantBuffer (n);

    for (int i = 0; i < n; ++i)
        b->getWritePointer()[i] = f (i);

    return juce::var (b);
}

juce::var sine (int n, float amplitude, float period = 50.0f)
{
    return makeBuffer (n, [=] (int i) { return amplitude * std::sin (juce::MathConstants<float>::twoPi * (float) i / period); });
}

// A thumbnail with an opaque fill and no outline, so the drawn area reads as pixels.
struct ProbeThumbnail : public QuorAudioThumbnail
{
    ProbeThumbnail (int w, int h)
    {
        setColour (1, juce::Colours::transparentBlack);
        setColour (2, juce::Colour (0xff00ff00));
        setSize (w, h);
    }
};

bool isFill (const juce::Image& img, int x, int y)
{
    const auto c = img.getPixelAt (x, y);
    return c.getAlpha() > 128 && c.getGreen() > 128;
}

// The first row from the top in the column that holds waveform fill, -1 when none.
int topOfFill (const juce::Image& img, int x)
{
    for (int y = 0; y < img.getHeight(); ++y)
        if (isFill (img, x, y))
            return y;

    return -1;
}

TEST (AudioThumbnail, NoInputOrNoWidthPaintsNothing)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ProbeThumbnail th (200, 100);
    th.setColour (0, juce::Colours::red); // an opaque background would show if anything painted
    EXPECT_TRUE (th.hasNothingToDraw());
    EXPECT_EQ (test::editors::countColours (snapshot (th)), 1);

    // Two empty inputs over an empty thumbnail change nothing, a resize neither.
    th.setBuffer ({}, {});
    th.setSize (300, 100);
    EXPECT_TRUE (th.hasNothingToDraw());
    EXPECT_TRUE (th.getLeftWaveform().isEmpty());

    // A thumbnail of width 0 has an input but draws nothing and divides by nothing.
    th.setSize (0, 100);
    th.setBuffer (sine (1000, 0.5f), {});
    juce::Image img (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (img);
        th.paint (g);
    }
    EXPECT_EQ (img.getPixelAt (5, 5).getAlpha(), 0);

    // Back to a width: it draws; clear() empties it again.
    th.setSize (200, 100);
    EXPECT_FALSE (th.hasNothingToDraw());
    th.clear();
    EXPECT_TRUE (th.hasNothingToDraw());
    EXPECT_EQ (th.getTotalLength(), 0.0);
}

TEST (AudioThumbnail, ConstantSignalIsAClosedLineAtHalfHeight)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ProbeThumbnail th (400, 100);
    th.setBuffer (makeBuffer (400, [] (int) { return 0.3f; }), {});

    const auto p = th.getLeftWaveform();
    ASSERT_FALSE (p.isEmpty());
    EXPECT_FLOAT_EQ (p.getBounds().getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (p.getBounds().getY(), 50.0f);
    EXPECT_FLOAT_EQ (p.getBounds().getWidth(), 400.0f);

    // A signal that is not constant fills its range around the centre instead.
    th.setBuffer (sine (400, 0.5f), {});
    EXPECT_GT (th.getLeftWaveform().getBounds().getHeight(), 90.0f); // the pinned full scale
}

TEST (AudioThumbnail, RangeGreysTheStripsOutsideIt)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ProbeThumbnail th (400, 100);
    th.setColour (0, juce::Colour (0xff2040ff));
    th.setBuffer (makeBuffer (800, [] (int) { return 0.01f; }), {});
    th.setRange (100, 350); // 100 px on the left, 400 - 350 = 50 px on the right
    EXPECT_EQ (th.getLeftBound(), 100);
    EXPECT_EQ (th.getRightBound(), 50);

    const auto img = snapshot (th);
    auto blue = [&] (int x) { return img.getPixelAt (x, 10).getAlpha(); };

    // Disabled: the background at 0.3 of its alpha, drawn over nothing.
    const int full = blue (200), dim = blue (50);
    EXPECT_EQ (full, 255);
    EXPECT_LT (dim, 0.4 * full);
    EXPECT_GT (dim, 0.2 * full);

    for (int x : { 0, 99, 350, 399 })
        EXPECT_EQ (blue (x), dim) << x;

    for (int x : { 100, 200, 349 })
        EXPECT_EQ (blue (x), full) << x;
}

TEST (AudioThumbnail, StereoSplitsTheAreaAlsoWithAnEmptyRightChannel)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ProbeThumbnail th (400, 100);
    th.setBuffer (sine (4000, 0.5f), juce::var (new VariantBuffer (0)));
    EXPECT_TRUE (th.isStereo());

    const auto left = th.getLeftWaveform().getBounds();
    EXPECT_GE (left.getY(), 0.0f);
    EXPECT_LE (left.getBottom(), 50.0f);
    EXPECT_TRUE (th.getRightWaveform().isEmpty());

    const auto img = snapshot (th);
    EXPECT_NE (topOfFill (img, 200), -1);
    EXPECT_LE (topOfFill (img, 200), 25);

    for (int y = 52; y < 100; ++y)
        EXPECT_FALSE (isFill (img, 200, y)) << y;

    // Two channels with content: each in its half.
    th.setBuffer (sine (4000, 0.5f), sine (4000, 1.0f));
    EXPECT_LE (th.getLeftWaveform().getBounds().getBottom(), 50.0f);
    EXPECT_GE (th.getRightWaveform().getBounds().getY(), 50.0f);
    EXPECT_LE (th.getRightWaveform().getBounds().getBottom(), 100.0f);
}

TEST (AudioThumbnail, DisplayGainTwoClipsAtFullScale)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ProbeThumbnail th (400, 100);
    // The highest fill over the middle columns (blocks of 20 samples each reach another peak).
    auto highestFill = [&]
    {
        const auto img = snapshot (th);
        int highest = 100;
        for (int x = 100; x < 300; ++x)
            if (topOfFill (img, x) >= 0)
                highest = juce::jmin (highest, topOfFill (img, x));
        return highest;
    };

    th.setBuffer (sine (8000, 0.75f), {});
    EXPECT_NEAR (highestFill(), 13, 2); // 0.75 of the half-height of 50 above the centre (spike tips are thin)

    th.setDisplayGain (2.0f);
    EXPECT_FLOAT_EQ (th.applyDisplayGain (0.75f), 1.0f);
    EXPECT_FLOAT_EQ (th.applyDisplayGain (-0.75f), -1.0f);
    EXPECT_FALSE (th.isScaledVertically());
    th.refresh (true);
    EXPECT_LE (highestFill(), 1); // 1.5 clipped to 1: the top row
}

TEST (AudioThumbnail, NextZeroIsTheNearestCrossing)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ProbeThumbnail th (100, 50);
    const float values[] = { 0.5f, 0.4f, 0.1f, -0.2f, -0.5f, -0.6f, -0.1f, 0.3f, 0.7f, 0.8f };
    th.setBuffer (makeBuffer (10, [&] (int i) { return values[i]; }), {});

    struct Case { int sample; int expected; };
    const Case cases[] = {
        { 0, 2 },  // forward: 0.1 before -0.2 is nearer to zero
        { 3, 2 },  // backward: 0.1, nearer to zero than -0.2 after it
        { 4, 6 },  // 2 and 6 both two samples away: the forward one
        { 5, 6 },  // forward: -0.1 before 0.3
        { 9, 6 },  // backward only
        { -1, -1 },
        { 20, 20 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (th.getNextZero (c.sample), c.expected) << c.sample;

    th.setBuffer (makeBuffer (5, [] (int) { return 0.5f; }), {});
    EXPECT_EQ (th.getNextZero (2), 2); // no crossing
}

TEST (AudioThumbnail, PreviewAndRenderOptionsByTheirKeys)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    juce::AudioSampleBuffer b (2, 2000);
    for (int i = 0; i < 2000; ++i)
    {
        b.setSample (0, i, 0.8f * std::sin ((float) i * 0.1f));
        b.setSample (1, i, 0.2f * std::sin ((float) i * 0.1f));
    }

    const auto preview = QuorAudioThumbnail::createPreview (&b, 300);
    EXPECT_EQ (preview.getWidth(), 300);
    EXPECT_EQ (preview.getHeight(), 150);
    EXPECT_GT (test::editors::countColours (preview), 2);

    QuorAudioThumbnail::RenderOptions o;
    o.displayMode = 1;
    o.displayGain = 0.5f;
    o.forceSymmetry = 2;
    const auto json = o.toJSON();
    EXPECT_EQ ((int) json["displayMode"], 1);
    EXPECT_EQ ((int) json["multithreadThreshold"], 44100);
    EXPECT_TRUE (QuorAudioThumbnail::RenderOptions::fromJSON (json) == o);

    auto* partial = new juce::DynamicObject();
    partial->setProperty ("scaleVertically", true);
    const auto taken = QuorAudioThumbnail::RenderOptions::fromJSON (juce::var (partial));
    EXPECT_TRUE (taken.scaleVertically);
    EXPECT_EQ (taken.displayMode, 0);

    // Display mode 1 downsamples once and draws at paint time: bars above 20 samples a pixel.
    ProbeThumbnail th (200, 100);
    th.setColour (1, juce::Colour (0xff00ff00)); // bars of display mode 1 take the outline colour
    th.setRenderOptions (o);
    th.setBuffer (sine (8000, 0.5f), {});
    EXPECT_TRUE (th.getRenderOptions().useRectList);
    const auto img = snapshot (th);
    EXPECT_FALSE (th.getLeftPeaks().isEmpty());
    EXPECT_NE (topOfFill (img, 100), -1);
}

// Records on which thread each drawing step runs.
struct RecordingLookAndFeel : public QuorAudioThumbnail::DefaultLookAndFeel
{
    void drawThumbnailPath (juce::Graphics& g, QuorAudioThumbnail& th, bool enabled, const juce::Path& p) override
    {
        {
            const std::lock_guard<std::mutex> sl (m);
            pathThreads.insert (juce::Thread::getCurrentThreadId());
        }
        DefaultLookAndFeel::drawThumbnailPath (g, th, enabled, p);
    }

    std::mutex m;
    std::set<juce::Thread::ThreadID> pathThreads;
};

juce::File writeSoxSine (const juce::File& folder, const juce::String& name, double seconds, int channels)
{
    const auto f = folder.getChildFile (name);
    const int rc = test::runProgram ({ "sox", "-n", "-r", "44100", "-b", "16", "-c", juce::String (channels), f.getFullPathName(),
                                       "synth", juce::String (seconds), "sine", "1000", "gain", "-6.0206" });
    return rc == 0 ? f : juce::File();
}

TEST (AudioThumbnail, ALongSoxSineIsRenderedOnTheWorkerAtItsLevel)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE (test::isProgramAvailable ({ "sox", "--version" })) << "sox is needed (scripts/setup.sh installs it)";

    const auto folder = test::createUniqueTemporaryFolder ("thumbnail-sox");
    const auto wav = writeSoxSine (folder, "sine.wav", 10.0, 1);
    ASSERT_TRUE (wav.existsAsFile());

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, 441000);

    juce::var samples (new VariantBuffer ((int) reader->lengthInSamples));
    float* chans[1] = { dynamic_cast<VariantBuffer*> (samples.getObject())->getWritePointer() };
    reader->read (chans, 1, 0, (int) reader->lengthInSamples);

    RecordingLookAndFeel laf;
    ProbeThumbnail th (400, 200);
    th.setLookAndFeel (&laf);
    const int before = th.getNumResultsSwappedIn();
    th.setBuffer (samples, {});

    // Above the threshold: nothing computed on this thread, the worker hands the result over.
    ASSERT_TRUE (test::pumpUntil ([&] { return th.getNumResultsSwappedIn() > before; }, 20000));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! th.isWorkerRunning(); }, 20000));
    EXPECT_NE (th.getLastComputingThread(), juce::Thread::getCurrentThreadId());
    EXPECT_NE (th.getLastComputingThread(), nullptr);

    const auto img = snapshot (th);
    {
        const std::lock_guard<std::mutex> sl (laf.m);
        EXPECT_EQ (laf.pathThreads.size(), 1u);
        EXPECT_EQ (laf.pathThreads.count (juce::Thread::getCurrentThreadId()), 1u); // painting: the message thread
    }

    // -6 dBFS: the envelope at half of the half-height above and below the centre.
    for (int x : { 50, 200, 350 })
    {
        const int top = topOfFill (img, x);
        EXPECT_NEAR (top, 50, 1) << x;
        int bottom = -1;
        for (int y = 199; y >= 0 && bottom < 0; --y)
            if (isFill (img, x, y))
                bottom = y;
        EXPECT_NEAR (bottom, 149, 1) << x;
    }

    // The same file through a reader: read on the worker, its samples told to the broadcaster.
    juce::var told;
    QuorAudioThumbnail& base = th;
    th.sampleBroadcaster.addListener (base, [&told] (QuorAudioThumbnail&, juce::var l, juce::var) { told = l; }, false);
    th.setReader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_TRUE (test::pumpUntil ([&] { return told.isObject(); }, 20000));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! th.isWorkerRunning() && th.getLeftInput().isObject(); }, 20000));
    auto* read = dynamic_cast<VariantBuffer*> (th.getLeftInput().getObject());
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->size, 441000);
    EXPECT_NEAR (read->getReadPointer()[0 + 11], dynamic_cast<VariantBuffer*> (samples.getObject())->getReadPointer()[11], 1e-6);
    th.sampleBroadcaster.removeListener (base);
    th.setLookAndFeel (nullptr);
    folder.deleteRecursively();
}

TEST (AudioThumbnail, OnlyTheNewestOfQuickInputsIsShown)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ProbeThumbnail th (400, 100);

    for (int i = 0; i < 5; ++i)
        th.setBuffer (sine (200000, 0.1f * (float) (i + 1), 100.0f), {});

    ASSERT_TRUE (test::pumpUntil ([&] { return th.getNumResultsSwappedIn() > 0 && ! th.isWorkerRunning(); }, 20000));
    test::editors::deliverPostedMessages();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! th.isWorkerRunning(); }, 20000));
    EXPECT_NEAR (topOfFill (snapshot (th), 200), 25, 2); // the last input, at 0.5
}

TEST (AudioThumbnail, NonFiniteSamplesDrawAsZeroInEveryPathMode)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Every way the thumbnail scans blocks for their smallest and largest sample: the path of
    // 20-sample blocks (forward for the tops, backward for the bottoms), the symmetric path of
    // block magnitudes, the vertical scale taken from the whole signal, and the blocks read
    // again at paint time.
    struct Row
    {
        const char* name;
        int displayMode, forceSymmetry;
        bool scaleVertically;
        bool unscaled;
    };

    const Row rows[] = {
        { "path of block tops and bottoms", 0, 0, false, true },
        { "symmetric path", 0, 2, false, true },
        { "path scaled to the signal's peak", 0, 0, true, false },
        { "symmetric path scaled to the signal's peak", 0, 2, true, false },
        { "blocks read at paint time", 1, 0, false, true },
    };

    const int badPositions[] = { 0, 1, 37, 1001, 4003, 7999 };
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    const auto clean = sine (8000, 0.75f);
    auto* cleanSamples = dynamic_cast<VariantBuffer*> (clean.getObject())->getWritePointer();

    for (const auto at : badPositions)
        cleanSamples[at] = 0.0f;

    const auto dirty = makeBuffer (8000, [&] (int i) { return cleanSamples[i]; });
    auto* dirtySamples = dynamic_cast<VariantBuffer*> (dirty.getObject())->getWritePointer();

    for (size_t k = 0; k < std::size (badPositions); ++k)
        dirtySamples[badPositions[k]] = badValues[k % std::size (badValues)];

    for (const auto& row : rows)
    {
        ProbeThumbnail th (400, 100);
        auto options = th.getRenderOptions();
        options.displayMode = row.displayMode;
        options.forceSymmetry = row.forceSymmetry;
        options.scaleVertically = row.scaleVertically;
        th.setRenderOptions (options);

        th.setBuffer (clean, {});
        th.refresh (true);
        const auto cleanPath = th.getLeftWaveform();
        const auto cleanImage = snapshot (th).createCopy();

        th.setBuffer (dirty, {});
        th.refresh (true);
        const auto dirtyPath = th.getLeftWaveform();
        const auto dirtyImage = snapshot (th).createCopy();

        EXPECT_TRUE (cleanPath == dirtyPath) << row.name;
        EXPECT_TRUE (quor::samePixels (cleanImage, dirtyImage)) << row.name;

        if (row.displayMode == 0)
        {
            EXPECT_FALSE (cleanPath.isEmpty()) << row.name;
        }

        // The drawing shows the sine's level, not an infinity's: 0.75 of the half-height of
        // 50 above the centre, or the full height where the path is scaled to the peak.
        int highest = 100;

        for (int x = 100; x < 300; ++x)
            if (topOfFill (dirtyImage, x) >= 0)
                highest = juce::jmin (highest, topOfFill (dirtyImage, x));

        if (row.unscaled)
        {
            EXPECT_NEAR (highest, 13, 2) << row.name;
        }
        else
        {
            EXPECT_LE (highest, 2) << row.name;
        }
    }
}

} // namespace
} // namespace quor
