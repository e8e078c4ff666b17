// The expansion panels driven with xdotool on the test's own X display: a screenshot shows the
// bar, a click opens the selector and keys choose an expansion, a click on "Rebuild" opens the
// handler report, which closes when the current expansion changes; a click on "Edit" opens the
// edit popup, whose rows and content table show on screen and whose row takes typed text into
// the expansion's info; the preset browser's expansion column chosen and browsed with clicks.
#include "components/input_tests/KeysWhenAMenuOpens.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/panels/ExpansionEditBar.h"
#include "components/tests/PresetBrowserTestSupport.h"
#include "core/main_controller/MainController.h"
#include "expansions/ExpansionHandler.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace quor
{
namespace
{
using test::xdotool;

juce::StringArray clickAt (juce::Component& c)
{
    const auto p = c.localPointToGlobal (c.getLocalBounds().getCentre());
    return { "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" };
}

juce::Image grabWindow (juce::Component& c)
{
    auto* peer = c.getPeer();

    if (peer == nullptr)
        return {};

    juce::TemporaryFile png (".png");
    test::runProgram ({ "import", "-window", juce::String ((juce::int64) (juce::pointer_sized_int) peer->getNativeHandle()),
                        png.getFile().getFullPathName() });
    return juce::ImageFileFormat::loadFrom (png.getFile());
}

juce::var parse (const juce::String& text)
{
    juce::var v;
    juce::JSON::parse (text, v);
    return v;
}

ExpansionEditBar* findBar (juce::Component& c)
{
    if (auto* bar = dynamic_cast<ExpansionEditBar*> (&c))
        return bar;

    for (auto* child : c.getChildren())
        if (auto* bar = findBar (*child))
            return bar;

    return nullptr;
}

juce::File makePack (ExpansionHandler& handler, const juce::String& folder, const juce::String& name,
                     const juce::String& attributes = {})
{
    auto f = handler.getExpansionFolder().getChildFile (folder);
    f.createDirectory();
    f.getChildFile ("expansion_info.xml").replaceWithText ("<ExpansionInfo Name=\"" + name + "\" " + attributes + "/>");
    return f;
}

/** The number of pixels of the area (in the image) brighter than the level: text and icons
    drawn light on the panels' dark faces. */
int brightPixels (const juce::Image& img, juce::Rectangle<int> area, float level = 0.6f)
{
    int n = 0;
    area = area.getIntersection (img.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += img.getPixelAt (x, y).getBrightness() > level ? 1 : 0;

    return n;
}

juce::String windowOf (juce::Component& c)
{
    return juce::String ((juce::pointer_sized_uint) c.getPeer()->getNativeHandle());
}

/** Gives the X focus to the component's window. */
bool focusWindow (juce::Component& c)
{
    return xdotool ({ "windowfocus", "--sync", windowOf (c) });
}

/** Gives the X focus to the component's window and types the keys there. */
bool keysTo (juce::Component& c, const juce::StringArray& keys)
{
    juce::StringArray args { "windowfocus", "--sync", windowOf (c), "key", "--delay", "40" };
    args.addArray (keys);
    return xdotool (args);
}

bool typeTo (juce::Component& c, const juce::String& text)
{
    return xdotool ({ "windowfocus", "--sync", windowOf (c), "type", "--delay", "40", text });
}

/** A controller with "FilesOnly" expansions and a desktop window of a root tile that holds
    the bar at its fixed height above a spacer, as a layout places it (without the tile's title,
    whose fold button would lie over the bar). */
struct ExpansionBarInput : public ::testing::Test
{
    void SetUp() override
    {
        if (! test::canDriveTheScreen())
            GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

        handler.applyProjectExpansionType ("FilesOnly");
    }

    void TearDown() override
    {
        if (root != nullptr)
            root->removeFromDesktop();
    }

    /** Shows the window with the size given and answers its bar once the window is on screen. */
    ExpansionEditBar* showBar (int width, int height)
    {
        root = std::make_unique<FloatingTile> (&mc, nullptr, parse ("{\"Type\": \"HorizontalTile\", \"Content\": [{\"Type\": \"ExpansionEditBar\", "
                                                                    "\"LayoutData\": {\"ForceShowTitle\": 1}}, {\"Type\": \"Spacer\"}]}"));
        root->setBounds (60, 60, width, height);
        root->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        root->setVisible (true);

        if (! test::pumpUntil ([&] { return root->isShowing() && root->getPeer() != nullptr; }, 30000) || ! xdotool ({ "mousemove", "0", "0" }))
            return nullptr;

        return findBar (*root);
    }

    test::TemporaryAppData appData;
    MainController mc;
    ExpansionHandler& handler = *ExpansionHandler::getFrom (&mc);
    std::unique_ptr<FloatingTile> root;
};

TEST_F (ExpansionBarInput, TheSelectorChoosesByMouseAndKeysAndTheReportClosesAtTheChange)
{
    makePack (handler, "a", "Alpha");
    makePack (handler, "b", "Beta");
    handler.scanExpansionFolder();

    auto* bar = showBar (400, 300);
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getHeight(), 28);

    // The bar's grey, the white icon of "New" and the selector's face, as the X server has them.
    const auto inRoot = [&] (juce::Component& c, int x, int y) { return root->getLocalPoint (&c, juce::Point<int> (x, y)); };
    const auto greyAt = inRoot (*bar, bar->getButton ("New").getRight() + 7, bar->getHeight() / 2);
    juce::Image shot;
    const bool shown = test::pumpUntil ([&]
    {
        root->repaint();
        shot = grabWindow (*root);

        if (! shot.isValid())
            return false;

        int bright = 0;
        const auto newButton = root->getLocalArea (bar, bar->getButton ("New").getBounds());

        for (int y = newButton.getY(); y < newButton.getBottom(); ++y)
            for (int x = newButton.getX(); x < newButton.getRight(); ++x)
                bright += shot.getPixelAt (x, y).getBrightness() > 0.45f ? 1 : 0;

        const auto selectorCentre = root->getLocalArea (bar, bar->getSelector().getBounds()).getCentre();
        return shot.getPixelAt (greyAt.x, greyAt.y).getARGB() == 0xff333333 && bright > 20
               && shot.getPixelAt (selectorCentre.x, selectorCentre.y).getARGB() != 0xff333333;
    }, 20000);
    EXPECT_TRUE (shown) << "grey " << shot.getPixelAt (greyAt.x, greyAt.y).toDisplayString (true);

    {
        // The menu lists "No expansion", "Alpha", "Beta": the second item down is "Alpha".
        test::KeysWhenAMenuOpens keys ({ "Down", "Down", "Return" });
        ASSERT_TRUE (xdotool (clickAt (bar->getSelector())));
        ASSERT_TRUE (test::pumpUntil ([&] { return handler.getCurrentExpansion() != nullptr; }, 20000));
    }

    EXPECT_EQ (handler.getCurrentExpansion()->getName(), "Alpha");
    EXPECT_EQ (bar->getSelector().getText(), "Alpha");

    ASSERT_TRUE (xdotool (clickAt (bar->getButton ("Rebuild"))));
    ASSERT_TRUE (test::pumpUntil ([&] { return root->getCurrentPopup() != nullptr && root->getCurrentPopup()->isVisible(); }, 20000));
    auto* report = dynamic_cast<ExpansionHandlerPopup*> (root->getCurrentPopup()->getContent());
    ASSERT_NE (report, nullptr);
    EXPECT_TRUE (report->getMarkdownText().contains ("The current expansion is: Alpha"));

    // The report may cover the selector: the next change comes from the engine.
    handler.setCurrentExpansion ("Beta", juce::sendNotificationSync);
    EXPECT_EQ (bar->getSelector().getText(), "Beta");

    EXPECT_TRUE (test::pumpUntil ([&] { return root->getCurrentPopup() == nullptr || ! root->getCurrentPopup()->isVisible(); }, 20000))
        << "the report closes at the change";
}

TEST_F (ExpansionBarInput, TheEditPopupShowsTheInfoAndTakesTypedTextIntoIt)
{
    const auto alpha = makePack (handler, "a", "Alpha", "Tags=\"drums\"");
    alpha.getChildFile ("AudioFiles").createDirectory();
    alpha.getChildFile ("AudioFiles/a.wav").replaceWithData (juce::HeapBlock<char> (2 * 1024 * 1024, true).get(), 2 * 1024 * 1024);
    handler.scanExpansionFolder();
    handler.setCurrentExpansion ("Alpha", juce::sendNotificationSync);

    auto* bar = showBar (500, 500);
    ASSERT_NE (bar, nullptr);

    ASSERT_TRUE (xdotool (clickAt (bar->getButton ("Edit"))));
    ASSERT_TRUE (test::pumpUntil ([&] { return root->getCurrentPopup() != nullptr && root->getCurrentPopup()->isVisible(); }, 20000));
    auto* popup = dynamic_cast<ExpansionEditPopup*> (root->getCurrentPopup()->getContent());
    ASSERT_NE (popup, nullptr);
    ASSERT_EQ (popup->getRows().size(), 5);
    EXPECT_EQ (popup->getName(), "Edit Alpha");
    EXPECT_TRUE (popup->getMarkdownText().contains ("| **AudioFiles** | 1 | `2.0 MB` |")) << popup->getMarkdownText();

    // On screen: every row shows its name and value, and the content table below them has its
    // text (the markdown drawn light on the popup's dark face).
    const auto rowArea = [&] (int i) { return root->getLocalArea (popup->getRows()[i], popup->getRows()[i]->getLocalBounds()); };
    const auto tableArea = root->getLocalArea (popup, popup->getLocalBounds().withTrimmedTop (popup->getTopHeight() + 10).reduced (10, 0));
    juce::Image shot;
    const bool shown = test::pumpUntil ([&]
    {
        root->repaint();
        shot = grabWindow (*root);

        if (! shot.isValid() || root->getCurrentPopup() == nullptr || root->getCurrentPopup()->getAlpha() < 1.0f)
            return false;

        for (int i = 0; i < popup->getRows().size(); ++i)
        {
            const auto r = rowArea (i);

            if (brightPixels (shot, r.withWidth (r.getWidth() / 3), 0.5f) < 10 || brightPixels (shot, r.withTrimmedLeft (r.getWidth() / 3), 0.5f) < 10)
                return false;
        }

        return brightPixels (shot, tableArea, 0.5f) > 200;
    }, 20000);
    EXPECT_TRUE (shown) << "rows " << popup->getRows().size() << ", table pixels " << brightPixels (shot, tableArea, 0.5f);

    // A click into the value of "Tags" opens its editor; the typed text goes into the info
    // tree and its file once Return is pressed.
    auto* tags = popup->getRows()[1];
    ASSERT_EQ (tags->getName(), "Tags");
    juce::Label* value = nullptr;

    for (auto* child : tags->getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            value = l;

    ASSERT_NE (value, nullptr);

    // The window takes the X focus first, and the popup its keyboard focus (it asks for it
    // shortly after it opens): an editor opened before either would lose its focus to them at
    // once and close.
    ASSERT_TRUE (focusWindow (*root));
    ASSERT_TRUE (test::pumpUntil ([&] { return root->getPeer()->isFocused() && root->getCurrentPopup()->hasKeyboardFocus (false); }, 20000));
    ASSERT_TRUE (xdotool (clickAt (*value)));
    ASSERT_TRUE (test::pumpUntil ([&] { return value->isBeingEdited(); }, 20000));
    ASSERT_TRUE (keysTo (*root, { "ctrl+a", "BackSpace" }));
    ASSERT_TRUE (typeTo (*root, "loops"));
    ASSERT_TRUE (keysTo (*root, { "Return" }));

    auto* expansion = handler.getExpansionFromName ("Alpha");
    ASSERT_NE (expansion, nullptr);
    EXPECT_TRUE (test::pumpUntil ([&] { return expansion->getPropertyTree()["Tags"].toString() == "loops"; }, 20000))
        << expansion->getPropertyTree()["Tags"].toString();
    EXPECT_TRUE (test::pumpUntil ([&] { return alpha.getChildFile ("expansion_info.xml").loadFileAsString().contains ("Tags=\"loops\""); }, 20000))
        << alpha.getChildFile ("expansion_info.xml").loadFileAsString();
    EXPECT_EQ (expansion->getName(), "Alpha");

}

TEST (ExpansionColumnInput, ThePresetBrowsersExpansionColumnIsBrowsedWithClicks)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    test::PresetEngine engine;
    auto& handler = *ExpansionHandler::getFrom (&engine.mc);
    handler.applyProjectExpansionType ("FilesOnly");
    const auto pack = makePack (handler, "pack-folder", "Pack");
    const auto bright = pack.getChildFile ("UserPresets/Factory/Leads/Bright.preset");
    bright.getParentDirectory().createDirectory();
    bright.replaceWithText (test::presetText (0.7));
    engine.write ("Own/Soft/Mine.preset", 0.2);
    handler.scanExpansionFolder();

    auto browser = test::makePresetBrowser (engine.mc, true);
    juce::Component window;
    window.setBounds (40, 40, 800, 400);
    browser->setBounds (window.getLocalBounds());
    window.addAndMakeVisible (*browser);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));
    ASSERT_TRUE (xdotool ({ "mousemove", "0", "0" }));

    auto* expansions = browser->getExpansionColumn();
    ASSERT_NE (expansions, nullptr);

    const auto clickRow = [&] (PresetBrowserColumn& column, const juce::File& f)
    {
        const int row = column.getModel().indexOf (f);

        if (row < 0)
            return false;

        auto& list = column.getListBox();
        const auto p = list.localPointToGlobal (list.getRowPosition (row, true).getCentre());
        return xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" });
    };

    // The column lists the expansion by its name: light text in its row.
    const auto packRow = [&] { return window.getLocalArea (&expansions->getListBox(), expansions->getListBox().getRowPosition (0, true)); };
    juce::Image shot;
    EXPECT_TRUE (test::pumpUntil ([&]
    {
        window.repaint();
        shot = grabWindow (window);
        return shot.isValid() && brightPixels (shot, packRow(), 0.5f) > 15;
    }, 20000)) << "the row of \"Pack\"";

    // A click on it shows its presets in the other columns.
    ASSERT_TRUE (clickRow (*expansions, pack));
    ASSERT_TRUE (test::pumpUntil ([&] { return browser->getRootFolder() == pack.getChildFile ("UserPresets"); }, 20000));
    EXPECT_EQ (browser->getSelectedExpansion(), handler.getExpansionFromName ("Pack"));
    EXPECT_EQ (handler.getCurrentExpansion(), nullptr) << "choosing the column alone makes nothing current";

    ASSERT_TRUE (clickRow (browser->getColumn (0), pack.getChildFile ("UserPresets/Factory")));
    ASSERT_TRUE (test::pumpUntil ([&] { return browser->getColumn (1).getModel().indexOf (bright.getParentDirectory()) >= 0; }, 20000));
    ASSERT_TRUE (clickRow (browser->getColumn (1), bright.getParentDirectory()));
    ASSERT_TRUE (test::pumpUntil ([&] { return browser->getColumn (2).getModel().indexOf (bright) >= 0; }, 20000));

    // Loading one of its presets with a click makes the expansion current.
    const int before = engine.mc.getUserPresetHandler().getNumRestores();
    ASSERT_TRUE (clickRow (browser->getColumn (2), bright));
    EXPECT_TRUE (test::pumpUntil ([&] { return engine.mc.getUserPresetHandler().getNumRestores() > before; }, 20000));
    EXPECT_EQ (handler.getCurrentExpansion(), handler.getExpansionFromName ("Pack"));
    EXPECT_DOUBLE_EQ (engine.content.drive.load(), 0.7);

    // A second click on the chosen expansion goes back to the product's own presets.
    ASSERT_TRUE (clickRow (*expansions, pack));
    EXPECT_TRUE (test::pumpUntil ([&] { return browser->getRootFolder() == engine.root; }, 20000));
    EXPECT_EQ (browser->getSelectedExpansion(), nullptr);

    window.removeFromDesktop();
}

} // namespace
} // namespace quor
