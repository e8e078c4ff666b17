/*
 * Checks a waveform display against known pixel and sample numbers: conversion, edge drags,
 * allowed ranges, the sample grid, the ruler, fade curves and extreme sizes. TestDisplay is both
 * the component and its own listener, so a drag runs from dragEdge through the edge and its area
 * to rangeChanged, which stores the new range in the field that updateRanges reads. A test that
 * places the area itself sets that field first and then calls updateRanges. With 401 samples over
 * 400 pixels, sample n falls on pixel n, which is why many expected values are plain offsets.
 */
#include "EditorTestSupport.h"
#include "tools/complex_data/AudioDisplayComponent.h"
#include "tools/complex_data/VariantBuffer.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::editors::mouseAt;

// A display over a buffer of numSamples at 44.1 kHz with one enabled area that follows
// `range` and counts the range changes it hears.
struct TestDisplay : public AudioDisplayComponent,
                     public AudioDisplayComponent::Listener
{
    explicit TestDisplay (int numSamples, int w = 400, int h = 100)
    {
        auto* a = new SampleArea (0, this);
        areas.add (a);
        addAndMakeVisible (a);
        a->setAreaEnabled (true);
        addAreaListener (this);

        // The juce::var made from it below counts the reference, so nothing here deletes the
        // buffer.
        auto* b = new VariantBuffer (numSamples);
        for (int i = 0; i < numSamples; ++i)
            b->getWritePointer()[i] = 0.5f * std::sin ((float) i * 0.3f);

        getThumbnail()->setBuffer (44100.0, juce::var (b), {});
        // Must be set before setSize, because a size change lays the area out from this field.
        range = { 0, numSamples };
        setSize (w, h);
    }

    ~TestDisplay() override { removeAreaListener (this); }

    // The area takes its range first, since the refresh then derives its bounds from that range.
    void updateRanges (SampleArea* skip) override
    {
        getSampleArea (0)->setSampleRange (range);
        refreshSampleAreaBounds (skip);
    }

    double getSampleRate() const override { return 44100.0; }

    // Storing the dragged range keeps the result: without it the next updateRanges would put the
    // area back to the old one.
    void rangeChanged (AudioDisplayComponent*, int changedArea) override
    {
        ++numChanges;
        lastArea = changedArea;
        range = getSampleArea (0)->getSampleRange();
    }

    juce::Range<int> range;
    // lastArea starts below zero, so area 0 can't be mistaken for "nothing heard yet".
    int numChanges = 0, lastArea = -2;
};

// Drags an edge by dx pixels the way JUCE delivers it: the edge first, then its area, which
// listens to the edge's mouse events.
void dragEdge (AudioDisplayComponent::SampleArea& area, juce::Component& edge, std::initializer_list<int> dxs)
{
    // Each dx counts from this press point and not from the step before, so { 20, 50 } ends 50 px
    // to the right, not 70.
    const juce::Point<float> from (4.0f, 10.0f);
    auto down = mouseAt (edge, from, juce::ModifierKeys::leftButtonModifier, from);
    edge.mouseDown (down);
    area.mouseDown (down);
    auto last = from;

    for (int dx : dxs)
    {
        last = from + juce::Point<float> ((float) dx, 0.0f);
        auto e = mouseAt (edge, last, juce::ModifierKeys::leftButtonModifier, from, 1, true);
        edge.mouseDrag (e);
        area.mouseDrag (e);
    }

    // The last flag is false for an empty list and also for { 30, 0 }, which comes back to the
    // press point.
    auto up = mouseAt (edge, last, {}, from, 1, last != from);
    edge.mouseUp (up);
    area.mouseUp (up);
}

TEST (AudioDisplay, SamplesAndPixelsConvertBothWays)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    TestDisplay d (401);
    auto& a = *d.getSampleArea (0);
    EXPECT_EQ (d.getTotalSampleAmount(), 401);
    EXPECT_EQ (a.getXForSample (0), 0);
    EXPECT_EQ (a.getXForSample (400), 400);   // the last sample at the right edge
    EXPECT_EQ (a.getXForSample (4000), 400);  // limited to the width
    EXPECT_EQ (a.getXForSample (200), 200);
    EXPECT_EQ (a.getSampleForX (200), 200);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 400, 100));
    EXPECT_EQ (d.getSampleArea (1), nullptr);

    d.range = { 100, 300 };
    d.updateRanges (nullptr);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (100, 0, 200, 100));
    EXPECT_EQ (d.getThumbnail()->getLeftBound(), 100);
    // The right bound is a distance from the right side: 400 - 300 = 100.
    EXPECT_EQ (d.getThumbnail()->getRightBound(), 100);
    EXPECT_EQ (a.getLeftEdge().getBounds(), juce::Rectangle<int> (0, 0, 8, 100));
    // Edge bounds are relative to the area: 200 wide minus the 8 px edge gives 192.
    EXPECT_EQ (a.getRightEdge().getBounds(), juce::Rectangle<int> (192, 0, 8, 100));
    EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient&> (a.getLeftEdge()).getTooltip(), "100");
    EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient&> (a.getRightEdge()).getTooltip(), "300");

    juce::MouseEvent move = mouseAt (d, { 100.0f, 5.0f }, {});
    d.mouseMove (move);
    // The hover position scales by the sample count and not by the 400 gaps between samples: 100 /
    // 400 * 401 = 100.25.
    EXPECT_FLOAT_EQ (d.getHoverPosition(), 100.25f);
}

TEST (AudioDisplay, EdgeDragsChangeTheRangeOnRelease)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    TestDisplay d (401);
    d.range = { 100, 300 };
    d.updateRanges (nullptr);
    auto& a = *d.getSampleArea (0);

    // The left edge 50 px to the right: the start follows, one change of area 0.
    dragEdge (a, a.getLeftEdge(), { 20, 50 });
    // Two drag steps give one change, because the listener is told at the release and not during
    // the drag.
    EXPECT_EQ (d.numChanges, 1);
    EXPECT_EQ (d.lastArea, 0);
    EXPECT_EQ (a.getSampleRange(), juce::Range<int> (150, 300));
    EXPECT_EQ (a.getX(), 150);

    // A press and release without a width change sends nothing.
    dragEdge (a, a.getRightEdge(), {});
    // The width grows by 30 and returns, so the release finds nothing to report.
    dragEdge (a, a.getRightEdge(), { 30, 0 });
    EXPECT_EQ (d.numChanges, 1);

    // The right edge dragged far past the left edge: a 16 px area from the left edge, its
    // end the sample at its new right.
    dragEdge (a, a.getRightEdge(), { -100, -300 });
    // The edge would land at 300 - 300 = 0, left of the area's start at 150. The minimum width of
    // 16 stops it at 166.
    EXPECT_EQ (d.numChanges, 2);
    EXPECT_EQ (a.getWidth(), 16);
    EXPECT_EQ (a.getX(), 150);
    EXPECT_EQ (a.getSampleRange(), juce::Range<int> (150, 166));

    // Dragged outside the component on both sides: kept inside, no crash.
    d.range = { 100, 300 };
    d.updateRanges (nullptr);
    dragEdge (a, a.getLeftEdge(), { -5000 });
    EXPECT_EQ (a.getX(), 0);
    EXPECT_EQ (a.getSampleRange().getStart(), 0);
    dragEdge (a, a.getRightEdge(), { 5000 });
    EXPECT_EQ (a.getRight(), 400);
    // The right border stands for the end of the whole buffer, so the exclusive end is 401
    // although the pixel is 400.
    EXPECT_EQ (a.getSampleRange().getEnd(), 401);
}

TEST (AudioDisplay, AllowedRangesSnapTheEdgesOnTheNextDrag)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    TestDisplay d (401);
    d.range = { 100, 300 };
    d.updateRanges (nullptr);
    auto& a = *d.getSampleArea (0);

    // The first range limits the start and the second the end. The end of 300 already lies within
    // 280 .. 350, so the left drag leaves it alone.
    a.setAllowedSampleRanges ({ 200, 250 }, { 280, 350 });
    dragEdge (a, a.getLeftEdge(), { 10 }); // to 110: below the allowed 200
    EXPECT_EQ (a.getX(), 200);
    EXPECT_EQ (a.getRight(), 300);
    EXPECT_EQ (a.getSampleRange().getStart(), 200);

    dragEdge (a, a.getRightEdge(), { 100 }); // to 400: beyond the allowed 350
    EXPECT_EQ (a.getRight(), 350);

    // Empty ranges lift the limits, so the edge moves freely from 350 to 390.
    a.setAllowedSampleRanges ({}, {});
    dragEdge (a, a.getRightEdge(), { 40 });
    EXPECT_EQ (a.getRight(), 390);
}

struct RulerRecorder : public AudioDisplayComponent::DefaultLookAndFeel
{
    // Notes the position and still calls the base, so the normal ruler drawing is exercised too.
    void drawThumbnailRuler (juce::Graphics& g, QuorAudioThumbnail& th, int x) override
    {
        rulerX = x;
        DefaultLookAndFeel::drawThumbnailRuler (g, th, x);
    }

    int rulerX = -1;
};

// Calls the overlay painting alone on a black image, so a pixel brighter than zero was drawn by
// the overlay.
juce::Image paintOver (AudioDisplayComponent& d)
{
    juce::Image img (juce::Image::ARGB, d.getWidth(), d.getHeight(), true);
    juce::Graphics g (img);
    g.fillAll (juce::Colours::black);
    d.paintOverChildren (g);
    return img;
}

TEST (AudioDisplay, SampleGridFromTenPixelsASampleAndTheRuler)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    {
        TestDisplay d (10, 100); // 10 px a sample: one line per sample
        const auto img = paintOver (d);
        const int x = d.getSampleArea (0)->getXForSample (3);
        // Ten samples have nine gaps: 3 * 100 / 9 = 33.3, cut to 33. The next line is at 44, so 4
        // px further on is empty.
        EXPECT_EQ (x, 33);
        EXPECT_GT (img.getPixelAt (x, 50).getBrightness(), 0.0f);
        EXPECT_EQ (img.getPixelAt (x + 4, 50).getBrightness(), 0.0f);
    }

    {
        TestDisplay d (10, 90); // 9 px a sample: no grid
        const auto img = paintOver (d);

        for (int x = 0; x < 90; ++x)
            ASSERT_EQ (img.getPixelAt (x, 50).getBrightness(), 0.0f) << x;
    }

    TestDisplay d (4000);
    RulerRecorder laf;
    d.getThumbnail()->setLookAndFeel (&laf);
    d.range = { 1000, 3000 };
    d.updateRanges (nullptr);

    d.setPlaybackPosition (0.5);
    paintOver (d);
    // Samples 1000 .. 3000 of 4000 cover 100 .. 300 of the 400 px, and half of that is 200.
    EXPECT_EQ (laf.rulerX, 200); // the middle of area 0 (100 .. 300)

    d.setPlaybackPosition (1.5);
    paintOver (d);
    EXPECT_EQ (laf.rulerX, d.getSampleArea (0)->getRight());
    // A position past the end is limited to 1.0, which puts the ruler on the area's right side.
    EXPECT_EQ (d.getPlaybackPosition(), 1.0);

    // Posted from another thread: stored there, the repaint comes through the message thread.
    std::thread t ([&d] { d.setPlaybackPosition (0.25); });
    // The join comes before the read, so the value stored by the other thread is visible here.
    t.join();
    EXPECT_EQ (d.getPlaybackPosition(), 0.25);
    EXPECT_TRUE (test::editors::deliverPostedMessages());
    // laf is destroyed before d, so the thumbnail has to let go of it first.
    d.getThumbnail()->setLookAndFeel (nullptr);
}

TEST (AudioDisplay, FadeAreasClampGammaAndCoverTheirCurve)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    TestDisplay d (400);
    // This area is not added to the display's list, so no layout reaches it and its size is set by
    // hand.
    AudioDisplayComponent::SampleArea fade (3, &d);
    fade.setSize (100, 50);

    // Gamma is limited to 0.125 .. 16, and both limits themselves are accepted.
    const struct { float in, out; } cases[] = { { 0.01f, 0.125f }, { 0.125f, 0.125f }, { 2.0f, 2.0f }, { 100.0f, 16.0f }, { 16.0f, 16.0f } };
    for (const auto& c : cases)
    {
        fade.setGamma (c.in);
        EXPECT_FLOAT_EQ (fade.getGamma(), c.out);
    }

    EXPECT_EQ (AudioDisplayComponent::SampleArea::getAreaColour (1).getARGB(), 0xff5e892fu);
    EXPECT_EQ (AudioDisplayComponent::SampleArea::getAreaColour (7).getARGB(), 0u);

    // Gamma 1 rising: filled below the diagonal only; reversed: the mirror image.
    auto filledAt = [&fade] (int x, int y)
    {
        // Each probe paints into a new transparent image, so fill from an earlier gamma or
        // direction can't show through.
        juce::Image img (juce::Image::ARGB, 100, 50, true);
        juce::Graphics g (img);
        fade.paint (g);
        return img.getPixelAt (x, y).getAlpha() > 0;
    };

    fade.setGamma (1.0f);
    // y grows downwards: at x = 90 the rising diagonal is at y = 5, so 40 is below it. At x = 10
    // it is at y = 45, so 10 is above it.
    EXPECT_TRUE (filledAt (90, 40));
    EXPECT_FALSE (filledAt (10, 10));
    fade.setReversed (true);
    EXPECT_TRUE (filledAt (10, 40));
    EXPECT_FALSE (filledAt (90, 10));
}

TEST (AudioDisplay, ExtremeSizesDoNotCrash)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    TestDisplay d (1000, 0, 0);
    auto& a = *d.getSampleArea (0);
    dragEdge (a, a.getRightEdge(), { -50, 20 });
    paintOver (d);

    // The drag at zero size may have changed the range, so the full one is restored before the
    // resize lays the area out.
    d.range = { 0, 1000 };
    d.setSize (10000, 10000);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 10000, 10000));
    dragEdge (a, a.getLeftEdge(), { 20000 });
    EXPECT_LE (a.getRight(), 10000);
    EXPECT_GE (a.getWidth(), 16);

    // With no samples, conversions, drag and painting all have to cope with a total of zero.
    TestDisplay empty (0);
    EXPECT_EQ (empty.getTotalSampleAmount(), 0);
    dragEdge (*empty.getSampleArea (0), empty.getSampleArea (0)->getLeftEdge(), { 30 });
    paintOver (empty);
}

} // namespace
} // namespace quor
