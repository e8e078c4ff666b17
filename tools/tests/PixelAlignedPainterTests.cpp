// Grid lines and frames one physical pixel wide at every display scale and zoom.

#include "tools/helpers/PixelAlignedPainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace quor
{
namespace
{
/** Paints white lines with a painter built from its paint call and records the painter's view. */
struct Probe : public juce::Component
{
    void paint (juce::Graphics& g) override
    {
        PixelAlignedPainter p (g, *this, true);
        px = p.getPx();
        scale = p.getPhysicalPixelScale();
        top = &p.getTopLevelComponent();
        recordedComponent = &p.getComponent();
        recordedGraphics = &p.getGraphics() == &g;
        g.setColour (juce::Colours::white);
        draw (p);
    }

    std::function<void (PixelAlignedPainter&)> draw = [] (PixelAlignedPainter&) {};
    float px = 0.0f, scale = 0.0f;
    const juce::Component* top = nullptr;
    const juce::Component* recordedComponent = nullptr;
    bool recordedGraphics = false;
};

/** top (no transform) > canvas (zoomed by a transform) > probe at (10, 10). */
struct Scene
{
    Scene (float displayScale, float zoom)
    {
        top.setBounds (0, 0, 120, 120);
        canvas.setBounds (0, 0, 120, 120);
        probe.setBounds (10, 10, 60, 60);
        top.addAndMakeVisible (canvas);
        canvas.addAndMakeVisible (probe);

        if (zoom != 1.0f)
            canvas.setTransform (juce::AffineTransform::scale (zoom));

        const int size = (int) std::ceil (120.0f * displayScale * zoom);
        image = juce::Image (juce::Image::ARGB, size, size, true);
        s = displayScale;
        z = zoom;
    }

    void render()
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (s));
        top.paintEntireComponent (g, true);
    }

    /** The physical pixel (column or row) that a probe coordinate falls in. */
    int physical (float probeCoordinate) const { return (int) std::floor ((10.0f + probeCoordinate) * z * s); }

    /** Rows (alongColumn) or columns holding any coverage at the fixed physical index. */
    std::vector<std::pair<int, int>> covered (int fixed, bool alongColumn) const
    {
        std::vector<std::pair<int, int>> found; // index, alpha

        for (int i = 0; i < image.getWidth(); ++i)
        {
            const auto a = (alongColumn ? image.getPixelAt (fixed, i) : image.getPixelAt (i, fixed)).getAlpha();

            if (a != 0)
                found.push_back ({ i, a });
        }

        return found;
    }

    juce::Component top, canvas;
    Probe probe;
    juce::Image image;
    float s = 1.0f, z = 1.0f;
};

struct ScaleCase
{
    const char* name;
    float displayScale, zoom;
};

const ScaleCase scaleCases[] = {
    { "scale 1", 1.0f, 1.0f },
    { "scale 1.5", 1.5f, 1.0f },
    { "scale 2", 2.0f, 1.0f },
    { "scale 1 under a parent zoomed 1.5", 1.0f, 1.5f },
    { "scale 2 under a parent zoomed 1.5", 2.0f, 1.5f },
    { "scale 1.5 under a parent zoomed 0.75", 1.5f, 0.75f },
};

TEST (PixelAlignedPainter, PxIsOnePhysicalPixelAndLinesCoverExactlyOnePhysicalRowOrColumn)
{
    for (const auto& c : scaleCases)
    {
        SCOPED_TRACE (c.name);
        Scene scene (c.displayScale, c.zoom);
        scene.probe.draw = [] (PixelAlignedPainter& p)
        {
            p.drawHorizontalLine (20.3f, 5.2f, 40.7f);
            p.drawVerticalLine (45.4f, 2.1f, 50.6f);
        };
        scene.render();

        const auto physicalScale = c.displayScale * c.zoom;
        EXPECT_NEAR (scene.probe.scale, physicalScale, 1.0e-4f);
        EXPECT_NEAR (scene.probe.px, 1.0f / physicalScale, 1.0e-5f);
        EXPECT_EQ (scene.probe.top, &scene.top);
        EXPECT_EQ (scene.probe.recordedComponent, &scene.probe);
        EXPECT_TRUE (scene.probe.recordedGraphics);

        // The horizontal line, looked at down a column in its middle: one row, fully covered,
        // the row nearest to y 20.3.
        const auto rows = scene.covered (scene.physical (20.0f), true);
        ASSERT_EQ (rows.size(), 1u);
        EXPECT_EQ (rows[0].second, 255) << "no partial coverage";
        EXPECT_EQ (rows[0].first, (int) std::nearbyint ((10.0f + 20.3f) * physicalScale));

        // The vertical line, looked at along a row in its middle: one column, fully covered.
        const auto columns = scene.covered (scene.physical (30.0f), false);
        ASSERT_EQ (columns.size(), 1u);
        EXPECT_EQ (columns[0].second, 255);
        EXPECT_EQ (columns[0].first, (int) std::nearbyint ((10.0f + 45.4f) * physicalScale));
    }
}

TEST (PixelAlignedPainter, OutlinesAreOnePhysicalPixelThickOnEverySide)
{
    for (const auto& c : scaleCases)
    {
        SCOPED_TRACE (c.name);
        Scene scene (c.displayScale, c.zoom);
        scene.probe.draw = [] (PixelAlignedPainter& p) { p.drawRectangleOutline ({ 4.3f, 6.6f, 30.4f, 20.1f }); };
        scene.render();

        const auto k = c.displayScale * c.zoom;
        const auto left = (int) std::nearbyint ((10.0f + 4.3f) * k), right = (int) std::nearbyint ((10.0f + 34.7f) * k);
        const auto topEdge = (int) std::nearbyint ((10.0f + 6.6f) * k), bottom = (int) std::nearbyint ((10.0f + 26.7f) * k);

        // Down a column in the middle: the top and bottom edges, one full row each.
        const auto rows = scene.covered ((left + right) / 2, true);
        ASSERT_EQ (rows.size(), 2u);
        EXPECT_EQ (rows[0], std::make_pair (topEdge, 255));
        EXPECT_EQ (rows[1], std::make_pair (bottom - 1, 255));

        // Along a row in the middle: the left and right edges, one full column each.
        const auto columns = scene.covered ((topEdge + bottom) / 2, false);
        ASSERT_EQ (columns.size(), 2u);
        EXPECT_EQ (columns[0], std::make_pair (left, 255));
        EXPECT_EQ (columns[1], std::make_pair (right - 1, 255));
    }
}

TEST (PixelAlignedPainter, InvalidCoordinatesFallBackToAPlainOutlineOneUnitThick)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* name;
        juce::Rectangle<float> area;
    };

    const Case cases[] = {
        { "infinite left", { inf, 5.0f, 10.0f, 10.0f } },
        { "NaN top", { 5.0f, nan, 10.0f, 10.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component solo;
        solo.setSize (40, 40);
        juce::Image img (juce::Image::ARGB, 80, 80, true);
        {
            juce::Graphics g (img);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            g.setColour (juce::Colours::white);
            PixelAlignedPainter p (g, solo, true);
            EXPECT_FLOAT_EQ (p.getPx(), 0.5f);
            p.drawRectangleOutline (c.area);
            p.drawRectangleOutline ({ 2.0f, 2.0f, 10.0f, 10.0f });
        }

        // The valid outline is one physical pixel thick (px): column 4 is covered at row 10,
        // column 5 is not.
        EXPECT_EQ (img.getPixelAt (4, 10).getAlpha(), 255);
        EXPECT_EQ (img.getPixelAt (5, 10).getAlpha(), 0);

        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                if (img.getPixelAt (x, y).getAlpha() != 0)
                {
                    EXPECT_TRUE (x < 25 && y < 25) << "nothing but the valid outline at " << x << "," << y;
                }
    }
}

TEST (PixelAlignedPainter, WithoutTopLevelAlignmentCoordinatesSnapInTheComponentsOwnSpace)
{
    // A child at a fractional offset: aligned to the top level, the line lands on the window's
    // pixel grid; aligned to itself, on its own grid.
    juce::Component top, child;
    top.setBounds (0, 0, 40, 40);
    child.setBounds (3, 3, 20, 20);
    top.addAndMakeVisible (child);
    child.setTransform (juce::AffineTransform::translation (0.25f, 0.0f)); // 0.5 physical pixel at scale 2

    for (bool aligned : { true, false })
    {
        juce::Image img (juce::Image::ARGB, 80, 80, true);
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.setColour (juce::Colours::white);
        PixelAlignedPainter p (g, child, aligned);
        EXPECT_EQ (&p.getTopLevelComponent(), &top) << "recorded either way";
        p.drawVerticalLine (5.0f, 0.0f, 10.0f);

        // The context here is the child's own space at the origin, so its own grid is whole
        // half-units: unaligned, x 5.0 stays (column 10); aligned, the top-level position
        // 8.25 rounds to 8.0 or 8.5, i.e. 4.75 or 5.25 in the child: not column 10 alone.
        if (aligned)
            EXPECT_NE (img.getPixelAt (10, 5).getAlpha(), 255);
        else
            EXPECT_EQ (img.getPixelAt (10, 5).getAlpha(), 255);
    }
}
} // namespace
} // namespace quor
