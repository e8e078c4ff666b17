#pragma once

// A window's stand-in for repaint checks (tests and bench): a top-level component that
// collects what its children ask to repaint and paints only that region, as a window would.
#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow::graphtest
{

/** A component's repaint reaches the cached image of its top parent instead of a window's
    peer: here a recorder that keeps the areas (in this view's coordinates, cut to its bounds).
    The view is visible, so its children's repaints travel up to it. */
struct RepaintRecordingView : public juce::Component
{
    struct Recorder : public juce::CachedComponentImage
    {
        explicit Recorder (juce::Rectangle<int> viewBounds) : bounds (viewBounds) {}

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (bounds); }

        bool invalidate (const juce::Rectangle<int>& area) override
        {
            dirty.add (area.getIntersection (bounds));
            return false;
        }

        void releaseResources() override {}

        juce::Rectangle<int> bounds;
        juce::RectangleList<int> dirty;
    };

    RepaintRecordingView (int width, int height) : image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true)
    {
        setBounds (0, 0, width, height);
        setVisible (true);
        setCachedComponentImage (recorder = new Recorder (getLocalBounds()));
    }

    /** The region asked for since the last call (consolidated); it is forgotten. */
    juce::RectangleList<int> takeDirtyRegion()
    {
        auto region = recorder->dirty;
        recorder->dirty.clear();
        region.consolidate();
        return region;
    }

    /** Paints the region asked for since the last call; the number of pixels painted. */
    int paintDirtyRegion()
    {
        const auto region = takeDirtyRegion();

        if (region.isEmpty())
            return 0;

        juce::Graphics g (image);
        g.reduceClipRegion (region);
        paintEntireComponent (g, false);

        int pixels = 0;

        for (const auto& r : region)
            pixels += r.getWidth() * r.getHeight();

        return pixels;
    }

    Recorder* recorder = nullptr;
    juce::Image image;
};

} // namespace nodeflow::graphtest
