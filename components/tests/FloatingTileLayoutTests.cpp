// Tile and container layout: the extents of relative, absolute and folded children, resizer
// drags, the title and button rules, folding, swapping, changing a container's kind, closing,
// key presses and the layout builder.

#include "WidgetTestSupport.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/floating_tiles/TileLayoutBuilder.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/panels/EmptyComponent.h"
#include "components/panels/JSONEditor.h"
#include "tools/helpers/TopLevelWindowWithKeyMappings.h"

namespace quor
{
namespace tile_layout_tests
{

juce::var parse (const juce::String& text)
{
    juce::var v;
    EXPECT_TRUE (juce::JSON::parse (text, v).wasOk()) << text;
    return v;
}

/** A root tile holding a container whose children are given as layout-data texts. */
struct ContainerFixture
{
    ContainerFixture (const juce::String& type, juce::StringArray childLayouts, int w, int h, bool dynamic = false)
    {
        juce::StringArray children;

        for (auto& l : childLayouts)
            children.add ("{\"Type\": \"Spacer\", \"LayoutData\": " + l + "}");

        root = std::make_unique<FloatingTile> (nullptr, nullptr,
                                               parse ("{\"Type\": \"" + type + "\", \"Dynamic\": " + (dynamic ? "true" : "false")
                                                      + ", \"Content\": [" + children.joinIntoString (",") + "]}"));
        root->setSize (w, h);
        container()->refreshContainer();
    }

    ResizableFloatingTileContainer* container() const { return dynamic_cast<ResizableFloatingTileContainer*> (root->getContentComponent()); }
    FloatingTile* child (int i) const { return container()->getTile (i); }
    juce::Rectangle<int> bounds (int i) const { return child (i)->getBounds(); }

    std::unique_ptr<FloatingTile> root;
};

TEST (TileLayout, RelativeAbsoluteAndFoldedExtents)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* name;
        juce::StringArray layouts;
        std::vector<std::pair<int, int>> expected; // (start, extent) along the axis; (-1, 0) = hidden
    };

    const Case cases[] = {
        // 300 - 2 x 4 = 292 pixels for weights 1.5: 97 each, after the 4-pixel bars
        { "three halves", { "{\"Size\": -0.5}", "{\"Size\": -0.5}", "{\"Size\": -0.5}" }, { { 0, 97 }, { 101, 97 }, { 202, 97 } } },
        { "weights 1:2", { "{\"Size\": -0.25}", "{\"Size\": -0.5}" }, { { 0, 98 }, { 102, 197 } } },
        { "absolute and relative", { "{\"Size\": 100}", "{\"Size\": -0.5}" }, { { 0, 100 }, { 104, 196 } } },
        { "folded child", { "{\"Size\": -0.5, \"Folded\": 1}", "{\"Size\": -0.5}" }, { { 0, 16 }, { 20, 280 } } },
        { "size zero gets 16", { "{\"Size\": 0}", "{\"Size\": -0.5}" }, { { 0, 16 }, { 20, 296 } } },
        // a small absolute child is placed 16 high and the next starts after those 16
        { "small absolute", { "{\"Size\": 10}", "{\"Size\": -1}" }, { { 0, 16 }, { 20, 286 } } },
        // all relative weights zero: equal shares instead of 0 / 0
        { "zero weights", { "{\"Size\": 0}", "{\"Size\": 0}" }, { { 0, 148 }, { 152, 148 } } },
        { "only visible child", { "{\"Size\": -0.01}", "{\"Size\": -0.5, \"Visible\": false}" }, { { 0, 300 }, { -1, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ContainerFixture f ("HorizontalTile", c.layouts, 200, 300);

        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            auto* t = f.child ((int) i);

            if (c.expected[i].first < 0)
            {
                EXPECT_FALSE (t->isVisible()) << i;
                continue;
            }

            EXPECT_EQ (t->getY(), c.expected[i].first) << i;
            EXPECT_EQ (t->getHeight(), c.expected[i].second) << i;
            EXPECT_EQ (t->getWidth(), 200) << i;
        }
    }

    // columns lay out along x the same way
    ContainerFixture v ("VerticalTile", { "{\"Size\": -0.5}", "{\"Size\": -0.5}", "{\"Size\": -0.5}" }, 300, 50);
    EXPECT_EQ (v.bounds (1), juce::Rectangle<int> (101, 0, 97, 50));
    EXPECT_EQ (v.container()->getResizer (0)->getBounds(), juce::Rectangle<int> (97, 0, 4, 50));
    EXPECT_EQ (v.container()->getResizer (1)->getBounds(), juce::Rectangle<int> (198, 0, 4, 50));
}

TEST (TileLayout, MinSizeHidesButKeepsTheExtent)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ContainerFixture f ("HorizontalTile", { "{\"Size\": -0.5, \"MinSize\": 200}", "{\"Size\": -0.5}" }, 100, 300);
    EXPECT_FALSE (f.child (0)->isVisible());
    EXPECT_EQ (f.child (0)->getHeight(), 148);
    EXPECT_EQ (f.child (1)->getY(), 152);
    EXPECT_TRUE (f.child (1)->isVisible());
}

TEST (TileLayout, ResizerDragsRescaleAndClamp)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ContainerFixture f ("HorizontalTile", { "{\"Size\": -0.5}", "{\"Size\": -0.5}", "{\"Size\": -0.5}" }, 100, 300);
    auto* r = f.container()->getResizer (0);
    ASSERT_NE (r, nullptr);
    EXPECT_TRUE (r->hasTileBefore());

    auto size = [&] (int i) { return f.child (i)->getLayoutData().getCurrentSize(); };

    // 30 pixels down of 300: the before side (one third) grows by 0.1 of the whole
    r->startDrag (98);
    r->dragTo (128);
    EXPECT_NEAR (size (0), -0.5 * (-1.0 / 3.0 - 0.1) / (-1.0 / 3.0), 1e-9);
    EXPECT_NEAR (size (1), -0.5 * (-2.0 / 3.0 + 0.1) / (-2.0 / 3.0), 1e-9);
    EXPECT_NEAR (size (1), size (2), 1e-12) << "the after side keeps its proportions";
    EXPECT_GT (f.child (0)->getHeight(), 97);

    // far beyond either end: every size stays within -1 .. -0.001
    for (int pos : { 100000, -100000 })
    {
        r->dragTo (pos);

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_GE (size (i), -1.0) << pos;
            EXPECT_LE (size (i), -0.001) << pos;
        }
    }

    const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, r, r,
                               juce::Time(), {}, juce::Time(), 1, false);
    r->mouseUp (up);
    EXPECT_FALSE (r->isDragging());

    // sizes that sum to zero give no proportions: the drag changes nothing
    ContainerFixture z ("HorizontalTile", { "{\"Size\": 0}", "{\"Size\": 0}" }, 100, 300);
    auto* zr = z.container()->getResizer (0);
    zr->startDrag (150);
    zr->dragTo (200);
    EXPECT_EQ (z.child (0)->getLayoutData().getCurrentSize(), 0.0);
    EXPECT_EQ (z.child (1)->getLayoutData().getCurrentSize(), 0.0);

    // a first child that is absolute leaves the first bar without a tile before it
    ContainerFixture a ("HorizontalTile", { "{\"Size\": 50}", "{\"Size\": -0.5}" }, 100, 300);
    EXPECT_FALSE (a.container()->getResizer (0)->hasTileBefore());
}

TEST (TileLayout, NumbersBeyondAPixelCountSaturateInEveryReaderOfTheLayoutData)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Layout data from outside may hold any number. Each reader of a size, a minimum size or
    // a fold state takes it as the largest one it can hold (a pixel count of an int), never
    // as a wrapped-around one: a tile asking for 3e9 pixels is taller than the window and
    // pushes its siblings below it, as one asking for 500 does; it never collapses them all
    // to 16 pixels or places them at negative positions.
    struct Case
    {
        const char* name;
        const char* layout; // of the first of three children; the other two are -0.5
        bool firstFills;    // the first child is at least as tall as the whole container
        bool firstShown;
        bool firstFolded;
    };

    const Case cases[] = {
        { "absolute 500", "{\"Size\": 500}", true, true, false },
        { "absolute 3e9", "{\"Size\": 3e9}", true, true, false },
        { "absolute 1e300", "{\"Size\": 1e300}", true, true, false },
        { "absolute int 2147483647", "{\"Size\": 2147483647}", true, true, false },
        { "absolute int64", "{\"Size\": 9000000000000}", true, true, false },
        { "absolute text", "{\"Size\": \"1e300\"}", true, true, false },
        { "relative -1e300", "{\"Size\": -1e300}", false, true, false },
        { "minimum 1e300", "{\"Size\": -0.5, \"MinSize\": 1e300}", false, false, false },
        { "minimum int64", "{\"Size\": -0.5, \"MinSize\": 9000000000000}", false, false, false },
        { "minimum -1e300", "{\"Size\": -0.5, \"MinSize\": -1e300}", false, true, false },
        { "folded 1e300", "{\"Size\": -0.5, \"Folded\": 1e300}", false, true, true },
        { "unfoldable -1e300", "{\"Size\": -0.5, \"Folded\": -1e300}", false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ContainerFixture f ("HorizontalTile", { c.layout, "{\"Size\": -0.5}", "{\"Size\": -0.5}" }, 200, 300);
        auto* first = f.child (0);

        EXPECT_EQ (first->getHeight() >= 300, c.firstFills) << first->getHeight();
        EXPECT_EQ (first->isVisible(), c.firstShown);
        EXPECT_EQ (first->isFolded(), c.firstFolded);

        // Every child starts after the one before it and has at least the folded extent.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_GE (f.bounds (i).getHeight(), 16) << i;

            if (i > 0)
            {
                EXPECT_GE (f.bounds (i).getY(), f.bounds (i - 1).getBottom()) << i;
            }
        }

        // A relative first child leaves the two others a share of the room each.
        if (! c.firstFills && ! c.firstFolded && juce::String (c.layout).contains ("-0.5"))
        {
            EXPECT_EQ (f.bounds (1).getHeight(), f.bounds (2).getHeight());
            EXPECT_GT (f.bounds (1).getHeight(), 16);
        }

        // Toggling the first child between absolute and relative reads its size too: the
        // relative weight it gets is a finite number and the layout stays in order.
        first->toggleAbsoluteSize();
        EXPECT_TRUE (std::isfinite (first->getLayoutData().getCurrentSize()));

        for (int i = 1; i < 3; ++i)
        {
            EXPECT_GE (f.bounds (i).getY(), f.bounds (i - 1).getBottom()) << "after toggling " << i;
        }
    }

    // The only visible child is laid out by its own branch: a huge absolute size fills it too.
    ContainerFixture one ("HorizontalTile", { "{\"Size\": 3e9}", "{\"Size\": -0.5, \"Visible\": false}" }, 200, 300);
    EXPECT_GE (one.child (0)->getHeight(), 300);
    EXPECT_EQ (one.child (0)->getY(), 0);
}

TEST (TileLayout, DraggingABarBetweenWeightsAboveOneMovesItByThePixelsDragged)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Relative sizes are weights: -3 and -1 share the room 3:1 as -0.75 and -0.25 do. A drag
    // of a few pixels moves the bar by those pixels, whatever the scale of the weights, and
    // the shares the window shows are the shares the layout data holds afterwards.
    struct Case
    {
        const char* name;
        juce::StringArray layouts;
        int bar;
        int pixels;
    };

    const Case cases[] = {
        { "3:1 as fractions", { "{\"Size\": -0.75}", "{\"Size\": -0.25}" }, 0, 3 },
        { "3:1 as weights", { "{\"Size\": -3}", "{\"Size\": -1}" }, 0, 3 },
        { "3:1 as weights, upwards", { "{\"Size\": -3}", "{\"Size\": -1}" }, 0, -3 },
        { "1:5 as weights", { "{\"Size\": -1}", "{\"Size\": -5}" }, 0, 3 },
        { "three large weights", { "{\"Size\": -2}", "{\"Size\": -4}", "{\"Size\": -2}" }, 1, 3 },
        { "with a folded weight", { "{\"Size\": -2, \"Folded\": 1}", "{\"Size\": -4}", "{\"Size\": -2}" }, 1, 3 },
        { "with an absolute child", { "{\"Size\": 40}", "{\"Size\": -4}", "{\"Size\": -2}" }, 1, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ContainerFixture f ("HorizontalTile", c.layouts, 200, 300);
        auto* r = f.container()->getResizer (c.bar);
        ASSERT_NE (r, nullptr);
        ASSERT_TRUE (r->hasTileBefore());

        const int n = f.container()->getNumTiles();
        const auto before = f.bounds (c.bar);
        const auto after = f.bounds (c.bar + 1);

        r->startDrag (r->getY());
        r->dragTo (r->getY() + c.pixels);

        // The bar and the tiles beside it move by the pixels dragged (rounding aside).
        EXPECT_NEAR (f.bounds (c.bar).getHeight() - before.getHeight(), c.pixels, 2);
        EXPECT_NEAR (f.bounds (c.bar + 1).getHeight() - after.getHeight(), -c.pixels, 2);

        // The weights of the open relative tiles give the extents the window shows.
        double sum = 0.0;
        int room = 0;

        for (int i = 0; i < n; ++i)
            if (auto* t = f.child (i); ! t->isFolded() && ! t->getLayoutData().isAbsolute())
            {
                sum += t->getLayoutData().getCurrentSize();
                room += t->getHeight();
            }

        for (int i = 0; i < n; ++i)
            if (auto* t = f.child (i); ! t->isFolded() && ! t->getLayoutData().isAbsolute())
            {
                EXPECT_NEAR (t->getHeight(), room * t->getLayoutData().getCurrentSize() / sum, 2.0) << i;
            }
    }
}

TEST (TileLayout, ABarDraggedToEitherEndStopsWhereATileReachesTheFoldedExtent)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The layout gives every open tile at least 16 pixels. A bar dragged to the container's
    // start or far beyond its end stops where a tile beside it reaches those 16: the tiles
    // still fill the container (no tile reaches beyond its end) and the weights written back
    // give the extents shown.
    struct Case
    {
        const char* name;
        const char* type;
        juce::StringArray layouts;
        int bar;
    };

    const Case cases[] = {
        { "two halves in rows", "HorizontalTile", { "{\"Size\": -0.5}", "{\"Size\": -0.5}" }, 0 },
        { "two halves in columns", "VerticalTile", { "{\"Size\": -0.5}", "{\"Size\": -0.5}" }, 0 },
        { "three tiles, first bar", "HorizontalTile", { "{\"Size\": -0.5}", "{\"Size\": -0.5}", "{\"Size\": -0.5}" }, 0 },
        { "three tiles, second bar", "HorizontalTile", { "{\"Size\": -0.2}", "{\"Size\": -0.5}", "{\"Size\": -0.3}" }, 1 },
        { "weights beyond -1", "HorizontalTile", { "{\"Size\": -3}", "{\"Size\": -1}" }, 0 },
        { "beside an absolute tile", "HorizontalTile", { "{\"Size\": 60}", "{\"Size\": -0.5}", "{\"Size\": -0.5}" }, 1 },
        { "beside a folded tile", "HorizontalTile", { "{\"Size\": -0.5}", "{\"Size\": -0.5}", "{\"Size\": -0.5, \"Folded\": 1}" }, 0 },
    };

    for (const auto& c : cases)
    {
        for (const int target : { -100000, 0, 100000 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", to " + juce::String (target));
            ContainerFixture f (c.type, c.layouts, 300, 300);
            const bool rows = juce::String (c.type) == "HorizontalTile";
            const int n = f.container()->getNumTiles();
            auto* r = f.container()->getResizer (c.bar);
            ASSERT_NE (r, nullptr);

            r->startDrag (rows ? r->getY() : r->getX());
            r->dragTo (target);

            auto extent = [&] (int i) { return rows ? f.bounds (i).getHeight() : f.bounds (i).getWidth(); };
            auto end = [&] (int i) { return rows ? f.bounds (i).getBottom() : f.bounds (i).getRight(); };
            double sum = 0.0;
            int room = 0;

            for (int i = 0; i < n; ++i)
            {
                EXPECT_GE (extent (i), 16) << i;

                if (auto* t = f.child (i); ! t->isFolded() && ! t->getLayoutData().isAbsolute())
                {
                    sum += t->getLayoutData().getCurrentSize();
                    room += extent (i);
                }
            }

            EXPECT_LE (end (n - 1), 300) << "the last tile ends inside the container";
            EXPECT_GE (end (n - 1), 300 - n) << "the tiles fill the container, rounding aside";

            for (int i = 0; i < n; ++i)
                if (auto* t = f.child (i); ! t->isFolded() && ! t->getLayoutData().isAbsolute())
                {
                    EXPECT_NEAR (extent (i), room * t->getLayoutData().getCurrentSize() / sum, 1.5) << i;
                }
        }
    }
}

TEST (TileRules, TitleAndButtons)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // a dynamic container in layout mode: children in a horizontal tile may be edited
    ContainerFixture f ("HorizontalTile", { "{\"Size\": -0.5}", "{\"Size\": -0.5}" }, 300, 300, true);
    f.root->layoutModeOn = true;
    f.container()->refreshContainer();

    auto* child = f.child (0);
    EXPECT_EQ (child->getParentType(), FloatingTile::InHorizontalTile);
    EXPECT_EQ (f.root->getParentType(), FloatingTile::Root);
    EXPECT_TRUE (f.root->showTitle()) << "a root shows its title for a dynamic container in layout mode";
    EXPECT_TRUE (child->isCloseButtonShown());
    EXPECT_TRUE (child->getCloseButton().isVisible());
    EXPECT_EQ (child->getContentBounds(), child->getLocalBounds()) << "a spacer wants no title bar";

    // a 30-pixel-wide tile has no room: 30 - 18 = 12 is not above 16
    child->setSize (30, 100);
    EXPECT_TRUE (child->isCloseButtonShown());
    EXPECT_FALSE (child->getCloseButton().isVisible());

    // "ForceShowTitle" decides alone
    child->getLayoutData().setForceShowTitle (2);
    EXPECT_TRUE (child->showTitle());
    EXPECT_EQ (child->getContentBounds().getY(), 18);
    child->getLayoutData().setForceShowTitle (1);
    EXPECT_FALSE (child->showTitle());

    // a locked tile and a non-dynamic parent show no close button
    child->locked = true;
    EXPECT_FALSE (child->isCloseButtonShown());
    child->locked = false;
    f.container()->setIsDynamic (false);
    EXPECT_FALSE (child->isCloseButtonShown());

    // folded: no content area
    child->getLayoutData().setFoldState (1);
    EXPECT_TRUE (child->getContentBounds().isEmpty());
}

// A root shows a title only for a dynamic container, and then by the container rule: in layout
// mode or with a custom title of its own.
TEST (TileRules, ARootShowsItsTitleByTheContainerRule)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        bool dynamic, layoutMode;
        const char* title;
        bool shown;
    };

    const Case cases[] = {
        { true, true, "", true },
        { true, false, "", false },
        { true, false, "Mixer", true },
        { true, true, "Mixer", true },
        { false, true, "Mixer", false },
        { false, false, "Mixer", false },
        { false, true, "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dynamic ? "dynamic" : "fixed") + (c.layoutMode ? ", layout mode" : "") + ", title \"" + c.title + "\"");
        FloatingTile root (nullptr, nullptr,
                           parse (juce::String ("{\"Type\": \"HorizontalTile\", \"Dynamic\": ") + (c.dynamic ? "true" : "false")
                                  + ", \"Title\": \"" + c.title + "\", \"Content\": [{\"Type\": \"Spacer\"}]}"));
        root.setSize (300, 300);
        root.layoutModeOn = c.layoutMode;
        ASSERT_EQ (root.getParentType(), FloatingTile::Root);
        EXPECT_EQ (root.showTitle(), c.shown);
    }
}

TEST (TileRules, FoldingMovesUpAndOpensASibling)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // the only visible child folds the nearest foldable tile above it
    auto root = std::make_unique<FloatingTile> (
        nullptr, nullptr,
        parse ("{\"Type\": \"VerticalTile\", \"Content\": [{\"Type\": \"HorizontalTile\", \"LayoutData\": {\"ID\": \"inner\"},"
               " \"Content\": [{\"Type\": \"Spacer\", \"LayoutData\": {\"ID\": \"only\"}}]}, {\"Type\": \"Spacer\"}]}"));
    root->setSize (300, 300);
    auto* outer = dynamic_cast<FloatingTileContainer*> (root->getContentComponent());
    auto* innerTile = outer->getTile (0);
    auto* only = dynamic_cast<FloatingTileContainer*> (innerTile->getContentComponent())->getTile (0);

    EXPECT_EQ (only->toggleFold(), innerTile);
    EXPECT_TRUE (innerTile->isFolded());
    EXPECT_FALSE (only->isFolded());

    // a tile that cannot be folded is left alone
    auto* other = outer->getTile (1);
    other->forbidFolding();
    EXPECT_EQ (other->toggleFold(), nullptr);
    EXPECT_FALSE (other->isFolded());

    // folding the last open relative tile opens the first folded relative sibling
    ContainerFixture f ("HorizontalTile", { "{\"Size\": -0.5, \"Folded\": 1}", "{\"Size\": -0.5}", "{\"Size\": -0.5, \"Folded\": 1}" }, 100, 300);
    EXPECT_EQ (f.child (1)->toggleFold(), f.child (0));
    EXPECT_FALSE (f.child (0)->isFolded());
    EXPECT_TRUE (f.child (1)->isFolded());
    EXPECT_TRUE (f.child (2)->isFolded());
}

TEST (TileRules, SwappingWithAParentIsRefused)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    juce::StringArray messages;
    TileDialogs::get().showMessage = [&] (const juce::String& title, const juce::String& text, int icon)
    { messages.add (title + "|" + text + "|" + juce::String (icon)); };

    ContainerFixture f ("HorizontalTile", { "{\"ID\": \"a\"}", "{\"ID\": \"b\"}" }, 100, 300);
    f.child (1)->setContentByType ("Empty");
    const auto before = f.root->exportAsJSON();

    EXPECT_FALSE (f.child (0)->swapWith (f.root.get()));
    EXPECT_FALSE (f.root->swapWith (f.child (0)));
    ASSERT_EQ (messages.size(), 2);
    EXPECT_EQ (messages[0], "Error|Can't swap parents with their children|3");
    EXPECT_EQ (f.root->exportAsJSON(), before);

    // siblings swap panels; the layout data stays with the tiles
    EXPECT_TRUE (f.child (0)->swapWith (f.child (1)));
    EXPECT_TRUE (f.child (0)->isEmpty());
    EXPECT_EQ (f.child (1)->getCurrentFloatingPanel()->getPanelTypeId().toString(), "Spacer");
    EXPECT_EQ (f.child (0)->getLayoutData().getID().toString(), "a");

    TileDialogs::get().showMessage = nullptr;
}

TEST (TileRules, ChangingTheContainerKindReversesTheChildren)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ContainerFixture f ("HorizontalTile", { "{\"ID\": \"A\", \"Size\": 40}", "{\"ID\": \"B\"}", "{\"ID\": \"C\", \"Size\": -0.2}" }, 300, 300);
    f.root->changeContainerType ("VerticalTile");
    auto* v = dynamic_cast<VerticalTile*> (f.root->getContentComponent());
    ASSERT_NE (v, nullptr);
    ASSERT_EQ (v->getNumTiles(), 3);

    const char* order[] = { "C", "B", "A" };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (v->getTile (i)->getLayoutData().getID().toString(), order[i]);
        EXPECT_EQ (v->getTile (i)->getLayoutData().getCurrentSize(), -0.5);
    }
}

TEST (TileRules, TilesKeepTheirLayoutInObjectsOfTheirOwnNotInTheDataTheyWereBuiltFrom)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The data a tile is built from may belong to someone else: a script's popup data (its
    // own object, read on the message thread while the script thread goes on using it), or
    // a layout a caller keeps. Opening the tile (a keyboard takes its fixed height), folding,
    // toggling the absolute size and dragging a bar change the tile's layout, which it writes
    // back as its own, never into the caller's objects.
    const juce::String layout = R"({"Type": "HorizontalTile", "Content": [
        {"Type": "Keyboard", "LayoutData": {"Size": -0.5}},
        {"Type": "Spacer", "LayoutData": {"Size": -0.5}},
        {"Type": "Spacer", "LayoutData": {"Size": -0.5}}]})";

    FloatingTile root (nullptr, nullptr, parse (R"({"Type": "Spacer"})"));
    root.setSize (600, 500);
    juce::Component anchor;
    root.addAndMakeVisible (anchor);
    anchor.setBounds (10, 10, 20, 20);

    struct Entry
    {
        const char* name;
        std::function<FloatingTile* (const juce::var&)> build;
    };

    std::unique_ptr<FloatingTile> built;
    juce::Component::SafePointer<juce::Component> popup;

    const Entry entries[] = {
        { "constructor", [&] (const juce::var& data)
          {
              built = std::make_unique<FloatingTile> (nullptr, nullptr, data);
              built->setSize (300, 300);
              return built.get();
          } },
        { "setContent", [&] (const juce::var& data)
          {
              built = std::make_unique<FloatingTile> (nullptr, nullptr);
              built->setSize (300, 300);
              EXPECT_TRUE (built->setContent (data).wasOk());
              return built.get();
          } },
        { "a widget's popup", [&] (const juce::var& data) -> FloatingTile*
          {
              FloatingTile::toggleWidgetPopup (anchor, data, { 0, 0, 300, 300 }, popup);
              auto* p = dynamic_cast<FloatingTilePopup*> (popup.getComponent());
              return p != nullptr ? dynamic_cast<FloatingTile*> (p->getContent()) : nullptr;
          } },
    };

    for (const auto& e : entries)
    {
        SCOPED_TRACE (e.name);
        const auto data = parse (layout);
        const auto before = juce::JSON::toString (data, true);

        auto* tile = e.build (data);
        ASSERT_NE (tile, nullptr);
        auto* c = dynamic_cast<ResizableFloatingTileContainer*> (tile->getContentComponent());
        ASSERT_NE (c, nullptr);
        ASSERT_EQ (c->getNumTiles(), 3);

        c->getTile (2)->toggleFold();
        c->getTile (1)->toggleAbsoluteSize();
        c->getTile (1)->toggleAbsoluteSize();

        if (auto* r = c->getResizer (0))
        {
            r->startDrag (r->getY());
            r->dragTo (r->getY() + 10);
        }

        EXPECT_EQ (juce::JSON::toString (data, true), before) << "the caller's data is left as it was";

        // The tile's own layout has the changes, and it gives what the window shows.
        const auto written = parse (tile->exportAsJSON());
        EXPECT_EQ ((int) written["Content"][2]["LayoutData"]["Folded"], 1);
        EXPECT_TRUE (c->getTile (2)->isFolded());
        EXPECT_EQ (c->getTile (2)->getHeight(), 16);

        if (popup != nullptr)
            root.showComponentInRootPopup (nullptr, nullptr, {});

        built = nullptr;
    }
}

TEST (TileRules, ClosingEmptiesThenRemoves)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ContainerFixture f ("HorizontalTile", { "{\"ID\": \"a\"}", "{\"ID\": \"b\"}" }, 100, 300, true);
    auto* first = f.child (0);
    first->closeTile();
    EXPECT_EQ (f.container()->getNumTiles(), 2);
    EXPECT_TRUE (first->isEmpty());
    EXPECT_EQ (first->getLayoutData().getID().toString(), "anonymous") << "the layout was reset";

    first->closeTile();
    EXPECT_EQ (f.container()->getNumTiles(), 1);
    EXPECT_EQ (f.container()->getNumResizers(), 0);

    // a tile whose close button hides it toggles its visibility
    auto* last = f.child (0);
    last->closeHidesTile = true;
    last->closeTile();
    EXPECT_FALSE (last->getLayoutData().isVisible());
}

TEST (TileRules, KeysFoldAndUnmatchedKeysPass)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ContainerFixture f ("HorizontalTile", { "{\"ID\": \"a\", \"FoldKeyPress\": \"F5\"}", "{\"ID\": \"b\", \"FoldKeyPress\": \"$named\"}" }, 100, 300);

    // "$named" is the key the window above maps to that command
    struct Window : public juce::Component,
                    public TopLevelWindowWithKeyMappings
    {
        juce::File keyMapFile() const override { return {}; }
    };

    Window window;
    window.setSize (100, 300);
    window.addAndMakeVisible (*f.root);
    window.addToDesktop (0);
    window.setVisible (true);

    EXPECT_FALSE (f.root->keyPressed (juce::KeyPress ('q'))) << "a key no panel matches travels on";
    EXPECT_TRUE (f.root->keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    EXPECT_TRUE (f.child (0)->isFolded());
    EXPECT_FALSE (f.child (0)->keyPressed (juce::KeyPress (juce::KeyPress::F5Key))) << "only the root handles keys";

    const juce::KeyPress ctrlG ('g', juce::ModifierKeys::ctrlModifier, 0);
    EXPECT_FALSE (f.root->keyPressed (ctrlG)) << "no command of that name yet";
    window.addShortcut ("named", "Tiles", "Fold the second tile", ctrlG);
    EXPECT_TRUE (f.root->keyPressed (ctrlG));
    EXPECT_TRUE (f.child (1)->isFolded());

    window.removeFromDesktop();
}

// ==== menus, icons and the close-button tint ===================================

/** The items of a menu (sub-menus by their text), read through JUCE's iterator. */
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled, ticked;
    const juce::PopupMenu* subMenu;
};

std::vector<MenuEntry> entriesOf (const juce::PopupMenu& m)
{
    std::vector<MenuEntry> out;

    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.subMenu.get() });
    }

    return out;
}

TEST (TileMenus, MoveButtonMenuOffersTheOtherContainerKinds)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ContainerFixture f ("HorizontalTile", { "{\"Size\": -0.5}", "{\"Size\": -0.5}" }, 300, 300, true);

    // a plain panel: two items, no container sub-menu
    {
        const auto items = entriesOf (f.child (0)->createMoveButtonMenu());
        ASSERT_EQ (items.size(), 2u);
        EXPECT_EQ (items[0].id, 1);
        EXPECT_EQ (items[0].text, "Swap Position");
        EXPECT_EQ (items[1].id, 2);
        EXPECT_EQ (items[1].text, "Edit JSON");
    }

    struct Case
    {
        const char* type;
        int current;
    };

    for (const auto& c : { Case { "HorizontalTile", 5 }, Case { "VerticalTile", 6 } })
    {
        FloatingTile tile (nullptr, nullptr, parse (juce::String ("{\"Type\": \"") + c.type + "\", \"Content\": [{\"Type\": \"Spacer\"}]}"));
        const auto menu = tile.createMoveButtonMenu();
        const auto items = entriesOf (menu);
        ASSERT_EQ (items.size(), 3u) << c.type;
        EXPECT_EQ (items[2].text, "Swap Container Type");
        EXPECT_TRUE (items[2].enabled);
        ASSERT_NE (items[2].subMenu, nullptr);

        const auto kinds = entriesOf (*items[2].subMenu);
        ASSERT_EQ (kinds.size(), 3u);
        const int ids[] = { 7, 5, 6 };
        const char* texts[] = { "Tabs", "Horizontal Tile", "Vertical Tile" };

        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ (kinds[i].id, ids[i]);
            EXPECT_EQ (kinds[i].text, texts[i]);
            EXPECT_EQ (kinds[i].enabled, ids[i] != c.current) << texts[i] << " in " << c.type;
            EXPECT_EQ (kinds[i].ticked, ids[i] == c.current) << texts[i] << " in " << c.type;
        }

        // a locked tile disables everything it offers
        tile.locked = true;
        for (const auto& e : entriesOf (tile.createMoveButtonMenu()))
            EXPECT_FALSE (e.enabled) << e.text;
    }

    // choosing "Vertical Tile" rebuilds the container the other way round
    f.root->performMoveButtonMenuItem (6);
    auto* vertical = dynamic_cast<VerticalTile*> (f.root->getContentComponent());
    ASSERT_NE (vertical, nullptr);
    EXPECT_EQ (vertical->getNumTiles(), 2);

    // "Swap Position" turns swap mode on for the tree with the chosen tile as source
    auto* first = vertical->getTile (0);
    first->performMoveButtonMenuItem (1);
    EXPECT_TRUE (vertical->getTile (1)->getLayoutData().swapMode);
    first->performMoveButtonMenuItem (1);
    EXPECT_FALSE (vertical->getTile (1)->getLayoutData().swapMode);

    // "Edit JSON" shows the panel's JSON, 300 x 400, in the root's popup
    first->performMoveButtonMenuItem (2);
    auto* popup = f.root->getCurrentPopup();
    ASSERT_NE (popup, nullptr);
    auto* editor = dynamic_cast<JSONEditor*> (popup->getContent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 400);
    EXPECT_TRUE (juce::JSON::parse (editor->getText()).getDynamicObject() != nullptr);
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (editor->getText()), true),
               juce::JSON::toString (first->getCurrentFloatingPanel()->toDynamicObject(), true)) << "the panel's own layout JSON";
    EXPECT_TRUE (editor->isEditable());
}

TEST (TileMenus, TilePopupLookAndFeelSizesAndHeaders)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FloatingTile::TilePopupLookAndFeel laf;
    int w = 0, h = 0;

    laf.getIdealPopupMenuItemSize ({}, true, 30, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 15);
    laf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (h, 10) << "a separator without a standard height";

    const juce::String text ("Swap Container Type");
    laf.getIdealPopupMenuItemSize (text, false, 0, w, h);
    EXPECT_EQ (h, 26);
    EXPECT_EQ (w, laf.getPopupMenuFont().getStringWidth (text) + 52);

    int narrow = 0;
    laf.getIdealPopupMenuItemSize (text, false, 10, narrow, h);
    EXPECT_EQ (h, 26);
    EXPECT_LT (narrow, w) << "the font is limited to the standard height / 1.3";

    // the header: a faint white band, white text at the bottom left from x 12
    const auto img = test::drawToImage (240, 30, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);
        laf.drawPopupMenuSectionHeader (g, { 0, 0, 240, 30 }, "HEADER");
    });

    EXPECT_NEAR (img.getPixelAt (2, 2).getRed(), 0x1a, 1);
    EXPECT_NEAR (img.getPixelAt (235, 28).getRed(), 0x1a, 1);

    int brightLeft = 0, brightText = 0, brightBelowText = 0;

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 240; ++x)
        {
            if (img.getPixelAt (x, y).getBrightness() < 0.8f)
                continue;

            if (x < 12)
                ++brightLeft;
            else if (y < 24)
                ++brightText;
            else
                ++brightBelowText;
        }

    EXPECT_EQ (brightLeft, 0);
    EXPECT_GT (brightText, 20);
    EXPECT_EQ (brightBelowText, 0) << "the text sits in the top 80 % of the area";
}

TEST (TileIcons, TileIconComesFromIndexFirstChildOrPanelType)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    using Factory = FloatingTileContent::Factory;
    auto same = [] (const juce::Path& a, const juce::Path& b) { return a.toString() == b.toString(); };

    ContainerFixture f ("VerticalTile", { "{\"Size\": -0.5}", "{\"Size\": -0.5}" }, 300, 200, true);

    EXPECT_TRUE (same (f.child (0)->getTileIcon(), Factory::getPath (2))) << "a spacer's own type icon";
    EXPECT_TRUE (same (f.root->getTileIcon(), Factory::getPath (2))) << "a container takes its first child's";

    f.child (0)->iconIndex = 22;
    EXPECT_TRUE (same (f.root->getTileIcon(), Factory::getPath (22)));
    f.root->iconIndex = 7;
    EXPECT_TRUE (same (f.root->getTileIcon(), Factory::getPath (7)));

    FloatingTile empty (nullptr, nullptr, {});
    EXPECT_TRUE (same (empty.getTileIcon(), Factory::getPath (1)));

    // a folded tile in a vertical tile shows its icon below the fold button, in 0x33ffffff:
    // painted with a three-row icon and with menu number 1's empty one, the pictures differ
    // inside (1, 19, 14, 14) only
    auto* folded = f.child (1);
    folded->setFoldedIfAllowed (true);
    f.container()->refreshContainer();
    ASSERT_GE (folded->getHeight(), 60);
    const juce::Rectangle<int> iconArea (1, 19, 14, 14);

    auto differingPixels = [&] (bool& outsideDiffers)
    {
        folded->iconIndex = 5;
        const auto withIcon = test::paintToImage (*folded);
        folded->iconIndex = 1;
        const auto without = test::paintToImage (*folded);
        int inside = 0;
        outsideDiffers = false;

        for (int y = 0; y < withIcon.getHeight(); ++y)
            for (int x = 0; x < withIcon.getWidth(); ++x)
                if (withIcon.getPixelAt (x, y) != without.getPixelAt (x, y))
                {
                    if (iconArea.contains (x, y))
                    {
                        ++inside;
                        EXPECT_GT (withIcon.getPixelAt (x, y).getBrightness(), without.getPixelAt (x, y).getBrightness());
                    }
                    else
                    {
                        outsideDiffers = true;
                    }
                }

        return inside;
    };

    bool outside = true;
    EXPECT_GT (differingPixels (outside), 20);
    EXPECT_FALSE (outside);

    folded->setFoldedIfAllowed (false);
    f.container()->refreshContainer();
    EXPECT_EQ (differingPixels (outside), 0) << "an open tile draws no icon";
    EXPECT_FALSE (outside);
}

TEST (TileIcons, HoveringTheCloseButtonTintsTheTile)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ContainerFixture f ("HorizontalTile", { "{\"Size\": -0.5}", "{\"Size\": -0.5}" }, 200, 200, true);
    f.root->layoutModeOn = true;
    f.container()->refreshContainer();
    auto* child = f.child (1);
    ASSERT_TRUE (child->getCloseButton().isVisible());

    auto event = [&] (juce::Component& c)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 4.0f, 4.0f }, {}, 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &c, &c, now, { 4.0f, 4.0f }, now, 0, false);
    };

    const auto before = test::paintToImage (*child);
    auto& close = static_cast<juce::Component&> (child->getCloseButton());
    close.mouseEnter (event (close));
    EXPECT_TRUE (child->isCloseButtonHovered());

    const auto hovered = test::paintToImage (*child);
    const auto inside = hovered.getPixelAt (child->getWidth() / 2, child->getHeight() / 2);
    const auto plain = before.getPixelAt (child->getWidth() / 2, child->getHeight() / 2);
    EXPECT_GT (inside.getRed(), plain.getRed()) << "a red tint";
    EXPECT_LT (inside.getGreen(), plain.getGreen());
    EXPECT_GT (hovered.getPixelAt (0, child->getHeight() / 2).getRed(), inside.getRed()) << "and a red outline";

    close.mouseExit (event (close));
    EXPECT_FALSE (child->isCloseButtonHovered());
    EXPECT_TRUE (test::samePixels (test::paintToImage (*child), before));
}

TEST (TileLayoutBuilder, AddsTilesToTheFirstEntrysContainer)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    FloatingTile root (nullptr, nullptr, parse ("{\"Type\": \"VerticalTile\"}"));
    root.setSize (300, 200);
    TileLayoutBuilder b (&root);

    const auto row = b.addChildTile ("HorizontalTile");
    EXPECT_EQ (row, 1);
    auto* rowContainer = dynamic_cast<HorizontalTile*> (b.getPanel (row));
    ASSERT_NE (rowContainer, nullptr);
    EXPECT_EQ (rowContainer->getNumTiles(), 0) << "the new container's empty child is removed";
    EXPECT_EQ (b.getTile (b.getNumEntries()), nullptr);
    EXPECT_EQ (b.getTile (-1), nullptr);

    FloatingTile plain (nullptr, nullptr, parse ("{\"Type\": \"Spacer\"}"));
    TileLayoutBuilder p (&plain);
    EXPECT_EQ (p.addChildTile ("Spacer"), -1);
    EXPECT_EQ (p.getNumEntries(), 1);

    // a deleted tile reads as null
    auto* vertical = dynamic_cast<VerticalTile*> (root.getContentComponent());
    vertical->removeTile (b.getTile (row));
    EXPECT_EQ (b.getTile (row), nullptr);
    EXPECT_EQ (b.getPanel (row), nullptr);
}

} // namespace tile_layout_tests
} // namespace quor
