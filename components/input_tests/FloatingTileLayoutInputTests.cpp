// A column of two tiles on the test's own X display, driven by real input (xdotool): the bar
// between them dragged by a few pixels, below the window and above it, then the second tile
// folded by its key. After each step the screenshot shows the bar where the tiles' bounds put
// it, and the layout data written back (the tile's JSON) gives the extents the window shows.

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace floating_tile_layout_input
{
using namespace quor;

constexpr juce::uint32 tileFill = 0xff414141, barFace = 0xff373737;

struct Column : public ::testing::Test
{
    void SetUp() override
    {
        if (! test::canSendRealInput() || ! test::isProgramAvailable ({ "import", "-version" }))
            GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

        // Weights of -3 and -1: the first tile takes three quarters of the 296 pixels left
        // beside the 4-pixel bar.
        root = std::make_unique<FloatingTile> (nullptr, nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Dynamic": false, "Content": [
            {"Type": "Spacer", "LayoutData": {"Size": -3}},
            {"Type": "Spacer", "LayoutData": {"Size": -1, "FoldKeyPress": "F5"}}]})"));
        root->setBounds (40, 40, 200, 300);
        root->addToDesktop (0);
        root->setVisible (true);
        ASSERT_TRUE (test::pumpUntil ([this] { return root->isShowing() && root->getPeer() != nullptr; }, 30000));
        ASSERT_NE (container(), nullptr);
        ASSERT_EQ (container()->getNumTiles(), 2);
    }

    void TearDown() override
    {
        if (root != nullptr && root->isOnDesktop())
            root->removeFromDesktop();

        root = nullptr;
    }

    ResizableFloatingTileContainer* container() const { return dynamic_cast<ResizableFloatingTileContainer*> (root->getContentComponent()); }
    FloatingTile* child (int i) const { return container()->getTile (i); }

    /** Where the layout data written back puts each open relative tile, against where it is:
        empty when they agree within rounding. */
    juce::String modelDisagreement() const
    {
        const auto written = juce::JSON::parse (root->exportAsJSON());
        const auto* content = written.getProperty ("Content", {}).getArray();

        if (content == nullptr || content->size() != 2)
            return "no two children in " + root->exportAsJSON();

        double sum = 0.0;
        int room = 0;

        for (int i = 0; i < 2; ++i)
        {
            const auto layout = content->getReference (i).getProperty ("LayoutData", {});

            if ((int) layout.getProperty ("Folded", 0) > 0 || (double) layout.getProperty ("Size", -0.5) > 0.0)
                continue;

            sum += (double) layout.getProperty ("Size", -0.5);
            room += child (i)->getHeight();
        }

        for (int i = 0; i < 2; ++i)
        {
            const auto layout = content->getReference (i).getProperty ("LayoutData", {});

            if ((int) layout.getProperty ("Folded", 0) > 0)
            {
                if (child (i)->getHeight() != 16)
                    return "folded child " + juce::String (i) + " is " + juce::String (child (i)->getHeight()) + " high";

                continue;
            }

            const auto expected = room * (double) layout.getProperty ("Size", -0.5) / sum;

            if (std::abs (expected - child (i)->getHeight()) > 2.0)
                return "child " + juce::String (i) + " is " + juce::String (child (i)->getHeight()) + " high, its size "
                       + layout.getProperty ("Size", {}).toString() + " gives " + juce::String (expected);
        }

        return {};
    }

    /** The screenshot shows the tile fill above the bar, the bar right below the first tile
        and the fill again in the second tile (unless it is folded). */
    bool screenShowsTheBarBelowTheFirstTile (juce::Image* shot)
    {
        return test::screenShowsWithin (*root, root->getScreenBounds(), [this] (const juce::Image& img)
        {
            const int bottom = child (0)->getBottom();
            const bool secondOpen = ! child (1)->isFolded() && child (1)->getHeight() > 8;

            // While dragged the bar is lit all over.
            const auto bar = container()->getResizer (0)->isDragging() ? juce::Colour (0xff90ffb1).withBrightness (0.8f).getARGB() : barFace;

            for (int x : { 1, 100, 198 })
            {
                if (img.getPixelAt (x, child (0)->getHeight() / 2).getARGB() != tileFill
                    || img.getPixelAt (x, bottom + 1).getARGB() != bar || img.getPixelAt (x, bottom + 2).getARGB() != bar)
                    return false;

                if (secondOpen && img.getPixelAt (x, child (1)->getBounds().getCentreY()).getARGB() != tileFill)
                    return false;
            }

            return true;
        }, 20000, shot);
    }

    std::unique_ptr<FloatingTile> root;
};

TEST_F (Column, TheBarFollowsTheRealPointerAndTheKeyFoldsWhileTheWrittenLayoutMatchesTheWindow)
{
    juce::Image shot;
    EXPECT_EQ (child (0)->getHeight(), 222);
    EXPECT_EQ (modelDisagreement(), "");
    ASSERT_TRUE (screenShowsTheBarBelowTheFirstTile (&shot)) << "the bar at " << child (0)->getBottom();

    auto* bar = container()->getResizer (0);
    ASSERT_NE (bar, nullptr);
    const auto grip = bar->getScreenBounds().getCentre();
    const auto startHeight = child (0)->getHeight();

    ASSERT_TRUE (test::movePointerOnto (*bar, grip));
    ASSERT_TRUE (test::xdotoolWhilePumping ({ "mousedown", "1" }));
    ASSERT_TRUE (test::pumpUntil ([bar] { return bar->isDragging(); }, 10000));

    // Three pixels down: the first tile grows by about three pixels, no more.
    ASSERT_TRUE (test::xdotoolWhilePumping (test::pointerTo (grip + juce::Point<int> (0, 3))));
    ASSERT_TRUE (test::pumpUntil ([&] { return child (0)->getHeight() != startHeight; }, 10000));
    EXPECT_NEAR (child (0)->getHeight(), startHeight + 3, 2);
    EXPECT_EQ (modelDisagreement(), "");

    // Far below the window and far above it: each tile keeps at least the folded extent and
    // the two fill the column.
    for (int y : { root->getScreenY() + 700, 0 })
    {
        SCOPED_TRACE (y);
        const auto before = child (0)->getHeight();
        ASSERT_TRUE (test::xdotoolWhilePumping (test::pointerTo ({ grip.x, y })));
        ASSERT_TRUE (test::pumpUntil ([&] { return child (0)->getHeight() != before; }, 10000));

        for (int i = 0; i < 2; ++i)
        {
            EXPECT_GE (child (i)->getHeight(), 16) << i;
        }

        EXPECT_NEAR (child (0)->getHeight() + 4 + child (1)->getHeight(), 300, 1) << "the two fill the column, rounding aside";
        EXPECT_EQ (modelDisagreement(), "");
        EXPECT_TRUE (screenShowsTheBarBelowTheFirstTile (&shot)) << "the bar at " << child (0)->getBottom();
    }

    ASSERT_TRUE (test::xdotoolWhilePumping ({ "mouseup", "1" }));
    ASSERT_TRUE (test::pumpUntil ([bar] { return ! bar->isDragging(); }, 10000));

    // Back to the middle, then the second tile's key folds it to its 16 pixels.
    bar->startDrag (bar->getY());
    bar->dragTo (150);
    bar->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, bar, bar,
                                    juce::Time(), {}, juce::Time(), 1, false));

    root->grabKeyboardFocus();
    ASSERT_TRUE (test::pumpUntil ([this] { return root->hasKeyboardFocus (true); }, 10000));
    ASSERT_TRUE (test::xdotoolWhilePumping ({ "key", "F5" }));
    ASSERT_TRUE (test::pumpUntil ([this] { return child (1)->isFolded() && child (1)->getHeight() == 16; }, 10000));
    EXPECT_EQ (child (0)->getHeight(), 300 - 4 - 16);
    EXPECT_EQ (modelDisagreement(), "");
    EXPECT_TRUE (screenShowsTheBarBelowTheFirstTile (&shot)) << "the bar at " << child (0)->getBottom();
}

} // namespace floating_tile_layout_input
