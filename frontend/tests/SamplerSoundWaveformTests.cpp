// The sampler sound waveform: its areas from the sound's properties, the edges a reversed
// sound offers, the hover texts, the writer of dragged ranges, the time texts and a sampler
// removed while shown.

#include "frontend/tests/SamplerWaveformFixture.h"
#include "frontend/panels/SamplerWaveformWrapperMode.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/MessagePump.h"

#include "components/tests/WidgetTestSupport.h"
#include "tools/complex_data/VariantBuffer.h"

namespace sampler_waveform_tests
{

// The tests share a sampler with three sounds and a 960 pixel wide waveform that starts on sound
// 0. That sound has 4800 samples, so one pixel stands for five samples, the scale behind the
// numbers below.
struct WaveformFixture : public ::testing::Test
{
    void SetUp() override
    {
        if (! ThreeSampleSampler::haveSox())
            GTEST_SKIP() << "sox is not installed (scripts/setup.sh)";

        ASSERT_TRUE (f.soxWorked);
        // The tests dereference these sounds without further checks, so a missing one has to stop
        // the test here.
        for (int i = 0; i < 3; ++i)
            ASSERT_NE (f.sound (i), nullptr) << i;
        waveform = std::make_unique<SamplerSoundWaveform> (f.sampler.get());
        waveform->setSize (960, 200);
        waveform->setSoundToDisplay (f.sound (0));
        ASSERT_EQ (waveform->getCurrentSound(), f.sound (0));
    }

    // The waveform goes before the fixture's sampler, except in the test that deletes the sampler
    // on purpose. There the waveform has to be destroyed with its sampler already gone.
    void TearDown() override { waveform = nullptr; }

    // Builds a move event at pixel x with no clicks. The height is fixed at 50, and Shift or the
    // right button is passed in as a modifier to choose what the hover offers.
    juce::MouseEvent hover (int x, juce::ModifierKeys mods = {})
    {
        const auto now = juce::Time::getCurrentTime();
        const auto p = juce::Point<float> ((float) x, 50.0f);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0, 0, 0, 0, waveform.get(),
                                 waveform.get(), now, p, now, 0, false);
    }

    // The index is the value of the waveform's area enumeration, 0 to 3. The pointer is
    // dereferenced unchecked, so other indices are not allowed.
    SamplerSoundWaveform::SampleArea& area (int i) { return *waveform->getSampleArea (i); }

    ThreeSampleSampler f;
    std::unique_ptr<SamplerSoundWaveform> waveform;
};

TEST_F (WaveformFixture, TheAreasFollowTheSoundsPropertiesAndItsLoopSwitch)
{
    EXPECT_EQ (waveform->getTotalSampleAmount(), 4800);
    EXPECT_EQ (area (SamplerSoundWaveform::PlayArea).getSampleRange(), juce::Range<int> (0, 4800));
    EXPECT_EQ (area (SamplerSoundWaveform::LoopArea).getSampleRange(), juce::Range<int> (1000, 4000));
    // The fade of 200 samples ends where the loop starts: 1000 - 200 = 800.
    EXPECT_EQ (area (SamplerSoundWaveform::LoopCrossfadeArea).getSampleRange(), juce::Range<int> (800, 1000));
    EXPECT_TRUE (area (SamplerSoundWaveform::LoopArea).isVisible());
    EXPECT_FALSE (area (SamplerSoundWaveform::PlayArea).isAreaEnabled()) << "area 0 starts disabled";
    EXPECT_TRUE (area (SamplerSoundWaveform::LoopArea).isAreaEnabled());

    // Pixel bounds: 960 pixels over 4800 samples (the last sample at the right edge).
    const auto loopBounds = area (SamplerSoundWaveform::LoopArea).getBounds();
    // Dividing by 4799 puts sample 4799, the last one, on pixel 960. Sample 1000 then lands at
    // about 200.04 and sample 4000 at about 800.17, so one pixel of tolerance covers the rounding
    // to whole pixels.
    EXPECT_NEAR (loopBounds.getX(), 1000.0 * 960 / 4799, 1.0);
    EXPECT_NEAR (loopBounds.getRight(), 4000.0 * 960 / 4799, 1.0);

    // The property is set directly on the sound, and updateRanges() is then called by hand so that
    // the areas are read again before the check.
    f.sound (0)->setSampleProperty (Ids::LoopEnabled, false, false);
    waveform->updateRanges (nullptr);
    EXPECT_FALSE (area (SamplerSoundWaveform::LoopArea).isVisible()) << "LoopEnabled off hides area 2";

    f.sound (0)->setSampleProperty (Ids::LoopXFade, 0, false);
    waveform->updateRanges (nullptr);
    // A fade of length 0 leaves an empty range, so nothing of the old 800-1000 may remain.
    EXPECT_TRUE (area (SamplerSoundWaveform::LoopCrossfadeArea).getSampleRange().isEmpty());

    waveform->setSoundToDisplay (f.sound (2));
    // Sound 2 is three times as long as sound 0, so a total kept from the previous sound would
    // show here.
    EXPECT_EQ (waveform->getTotalSampleAmount(), 14400);
    waveform->setSoundToDisplay (nullptr);
    EXPECT_EQ (waveform->getCurrentSound(), nullptr);
    // With no sound shown, all four areas have to collapse, or outlines of the last sound would
    // stay on screen.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (area (i).getBounds().isEmpty()) << i;
}

TEST_F (WaveformFixture, AReversedSoundSwapsTheDraggableEdges)
{
    // Records which edges can be dragged: the start fields belong to area 1, the fade fields to
    // area 3.
    struct Edges
    {
        bool startLeft, startRight, fadeLeft, fadeRight;
    };

    // The lambda reads the edges afresh at each call, so the same code serves the state before and
    // after the reversal.
    const auto edges = [this]
    {
        return Edges { area (1).getLeftEdge().isVisible(), area (1).getRightEdge().isVisible(),
                       area (3).getLeftEdge().isVisible(), area (3).getRightEdge().isVisible() };
    };

    const auto forward = edges();
    // Forward, the fade is fixed to the loop start at its right end, so its length is changed at
    // the left edge. Area 1 is dragged at its right edge.
    EXPECT_TRUE (! forward.startLeft && forward.startRight && forward.fadeLeft && ! forward.fadeRight);

    f.sound (0)->setReversed (true);
    // The sound is set again after the reversal so that the edges and ranges are worked out anew.
    waveform->setSoundToDisplay (f.sound (0));
    const auto reversed = edges();
    EXPECT_TRUE (reversed.startLeft && ! reversed.startRight && ! reversed.fadeLeft && reversed.fadeRight);
    // Reversed playback reaches the loop end first, so the 200 samples lie behind it: 4000 to 4000
    // + 200.
    EXPECT_EQ (area (3).getSampleRange(), juce::Range<int> (4000, 4200)) << "the fade follows the loop end";
}

TEST_F (WaveformFixture, HoveringOffersWhatAClickWouldSet)
{
    // Shift turns the hover into a preview offer. Pixel 480 of 960 is half of the 0.1 s sound,
    // hence the 50 ms in the text.
    waveform->mouseMove (hover (480, juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (waveform->isPreviewHover());
    EXPECT_TRUE (waveform->getTooltip().startsWith ("Click to preview from "));
    EXPECT_EQ (waveform->getTooltip(), "Click to preview from 00:00:050") << "half of 0.1 s";

    // In this mode the same Shift hover offers the release start instead, and the preview flag has
    // to drop. The mode is switched off again so that the later hovers are not affected.
    waveform->setReleaseStartMode (true);
    waveform->mouseMove (hover (480, juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE (waveform->isPreviewHover());
    EXPECT_TRUE (waveform->getTooltip().startsWith ("Click to set release start offset from "));
    waveform->setReleaseStartMode (false);

    // Area 2 offers LoopStart, kept inside the allowed range joined with LoopEnd's.
    waveform->setSelectedArea (SamplerSoundWaveform::LoopArea);
    // Snapping could move the hover to a nearby zero crossing. It is off so that the position can
    // be compared with the exact limit of the range.
    waveform->setZeroCrossingSnapping (false);
    waveform->mouseMove (hover (10));
    EXPECT_TRUE (waveform->getTooltip().startsWith ("Set LoopStart to "));
    // Pixel 10 stands for sample 50. The hover is expected at the lowest allowed sample instead,
    // converted back to pixels at five samples each.
    const auto allowed = f.sound (0)->getPropertyRange (Ids::LoopStart).getUnionWith (f.sound (0)->getPropertyRange (Ids::LoopEnd));
    EXPECT_EQ (waveform->getHoverX(), juce::roundToInt ((double) allowed.getStart() / 4800 * 960));

    waveform->setSelectedArea (SamplerSoundWaveform::PlayArea);
    // In area 0 the right button selects the end of the sample.
    waveform->mouseMove (hover (900, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (waveform->getTooltip().startsWith ("Set SampleEnd to "));

    waveform->setSelectedArea (SamplerSoundWaveform::LoopCrossfadeArea);
    // The crossfade area offers nothing to set by a click, so the hover position is -1 and the
    // text is just the time: 300 / 960 of 100 ms is 31.25, shown as 031.
    waveform->mouseMove (hover (300));
    EXPECT_EQ (waveform->getHoverX(), -1);
    EXPECT_EQ (waveform->getTooltip(), "00:00:031");

    // In interface mode a hover changes nothing.
    waveform->setInterfaceMode (true);
    // With Shift held, this hover would otherwise replace the text by a preview offer, so the
    // unchanged 31 ms proves that it was ignored.
    waveform->mouseMove (hover (700, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (waveform->getTooltip(), "00:00:031");

    // Coordinates far outside stay inside the drawing.
    waveform->setInterfaceMode (false);
    waveform->setSelectedArea (SamplerSoundWaveform::LoopArea);
    // The pixel value still fits an int, but five samples a pixel would make it 10000000000, which
    // does not. The conversion has to limit the position before it works in whole numbers.
    waveform->mouseMove (hover (2000000000));
    EXPECT_LE (waveform->getHoverX(), 960);
    waveform->mouseMove (hover (-2000000000));
    EXPECT_GE (waveform->getHoverX(), 0);
}

TEST_F (WaveformFixture, TheReleaseMarkerShowsOnlyForAReleaseStart)
{
    waveform->setSize (960, 100);
    // Paints the waveform and counts purple pixels in its top seven rows. Red and blue must each
    // exceed green by more than 40, so greys do not count.
    const auto markerPixels = [this]
    {
        auto img = test::paintToImage (*waveform);
        int purple = 0;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (auto c = img.getPixelAt (x, y); c.getRed() > c.getGreen() + 40 && c.getBlue() > c.getGreen() + 40)
                    ++purple;
        return purple;
    };

    EXPECT_EQ (markerPixels(), 0) << "ReleaseStart 0: no marker";
    f.sound (0)->setSampleProperty (Ids::ReleaseStart, 2400, false);
    // Sample 2400 of 4800 puts the flag in the middle. Half of its 210 pixels are enough, which
    // leaves room for parts covered or blended by other drawing.
    EXPECT_GE (markerPixels(), 30 * 7 / 2) << "a 30 x 7 flag at the middle";
}

TEST_F (WaveformFixture, ADraggedRangeIsWrittenIntoTheSoundAsOneUndoStep)
{
    auto* undo = f.mc.getControlUndoManager();
    // The history is emptied first, so that the single undo below can take back nothing but the
    // dragged range.
    undo->clearUndoHistory();
    auto& loop = area (SamplerSoundWaveform::LoopArea);
    // This imitates a drag in its three steps: the area gets its new range, becomes the current
    // area, and notifyListeners() writes the current area's range into the sound. Without
    // setCurrentArea() the writer would not know which pair of properties is meant.
    loop.setSampleRange ({ 1500, 3500 });
    waveform->setCurrentArea (&loop);
    waveform->notifyListeners();

    EXPECT_EQ ((int) f.sound (0)->getSampleProperty (Ids::LoopStart), 1500);
    EXPECT_EQ ((int) f.sound (0)->getSampleProperty (Ids::LoopEnd), 3500);
    ASSERT_TRUE (undo->canUndo());
    // One undo has to restore both ends. Were they written as two steps, one of them would keep
    // its dragged value.
    ASSERT_TRUE (undo->undo());
    EXPECT_EQ ((int) f.sound (0)->getSampleProperty (Ids::LoopStart), 1000) << "both ends undo as one step";
    EXPECT_EQ ((int) f.sound (0)->getSampleProperty (Ids::LoopEnd), 4000);

    // A range outside the sample is clamped by the sound's setter.
    loop.setSampleRange ({ -50000, 9000000 });
    waveform->notifyListeners();
    // The result is checked against the limits 0 and 4800 and for its order, since a reversed pair
    // would be as wrong as one outside the sample.
    const auto start = (int) f.sound (0)->getSampleProperty (Ids::LoopStart);
    const auto end = (int) f.sound (0)->getSampleProperty (Ids::LoopEnd);
    EXPECT_GE (start, 0);
    EXPECT_LE (end, 4800);
    EXPECT_LE (start, end);
}

TEST_F (WaveformFixture, ADeletedSamplerStopsTheTimer)
{
    EXPECT_TRUE (waveform->isTimerActive());
    // The waveform outlives its sampler here. It finds out in a later timer callback, so messages
    // are pumped until it has stopped its timer.
    f.sampler = nullptr;
    EXPECT_TRUE (test::pumpUntil ([&] { return ! waveform->isTimerActive(); }, 5000));
    // Layout and painting must cope with the missing sampler too, both with no area at all and
    // with a very large one.
    waveform->setSize (0, 0);
    waveform->setSize (8000, 8000);
    auto img = test::paintToImage (*waveform);
    EXPECT_EQ (img.getWidth(), 8000);
}

TEST (SamplerWaveformTime, TextsInEveryUnit)
{
    // The length is in samples, the rate in samples a second, and x is the position as a fraction
    // of the length from 0 to 1.
    struct Case
    {
        double length, rate;
        int unit;
        float x;
        const char* text;
    };

    // Unit 0 gives samples, 1 milliseconds, and 2 minutes, seconds and milliseconds: 48000 * 65.25
    // samples last 65.25 s and read 01:05:250. A rate of zero or less gives an empty text in place
    // of a division by it.
    const Case cases[] = { { 48000.0, 48000.0, 0, 0.5f, "24000" },      { 48000.0, 48000.0, 1, 0.25f, "250 ms" },
                           { 48000.0 * 65.25, 48000.0, 2, 1.0f, "01:05:250" }, { 12000.0, 48000.0, 2, 1.0f, "00:00:250" },
                           { 48000.0, 0.0, 2, 0.5f, "" },              { 48000.0, -1.0, 0, 0.5f, "" } };

    for (auto& c : cases)
    {
        SamplerSoundWaveform::TimeFormat t { c.length, c.rate, c.unit };
        EXPECT_EQ (t.getTimeText (c.x), juce::String (c.text)) << c.text;
    }
}

} // namespace sampler_waveform_tests

namespace sampler_waveform_tests
{

// One sound is far longer than the waveform's peak buffer and the other has no samples, so both
// ends of the length handling are covered with one map.
TEST (SamplerWaveformLengths, ALongSoundShowsBoundedPeaksAndAnEmptyOneShowsNothing)
{
    registerModuleTypes();
    MainController mc;
    // Locals are destroyed in reverse order: the waveform, then the sampler, then the waiter, and
    // the controller last. Moving one of these declarations changes that order.
    sampler_tests::DeletionWaiter waiter;
    const auto folder = test::createUniqueTemporaryFolder ("sampler_waveform_lengths");
    // 30 s make 1323000 samples, well above the 32768 buckets the peaks are kept in.
    const int longLength = 44100 * 30;
    const auto longFile = sampler_tests::writeWav (folder.getChildFile ("long.wav"), sampler_tests::sine (110.0, longLength, 0.5f, 44100.0), 44100.0);
    const auto emptyFile = sampler_tests::writeWav (folder.getChildFile ("empty.wav"), juce::AudioBuffer<float> (2, 0), 44100.0);

    auto sampler = sampler_tests::makeSampler (mc, 2);
    auto map = sampler_tests::makeMap ({ longFile.getFullPathName(), emptyFile.getFullPathName() });
    // The loop is written into the map's tree before the map is loaded, so the sound starts out
    // with it.
    map.getChild (0).setProperty (Ids::LoopEnabled, 1, nullptr);
    map.getChild (0).setProperty (Ids::LoopStart, longLength / 2, nullptr);
    map.getChild (0).setProperty (Ids::LoopEnd, longLength - 1000, nullptr);
    sampler->getSampleMap()->loadUnsavedValueTree (map);
    ASSERT_NE (sampler->getSampleMap()->getSound (0), nullptr);

    SamplerSoundWaveform waveform (sampler.get());
    waveform.setSize (1200, 300);
    waveform.setSoundToDisplay (sampler->getSampleMap()->getSound (0));
    ASSERT_EQ (waveform.getCurrentSound(), sampler->getSampleMap()->getSound (0));
    // The length is rebuilt from seconds and a sample rate, so rounding may shift it by one
    // sample.
    EXPECT_NEAR (waveform.getTotalSampleAmount(), longLength, 1) << "the peaks keep the length in seconds";

    // The cast checks that the thumbnail was given a buffer. Its size, and not the sound's length,
    // bounds the memory and the work of drawing.
    auto* left = dynamic_cast<VariantBuffer*> (waveform.getThumbnail()->getLeftInput().getObject());
    ASSERT_NE (left, nullptr);
    EXPECT_EQ (left->size, SamplerSoundWaveform::numPeakValues) << "bounded, whatever the length";
    // The first bucket of ceil(length / 32768) samples covers the sine's rise from 0.
    const int bucket = (longLength + 32767) / 32768;
    // Peaks are stored in pairs, the maximum at index 0 and the minimum at 1. The sine rises for
    // about 100 samples, so the maximum of the first 41 is sample 40, about 0.293, and the minimum
    // is the 0 at the start.
    EXPECT_NEAR ((float) left->getSample (0), 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * (float) (bucket - 1) / 44100.0f), 0.001f)
        << "the first bucket's maximum";
    EXPECT_NEAR ((float) left->getSample (1), 0.0f, 0.001f) << "and its minimum";
    float highest = 0.0f, lowest = 0.0f;
    // Over the whole buffer the sine's full swing has to survive. Taking single samples instead of
    // extremes would miss some of its peaks.
    for (int i = 0; i < left->size; ++i)
    {
        highest = juce::jmax (highest, (float) left->getSample (i));
        lowest = juce::jmin (lowest, (float) left->getSample (i));
    }
    EXPECT_NEAR (highest, 0.5f, 0.001f);
    EXPECT_NEAR (lowest, -0.5f, 0.001f);

    const auto& loop = *waveform.getSampleArea (SamplerSoundWaveform::LoopArea);
    // The loop start is half the length, so it falls on pixel 600 of 1200.
    EXPECT_NEAR (loop.getX(), 600, 1) << "the loop starts in the middle";

    // Shown as peaks, positions still snap to the sine's zero crossings (every 44100 / 220
    // samples), read from the file around the position.
    const double halfPeriod = 44100.0 / 220.0;
    for (int sample : { 25000, 1000000, 1320001 })
    {
        // Sample 25000 lies 124.7 half periods in, so the nearest crossing is the 125th, at about
        // 25056.8. One sample of tolerance allows for either neighbour of that fractional
        // position.
        const int snapped = waveform.getSnappedSample (sample);
        const double crossing = std::round (sample / halfPeriod) * halfPeriod;
        EXPECT_LE (std::abs (snapped - crossing), 1.0) << sample << " -> " << snapped;
    }

    // The next crossing would fall on sample 1323000, just past the last one. The search has to
    // settle for the one before, at about 1322799.5, roughly 198 samples back and so within half a
    // period.
    const int nearEnd = waveform.getSnappedSample (longLength - 2);
    EXPECT_LT (nearEnd, longLength - 2) << "past the last crossing only the one before is found";
    EXPECT_LE (longLength - 2 - nearEnd, halfPeriod + 1.0);
    EXPECT_EQ (waveform.getSnappedSample (-5), -5) << "outside the sound: unchanged";
    EXPECT_EQ (waveform.getSnappedSample (longLength + 10), longLength + 10);
    waveform.setZeroCrossingSnapping (false);
    // With snapping off, even a position inside the sound comes back unchanged.
    EXPECT_EQ (waveform.getSnappedSample (1000000), 1000000);
    waveform.setZeroCrossingSnapping (true);

    // The test does not insist that the map makes a sound from a file without samples. If it does,
    // hovering and painting have to work with a length of 0, where a division by the length would
    // go wrong.
    if (auto* empty = sampler->getSampleMap()->getSound (1))
    {
        waveform.setSoundToDisplay (empty);
        waveform.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 100, 10 }, {}, 1.0f, 0, 0, 0, 0, &waveform,
                                              &waveform, juce::Time::getCurrentTime(), { 100, 10 }, juce::Time::getCurrentTime(), 0, false));
        test::paintToImage (waveform);
        EXPECT_LE (waveform.getTotalSampleAmount(), 0);
    }

    folder.deleteRecursively();
}

TEST (SamplerWaveformWrapperMode, TheFactoryMakesASamplersWaveformThatKeepsToItsSoundAndItsLoop)
{
    if (! ThreeSampleSampler::haveSox())
        GTEST_SKIP() << "sox is not installed (scripts/setup.sh)";

    ThreeSampleSampler f;
    ASSERT_TRUE (f.soxWorked);

    // What the wrapper's factory makes: none for a module that is no sampler.
    test::TestGainFx fx (&f.mc, "NoSampler");
    // The widget is declared before the mode so that, if an ASSERT leaves the test early, the mode
    // is destroyed first, in the same order as at the end. The raw waveform pointer belongs to the
    // widget.
    std::unique_ptr<AudioDisplayComponent> widget;
    SamplerSoundWaveform* waveform = nullptr;
    std::unique_ptr<ScriptCreatedComponentWrappers::AudioWaveformWrapper::SamplerMode> mode;
    {
        // The factory returns the mode and hands the widget out through its last argument. For a
        // module that is no sampler, both stay null.
        std::unique_ptr<AudioDisplayComponent> w;
        EXPECT_EQ (SamplerWaveformWrapperMode::makeForModule (&fx, "W", w), nullptr);
        EXPECT_EQ (w, nullptr);
        mode = SamplerWaveformWrapperMode::makeForModule (f.sampler.get(), "W", w);
        ASSERT_NE (mode, nullptr);
        // Ownership moves out of the inner scope, and the waveform pointer is taken from the new
        // owner.
        widget = std::move (w);
        waveform = dynamic_cast<SamplerSoundWaveform*> (widget.get());
    }

    ASSERT_NE (waveform, nullptr);
    auto* samplerMode = dynamic_cast<SamplerWaveformWrapperMode*> (mode.get());
    ASSERT_NE (samplerMode, nullptr);
    EXPECT_EQ (waveform->getName(), "W");
    EXPECT_TRUE (waveform->getSampleArea (SamplerSoundWaveform::PlayArea)->isAreaEnabled()) << "range editing on";
    waveform->setSize (960, 200);

    // An index: that sound, kept; the map's changes show it again; -1 follows the last voice.
    samplerMode->setSoundIndex (1);
    samplerMode->showSound (1);
    EXPECT_FALSE (samplerMode->isFollowingLastSound());
    EXPECT_EQ (waveform->getCurrentSound(), f.sound (1));
    // Clearing the waveform behind the mode's back shows that sampleAmountChanged() works from the
    // remembered index, not from what is on screen.
    waveform->setSoundToDisplay (nullptr);
    samplerMode->sampleAmountChanged();
    EXPECT_EQ (waveform->getCurrentSound(), f.sound (1)) << "a change of the map shows the indexed sound again";
    // The map holds three sounds, so index 7 has to clear the display and not keep the previous
    // sound.
    samplerMode->showSound (7);
    EXPECT_EQ (waveform->getCurrentSound(), nullptr) << "no such sound";
    samplerMode->setSoundIndex (-1);
    EXPECT_TRUE (samplerMode->isFollowingLastSound());

    // A range property of the shown sound moves its area.
    samplerMode->setSoundIndex (0);
    samplerMode->showSound (0);
    ASSERT_EQ (waveform->getCurrentSound(), f.sound (0));
    // The callback is called by hand after the property is set, as the area's range has to come
    // from it: the start stays at 1000 and the end moves to 3600.
    f.sound (0)->setSampleProperty (Ids::LoopEnd, 3600, false);
    samplerMode->samplePropertyWasChanged (f.sound (0), Ids::LoopEnd, 3600);
    EXPECT_EQ (waveform->getSampleArea (SamplerSoundWaveform::LoopArea)->getSampleRange(), juce::Range<int> (1000, 3600));

    // Dragging the play range over the loop start keeps the loop inside it.
    struct Case { int start, end, loopStart, loopEnd; };
    // The cases build on each other. From a loop of 1000-3600, a play range of 2000-4500 lifts the
    // start to 2000, and 2500-3000 then cuts both ends. Widening to 0-4800 leaves the loop at
    // 2500-3000, as it is limited but not restored.
    for (const auto& c : { Case { 2000, 4500, 2000, 3600 }, Case { 2500, 3000, 2500, 3000 }, Case { 0, 4800, 2500, 3000 } })
    {
        auto& play = *waveform->getSampleArea (SamplerSoundWaveform::PlayArea);
        play.setSampleRange ({ c.start, c.end });
        waveform->setCurrentArea (&play);
        waveform->notifyListeners();

        // The sample range is a streaming property: the sound takes it on the loading thread.
        EXPECT_TRUE (test::pumpUntil ([&] { return (int) f.sound (0)->getSampleProperty (Ids::SampleStart) == c.start
                                                   && (int) f.sound (0)->getSampleProperty (Ids::SampleEnd) == c.end; }, 5000))
            << c.start << " " << c.end;
        // The loop is read after the pump has seen both sample ends arrive, so the check does not
        // run halfway through the change.
        EXPECT_EQ ((int) f.sound (0)->getSampleProperty (Ids::LoopStart), c.loopStart) << c.start << " " << c.end;
        EXPECT_EQ ((int) f.sound (0)->getSampleProperty (Ids::LoopEnd), c.loopEnd) << c.start << " " << c.end;
        EXPECT_LE ((int) f.sound (0)->getSampleProperty (Ids::SampleStart), (int) f.sound (0)->getSampleProperty (Ids::LoopStart));
    }

    // The mode works on the waveform, so it is released while the widget still exists.
    mode = nullptr;
    widget = nullptr;
}

// The map's crossfade gamma arrives as text when the map was read from XML. JUCE's number
// reader sums an exponent's digits in an int, so "1e4294967306" shows as the text "0" does
// (an unsafe text is 0), never as the wrapped sum.
TEST_F (WaveformFixture, AGammaTextWithAHugeExponentShowsAsTheTextZero)
{
    // Stores the gamma as text in the map's tree, as reading XML does, and returns what the
    // crossfade area then uses.
    auto gammaWith = [&] (const char* text)
    {
        f.sampler->getSampleMap()->getValueTree().setProperty ("CrossfadeGamma", text, nullptr);
        return area (SamplerSoundWaveform::LoopCrossfadeArea).getGamma();
    };

    for (const char* plain : { "2", "0.5" })
    {
        // The value for "0" is taken anew in each round, after the previous plain text, so the
        // comparison does not rest on a leftover gamma.
        const auto fromZero = gammaWith ("0");
        // 4294967306 is 2 to the power of 32 plus 10, so a sum wrapped to 32 bits would read the
        // text as 1e10.
        EXPECT_EQ (gammaWith ("1e4294967306"), fromZero);
        EXPECT_EQ (gammaWith (plain), juce::String (plain).getFloatValue()) << "a plain text still reads";
    }
}

} // namespace sampler_waveform_tests
