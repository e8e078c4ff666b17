// Popups placed inside what can be seen of their parent: the visible area of a component cut
// by its enclosing components (a scrolled or zoomed view), and a popup moved into it from
// each edge.
#include "components/look_and_feel/PopupPlacement.h"

#include <gtest/gtest.h>

namespace quor::popup_placement_tests
{
using R = juce::Rectangle<int>;

TEST (PopupPlacement, TheVisibleAreaIsCutByEveryEnclosingComponent)
{
    struct Case { const char* name; R parentBounds; float scale; R expected; };
    const Case cases[] = {
        { "inside", { 10, 10, 100, 50 }, 1.0f, { 0, 0, 100, 50 } },
        { "scrolled canvas", { -100, -50, 1000, 1000 }, 1.0f, { 100, 50, 300, 200 } },
        { "zoomed in", { 0, 0, 1000, 1000 }, 2.0f, { 0, 0, 150, 100 } },
        { "zoomed out and scrolled", { -200, -100, 1000, 1000 }, 0.5f, { 200, 100, 600, 400 } },
        { "out of view", { 400, 0, 100, 100 }, 1.0f, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component view, canvas;
        view.setSize (300, 200);
        view.addAndMakeVisible (canvas);
        canvas.setBounds (c.parentBounds);

        if (c.scale != 1.0f)
            canvas.setTransform (juce::AffineTransform::scale (c.scale));

        const auto visible = getVisibleAreaOf (canvas);
        EXPECT_EQ (visible.isEmpty(), c.expected.isEmpty()) << visible.toString();

        if (! c.expected.isEmpty())
        {
            EXPECT_EQ (visible, c.expected) << visible.toString();
        }

        // A child of the canvas sees the same area, moved into its own coordinates.
        juce::Component inner;
        canvas.addAndMakeVisible (inner);
        inner.setBounds (canvas.getLocalBounds().reduced (5));
        if (! visible.isEmpty())
            EXPECT_EQ (getVisibleAreaOf (inner), visible.translated (-5, -5).getIntersection (inner.getLocalBounds()));
        else
            EXPECT_TRUE (getVisibleAreaOf (inner).isEmpty());
    }
}

TEST (PopupPlacement, APopupOpenedNearEachEdgeLiesInsideTheVisibleArea)
{
    juce::Component view, canvas;
    view.setSize (300, 200);
    view.addAndMakeVisible (canvas);
    canvas.setBounds (-100, -50, 1000, 1000); // shows (100, 50) to (400, 250) of the canvas
    const R visible (100, 50, 300, 200);

    struct Case { const char* name; R wanted; R placed; };
    const Case cases[] = {
        { "inside stays", { 150, 100, 50, 40 }, { 150, 100, 50, 40 } },
        { "above and left", { 20, 10, 50, 40 }, { 100, 50, 50, 40 } },
        { "right edge", { 380, 100, 50, 40 }, { 350, 100, 50, 40 } },
        { "bottom edge", { 150, 240, 50, 40 }, { 150, 210, 50, 40 } },
        { "past the bottom right", { 900, 900, 50, 40 }, { 350, 210, 50, 40 } },
        { "wider and taller than the view", { 300, 200, 400, 300 }, { 100, 50, 400, 300 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto placed = placeInsideVisibleArea (c.wanted, canvas);
        EXPECT_EQ (placed, c.placed) << placed.toString();
        EXPECT_EQ (placeInsideArea (c.wanted, visible), placed) << "the visible area is the area it is placed in";
        EXPECT_EQ (placed.getWidth(), c.wanted.getWidth());

        if (c.wanted.getWidth() <= visible.getWidth() && c.wanted.getHeight() <= visible.getHeight())
        {
            EXPECT_TRUE (visible.contains (placed)) << placed.toString();
        }
    }

    // A parent with nothing on view leaves the popup where it was asked for.
    canvas.setTopLeftPosition (400, 0);
    EXPECT_EQ (placeInsideVisibleArea ({ 5, 5, 10, 10 }, canvas), R (5, 5, 10, 10));
}
TEST (PopupPlacement, APopupPlacedInsideAnAreaKeepsOffWhatTheAreaLeavesOut)
{
    // The visible area less two 14-pixel bars along its right and bottom edges (a viewport's
    // scroll bars): a popup asked for over a bar moves off it, one inside stays.
    const R area (100, 50, 286, 186);

    struct Case { const char* name; R wanted; R placed; };
    const Case cases[] = {
        { "inside stays", { 150, 100, 50, 40 }, { 150, 100, 50, 40 } },
        { "over the right bar", { 360, 100, 50, 40 }, { 336, 100, 50, 40 } },
        { "over the bottom bar", { 150, 220, 50, 40 }, { 150, 196, 50, 40 } },
        { "over both", { 380, 240, 50, 40 }, { 336, 196, 50, 40 } },
        { "above and left", { 0, 0, 50, 40 }, { 100, 50, 50, 40 } },
        { "larger than the area", { 200, 200, 300, 200 }, { 100, 50, 300, 200 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto placed = placeInsideArea (c.wanted, area);
        EXPECT_EQ (placed, c.placed) << placed.toString();
        EXPECT_EQ (placed.getWidth(), c.wanted.getWidth());
        EXPECT_EQ (placed.getHeight(), c.wanted.getHeight());
    }

    EXPECT_EQ (placeInsideArea ({ 5, 5, 10, 10 }, {}), R (5, 5, 10, 10)) << "an empty area leaves the popup where it was";
}
} // namespace quor::popup_placement_tests
