// The expansion bar driven with xdotool on the test's own X display: a screenshot shows the
// bar, a click opens the selector and keys choose an expansion, a click on "Rebuild" opens the
// handler report, which closes when the current expansion changes.
#include "components/input_tests/KeysWhenAMenuOpens.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/panels/ExpansionEditBar.h"
#include "core/main_controller/MainController.h"
#include "expansions/ExpansionHandler.h"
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
bool xdotool (juce::StringArray args)
{
    args.insert (0, "xdotool");
    return test::runProgram (args, nullptr, 20000) == 0;
}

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

void makePack (ExpansionHandler& handler, const juce::String& folder, const juce::String& name)
{
    auto f = handler.getExpansionFolder().getChildFile (folder);
    f.createDirectory();
    f.getChildFile ("expansion_info.xml").replaceWithText ("<ExpansionInfo Name=\"" + name + "\"/>");
}
} // namespace

TEST (ExpansionBarInput, TheSelectorChoosesByMouseAndKeysAndTheReportClosesAtTheChange)
{
    if (! test::hasDisplay() || ! test::isProgramAvailable ({ "xdotool", "version" }) || ! test::isProgramAvailable ({ "import", "-version" }))
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    test::TemporaryAppData appData;
    MainController mc;
    auto& handler = *ExpansionHandler::getFrom (&mc);
    handler.applyProjectExpansionType ("FilesOnly");
    makePack (handler, "a", "Alpha");
    makePack (handler, "b", "Beta");
    handler.scanExpansionFolder();

    // The bar at its fixed height above a spacer, as a layout places it (without the tile's
    // title, whose fold button would lie over the bar).
    FloatingTile root (&mc, nullptr, parse ("{\"Type\": \"HorizontalTile\", \"Content\": [{\"Type\": \"ExpansionEditBar\", "
                                            "\"LayoutData\": {\"ForceShowTitle\": 1}}, {\"Type\": \"Spacer\"}]}"));
    root.setBounds (60, 60, 400, 300);
    root.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    root.setVisible (true);
    auto* bar = findBar (root);
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getHeight(), 28);
    ASSERT_TRUE (test::pumpUntil ([&] { return root.isShowing() && root.getPeer() != nullptr; }, 30000));

    // The bar's grey, the white icon of "New" and the selector's face, as the X server has them.
    const auto inRoot = [&] (juce::Component& c, int x, int y) { return root.getLocalPoint (&c, juce::Point<int> (x, y)); };
    const auto greyAt = inRoot (*bar, bar->getButton ("New").getRight() + 7, bar->getHeight() / 2);
    juce::Image shot;
    const bool shown = test::pumpUntil ([&]
    {
        root.repaint();
        shot = grabWindow (root);

        if (! shot.isValid())
            return false;

        int bright = 0;
        const auto newButton = root.getLocalArea (bar, bar->getButton ("New").getBounds());

        for (int y = newButton.getY(); y < newButton.getBottom(); ++y)
            for (int x = newButton.getX(); x < newButton.getRight(); ++x)
                bright += shot.getPixelAt (x, y).getBrightness() > 0.45f ? 1 : 0;

        const auto selectorCentre = root.getLocalArea (bar, bar->getSelector().getBounds()).getCentre();
        return shot.getPixelAt (greyAt.x, greyAt.y).getARGB() == 0xff333333 && bright > 20
               && shot.getPixelAt (selectorCentre.x, selectorCentre.y).getARGB() != 0xff333333;
    }, 20000);
    EXPECT_TRUE (shown) << "grey " << shot.getPixelAt (greyAt.x, greyAt.y).toDisplayString (true);

    ASSERT_TRUE (xdotool ({ "mousemove", "0", "0" }));

    {
        // The menu lists "No expansion", "Alpha", "Beta": the second item down is "Alpha".
        test::KeysWhenAMenuOpens keys ({ "Down", "Down", "Return" });
        ASSERT_TRUE (xdotool (clickAt (bar->getSelector())));
        ASSERT_TRUE (test::pumpUntil ([&] { return handler.getCurrentExpansion() != nullptr; }, 20000));
    }

    EXPECT_EQ (handler.getCurrentExpansion()->getName(), "Alpha");
    EXPECT_EQ (bar->getSelector().getText(), "Alpha");

    ASSERT_TRUE (xdotool (clickAt (bar->getButton ("Rebuild"))));
    ASSERT_TRUE (test::pumpUntil ([&] { return root.getCurrentPopup() != nullptr && root.getCurrentPopup()->isVisible(); }, 20000));
    auto* report = dynamic_cast<ExpansionHandlerPopup*> (root.getCurrentPopup()->getContent());
    ASSERT_NE (report, nullptr);
    EXPECT_TRUE (report->getMarkdownText().contains ("The current expansion is: Alpha"));

    // The report may cover the selector: the next change comes from the engine.
    handler.setCurrentExpansion ("Beta", juce::sendNotificationSync);
    EXPECT_EQ (bar->getSelector().getText(), "Beta");

    EXPECT_TRUE (test::pumpUntil ([&] { return root.getCurrentPopup() == nullptr || ! root.getCurrentPopup()->isVisible(); }, 20000))
        << "the report closes at the change";
    root.removeFromDesktop();
}

} // namespace quor
