// The in-place range editor over a knob, driven with synthetic mouse events: skew drags
// (against a Python model of the skew rules), edge drags with their 0.05 gap and Ctrl quarter
// steps, typed numbers and the refusal of broken ranges, one undo step per edit, the fades and
// the dismissal on a fake clock, the zoom back, the menu and a saved preset that reaches the
// presets file.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/RangeComponent.h"
#include "core/main_controller/PresetHandler.h"
#include "quor_test/DecimalCommaLocale.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nodeflow::graphtest
{
namespace
{
// Builds an event on `c` with the pointer at `p` and the button pressed at `down`. The last
// argument marks it as dragged when the two differ, and the five zeros are pen pressure and
// angles.
juce::MouseEvent mouse (juce::Component& c, juce::Point<float> p, juce::Point<float> down, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, p != down);
}

/** A knob of g1's "Gain" (0..1) and a range editor over it. */
struct RangeEditor : public ::testing::Test
{
    void SetUp() override
    {
        refusals.clear();
        // The hook is static and its lambda holds `this`, so TearDown has to reset it; a later
        // refusal would otherwise call into a fixture that is gone.
        RangeComponent::showRefusal = [this] (const juce::String& m) { refusals.add (m); };
        t = std::make_unique<TestNetwork>();
        auto pt = tree();
        // The range is written without an undo manager, so every test starts from 0..1 and skew 1
        // with nothing of this in the history.
        pt.setProperty (ids::MinValue, 0.0, nullptr);
        pt.setProperty (ids::MaxValue, 1.0, nullptr);
        pt.setProperty (ids::SkewFactor, 1.0, nullptr);
        knob = std::make_unique<ParameterSlider> (t->node ("g1"), 0);
        parent.addAndMakeVisible (*knob);
        // The knob gets its size before the editor is made over it, because the drag distances in
        // the tests are measured in the editor's areas.
        knob->setBounds (0, 0, 128, 48);
        // The knob's range is set directly, so the setup does not have to wait for the tree's
        // change to arrive through the message queue.
        knob->setNormalisableRange ({ 0.0, 1.0 });
        editor = std::make_unique<RangeComponent> (*knob, true);
        // From here on time stands still unless a test adds to `now`. The constructor has already
        // run by then, so it used the default clock.
        editor->clock = [this] { return now; };
        t->network->getUndoManager()->clearUndoHistory();
    }

    void TearDown() override { RangeComponent::showRefusal = nullptr; }

    // Gives a handle to the live parameter tree of g1, not a copy; a test that wants the old state
    // has to copy it.
    juce::ValueTree tree() const { return t->node ("g1")->getValueTree().getChildWithName (ids::Parameters).getChild (0); }

    // One whole gesture: press, a single move and release. All three events carry `from` as the
    // press position, so the editor measures the full distance from there. `extra` adds modifier
    // keys to the left button.
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys extra = {})
    {
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
        editor->mouseDown (mouse (*editor, from, from, mods));
        editor->mouseDrag (mouse (*editor, to, from, mods));
        editor->mouseUp (mouse (*editor, to, from, mods));
    }

    std::unique_ptr<TestNetwork> t;
    juce::Component parent;
    std::unique_ptr<ParameterSlider> knob;
    std::unique_ptr<RangeComponent> editor;
    juce::StringArray refusals;
    juce::uint32 now = 1000;
};

TEST_F (RangeEditor, SkewDragsFollowThePythonModelAndAreOneUndoStepEach)
{
    const auto area = editor->getRangeArea();
    ASSERT_EQ (area, juce::Rectangle<float> (3, 0, 122, 30));
    const auto bar = editor->getBarArea (true);
    const auto body = juce::Point<float> (bar.getCentreX(), bar.getCentreY());
    ASSERT_EQ (editor->getZone (body), RangeComponent::Zone::Skew);
    // Two pixels inside the bar's ends already belong to the edge zones, the middle belongs to the
    // skew, and a point outside the editor to none.
    EXPECT_EQ (editor->getZone ({ bar.getX() + 2, body.y }), RangeComponent::Zone::Min);
    EXPECT_EQ (editor->getZone ({ bar.getRight() - 2, body.y }), RangeComponent::Zone::Max);
    EXPECT_EQ (editor->getZone ({ -5, 5 }), RangeComponent::Zone::None);

    // The drags build on each other. Up by 30, one bar height, doubles the skew to 2; 15 more
    // gives 2.83, 15 down returns to 2, 30 down to 1 and 60 down to 0.25. The last would give
    // about 0.000024 and is held at 0.001.
    const std::vector<int> moves { -30, -15, 15, 30, 60, 400 };
    // The model's h of 30 is the height of the range area asserted above, so a new layout has to
    // change both. repr prints each number in full, which the tolerance of 1e-9 needs.
    juce::String script = "import math\nh = 30.0\nskew = 1.0\nfor dy in [" + juce::StringArray ([&] {
        juce::StringArray s; for (auto m : moves) s.add (juce::String (m)); return s; }()).joinIntoString (",")
                          + "]:\n    skew = max(0.001, skew * 2 ** (-dy / h))\n    print(repr(skew))\n";
    juce::String output;
    ASSERT_EQ (quor::test::runProgram ({ "python3", "-c", script }, &output), 0) << output;
    const auto expected = juce::StringArray::fromLines (output.trim());
    ASSERT_EQ (expected.size(), (int) moves.size());

    auto* um = t->network->getUndoManager();
    for (size_t i = 0; i < moves.size(); ++i)
    {
        // A positive distance moves the pointer down, which lowers the skew.
        drag (body, body.translated (0, (float) moves[i]));
        EXPECT_NEAR (editor->getCurrentSkew(), expected[(int) i].getDoubleValue(), 1e-9) << "dy " << moves[i];
        EXPECT_NEAR ((double) tree()[ids::SkewFactor], expected[(int) i].getDoubleValue(), 1e-9) << "stored";
    }

    EXPECT_DOUBLE_EQ (editor->getCurrentSkew(), 0.001) << "the floor";
    ASSERT_TRUE (um->undo());
    // Index 4 is the state after the fifth drag, 0.25. If a drag stored its steps one by one, a
    // single undo would not get back there.
    EXPECT_NEAR ((double) tree()[ids::SkewFactor], expected[4].getDoubleValue(), 1e-9) << "one drag, one step";
}

TEST_F (RangeEditor, EdgeDragsKeepTheirGapStepInQuartersAndZoomBack)
{
    const auto bar = editor->getBarArea (true);
    const auto y = bar.getCentreY();
    const auto w = editor->getRangeArea().getWidth();

    // The minimum dragged past the maximum stops 0.05 below it.
    drag ({ bar.getX() + 1, y }, { bar.getX() + 1 + w * 2.0f, y });
    EXPECT_NEAR ((double) tree()[ids::MinValue], 0.95, 1e-9);
    EXPECT_NEAR ((double) tree()[ids::MaxValue], 1.0, 1e-9);

    // The zoom back: x 0.7 per tick until the bar is whole again, then the timer stops.
    ASSERT_TRUE (editor->isTicking());
    // The count bounds the loop, so a zoom that does not settle fails the checks below instead of
    // hanging the test.
    for (int i = 0; i < 40 && editor->isTicking(); ++i)
        editor->tick();
    EXPECT_EQ (editor->getSpan(), juce::Range<double> (0.0, 1.0));
    EXPECT_FALSE (editor->isTicking());

    // Ctrl: a drag of 0.3 of the area moves the maximum by a quarter of the span.
    knob->setNormalisableRange ({ 0.0, 1.0 });
    InvertibleParameterRange whole (0.0, 1.0);
    editor->applyRange (whole, true);
    const auto right = editor->getBarArea (true).getRight() - 1;
    // Without Ctrl a drag of 0.3 would leave the maximum at 0.7; with Ctrl it lands on the quarter
    // at 0.75.
    drag ({ right, y }, { right - w * 0.3f, y }, juce::ModifierKeys::ctrlModifier);
    EXPECT_NEAR ((double) tree()[ids::MaxValue], 0.75, 1e-9);
    for (int i = 0; i < 40 && editor->isTicking(); ++i)
        editor->tick();
    // After the zoom the full bar stands for 0..0.75, so its right edge is back at `right` and the
    // next drag can start from the same point.
    ASSERT_EQ (editor->getSpan(), juce::Range<double> (0.0, 1.0)) << "the bar stands for 0..0.75 now";
    drag ({ right, y }, { right - 36.0f, y });
    // The drag is 36 of 122 px, or 0.295 of the bar, and the bar now spans 0.75. The new maximum
    // is therefore about 0.529 and not 0.705.
    EXPECT_NEAR ((double) tree()[ids::MaxValue], 0.75 * (1.0 - 36.0 / w), 1e-9) << "without Ctrl the exact fraction";
}

TEST_F (RangeEditor, TypedNumbersApplyOrAreRefusedAndTheOldRangeStays)
{
    // A typed middle of 0.25 on 0..1 gives the skew ln 0.5 / ln 0.25 = 0.5.
    ASSERT_TRUE (editor->applyText (RangeComponent::Zone::Skew, "0.25").wasOk());
    EXPECT_NEAR ((double) tree()[ids::SkewFactor], 0.5, 1e-12);
    EXPECT_NEAR (RangeComponent::getSkewForMiddle (0.25, 0.0, 1.0), std::log (0.5) / std::log (0.25), 1e-15);
    ASSERT_TRUE (t->network->getUndoManager()->undo());
    EXPECT_NEAR ((double) tree()[ids::SkewFactor], 1.0, 1e-12);

    // A real copy is needed here: a second handle would follow the changes and compare equal to
    // itself.
    const auto before = tree().createCopy();
    struct Case { RangeComponent::Zone zone; const char* text; };
    // The table holds texts that are no number, one too large for a double, limits equal to or
    // beyond the opposite limit, and middles on or outside the range. The order matters, as
    // refusals[4] below is the message for the minimum typed as "1".
    for (const auto& c : { Case { RangeComponent::Zone::Min, "nan" }, Case { RangeComponent::Zone::Max, "1e309" }, Case { RangeComponent::Zone::Min, "" },
                           Case { RangeComponent::Zone::Max, "5-1" }, Case { RangeComponent::Zone::Min, "1" }, Case { RangeComponent::Zone::Min, "3" },
                           Case { RangeComponent::Zone::Max, "0" }, Case { RangeComponent::Zone::Max, "-2" }, Case { RangeComponent::Zone::Skew, "1.5" },
                           Case { RangeComponent::Zone::Skew, "0" }, Case { RangeComponent::Zone::Skew, "-0.5" } })
    {
        const auto result = editor->applyText (c.zone, c.text);
        EXPECT_TRUE (result.failed()) << c.text;
        // Comparing the whole tree also catches a refusal that had already changed another
        // property, such as the skew.
        EXPECT_TRUE (tree().isEquivalentTo (before)) << c.text << ": the range is unchanged";
    }
    EXPECT_EQ (refusals.size(), 11) << "every refusal tells why";
    EXPECT_TRUE (refusals[4].contains ("below the maximum")) << refusals[4];

    // Values outside the old range are fine as long as the minimum stays below the maximum, so the
    // range can grow on both sides.
    ASSERT_TRUE (editor->applyText (RangeComponent::Zone::Max, "4").wasOk());
    EXPECT_EQ ((double) tree()[ids::MaxValue], 4.0);
    ASSERT_TRUE (editor->applyText (RangeComponent::Zone::Min, "-1").wasOk());
    EXPECT_EQ ((double) tree()[ids::MinValue], -1.0);
}

// Under a host's locale with a decimal comma (de_DE.UTF-8) a typed "0.25" is the number it is
// under the "C" locale: the check read it with std::strtod, which stops at the point there,
// and refused it as no number.
TEST_F (RangeEditor, TypedNumbersReadAsUnderTheCLocaleUnderADecimalComma)
{
    // The locale is switched only while this object lives, so it has to stay in scope to the end
    // of the test.
    const quor::test::ScopedDecimalCommaLocale decimalComma;

    // A machine without such a locale cannot show the difference, so the test is skipped there
    // instead of passing for no reason.
    if (! decimalComma.wasSwitched())
        GTEST_SKIP() << decimalComma.getProblem();

    ASSERT_TRUE (editor->applyText (RangeComponent::Zone::Skew, "0.25").wasOk()) << refusals.joinIntoString ("; ");
    EXPECT_NEAR ((double) tree()[ids::SkewFactor], 0.5, 1e-12);
    // A unit after the number is accepted, unlike the "5-1" of the test before. The value must
    // still keep its decimals.
    ASSERT_TRUE (editor->applyText (RangeComponent::Zone::Max, "0.75 dB").wasOk()) << refusals.joinIntoString ("; ");
    EXPECT_EQ ((double) tree()[ids::MaxValue], 0.75);
    // The overflow check has to hold under this locale too, and the maximum stays at the last
    // accepted number.
    EXPECT_TRUE (editor->applyText (RangeComponent::Zone::Max, "1.5e309").failed());
    EXPECT_EQ ((double) tree()[ids::MaxValue], 0.75);
}

TEST_F (RangeEditor, FadesAndTheDismissalWaitRunOnTheClock)
{
    // Construction ran one step: 0.15; six more reach 1 and stop.
    EXPECT_FLOAT_EQ (editor->getFadeAlpha(), 0.15f);
    // Seven steps of 0.15 would add up to 1.05, so the last one has to stop at 1, where the timer
    // ends as well.
    for (int i = 0; i < 6; ++i)
        editor->tick();
    EXPECT_FLOAT_EQ (editor->getFadeAlpha(), 1.0f);
    EXPECT_FALSE (editor->isTicking());

    // The pointer leaves: nothing for 500 ms, then the fade out to the dismissal.
    editor->mouseExit (mouse (*editor, { -1, -1 }, { -1, -1 }, {}));
    EXPECT_TRUE (editor->isTicking());
    now += 400;
    editor->tick();
    EXPECT_FLOAT_EQ (editor->getFadeAlpha(), 1.0f);
    // 400 and 101 make 501 ms since the pointer left, just past the wait of 500.
    now += 101;
    editor->tick();
    // The clock stands still here: once the wait is over, the fade moves on with each tick alone.
    for (int i = 0; i < 20 && ! editor->isDismissed(); ++i)
        editor->tick();
    EXPECT_TRUE (editor->isDismissed());
    EXPECT_LT (editor->getFadeAlpha(), 0.1f);

    // Coming back in time cancels the wait.
    RangeComponent sticky (*knob, true);
    sticky.clock = [this] { return now; };
    for (int i = 0; i < 6; ++i)
        sticky.tick();
    sticky.mouseExit (mouse (sticky, { -1, -1 }, { -1, -1 }, {}));
    sticky.mouseEnter (mouse (sticky, { 5, 5 }, { 5, 5 }, {}));
    EXPECT_FALSE (sticky.isTicking());
    now += 5000;
    // Long after the wait would have ended, a stray tick must not start the fade, so mouseEnter
    // has to drop the wait and not just stop the timer.
    sticky.tick();
    EXPECT_FALSE (sticky.isDismissed());
}

TEST_F (RangeEditor, TheMenuOffersItsItemsAndASavedPresetReachesTheFile)
{
    // Declared before the editor and the preset lists, so it outlives them and the presets file is
    // handled within its lifetime.
    quor::test::TemporaryAppData appData;
    RangeComponent withPresets (*knob, false);

    std::map<int, std::pair<juce::String, bool>> items;
    // Goes down into submenus and notes text and enabled state by id. It has to be a std::function
    // with a name, because a lambda cannot call itself through `auto`.
    std::function<void (const juce::PopupMenu&)> collect = [&] (const juce::PopupMenu& m) {
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            const auto& item = it.getItem();
            if (item.subMenu != nullptr)
                collect (*item.subMenu);
            else if (item.itemID != 0)
                items[item.itemID] = { item.text, item.isEnabled };
        }
    };
    collect (withPresets.createMenu());
    for (auto [id, text] : std::vector<std::pair<int, const char*>> { { 1, "Make sticky" }, { 3, "Save Range Preset" }, { 4, "Reset Range" },
                                                                     { 6, "Reset skew" }, { 5, "Invert range" }, { 7, "Copy range to source" },
                                                                     { 8, "Set as default value" } })
        EXPECT_EQ (items[id].first, text) << id;
    // The skew is still 1 and nothing drives the knob, so these two items are listed but cannot be
    // chosen.
    EXPECT_FALSE (items[6].second) << "no skew to reset";
    EXPECT_FALSE (items[7].second) << "no connection";
    EXPECT_TRUE (items.count (9001) == 1) << "the presets from 9001";

    // Invert, then reset; the default value takes the value.
    withPresets.handleMenuResult (5);
    EXPECT_TRUE (InvertibleParameterRange::isInvertedInTree (tree()));
    withPresets.handleMenuResult (4);
    EXPECT_FALSE (InvertibleParameterRange::isInvertedInTree (tree()));
    // The value is set in the tree directly, and item 8 has to copy that number into the default
    // value.
    tree().setProperty (ids::Value, 0.3, nullptr);
    withPresets.handleMenuResult (8);
    EXPECT_EQ ((double) tree()[ids::DefaultValue], 0.3);

    // A saved preset is written to the presets file, which xmllint accepts.
    withPresets.applyText (RangeComponent::Zone::Max, "4");
    // The hook answers the question for a name, which would otherwise wait for a user. The
    // previous function is kept and put back right after the save, so other tests are not
    // affected.
    const auto previous = quor::PresetHandler::setNameFunction ([] (const juce::String&, const juce::String&, const juce::String&) { return juce::String ("MyRange"); });
    withPresets.handleMenuResult (3);
    quor::PresetHandler::setNameFunction (previous);

    const auto file = RangePresets::getPresetFile();
    ASSERT_TRUE (file.existsAsFile());
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Ranges");
    auto* saved = xml->getChildByAttribute ("ID", "MyRange");
    ASSERT_NE (saved, nullptr) << file.loadFileAsString();
    EXPECT_EQ (saved->getDoubleAttribute ("MaxValue"), 4.0);
    // xmllint is an extra check and is left out where it is not installed; the parsing above has
    // already read the file once.
    if (quor::test::isProgramAvailable ({ "xmllint", "--version" }))
    {
        EXPECT_EQ (quor::test::runProgram ({ "xmllint", "--noout", file.getFullPathName() }), 0);
    }

    // A new list has to load the preset from the file, as it shares no object with the editor that
    // saved it.
    RangePresets reread;
    bool found = false;
    for (const auto& p : reread.getPresets())
        found = found || p.name == "MyRange";
    EXPECT_TRUE (found) << "offered again next time";
}

} // namespace
} // namespace nodeflow::graphtest

namespace nodeflow::graphtest
{
namespace
{
/** Two knobs (g1 and g2 "Gain") side by side in one parent, without editors. */
/** Runs the fade-in to its end so the editor is idle (zone texts show only then). */
void settle (RangeComponent& editor)
{
    // The bound of 100 ticks turns a timer that does not stop into a failed check in the caller
    // instead of an endless loop.
    for (int i = 0; i < 100 && editor.isTicking(); ++i)
        editor.tick();
}

// Calls paint() directly on a cleared, transparent image, so the alpha of a pixel shows how
// strongly the editor itself painted there. Child components are not drawn this way.
juce::Image render (RangeComponent& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

// The tolerance of 12 per channel lets slightly blended edge pixels of the stroke count too.
bool isValueStroke (juce::Colour c) { return std::abs (c.getRed() - 0x90) < 12 && std::abs (c.getGreen() - 0x99) < 12 && std::abs (c.getBlue() - 0xaa) < 12; }
// A dash is a light grey with nearly equal channels. The value stroke's red and blue lie 26 apart,
// so its full colour is not taken for a dash.
bool isDash (juce::Colour c) { return c.getRed() > 0x70 && std::abs (c.getRed() - c.getBlue()) < 6 && std::abs (c.getRed() - c.getGreen()) < 6; }

/** Counts the value-stroke and dash pixels in a column, within 6 px of a row. */
std::pair<int, int> strokesNear (const juce::Image& image, int x, int y)
{
    int value = 0, dash = 0;
    // The rows are clamped to the image. The window of 6 px each way takes up the rounding of the
    // position and the thickness of the stroke.
    for (int yy = juce::jmax (0, y - 6); yy <= juce::jmin (image.getHeight() - 1, y + 6); ++yy)
    {
        const auto c = image.getPixelAt (x, yy);
        value += isValueStroke (c) ? 1 : 0;
        dash += isDash (c) ? 1 : 0;
    }
    return { value, dash };
}

// Sets the knob and the tree, then waits until the parameter itself reports the value, because the
// tree's change arrives there through the message queue. A failed ASSERT leaves only this helper;
// the calling test goes on.
void setParameterValue (TestNetwork& t, ParameterSlider& knob, double v)
{
    knob.setValue (v, juce::sendNotificationSync);
    auto* p = knob.getParameter();
    ASSERT_NE (p, nullptr);
    p->setValueInTree (v);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return std::abs (p->getValue() - v) < 1e-9; })) << p->getValue();
    juce::ignoreUnused (t);
}

TEST_F (RangeEditor, TheZoneTextsShowTheMiddleAndTheShownSpanOnlyWhenIdle)
{
    const auto bar = editor->getBarArea (true);
    EXPECT_EQ (editor->getZoneText (RangeComponent::Zone::Skew), "") << "fading in";
    settle (*editor);

    struct Case { double skew; const char* mid; };
    // The middle is 0.5 to the power of 1 / skew: a skew of 0.5 gives 0.5 squared, 0.25, and a
    // skew of 2 gives the square root, 0.707107.
    for (const auto& c : { Case { 1.0, "Mid: 0.5" }, Case { 0.5, "Mid: 0.25" }, Case { 2.0, "Mid: 0.707107" } })
    {
        editor->applyRange (InvertibleParameterRange (0.0, 1.0, 0.0, c.skew, false), true);
        EXPECT_EQ (editor->getZoneText (RangeComponent::Zone::Skew), c.mid) << c.skew;
    }
    editor->applyRange (InvertibleParameterRange (0.0, 1.0, 0.0, 1.0, false), true);

    // These two zones have no text even when the editor is idle, so the empty result does not come
    // from a running fade.
    for (auto z : { RangeComponent::Zone::Value, RangeComponent::Zone::None })
        EXPECT_EQ (editor->getZoneText (z), "") << (int) z;

    // The expected texts go through the knob's own formatting, so a change of its decimals or unit
    // does not break this test.
    const auto full = knob->getTextFromValue (0.0) + " - " + knob->getTextFromValue (1.0);
    EXPECT_EQ (editor->getZoneText (RangeComponent::Zone::Min), full);
    EXPECT_EQ (editor->getZoneText (RangeComponent::Zone::Max), full);

    // Mid-drag of the left edge by half the area: the text shows the span now shown.
    const auto from = juce::Point<float> (bar.getX() + 1, bar.getCentreY());
    const auto to = from.translated (editor->getRangeArea().getWidth() * 0.5f, 0);
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // The release is held back on purpose: drag() would send it at once, and the text has to be
    // read while the edge is still held.
    editor->mouseDown (mouse (*editor, from, from, mods));
    editor->mouseDrag (mouse (*editor, to, from, mods));
    EXPECT_EQ (editor->getPointerZone(), RangeComponent::Zone::Min);
    EXPECT_EQ (editor->getZoneText (RangeComponent::Zone::Min), knob->getTextFromValue (0.5) + " - " + knob->getTextFromValue (1.0));
    // Guards the check above: if the knob showed both numbers alike, the text would prove nothing
    // about the drag.
    EXPECT_NE (knob->getTextFromValue (0.5), knob->getTextFromValue (0.0));
    editor->mouseUp (mouse (*editor, to, from, mods));
    EXPECT_TRUE (editor->isTicking());
    EXPECT_EQ (editor->getZoneText (RangeComponent::Zone::Min), "") << "zooming back";
}

TEST_F (RangeEditor, TheCurveIsDashedWholeAndSolidUpToTheValue)
{
    settle (*editor);
    const auto target = editor->getBarArea (false).reduced (2.0f);

    // (inverted, value): the solid part reaches the value's position, mirrored when inverted;
    // a normal range rises to the right, an inverted one falls.
    struct Case { bool inverted; double value; double solidUpTo; };
    // In the inverted case the value 0.25 sits at 1 - 0.25 = 0.75 of the width, so the solid part
    // has to reach that far.
    for (const auto& c : { Case { false, 0.25, 0.25 }, Case { false, 0.75, 0.75 }, Case { true, 0.25, 0.75 } })
    {
        // The flag is set in the tree as well as in the applied range, so both agree when the
        // editor paints.
        tree().setProperty (ids::Inverted, c.inverted, nullptr);
        editor->applyRange (InvertibleParameterRange (0.0, 1.0, 0.0, 1.0, c.inverted), true);
        setParameterValue (*t, *knob, c.value);
        const auto image = render (*editor);

        int solidBefore = 0, solidAfter = 0, dashAfter = 0, gapAfter = 0;
        // Looks at one column per percent of the width and leaves out the outer 5 percent, where
        // the frame and the line ends would disturb the count.
        for (double f = 0.05; f < 0.96; f += 0.01)
        {
            const auto x = (int) std::round (target.getX() + target.getWidth() * f);
            // With a skew of 1 the curve is a straight line, so its height at any column is just
            // the fraction itself, or 1 minus it when inverted.
            const auto rise = c.inverted ? 1.0 - f : f;
            const auto y = (int) std::round (target.getBottom() - target.getHeight() * rise);
            const auto [value, dash] = strokesNear (image, x, y);

            // Columns within 0.05 of the value are not counted on either side, as the end of the
            // solid stroke is not sharp there.
            if (f < c.solidUpTo - 0.05)
                solidBefore += value > 0 ? 1 : 0;
            else if (f > c.solidUpTo + 0.05)
            {
                solidAfter += value > 0 ? 1 : 0;
                (dash > 0 ? dashAfter : gapAfter) += 1;
            }
        }

        // The number of columns expected on each side. For a value of 0.25, 15 columns lie between
        // 0.05 and 0.20 and 65 beyond 0.30; two missing ones are tolerated because of rounding.
        const auto before = (int) std::round ((c.solidUpTo - 0.1) / 0.01), after = (int) std::round ((0.9 - c.solidUpTo) / 0.01);
        EXPECT_GE (solidBefore, before - 2) << "solid up to the value, case " << c.value << (c.inverted ? " inverted" : "");
        EXPECT_EQ (solidAfter, 0) << "no solid stroke past the value";
        // Finding both a dash and a gap takes some columns past the value, so a very short rest
        // would not be judged.
        if (after > 6)
        {
            EXPECT_GT (dashAfter, 0) << "the dashed whole curve";
            EXPECT_GT (gapAfter, 0) << "with gaps";
        }

        // The far corner where the curve does not run stays the dark box.
        const auto corner = image.getPixelAt ((int) target.getX() + 3, (int) (c.inverted ? target.getBottom() - 3 : target.getY() + 3));
        EXPECT_EQ (corner.getARGB(), 0xff262626u) << "case " << c.value;
    }
}

TEST_F (RangeEditor, TheStripShowsTheZoneTextTheEdgeAndTheValueBar)
{
    settle (*editor);
    editor->handleMenuResult (1); // sticky: a move without Alt keeps it
    ASSERT_FALSE (editor->isTemporary());
    ASSERT_FALSE (editor->isTicking());
    setParameterValue (*t, *knob, 0.5);
    const auto bar = editor->getBarArea (true);
    // The strip is the bottom 24 px of the editor, the same area that the text field takes while a
    // number is typed.
    const auto stripTop = editor->getHeight() - 24;

    // Counts nearly white, nearly opaque pixels in the strip, which only the zone text can produce
    // in these images.
    const auto whiteInStrip = [&] (const juce::Image& image) {
        int n = 0;
        for (int y = stripTop; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 0xe0 && c.getRed() > 0xe0 && c.getGreen() > 0xe0 && c.getBlue() > 0xe0)
                    ++n;
        return n;
    };

    // No mouse event has reached the editor yet, so it has no zone and the first image is the
    // empty one to compare with.
    EXPECT_EQ (editor->getPointerZone(), RangeComponent::Zone::None);
    const auto away = render (*editor);
    EXPECT_EQ (whiteInStrip (away), 0) << "no text while the pointer is away";

    const auto body = juce::Point<float> (bar.getCentreX(), bar.getCentreY());
    editor->mouseMove (mouse (*editor, body, body, {}));
    ASSERT_EQ (editor->getPointerZone(), RangeComponent::Zone::Skew);
    // A lower bound is enough: the exact number of pixels depends on the font and its smoothing.
    EXPECT_GT (whiteInStrip (render (*editor)), 10) << "\"Mid: 0.5\" in white";

    // The left edge strip of the bar is lit in the text colour.
    const auto edge = juce::Point<float> (bar.getX() + 1, bar.getCentreY());
    editor->mouseMove (mouse (*editor, edge, edge, {}));
    ASSERT_EQ (editor->getPointerZone(), RangeComponent::Zone::Min);
    auto image = render (*editor);
    const auto lit = image.getPixelAt ((int) bar.getX() + 1, (int) bar.getY() + 2);
    // Only the green tint is compared, not an exact colour, because the highlight is mixed with
    // the dark box beneath it.
    EXPECT_GT (lit.getGreen(), lit.getRed() + 20) << lit.toDisplayString (true);
    EXPECT_GT (lit.getGreen(), 0x50);
    const auto right = image.getPixelAt ((int) bar.getRight() - 2, (int) bar.getY() + 2);
    EXPECT_EQ (right.getARGB(), 0xff262626u) << "the right edge stays dark";

    // Below the bar: the value zone's bar, half filled at 0.5.
    const auto below = juce::Point<float> ((float) editor->getWidth() * 0.5f, (float) stripTop + 16);
    editor->mouseMove (mouse (*editor, below, below, {}));
    ASSERT_EQ (editor->getPointerZone(), RangeComponent::Zone::Value);
    image = render (*editor);
    // The middle of the strip is 12 px below its top; 3 up and 3 down are the halves of the track,
    // so this is its centre row. The probes 6 px away lie outside it.
    const auto trackY = stripTop + 12 - 3 + 3;
    const auto filled = image.getPixelAt (20, trackY), empty = image.getPixelAt (editor->getWidth() - 20, trackY);
    // The image starts out transparent, so the alpha is the opacity used: 0.8 gives 204 for the
    // filled left half, and 0.1 gives about 25 for the rest of the track.
    EXPECT_NEAR (filled.getAlpha(), 0.8 * 255, 6) << "fill while the pointer is over";
    EXPECT_NEAR (empty.getAlpha(), 0.1 * 255, 6) << "the track";
    EXPECT_EQ (image.getPixelAt (20, trackY - 6).getAlpha(), 0) << "above the track";
    EXPECT_EQ (image.getPixelAt (20, trackY + 6).getAlpha(), 0) << "below the track";
}

// Two knobs for the first parameter of g1 and g2 in one parent. The members are destroyed from the
// bottom up: the knobs go first, then their parent, then the network they refer to.
struct KnobPair : public ::testing::Test
{
    void SetUp() override
    {
        t = std::make_unique<TestNetwork>();
        parent.setSize (400, 100);
        for (const auto* id : { "g1", "g2" })
        {
            knobs.push_back (std::make_unique<ParameterSlider> (t->node (id), 0));
            parent.addAndMakeVisible (*knobs.back());
        }
        knobs[0]->setBounds (0, 0, 128, 48);
        // The second knob is moved off the origin, so an editor placed in the knob's own
        // coordinates instead of the parent's would not match its bounds.
        knobs[1]->setBounds (150, 10, 128, 48);
        t->network->getUndoManager()->clearUndoHistory();
    }

    juce::ValueTree tree (const char* id) const { return t->node (id)->getValueTree().getChildWithName (ids::Parameters).getChild (0); }

    // A move with Alt held and no button pressed, well inside the knob and away from the range
    // button in the corner.
    void altMove (ParameterSlider& k)
    {
        const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
        k.mouseMove (mouse (k, { 60, 20 }, { 60, 20 }, alt));
    }

    std::unique_ptr<TestNetwork> t;
    juce::Component parent;
    std::vector<std::unique_ptr<ParameterSlider>> knobs;
};

TEST_F (KnobPair, TheRangeButtonSitsInTheCornerAndOpensAStickyEditorOverTheKnob)
{
    auto& k = *knobs[1];
    EXPECT_EQ (k.rangeButton.getBounds(), juce::Rectangle<int> (2, 2, 14, 14));
    EXPECT_TRUE (k.rangeButton.isVisible());
    EXPECT_EQ (k.rangeButton.getParentComponent(), &k);
    k.setSize (10, 12);
    // The button leaves 2 px on each side and is at most 14 px: 10 x 12 gives 6 x 8. A side of 3
    // would give -1 and is held at 0.
    EXPECT_EQ (k.rangeButton.getBounds(), juce::Rectangle<int> (2, 2, 6, 8)) << "small knobs get a small button";
    k.setSize (3, 3);
    EXPECT_EQ (k.rangeButton.getBounds(), juce::Rectangle<int> (2, 2, 0, 0));
    k.setBounds (150, 10, 128, 48);
    EXPECT_FLOAT_EQ (k.rangeButton.getIconAlpha(), 0.0f) << "no pointer over the knob";

    ParameterSlider::ParameterIcons icons;
    EXPECT_FALSE (icons.createPath ("range").isEmpty());
    EXPECT_FALSE (icons.createPath ("unscaled").isEmpty());
    // An unknown name gives an empty path instead of failing.
    EXPECT_TRUE (icons.createPath ("other").isEmpty());

    ASSERT_EQ (k.getRangeComponent(), nullptr);
    k.rangeButton.mouseUp (mouse (k.rangeButton, { 5, 5 }, { 5, 5 }));
    auto* first = k.getRangeComponent();
    ASSERT_NE (first, nullptr);
    EXPECT_FALSE (first->isTemporary()) << "the button opens a sticky editor";
    // The editor is a sibling of the knob, not its child, so its bounds in the parent equal the
    // knob's.
    EXPECT_EQ (first->getParentComponent(), &parent);
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (first->getBounds(), k.getBounds());

    // Alt over the knob does nothing while an editor is open; a second click replaces it.
    altMove (k);
    EXPECT_EQ (k.getRangeComponent(), first);
    // The weak reference turns null on deletion. Comparing the plain pointers would not do, as the
    // new editor may be given the address of the old one.
    juce::WeakReference<RangeComponent> old (first);
    k.rangeButton.mouseUp (mouse (k.rangeButton, { 5, 5 }, { 5, 5 }));
    EXPECT_NE (k.getRangeComponent(), nullptr);
    EXPECT_EQ (old.get(), nullptr) << "the old editor was deleted";
    // Two knobs and one editor; a fourth child would mean that the old editor is still there.
    EXPECT_EQ (parent.getNumChildComponents(), 3);
}

TEST_F (KnobPair, AltHoverOpensATemporaryEditorAndClosesTheOtherTemporaryOnes)
{
    auto& a = *knobs[0];
    auto& b = *knobs[1];

    // Without Alt the knob only hovers.
    a.mouseMove (mouse (a, { 60, 20 }, { 60, 20 }, {}));
    EXPECT_EQ (a.getRangeComponent(), nullptr);

    altMove (a);
    auto* ea = a.getRangeComponent();
    ASSERT_NE (ea, nullptr);
    EXPECT_TRUE (ea->isTemporary());
    // The fade-in is finished first, so a timer that runs later can only belong to the fade-out.
    for (int i = 0; i < 6; ++i)
        ea->tick();
    ASSERT_FLOAT_EQ (ea->getFadeAlpha(), 1.0f);

    // A sticky editor elsewhere stays; the temporary one fades out and is deleted by its knob.
    b.rangeButton.mouseUp (mouse (b.rangeButton, { 5, 5 }, { 5, 5 }));
    auto* sticky = b.getRangeComponent();
    ASSERT_NE (sticky, nullptr);
    // A knob closes only the editor it is told to close, and only if that is its own; null matches
    // none.
    b.closeRangeComponent (nullptr);
    ASSERT_EQ (b.getRangeComponent(), sticky) << "only its own editor is closed";

    // The second knob already has a sticky editor and would ignore Alt, so a third one is needed
    // to open another temporary editor.
    ParameterSlider c (t->node ("g2"), 0);
    parent.addAndMakeVisible (c);
    c.setBounds (300, 0, 90, 48);
    altMove (c);
    ASSERT_NE (c.getRangeComponent(), nullptr);
    EXPECT_TRUE (ea->isTicking()) << "the other temporary editor fades out";

    juce::WeakReference<RangeComponent> gone (ea);
    // `ea` can still be used in this loop, because the knob deletes a dismissed editor later,
    // through the message queue. The weak reference is what tells when that has happened.
    for (int i = 0; i < 20 && ! ea->isDismissed(); ++i)
        ea->tick();
    ASSERT_TRUE (ea->isDismissed());
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return gone.get() == nullptr; }));
    EXPECT_EQ (a.getRangeComponent(), nullptr);
    EXPECT_EQ (b.getRangeComponent(), sticky) << "a sticky editor is not closed by Alt-hover elsewhere";
    EXPECT_FALSE (sticky->isDismissed());
}

TEST_F (KnobPair, ShiftClickTypesANumberIntoTheFieldAndEscapeDropsIt)
{
    // The refused number at the end is judged by the tree alone, so the message is dropped here.
    // The hook is static and is reset on the last line.
    RangeComponent::showRefusal = [] (const juce::String&) {};
    auto& k = *knobs[0];
    auto g1 = tree ("g1");
    g1.setProperty (ids::MinValue, 0.0, nullptr);
    g1.setProperty (ids::MaxValue, 1.0, nullptr);
    g1.setProperty (ids::SkewFactor, 1.0, nullptr);
    // The new range reaches the knob through the message queue. Opening the editor earlier would
    // give it the old limits, and the texts shown in the field would not match.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return k.getMinimum() == 0.0 && k.getMaximum() == 1.0 && k.getSkewFactor() == 1.0; }));
    t->network->getUndoManager()->clearUndoHistory();
    // Opens a temporary editor, so the first Shift-click can show that it turns into a sticky one.
    k.showRangeComponent (true);
    auto* e = k.getRangeComponent();
    ASSERT_NE (e, nullptr);
    const auto bar = e->getBarArea (true);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    struct Case
    {
        juce::Point<float> at;
        RangeComponent::Zone zone;
        const char* shown;
        const char* typed;
        juce::Identifier key;
        double expected;
    };

    // The cases build on each other. After the first two the range is 0.2..0.8, whose middle is
    // 0.5. Typing 0.35 puts the middle at (0.35 - 0.2) / 0.6 = 0.25 of the range, which gives a
    // skew of 0.5.
    const Case cases[] = {
        { { bar.getX() + 2, bar.getCentreY() }, RangeComponent::Zone::Min, "0.00", "0.2", ids::MinValue, 0.2 },
        { { bar.getRight() - 2, bar.getCentreY() }, RangeComponent::Zone::Max, "1.00", "0.8", ids::MaxValue, 0.8 },
        { { bar.getCentreX(), bar.getCentreY() }, RangeComponent::Zone::Skew, "0.5", "0.35", ids::SkewFactor, std::log (0.5) / std::log (0.25) },
    };

    for (const auto& c : cases)
    {
        e->mouseDown (mouse (*e, c.at, c.at, shift));
        EXPECT_FALSE (e->isTemporary()) << "Shift makes the editor sticky";
        auto* field = e->getTextEditor();
        ASSERT_NE (field, nullptr) << c.shown;
        EXPECT_EQ (e->getEditMode(), c.zone);
        EXPECT_TRUE (field->isVisible());
        EXPECT_EQ (field->getBounds(), e->getLocalBounds().removeFromBottom (24));
        EXPECT_EQ (field->getText(), c.shown);
        EXPECT_EQ (field->getHighlightedText(), c.shown) << "the text is selected";

        field->setText (c.typed, juce::dontSendNotification);
        ASSERT_TRUE (field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        // Return stores the number and the field is removed a moment later, so the next click has
        // to wait until it is gone.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return e->getTextEditor() == nullptr; })) << c.typed;
        EXPECT_NEAR ((double) tree ("g1")[c.key], c.expected, 1e-9) << c.typed;
    }

    // Undo takes back one typed number at a time.
    auto* um = t->network->getUndoManager();
    ASSERT_TRUE (um->undo());
    // Only the skew goes back; the maximum of 0.8 shows that each typed number had its own step.
    EXPECT_NEAR ((double) tree ("g1")[ids::SkewFactor], 1.0, 1e-9);
    EXPECT_NEAR ((double) tree ("g1")[ids::MaxValue], 0.8, 1e-9);

    // Escape drops the typed text; a refused number keeps the range.
    const auto minAt = juce::Point<float> (e->getBarArea (true).getX() + 2, bar.getCentreY());
    e->mouseDown (mouse (*e, minAt, minAt, shift));
    ASSERT_NE (e->getTextEditor(), nullptr);
    e->getTextEditor()->setText ("0.5", juce::dontSendNotification);
    ASSERT_TRUE (e->getTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return e->getTextEditor() == nullptr; }));
    EXPECT_NEAR ((double) tree ("g1")[ids::MinValue], 0.2, 1e-9);

    e->mouseDown (mouse (*e, minAt, minAt, shift));
    e->getTextEditor()->setText ("5", juce::dontSendNotification);
    e->getTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The field closes after a refused number too, so the user is not held in it; 5 lies above the
    // maximum of 0.8.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return e->getTextEditor() == nullptr; }));
    EXPECT_NEAR ((double) tree ("g1")[ids::MinValue], 0.2, 1e-9) << "a minimum above the maximum is refused";
    RangeComponent::showRefusal = nullptr;
}

TEST_F (KnobPair, CopyRangeToSourceWritesTheRangeIntoTheDrivingParameter)
{
    // The table of owners: a macro parameter, a modulation node's "Value", nothing else.
    juce::ValueTree macro (ids::Parameter), connections (ids::Connections), c1 (ids::Connection);
    macro.appendChild (connections, nullptr);
    connections.appendChild (c1, nullptr);
    // The connection hangs in a Connections list below a Parameter, so that parameter is the
    // source whose range can be written.
    EXPECT_EQ (ParameterSlider::getSourceParameterTrees (c1), juce::Array<juce::ValueTree> ({ macro }));

    juce::ValueTree node (ids::Node), params (ids::Parameters), value (ids::Parameter), other (ids::Parameter), targets ("ModulationTargets"), c2 (ids::Connection);
    other.setProperty (ids::ID, "Multiply", nullptr);
    value.setProperty (ids::ID, "Value", nullptr);
    // "Multiply" is put first on purpose: the source has to be found by its ID "Value" and not by
    // being the first parameter.
    params.appendChild (other, nullptr);
    params.appendChild (value, nullptr);
    node.appendChild (params, nullptr);
    node.appendChild (targets, nullptr);
    targets.appendChild (c2, nullptr);
    EXPECT_EQ (ParameterSlider::getSourceParameterTrees (c2), juce::Array<juce::ValueTree> ({ value }));

    juce::ValueTree loose ("Other"), list ("List"), c3 (ids::Connection);
    loose.appendChild (list, nullptr);
    list.appendChild (c3, nullptr);
    // A connection below an unknown kind of parent has no source, and neither has an invalid tree.
    // Both give an empty list.
    EXPECT_TRUE (ParameterSlider::getSourceParameterTrees (c3).isEmpty());
    EXPECT_TRUE (ParameterSlider::getSourceParameterTrees ({}).isEmpty());

    // pma drives g1: "Copy range to source" is offered and writes into pma's "Value".
    auto* d = new juce::DynamicObject();
    d->setProperty (ids::ID, "pma");
    d->setProperty ("Automated", true);
    ASSERT_FALSE (knobs[0]->connectTo (juce::var (d)).isVoid());
    auto g1 = tree ("g1");
    // The range is set apart from that of the source, so the copied numbers can be told from what
    // pma had before.
    g1.setProperty (ids::MinValue, -2.0, nullptr);
    g1.setProperty (ids::MaxValue, 6.0, nullptr);
    // Both the range and the connection arrive at the knob through the message queue, and the
    // editor built next takes its connection from the knob.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return knobs[0]->getMaximum() == 6.0 && knobs[0]->isConnected(); }));

    RangeComponent editor (*knobs[0], false);
    ASSERT_TRUE (editor.getConnectionTree().isValid());
    bool enabled = false;
    // The iterator keeps a reference to the menu, so the menu is held in a named object.
    const auto editorMenu = editor.createMenu();
    for (juce::PopupMenu::MenuItemIterator it (editorMenu); it.next();)
        if (it.getItem().itemID == 7)
            enabled = it.getItem().isEnabled;
    EXPECT_TRUE (enabled);

    auto source = t->node ("pma")->getValueTree().getChildWithName (ids::Parameters).getChildWithProperty (ids::ID, "Value");
    ASSERT_TRUE (source.isValid());
    t->network->getUndoManager()->clearUndoHistory();
    editor.handleMenuResult (7);
    EXPECT_EQ ((double) source[ids::MinValue], -2.0);
    EXPECT_EQ ((double) source[ids::MaxValue], 6.0);
    // One undo has to take back the minimum and the maximum together, so the copy must run in a
    // single transaction.
    ASSERT_TRUE (t->network->getUndoManager()->undo());
    EXPECT_NE ((double) source[ids::MaxValue], 6.0) << "one undo step";
}

} // namespace
} // namespace nodeflow::graphtest
