// The filter drag overlay: handles where the mapping puts them, drags clamped to the audible
// range and to the gain range, Q by shift-drag and wheel within their limits, bands added,
// removed and brought back by undo, the menus, and the values a drag may never write.

#include "frontend/panels/FilterDragOverlay.h"

#include "components/floating_tiles/FloatingTile.h"

#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace filter_drag_overlay_tests
{
using namespace quor;

// Size of the graph proper. The overlay is 24 pixels larger each way, which leaves a 12 pixel
// margin on every side, half a handle.
constexpr int graphWidth = 500, graphHeight = 300;

// Builds an event by hand so that tests can call the mouse handlers directly, with no window or
// real mouse. Both positions are relative to c, and the dragged flag tells JUCE that the mouse has
// moved since the press.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> down,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, 1, dragged);
}

/** The column the mapping gives a frequency, computed here on its own. */
int expectedX (double f)
{
    // 20 Hz gives 2.5, cut to 2, plus the margin of 12: column 14. 632 Hz gives 249.9, so column
    // 261, and 20000 Hz gives 497.5, so column 509. The cut is towards zero, not to the nearest
    // pixel.
    return 12 + (int) std::trunc (std::log (f / 20.0) / std::log (1000.0) * (graphWidth - 5) + 2.5);
}

// An EQ with three bands and an overlay that is never put on screen. The tests call its handlers
// directly and read the result back from the EQ.
struct OverlayFixture : public ::testing::Test
{
    OverlayFixture()
    {
        eq = new CurveEq (&mc, "EQ");
        mc.getMainSynthChain()->getEffectChain()->getHandler()->add (eq, nullptr);
        // The bands sit at the bottom, near the logarithmic middle and at the top of the audible
        // range. Their linear gains of 1, 2 and 0.5 give one band at 0 dB, one above and one
        // below, which the Q tests rely on for the sign.
        eq->addFilterBand (20.0, 1.0);
        eq->addFilterBand (632.0, 2.0);
        eq->addFilterBand (20000.0, 0.5);
        overlay = std::make_unique<FilterDragOverlay> (eq);
        overlay->setSize (graphWidth + 24, graphHeight + 24);
        // Done by hand so that no test has to wait for messages; a handle must exist before it can
        // be placed.
        overlay->rebuildHandles();
        overlay->positionHandles();
        // Stands in for showing a real menu, which would wait for a user. It notes the ids offered
        // and at once returns menuAnswer as the choice.
        overlay->menuRunner = [this] (juce::PopupMenu& m, juce::Component*)
        {
            lastMenu.clear();
            for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
                if (it.getItem().itemID != 0)
                    lastMenu.add (it.getItem().itemID);
            return menuAnswer;
        };
    }

    // The EQ keeps all bands in one flat list of attributes, with bandStride slots for each band.
    float attribute (int band, int kind) const { return eq->getAttribute (band * CurveEq::bandStride + kind); }

    /** A plain drag of the band's handle by (dx, dy) from its centre. */
    void drag (int band, float dx, float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // The positions are local to the 24 pixel handle, so its centre is (12, 12). The press is
        // always a plain left press; mods applies to the drag and the release only.
        auto* h = overlay->getHandle (band);
        const juce::Point<float> centre (12.0f, 12.0f);
        h->mouseDown (eventAt (*h, centre, centre));
        h->mouseDrag (eventAt (*h, centre + juce::Point<float> (dx, dy), centre, mods, true));
        h->mouseUp (eventAt (*h, centre + juce::Point<float> (dx, dy), centre, mods, true));
    }

    // Members are destroyed in reverse order, so the overlay goes before the controller whose EQ
    // it edits.
    MainController mc;
    CurveEq* eq = nullptr;
    std::unique_ptr<FilterDragOverlay> overlay;
    juce::Array<int> lastMenu;
    // 0 is what a JUCE menu returns when it is dismissed without a choice.
    int menuAnswer = 0;
};

TEST_F (OverlayFixture, HandlesSitOnTheComputedColumnsAndRows)
{
    ASSERT_EQ (overlay->getNumHandles(), 3);

    const double frequencies[] = { 20.0, 632.0, 20000.0 };
    // The EQ was given linear factors while the rows are computed in dB: 2.0 is about +6.02 dB and
    // 0.5 about -6.02 dB.
    const double gains[] = { 0.0, 20.0 * std::log10 (2.0), 20.0 * std::log10 (0.5) };

    for (int i = 0; i < 3; ++i)
    {
        const auto b = overlay->getHandle (i)->getBounds();
        EXPECT_EQ (b.getWidth(), 24);
        EXPECT_EQ (b.getHeight(), 24);
        EXPECT_EQ (b.getCentreX(), expectedX (frequencies[i])) << frequencies[i];
        // The default range of 24 dB either way spreads 48 dB over 300 pixels, with 0 dB at half
        // height. For +6.02 dB that is 300 * 0.3746 = 112.4, cut to 112, plus the margin: row 124.
        // The 0 dB band sits on row 162.
        const int y = 12 + (int) std::trunc (graphHeight * juce::jlimit (0.0, 1.0, 0.5 - gains[i] / 48.0));
        EXPECT_EQ (b.getCentreY(), y) << gains[i];
    }

    // yToGain counts from the top of the graph, without the margin, and clamps: twice the height
    // still gives the lowest gain.
    EXPECT_DOUBLE_EQ (overlay->yToGain (0.0f), 24.0);
    EXPECT_DOUBLE_EQ (overlay->yToGain ((float) graphHeight), -24.0);
    EXPECT_DOUBLE_EQ (overlay->yToGain (graphHeight * 2.0f), -24.0);
}

TEST_F (OverlayFixture, DragsStopAtTheAudibleRangeAndTheGainRange)
{
    // Far past the top left corner: left lowers the frequency, up raises the gain, and both stop
    // at their limits in the same drag.
    drag (1, -2000.0f, -2000.0f);
    EXPECT_FLOAT_EQ (attribute (1, CurveEq::Freq), 20.0f);
    EXPECT_FLOAT_EQ (attribute (1, CurveEq::Gain), 24.0f);

    drag (1, 4000.0f, 4000.0f);
    EXPECT_FLOAT_EQ (attribute (1, CurveEq::Freq), 20000.0f);
    EXPECT_FLOAT_EQ (attribute (1, CurveEq::Gain), -24.0f);

    // A drag to the middle lands within one pixel's worth of the mapping.
    auto* h = overlay->getHandle (1);
    // Column 261 is 632 Hz and row 162 is 0 dB.
    const auto target = juce::Point<float> ((float) expectedX (632.0), 12.0f + graphHeight / 2.0f);
    // The distance is measured from where the handle is now, so this also needs the handle to have
    // followed the band to the corner in the drag before.
    drag (1, target.x - h->getBounds().getCentreX(), target.y - h->getBounds().getCentreY());
    // One column multiplies the frequency by 1000^(1/495), about 1.014, or roughly 9 Hz at 632 Hz.
    // The error is therefore compared as a logarithm, with 1 % to spare for rounding.
    const auto pixelRatio = std::pow (1000.0, 1.0 / (graphWidth - 5));
    EXPECT_NEAR (std::log (attribute (1, CurveEq::Freq) / 632.0), 0.0, std::log (pixelRatio) * 1.01);
    // One row is worth 48 / 300 = 0.16 dB.
    EXPECT_NEAR (attribute (1, CurveEq::Gain), 0.0, 48.0 / graphHeight);
    EXPECT_EQ (overlay->getSelectedBand(), -1) << "no band stays selected after a release";
}

TEST_F (OverlayFixture, ShiftDragAndWheelKeepQInsideTheirLimitsAndFollowTheGainsSign)
{
    auto* h = overlay->getHandle (2); // gain below 0 dB
    const juce::Point<float> centre (12.0f, 12.0f);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    h->mouseDown (eventAt (*h, centre, centre));
    // The three drags belong to one gesture: each distance counts from the same press, not from
    // the drag before it.
    h->mouseDrag (eventAt (*h, centre + juce::Point<float> (0.0f, 40.0f), centre, shift, true));
    EXPECT_LT (attribute (2, CurveEq::Q), 1.0f) << "a negative gain: down lowers Q";
    h->mouseDrag (eventAt (*h, centre + juce::Point<float> (0.0f, 100000.0f), centre, shift, true));
    // Shift-drag keeps Q within 0.3 to 9, while the wheel further down has its own limits of 0.1
    // and 8.
    EXPECT_NEAR (attribute (2, CurveEq::Q), 0.3f, 1e-4f);
    h->mouseDrag (eventAt (*h, centre + juce::Point<float> (0.0f, -100000.0f), centre, shift, true));
    EXPECT_NEAR (attribute (2, CurveEq::Q), 9.0f, 1e-4f);
    h->mouseUp (eventAt (*h, centre, centre));

    // The Q range puts 1.0 in its middle.
    overlay->setBandAttribute (CurveEq::Q, 2, 1.0f);
    h->mouseDown (eventAt (*h, centre, centre));
    // A shift-drag of no distance still writes Q, so the value must survive the way into the
    // drag's range and back unchanged.
    h->mouseDrag (eventAt (*h, centre, centre, shift, true));
    EXPECT_NEAR (attribute (2, CurveEq::Q), 1.0f, 1e-4f);
    h->mouseUp (eventAt (*h, centre, centre));

    // The braces set the other wheel fields to zero or false, so only deltaY acts.
    juce::MouseWheelDetails up {};
    up.deltaY = 0.5f;
    overlay->setBandAttribute (CurveEq::Q, 2, 1.0f);
    h->mouseWheelMove (eventAt (*h, centre, centre), up);
    EXPECT_NEAR (attribute (2, CurveEq::Q), 1.3f, 1e-5f) << "negative gain: up raises, at most 30 %";

    auto* positive = overlay->getHandle (1);
    overlay->setBandAttribute (CurveEq::Q, 1, 1.0f);
    positive->mouseWheelMove (eventAt (*positive, centre, centre), up);
    EXPECT_NEAR (attribute (1, CurveEq::Q), 0.7f, 1e-5f) << "positive gain: up lowers";

    // From 1.3, steps of 30 % pass 8 at the seventh (1.3^8 is about 8.16). The remaining turns
    // show that Q stays at the limit.
    for (int i = 0; i < 40; ++i)
        h->mouseWheelMove (eventAt (*h, centre, centre), up);
    EXPECT_FLOAT_EQ (attribute (2, CurveEq::Q), 8.0f);

    // The same variable now turns the wheel down, in spite of its name.
    up.deltaY = -0.5f;
    for (int i = 0; i < 40; ++i)
        h->mouseWheelMove (eventAt (*h, centre, centre), up);
    EXPECT_NEAR (attribute (2, CurveEq::Q), 0.1f, 1e-6f);
}

TEST_F (OverlayFixture, ClicksAddClampedBandsAndUndoBringsARemovedBandBackLast)
{
    // Without an undo manager there would be nothing to bring the removed band back.
    overlay->setUndoManager (mc.getControlUndoManager());

    // A click at the very left margin: the band's frequency is kept at 20 Hz.
    overlay->mouseDown (eventAt (*overlay, { 0.0f, 12.0f + graphHeight / 2.0f }, { 0.0f, 12.0f + graphHeight / 2.0f }));
    // The click hit the overlay and not a handle, so a band is appended as number 3. Column 0 lies
    // left of the graph, where the mapping would give about 16 Hz.
    ASSERT_EQ (eq->getNumFilterBands(), 4);
    EXPECT_FLOAT_EQ (attribute (3, CurveEq::Freq), 20.0f);

    // Remove band 1 (a high shelf with Q 2, disabled) through its menu; undo appends it.
    overlay->setBandAttribute (CurveEq::Type, 1, 3.0f);
    overlay->setBandAttribute (CurveEq::Q, 1, 2.0f);
    // Type, Q and Enabled are set to values a new band does not have, so an undo that merely added
    // a new band would fail below.
    overlay->setBandAttribute (CurveEq::Enabled, 1, 0.0f);
    // Separates the removal from the click and the edits before it, so that one undo takes back
    // the removal alone.
    mc.getControlUndoManager()->beginNewTransaction();
    // 9000 is the band menu's delete item, and the second argument is the band it applies to.
    overlay->popupMenuAction (9000, 1);
    ASSERT_EQ (eq->getNumFilterBands(), 3);
    // The bands behind the removed one move up, so the 20000 Hz band is now number 1. Band numbers
    // noted before a removal no longer fit.
    EXPECT_FLOAT_EQ (attribute (1, CurveEq::Freq), 20000.0f);

    // JUCE opens the new transaction only with the next action, so undo() still meets the removal.
    mc.getControlUndoManager()->beginNewTransaction();
    ASSERT_TRUE (mc.getControlUndoManager()->undo());
    ASSERT_EQ (eq->getNumFilterBands(), 4);
    EXPECT_FLOAT_EQ (attribute (3, CurveEq::Type), 3.0f) << "the band comes back as the last one";
    EXPECT_FLOAT_EQ (attribute (3, CurveEq::Q), 2.0f);
    EXPECT_FLOAT_EQ (attribute (3, CurveEq::Enabled), 0.0f);
    // The list now reads 20, 20000, 20 and 632 Hz.
    EXPECT_NEAR (attribute (3, CurveEq::Freq), 632.0f, 0.01f);

    // "Delete all bands", then on an empty EQ it does nothing.
    overlay->popupMenuAction (1, -1);
    // In the overlay's own menu 1 deletes all bands; -1 stands for no band.
    EXPECT_EQ (eq->getNumFilterBands(), 0);
    overlay->popupMenuAction (1, -1);
    EXPECT_EQ (eq->getNumFilterBands(), 0);
}

TEST_F (OverlayFixture, MenusOfferWhatTheSettingsAllow)
{
    struct Case { int mode; bool resizing; juce::Array<int> items; };
    // Item 1 depends on resizing being allowed, item 2 is offered only in mode 0, and item 3 is
    // there in every case.
    const Case cases[] = { { 0, true, { 1, 2, 3 } }, { 1, true, { 1, 3 } }, { 2, false, { 3 } } };

    for (const auto& c : cases)
    {
        overlay->setSpectrumAnalyserMode (c.mode);
        overlay->setAllowFilterResizing (c.resizing);
        juce::PopupMenu m;
        overlay->fillPopupMenu (m, -1);
        juce::Array<int> ids;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            if (it.getItem().itemID != 0)
                ids.add (it.getItem().itemID);
        EXPECT_EQ (ids, c.items) << c.mode;
        // Only mode 2 hides the analyser; mode 1 keeps it visible and just drops item 2.
        EXPECT_EQ (overlay->getFFTDisplay().isVisible(), c.mode != 2);
    }

    // The last case switched resizing off, so it is allowed again before the band menu is filled.
    overlay->setAllowFilterResizing (true);
    juce::PopupMenu band;
    overlay->fillPopupMenu (band, 1);
    juce::Array<int> ids;
    int ticked = -1;
    for (juce::PopupMenu::MenuItemIterator it (band); it.next();)
    {
        if (it.getItem().itemID == 0)
            continue;
        ids.add (it.getItem().itemID);
        // The filter types take the ids 8000 + type, and the ticked one is the band's present
        // type.
        if (it.getItem().isTicked && it.getItem().itemID >= 8000 && it.getItem().itemID < 9000)
            ticked = it.getItem().itemID;
    }
    // The comparison covers the order of the items as well as the ids.
    EXPECT_EQ (ids, juce::Array<int> ({ 9000, 10000, 8000, 8001, 8002, 8003, 8004, 3 }));
    EXPECT_EQ (ticked, 8004) << "a new band is a peak";

    // A right press opens the band's menu; a choice of type lands on the band.
    menuAnswer = 8001;
    auto* h = overlay->getHandle (0);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // The menu runner answers inside mouseDown, so the choice has been applied when the call
    // returns: 8001 - 8000 sets type 1.
    h->mouseDown (eventAt (*h, { 12.0f, 12.0f }, { 12.0f, 12.0f }, right));
    EXPECT_FLOAT_EQ (attribute (0, CurveEq::Type), 1.0f);
    // The flag must be cleared once the menu has returned.
    EXPECT_FALSE (h->menuOpen);
}

TEST_F (OverlayFixture, ValuesThatAreNoNumbersNeverReachTheEq)
{
    const float before = attribute (1, CurveEq::Freq);
    overlay->setBandAttribute (CurveEq::Freq, 1, std::numeric_limits<float>::quiet_NaN());
    overlay->setBandAttribute (CurveEq::Gain, 1, std::numeric_limits<float>::infinity());
    // There are only three bands, so band 7 has to be ignored and not written past the end of the
    // list.
    overlay->setBandAttribute (CurveEq::Freq, 7, 100.0f);
    EXPECT_FLOAT_EQ (attribute (1, CurveEq::Freq), before);
    EXPECT_TRUE (std::isfinite (attribute (1, CurveEq::Gain)));

    // A graph of no size: drags and clicks still write finite values only.
    overlay->setSize (0, 0);
    // Turning pixels into a frequency or gain divides by the graph's size, which can give infinity
    // or NaN when there is none.
    drag (0, 5.0f, 5.0f);
    EXPECT_TRUE (std::isfinite (attribute (0, CurveEq::Freq)));
    EXPECT_TRUE (std::isfinite (attribute (0, CurveEq::Gain)));
    overlay->mouseDown (eventAt (*overlay, { 3.0f, 3.0f }, { 3.0f, 3.0f }));
    // The loop asks for the present count, so a band added by the click is checked too.
    for (int i = 0; i < eq->getNumFilterBands(); ++i)
        EXPECT_TRUE (std::isfinite (attribute (i, CurveEq::Freq)) && std::isfinite (attribute (i, CurveEq::Gain)));
}

TEST_F (OverlayFixture, BandSelectedIsSentOnlyForRealBands)
{
    juce::StringArray messages;
    // The macro lets the broadcaster refer to the owner weakly, without keeping it alive.
    struct Owner
    {
        JUCE_DECLARE_WEAK_REFERENCEABLE (Owner)
    } owner;
    eq->eqBroadcaster.addListener (owner, [&messages] (Owner&, const juce::String& type, const juce::var& v)
    {
        // The broadcaster can carry other messages, which would upset the comparison below.
        if (type == "BandSelected")
            messages.add (v.toString());
    }, false);

    // Sent synchronously, so the message is in the list before the next line runs and no pumping
    // is needed.
    overlay->selectBand (2, juce::sendNotificationSync);
    overlay->selectBand (-1, juce::sendNotificationSync);
    EXPECT_EQ (messages, juce::StringArray ({ "2" }));
    // Selecting -1 sends nothing but still clears the selection.
    EXPECT_FALSE (overlay->getHandle (2)->isSelected());
    eq->eqBroadcaster.removeListener (owner);
}

} // namespace filter_drag_overlay_tests

namespace filter_drag_overlay_tests
{

TEST_F (OverlayFixture, ThePanelBuildsTheOverlayWithItsSettings)
{
    // The tile creates the panel by its type name, so the registration has to come first.
    FilterDragOverlay::Panel::registerWithFloatingTiles();
    FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type":"DraggableFilterPanel","ProcessorId":"EQ","GainRange":12,
        "AllowDynamicSpectrumAnalyser":2,"UseUndoManager":true,"AllowContextMenu":false})"));
    tile.setSize (400, 300);

    auto* panel = dynamic_cast<FilterDragOverlay::Panel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    auto* o = panel->getOverlay();
    ASSERT_NE (o, nullptr);
    EXPECT_DOUBLE_EQ (o->getGainRange(), 12.0);
    // The analyser setting of 2 in the layout is the mode that hides the display.
    EXPECT_FALSE (o->getFFTDisplay().isVisible());

    const auto written = panel->toDynamicObject();
    EXPECT_DOUBLE_EQ ((double) written["GainRange"], 12.0);
    EXPECT_TRUE ((bool) written["UseUndoManager"]);
    EXPECT_FALSE (written.hasProperty ("AllowFilterResizing")) << "defaults are left out";

    // The gain range is limited to 1 .. 36.
    panel->fromDynamicObject (juce::JSON::parse (R"({"ProcessorId":"EQ","GainRange":1000})"));
    // The overlay is fetched again after the settings are loaded, as the pointer o dates from
    // before.
    EXPECT_DOUBLE_EQ (panel->getOverlay()->getGainRange(), 36.0);

    // The factory's functions are static and outlast this test, so the entry is cleared here.
    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (FilterDragOverlay::Panel::getPanelId(), nullptr);
}
} // namespace filter_drag_overlay_tests

namespace filter_drag_overlay_tests
{
/** Records every handle the overlay asks its look-and-feel to draw. */
struct HandleRecordingLook : public juce::LookAndFeel_V3,
                             public FilterDragOverlay::LookAndFeelMethods
{
    // One draw request. The drag data is copied, so it can be checked after painting; the
    // component pointer is only compared.
    struct Call
    {
        juce::Component* overlay;
        int index;
        juce::Rectangle<float> area;
        FilterDragOverlay::DragData state;
    };

    // Draws nothing: the test is about what is asked for and in which order.
    void drawFilterDragHandle (juce::Graphics&, juce::Component& o, int index, juce::Rectangle<float> area,
                               const FilterDragOverlay::DragData& d) override
    {
        calls.push_back ({ &o, index, area, d });
    }

    std::vector<Call> calls;
};

TEST_F (OverlayFixture, HandlesAreDrawnThroughTheLookAndFeelIdleOnesFirstAndTheSelectedOneLast)
{
    HandleRecordingLook look;
    // The look lives on this test's stack and the overlay only points to it.
    overlay->setLookAndFeel (&look);
    overlay->selectBand (1, juce::dontSendNotification);

    juce::Image img (juce::Image::ARGB, overlay->getWidth(), overlay->getHeight(), true);
    juce::Graphics g (img);
    // Paints the overlay and its children straight into the image, with no window, so all calls
    // are recorded when it returns.
    overlay->paintEntireComponent (g, false);
    // Reset before the first assertion, because a failing ASSERT leaves the test at once and the
    // look would be destroyed while still in use.
    overlay->setLookAndFeel (nullptr);

    ASSERT_EQ (look.calls.size(), 3u);
    // The idle handles come in band order, then the selected band 1, which so ends up on top where
    // handles overlap.
    const int expectedOrder[] = { 0, 2, 1 };

    for (size_t i = 0; i < look.calls.size(); ++i)
    {
        const auto& c = look.calls[i];
        SCOPED_TRACE (c.index);
        EXPECT_EQ (c.index, expectedOrder[i]);
        EXPECT_EQ (c.overlay, overlay.get());
        // The area is in the overlay's coordinates, as the bounds of a child are, and not local to
        // the handle.
        EXPECT_EQ (c.area, overlay->getHandle (c.index)->getBounds().toFloat());
        EXPECT_EQ (c.state.selected, c.index == 1);
        EXPECT_FLOAT_EQ ((float) c.state.frequency, attribute (c.index, CurveEq::Freq));
        // The gain handed to the look is in dB, the same unit as the EQ's attribute.
        EXPECT_FLOAT_EQ ((float) c.state.gain, attribute (c.index, CurveEq::Gain));
    }
}
// A layout read from JSON can give the gain range as text. JUCE's number reader sums an
// exponent's digits in an int, so "1e4294967306" sets what the text "0" sets (an unsafe
// text is 0), never the wrapped sum.
TEST_F (OverlayFixture, AGainRangeTextWithAHugeExponentActsAsTheTextZero)
{
    FilterDragOverlay::Panel::registerWithFloatingTiles();
    FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type":"DraggableFilterPanel","ProcessorId":"EQ"})"));
    tile.setSize (400, 300);
    auto* panel = dynamic_cast<FilterDragOverlay::Panel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);

    // The added quotes make the range arrive as a string. The overlay is asked for anew after
    // every load.
    auto rangeWith = [&] (const char* text)
    {
        panel->fromDynamicObject (juce::JSON::parse (juce::String (R"({"ProcessorId":"EQ","GainRange":")") + text + "\"}"));
        return panel->getOverlay()->getGainRange();
    };

    EXPECT_EQ (rangeWith ("1e4294967306"), rangeWith ("0"));
    // Shows that texts are really read; otherwise the equality above would also hold if every text
    // were ignored.
    EXPECT_DOUBLE_EQ (rangeWith ("12"), 12.0) << "a plain text still reads";

    FloatingTileContent::Factory::setCreateFunctionOfHigherArea (FilterDragOverlay::Panel::getPanelId(), nullptr);
}

} // namespace filter_drag_overlay_tests
