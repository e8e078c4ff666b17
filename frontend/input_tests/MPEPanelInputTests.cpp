// The MPE panel under real input (xdotool): the enable button switches MPE mode, the last
// row's menu (picked by keys) connects the last free modulator and selects its row, the mode
// box set to "Legato" turns Monophonic on and Retrigger off, and Escape clears the selection.

#include "frontend/panels/MPEPanel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/input_tests/KeysWhenAMenuOpens.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/modulators/MPEModulator.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>


namespace quor
{
namespace
{
using test::xdotool;
using test::pointerTo;
using test::xdotoolWhilePumping;

/** Moves away first: a synchronised move onto the pointer's own spot never ends. */
bool clickAt (juce::Point<int> p, int button = 1)
{
    return xdotoolWhilePumping ({ "mousemove", juce::String (p.x + 7), juce::String (p.y + 7) }) && xdotoolWhilePumping (pointerTo (p))
           && xdotoolWhilePumping ({ "click", juce::String (button) });
}

TEST (MPEPanelInput, EnableAddSelectLegatoAndEscapeThroughTheMouseAndKeys)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    MainController mc;
    MPEPanel::registerWithFloatingTiles();
    auto* gain = mc.getMainSynthChain()->getGainChain()->getHandler();
    auto* press = new MPEModulator (&mc, "MPEPress", 16, Modulation::GainMode);
    auto* slide = new MPEModulator (&mc, "MPESlide", 16, Modulation::GainMode);
    gain->add (press, nullptr);
    gain->add (slide, nullptr);
    auto& data = mc.getMacroManager().getMidiControlAutomationHandler().getMPEData();
    data.connectModulator (press);

    FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type":"MPEPanel"})"));
    tile.getLayoutData().setForceShowTitle (1);
    tile.setBounds (40, 40, 1000, 560);
    tile.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    tile.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return tile.isShowing() && tile.getPeer() != nullptr; }, 30000));
    ASSERT_TRUE (xdotool ({ "mousemove", "0", "0" }));
    auto* panel = dynamic_cast<MPEPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getHeaderMessage(), "MPE is disabled");

    // The screenshot with MPE off: the message sits in the header row, the list is hidden.
    const auto header = panel->getLayout().header;
    const auto messageDrawn = [&]
    {
        const auto shot = test::grabScreen (panel->getScreenBounds());
        if (! shot.isValid())
            return false;
        int bright = 0;
        for (int x = header.getCentreX() - 60; x < header.getCentreX() + 60; ++x)
            for (int y = header.getY(); y < header.getBottom(); ++y)
                bright += shot.getPixelAt (x, y).getBrightness() > 0.2f ? 1 : 0;
        return bright > 40;
    };
    EXPECT_TRUE (test::pumpUntil (messageDrawn, 10000)) << "\"MPE is disabled\" is on screen";

    ASSERT_TRUE (clickAt (panel->getEnableButton().getScreenBounds().getCentre()));
    ASSERT_TRUE (test::pumpUntil ([&] { return data.isEnabled() && panel->getModel().getNumRows() == 2; }, 10000));

    // The last row's menu holds the one free modulator; Down and Return pick it.
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getList().getComponentForRowNumber (1) != nullptr; }, 5000));
    {
        test::KeysWhenAMenuOpens keys ({ "Down", "Return" });
        ASSERT_TRUE (clickAt (panel->getList().getComponentForRowNumber (1)->getScreenBounds().getCentre()));
        ASSERT_TRUE (test::pumpUntil ([&] { return data.isConnected (slide); }, 30000)) << (keys.sent.load() ? "keys sent" : "menu never shown");
    }
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getCurrentModulator() == slide; }, 10000)) << "the new row is current";
    EXPECT_EQ (panel->getModel().getNumRows(), 2) << "no free modulator left: the last row is gone";
    EXPECT_EQ (panel->getList().getSelectedRow(), 1);
    EXPECT_NE (panel->getPlotter(), nullptr);

    // The mode box of the first row (x 180 .. 280 of the row) opens on its current "Polyphonic": Down and Return pick "Legato".
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getList().getComponentForRowNumber (0) != nullptr; }, 5000));
    auto* row = panel->getList().getComponentForRowNumber (0);
    const auto modeBox = row->localPointToGlobal (juce::Point<int> (230, row->getHeight() / 2));
    press->setAttribute (0, 0.0f, dispatch::DispatchType::sync);
    press->setAttribute (1, 1.0f, dispatch::DispatchType::sync);
    {
        test::KeysWhenAMenuOpens keys ({ "Down", "Return" });
        ASSERT_TRUE (clickAt (modeBox));
        ASSERT_TRUE (test::pumpUntil ([&] { return press->getAttribute (0) > 0.5f; }, 10000)) << (keys.sent.load() ? "keys sent" : "menu never shown");
    }
    EXPECT_LT (press->getAttribute (1), 0.5f) << "Legato: Monophonic on, Retrigger off";

    // A click on the first row's name makes it current; Escape clears it.
    ASSERT_TRUE (clickAt (row->localPointToGlobal (juce::Point<int> (50, row->getHeight() / 2))));
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getCurrentModulator() == press; }, 5000));
    panel->grabKeyboardFocus();
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "Escape" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return panel->getCurrentModulator() == nullptr; }, 5000));
    EXPECT_EQ (panel->getPlotter(), nullptr);
    EXPECT_EQ (panel->getList().getNumSelectedRows(), 0);

    tile.removeFromDesktop();
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (MPEPanel::getPanelId(), nullptr);
}

} // namespace
} // namespace quor
