// Real mouse and key input (xdotool) on a layout of processor-connected panels: the filter
// overlay's handles dragged, undone and added by a click; a MIDI table's Min cell typed into and
// a row deleted with the Delete key; a panel's JSON typed in its editor and applied with F5.

#include "frontend/panels/FilterDragOverlay.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/panels/ConnectionTablePanels.h"
#include "components/panels/JSONEditor.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace quor
{
namespace
{
using test::xdotool;
using test::pointerTo;
using test::xdotoolWhilePumping;

struct PanelsOnScreen : public ::testing::Test
{
    PanelsOnScreen()
    {
        FilterDragOverlay::Panel::registerWithFloatingTiles();
        auto* effects = mc.getMainSynthChain()->getEffectChain()->getHandler();
        effects->add (eq = new CurveEq (&mc, "EQ"), nullptr);
        eq->addFilterBand (100.0, 1.0);
        eq->addFilterBand (1000.0, 2.0);
        eq->addFilterBand (8000.0, 0.5);
        effects->add (gain = new test::TestGainFx (&mc, "Gain"), nullptr);

        auto& handler = mc.getMacroManager().getMidiControlAutomationHandler();
        handler.learnParameter (gain, 0, { 0.0, 1.0, 0.01 }, ValueToTextConverter());
        handler.assignLearnedController (7);
    }

    ~PanelsOnScreen() override
    {
        if (root != nullptr)
            root->removeFromDesktop();

        root = nullptr;
        FloatingTileContent::Factory::setCreateFunctionOfHigherArea (FilterDragOverlay::Panel::getPanelId(), nullptr);
    }

    bool show()
    {
        root = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (R"({"Type":"HorizontalTile","Content":[
            {"Type":"DraggableFilterPanel","ProcessorId":"EQ","UseUndoManager":true},
            {"Type":"MidiLearnPanel"},
            {"Type":"FrontendMacroPanel"}]})"));
        root->setBounds (20, 60, 1200, 420);
        root->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        root->setVisible (true);
        return test::pumpUntil ([this] { return root->isShowing() && root->getPeer() != nullptr; }, 30000)
               && xdotool ({ "mousemove", "0", "0" });
    }

    template <typename T>
    T* panelAt (int index)
    {
        auto* container = dynamic_cast<FloatingTileContainer*> (root->getCurrentFloatingPanel());
        return container != nullptr ? dynamic_cast<T*> (container->getTile (index)->getCurrentFloatingPanel()) : nullptr;
    }

    float attribute (int band, int kind) const { return eq->getAttribute (band * CurveEq::bandStride + kind); }

    MainController mc;
    CurveEq* eq = nullptr;
    test::TestGainFx* gain = nullptr;
    std::unique_ptr<FloatingTile> root;
};

TEST_F (PanelsOnScreen, HandlesShowWhereTheMappingPutsThemAndDragUndoAndAddThroughTheMouse)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    ASSERT_TRUE (show());
    auto* panel = panelAt<FilterDragOverlay::Panel> (0);
    ASSERT_NE (panel, nullptr);
    auto* overlay = panel->getOverlay();
    ASSERT_NE (overlay, nullptr);
    ASSERT_EQ (overlay->getNumHandles(), 3);
    ASSERT_TRUE (test::pumpUntil ([&] { return overlay->getFilterGraph().getWidth() > 100; }, 20000));

    // The screenshot: each handle's outline shows at its place (bright pixels in its ring).
    const auto area = overlay->getScreenBounds();
    juce::Image shot;
    const auto handlesDrawn = [&]
    {
        shot = test::grabScreen (area);

        if (! shot.isValid())
            return false;

        const auto h = overlay->getHandle (0)->getBounds();
        return shot.getPixelAt (h.getCentreX(), h.getY() + 6).getBrightness() > 0.6f
               || shot.getPixelAt (h.getX() + 6, h.getCentreY()).getBrightness() > 0.6f;
    };
    EXPECT_TRUE (test::pumpUntil (handlesDrawn, 10000)) << "the handles reach the screen";

    for (int i = 0; i < 3; ++i)
    {
        const auto h = overlay->getHandle (i)->getBounds();
        const int expectedX = 12 + (int) std::trunc (std::log (attribute (i, CurveEq::Freq) / 20.0) / std::log (1000.0)
                                                        * (overlay->getFilterGraph().getWidth() - 5) + 2.5);
        EXPECT_EQ (h.getCentreX(), expectedX) << i;

        int bright = 0;
        for (int y = h.getY() + 5; y < h.getBottom() - 5; ++y)
            for (int x = h.getX() + 5; x < h.getRight() - 5; ++x)
                if (shot.getPixelAt (x, y).getBrightness() > 0.6f)
                    ++bright;
        EXPECT_GT (bright, 8) << "handle " << i << " is drawn";
    }

    // A drag of handle 1 moves its frequency and gain; one undo puts both back.
    const float freqBefore = attribute (1, CurveEq::Freq), gainBefore = attribute (1, CurveEq::Gain);
    auto* undo = mc.getControlUndoManager();
    undo->beginNewTransaction();
    const auto start = overlay->getHandle (1)->getScreenBounds().getCentre();
    ASSERT_TRUE (xdotoolWhilePumping (pointerTo (start)));
    ASSERT_TRUE (xdotoolWhilePumping ({ "mousedown", "1" }));
    ASSERT_TRUE (xdotoolWhilePumping (pointerTo (start + juce::Point<int> (30, 20))));
    ASSERT_TRUE (xdotoolWhilePumping (pointerTo (start + juce::Point<int> (60, 40))));
    ASSERT_TRUE (xdotoolWhilePumping ({ "mouseup", "1" }));
    // The X events may still be on their way when xdotool has ended (a loaded machine): no band
    // is selected before the press either, so the gesture has ended only once the drag has moved
    // the band and the release has then cleared the selection. The undo must not run before.
    ASSERT_TRUE (test::pumpUntil ([&] { return overlay->getSelectedBand() == -1 && attribute (1, CurveEq::Freq) != freqBefore; }, 20000));

    const auto end = overlay->getHandle (1)->getBounds().getCentre();
    EXPECT_NEAR (attribute (1, CurveEq::Freq), overlay->xToFrequency ((float) end.x), attribute (1, CurveEq::Freq) * 0.02f);
    EXPECT_NEAR (attribute (1, CurveEq::Gain), overlay->yToGain ((float) (end.y - 12)), 48.0f / overlay->getFilterGraph().getHeight() + 0.01f);
    EXPECT_GT (attribute (1, CurveEq::Freq), freqBefore);
    EXPECT_LT (attribute (1, CurveEq::Gain), gainBefore);

    // The engine begins a new undo step at a fixed interval, so a drag whose X events a loaded
    // machine spreads over more than one interval is several steps: undo them all, each one
    // taking the band back toward where it started.
    undo->beginNewTransaction();
    ASSERT_TRUE (undo->undo());

    for (int step = 0; step < 50 && attribute (1, CurveEq::Freq) != freqBefore; ++step)
    {
        const auto freqAfterLastUndo = attribute (1, CurveEq::Freq);
        ASSERT_TRUE (undo->undo());
        EXPECT_LE (attribute (1, CurveEq::Freq), freqAfterLastUndo);
    }

    EXPECT_FLOAT_EQ (attribute (1, CurveEq::Freq), freqBefore);
    EXPECT_FLOAT_EQ (attribute (1, CurveEq::Gain), gainBefore);

    // A click on empty space adds a band.
    const auto empty = overlay->getScreenBounds().getTopLeft() + juce::Point<int> (overlay->getWidth() / 2, 40);
    ASSERT_TRUE (xdotoolWhilePumping (pointerTo (empty)));
    ASSERT_TRUE (xdotoolWhilePumping ({ "click", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return eq->getNumFilterBands() == 4; }, 20000));
    ASSERT_TRUE (test::pumpUntil ([&] { return overlay->getNumHandles() == 4; }, 20000)) << "the EQ's change rebuilds the handles";

    // A right click on a handle opens its menu (JUCE runs it in a loop of its own inside the
    // press); a second thread picks "Delete Band", the first entry, once the menu is up.
    std::atomic<bool> menuUp { false };
    overlay->menuRunner = [&menuUp] (juce::PopupMenu& m, juce::Component* target)
    {
        menuUp.store (true);
        return showPopupMenuAtComponent (m, target, false);
    };

    const float secondFrequency = attribute (2, CurveEq::Freq);
    ASSERT_TRUE (xdotoolWhilePumping (pointerTo (overlay->getHandle (1)->getScreenBounds().getCentre())));
    std::atomic<int> picked { -1 };
    std::thread picker ([&]
    {
        bool ok = xdotool ({ "click", "3" });

        for (int i = 0; i < 3000 && ! menuUp.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        ok = ok && menuUp.load() && xdotool ({ "key", "Down" }) && xdotool ({ "key", "Return" });
        picked.store (ok ? 1 : 0);
    });
    const bool done = test::pumpUntil ([&] { return picked.load() >= 0 && eq->getNumFilterBands() == 3; }, 30000);
    picker.join();
    ASSERT_TRUE (done) << "menu " << (menuUp.load() ? "shown" : "never shown");
    EXPECT_EQ (picked.load(), 1);
    EXPECT_FLOAT_EQ (attribute (1, CurveEq::Freq), secondFrequency) << "band 1 went; the next took its place";
}

TEST_F (PanelsOnScreen, TypingIntoAMinCellAndDeletingARowChangeTheAssignments)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    ASSERT_TRUE (show());
    auto* table = panelAt<MidiLearnPanel> (1);
    ASSERT_NE (table, nullptr);
    auto& handler = mc.getMacroManager().getMidiControlAutomationHandler();
    ASSERT_TRUE (test::pumpUntil ([&] { return table->getTable().getCellComponent (TableFloatingTileBase::MinColumn, 0) != nullptr; }, 5000));

    // Shift-click opens the slider's text box; the typed value becomes the range start.
    auto* minCell = table->getTable().getCellComponent (TableFloatingTileBase::MinColumn, 0);
    ASSERT_TRUE (xdotoolWhilePumping (pointerTo (minCell->getScreenBounds().getCentre())));
    ASSERT_TRUE (xdotoolWhilePumping ({ "keydown", "shift" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "click", "1" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "keyup", "shift" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "ctrl+a" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "type", "0.25" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "Return" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return std::abs (handler.getEntryAt (0).parameterRange.start - 0.25) < 1e-6; }, 5000));

    // A click on the row's name selects it; Delete removes the assignment.
    const auto nameCell = table->getTable().getCellPosition (TableFloatingTileBase::ParameterColumn, 0, true);
    const auto screen = table->getTable().localAreaToGlobal (nameCell).getCentre();
    ASSERT_TRUE (xdotoolWhilePumping (pointerTo (screen)));
    ASSERT_TRUE (xdotoolWhilePumping ({ "click", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return table->getTable().getSelectedRow() == 0; }, 5000));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "Delete" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return handler.getNumEntries() == 0; }, 5000));
}

TEST_F (PanelsOnScreen, JsonTypedIntoAPanelsEditorAndAppliedWithF5RebuildsThePanel)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    ASSERT_TRUE (show());
    auto* container = dynamic_cast<FloatingTileContainer*> (root->getCurrentFloatingPanel());
    ASSERT_NE (container, nullptr);
    auto* tile = container->getTile (1);
    tile->performMoveButtonMenuItem (2);
    auto* popup = root->getCurrentPopup();
    ASSERT_NE (popup, nullptr);
    auto* editor = dynamic_cast<JSONEditor*> (popup->getContent());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return editor->isShowing(); }, 5000));

    const auto target = editor->getEditor().getScreenBounds().getCentre();
    ASSERT_TRUE (xdotoolWhilePumping (pointerTo (target)));
    ASSERT_TRUE (xdotoolWhilePumping ({ "click", "1" }));
    auto* under = juce::Desktop::getInstance().findComponentAt (target);
    ASSERT_TRUE (under != nullptr && (under == &editor->getEditor() || editor->getEditor().isParentOf (under)))
        << target.toString() << " " << (under != nullptr ? under->getName() + " " + juce::String (typeid (*under).name()) : juce::String ("none"));

    // The first click may only bring the window itself the X input focus (it comes as an event
    // later); a click on a focused window gives the editor the keyboard.
    for (int attempt = 0; attempt < 5 && ! editor->getEditor().hasKeyboardFocus (true); ++attempt)
        if (! test::pumpUntil ([&] { return editor->getEditor().hasKeyboardFocus (true); }, 1000))
        {
            ASSERT_TRUE (xdotoolWhilePumping ({ "click", "1" }));
        }

    ASSERT_TRUE (editor->getEditor().hasKeyboardFocus (true));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "ctrl+a" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "type", "{\"Type\": \"MidiLearnPanel\", \"Title\": \"Learned CCs\"}" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return editor->getText().contains ("Learned CCs"); }, 5000))
        << editor->getScreenBounds().toString() << " / " << editor->getText();
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "F5" }));

    ASSERT_TRUE (test::pumpUntil ([&] { return tile->getCurrentFloatingPanel() != nullptr
                                                && tile->getCurrentFloatingPanel()->getCustomTitle() == "Learned CCs"; }, 5000));
}

} // namespace
} // namespace quor
