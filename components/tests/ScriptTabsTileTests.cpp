// A "Tabs" tile inside a script interface is part of the script's layout: its tabs show no
// close cross and no plus after the last tab, and a click where they would be changes no
// tab. The same tabs in a layout of their own show both, and the same clicks add and close
// tabs (which shows the probe and the clicks find them).

#include "ScriptDisplayTestSupport.h"

#include "components/floating_tiles/FloatingTabComponent.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/script_display/FloatingTileWrapper.h"

namespace quor
{
namespace script_display_tests
{
namespace
{

const char* tabsLayout = R"({ "Type": "Tabs", "CurrentTab": 0, "Content": [{ "Type": "Empty" }, { "Type": "Empty" }] })";

/** The pixels of the area (clipped to the image) that differ from its first pixel: a flat
    tab or bar gives none, a cross or a plus many. */
int countMarks (const juce::Image& img, juce::Rectangle<int> area)
{
    area = area.getIntersection (img.getBounds());

    if (area.isEmpty())
        return -1;

    const auto flat = img.getPixelAt (area.getX(), area.getY());
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = img.getPixelAt (x, y);
            const auto differs = std::abs ((int) c.getRed() - (int) flat.getRed()) > 6 || std::abs ((int) c.getGreen() - (int) flat.getGreen()) > 6
                              || std::abs ((int) c.getBlue() - (int) flat.getBlue()) > 6;
            n += differs ? 1 : 0;
        }

    return n;
}

/** Where the close cross of the tab and the plus after the last tab sit, in the coordinates
    of the component that is painted. */
juce::Rectangle<int> crossArea (juce::Component& painted, FloatingTabComponent& tabs, int tab)
{
    auto* b = tabs.getTabbedButtonBar().getTabButton (tab);
    return painted.getLocalArea (b, juce::Rectangle<int> (b->getWidth() - 18, 2, 16, 16));
}

juce::Rectangle<int> plusArea (juce::Component& painted, FloatingTabComponent& tabs)
{
    return painted.getLocalArea (&tabs, tabs.getAddButton().getBounds());
}

/** Presses and releases the mouse on whatever takes clicks at the point. */
void clickAt (juce::Component& painted, juce::Point<int> p)
{
    auto* target = painted.getComponentAt (p);

    if (target == nullptr)
        return;

    const auto local = target->getLocalPoint (&painted, p).toFloat();
    target->mouseDown (mouseEvent (*target, local, local));
    target->mouseUp (mouseEvent (*target, local, local));
}

struct Case
{
    const char* name;
    bool inScriptInterface;
};

TEST (ScriptTabsTile, TabsInAScriptInterfaceShowNoCloseOrAddButtonAndTheirPlacesTakeNoClick)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    registerFloatingTileOptions();

    for (const auto& c : { Case { "in a script interface", true }, Case { "in a layout of its own", false } })
    {
        SCOPED_TRACE (c.name);

        MainController ownController;
        std::unique_ptr<FloatingTile> ownRoot;
        std::unique_ptr<Display> display;
        juce::Component* painted = nullptr;
        FloatingTile* tile = nullptr;

        if (c.inScriptInterface)
        {
            display = std::make_unique<Display> (juce::String ("const var T = Content.addFloatingTile(\"T\", 0, 0);\n"
                                                               "T.set(\"width\", 300); T.set(\"height\", 200);\n"
                                                               "T.setContentData(") + tabsLayout + ");\n");
            painted = display->cc.get();
            tile = display->widgetAs<FloatingTile> ("T");
        }
        else
        {
            ownRoot = std::make_unique<FloatingTile> (&ownController, nullptr, juce::JSON::parse (tabsLayout));
            ownRoot->setSize (300, 200);
            painted = ownRoot.get();
            tile = ownRoot.get();
        }

        ASSERT_NE (tile, nullptr);
        painted->setVisible (true); // an invisible component hands no click on
        auto* tabs = dynamic_cast<FloatingTabComponent*> (tile->getCurrentFloatingPanel());
        ASSERT_NE (tabs, nullptr);
        ASSERT_EQ (tabs->getNumTabs(), 2);
        tabs->resized();

        juce::Image shot (juce::Image::ARGB, painted->getWidth(), painted->getHeight(), true);

        {
            juce::Graphics g (shot);
            painted->paintEntireComponent (g, false);
        }

        for (int tab = 0; tab < 2; ++tab)
        {
            SCOPED_TRACE ("tab " + juce::String (tab));
            const auto cross = crossArea (*painted, *tabs, tab);

            if (c.inScriptInterface)
            {
                EXPECT_EQ (countMarks (shot, cross), 0) << "no close cross";
                // The tab itself is there (a click selects it), no close button.
                EXPECT_EQ (dynamic_cast<juce::ShapeButton*> (painted->getComponentAt (cross.getCentre())), nullptr) << "no close button takes the click";
            }
            else
            {
                EXPECT_GT (countMarks (shot, cross), 10) << "the close cross";
                EXPECT_NE (dynamic_cast<juce::ShapeButton*> (painted->getComponentAt (cross.getCentre())), nullptr) << "its button";
            }
        }

        if (c.inScriptInterface)
        {
            EXPECT_EQ (countMarks (shot, plusArea (*painted, *tabs)), 0) << "no plus";
        }
        else
        {
            EXPECT_GT (countMarks (shot, plusArea (*painted, *tabs)), 10) << "the plus";
        }

        // Clicks where the plus and the shown tab's cross are (or would be).
        const auto before = tile->exportAsJSON();
        const int change = c.inScriptInterface ? 0 : 1;
        clickAt (*painted, plusArea (*painted, *tabs).getCentre());
        EXPECT_EQ (tabs->getNumTabs(), 2 + change) << "the plus adds a tab";

        const auto tabsBefore = tabs->getNumTabs();
        clickAt (*painted, crossArea (*painted, *tabs, tabs->getCurrentTabIndex()).getCentre());
        EXPECT_EQ (tabs->getNumTabs(), tabsBefore - change) << "the cross closes the (empty) tab";

        if (c.inScriptInterface)
        {
            EXPECT_EQ (tile->exportAsJSON(), before) << "the layout is unchanged";
        }
    }
}

} // namespace
} // namespace script_display_tests
} // namespace quor
