/*
 * Drives the slider widgets without a mouse, from typed text or a reported drag to the value, and
 * from there to a processor attribute, the undo history or a connected macro. Changes also travel
 * back from the processor to the widget, and those that are sent asynchronously arrive only while
 * the message loop runs, so the tests wait for them with pumpUntil. Attaching ties a slider to one
 * attribute and sets its name, look and default colours, so an owner's own colours have to be set
 * afterwards. The mode decides range and text format and is set before values or texts are used.
 */
#include "WidgetProcessorFixture.h"
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/look_and_feel/WidgetColourIds.h"
#include "components/panels/TableFloatingTileBase.h"
#include "components/script_display/ScriptTableCells.h"
#include "components/widgets/QuSlider.h"
#include "core/processors/GlobalModulatorContainer.h"
#include "tools/clock/TempoTable.h"

#include <functional>
#include <thread>

namespace quor
{
namespace
{
using test::WidgetProcessorFixture;

// Takes the conversions in both directions and then the range behind each mode. The directions
// have their own tables because reading is more lenient than writing: "440" is accepted without
// its unit.
TEST (QuSlider, ModeRangesAndTextsBothWays)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    QuSlider s ("knob");

    struct ToText { int mode; double value; const char* text; };
    // The number of decimals depends on the size of the value: 25 shows as "25.0 Hz", 440 as "440
    // Hz", and 1500 changes the unit to "1.5 kHz". Pan writes the sign as a letter, so -50 becomes
    // "50L".
    const ToText toText[] = {
        { QuSlider::Decibel, -6.0, "-6.0 dB" },
        { QuSlider::Frequency, 1500.0, "1.5 kHz" },
        { QuSlider::Frequency, 440.0, "440 Hz" },
        { QuSlider::Frequency, 25.0, "25.0 Hz" },
        { QuSlider::Time, 250.0, "250 ms" },
        { QuSlider::NormalizedPercentage, 0.25, "25%" },
        { QuSlider::Pan, 50.0, "50R" },
        { QuSlider::Pan, -50.0, "50L" },
        { QuSlider::Linear, 0.25, "0.25" },
        { QuSlider::Discrete, 1.0, "1" },
    };

    for (const auto& c : toText)
    {
        s.setMode (c.mode);
        EXPECT_EQ (s.getTextFromValue (c.value), juce::String (c.text)) << c.mode << " " << c.value;
    }

    struct FromText { int mode; const char* text; double value; };
    // A percentage is typed as a whole number and stored as a fraction, so "40" gives 0.4. A text
    // that is no tempo name gives 5 here; the test at the end shows that the text box does not
    // take over that fallback.
    const FromText fromText[] = {
        { QuSlider::Frequency, "1.5kHz", 1500.0 },
        { QuSlider::Frequency, "440", 440.0 },
        { QuSlider::NormalizedPercentage, "40", 0.4 },
        { QuSlider::TempoSync, "no such tempo", 5.0 },
        { QuSlider::Pan, "50L", -50.0 },
        { QuSlider::Pan, "30R", 30.0 },
        { QuSlider::Decibel, "-12 dB", -12.0 },
    };

    for (const auto& c : fromText)
    {
        s.setMode (c.mode);
        EXPECT_NEAR (s.getValueFromText (c.text), c.value, 1.0e-9) << c.mode << " " << c.text;
    }

    // mid is the value the skew is built around, not the average of start and end. For Frequency
    // the average would be 10010 but mid is 1500, which gives the low frequencies more of the
    // slider's travel.
    struct RangeCase { int mode; double start, end, interval, mid; };
    const RangeCase ranges[] = {
        { QuSlider::Frequency, 20.0, 20000.0, 1.0, 1500.0 }, { QuSlider::Decibel, -100.0, 0.0, 0.1, -18.0 },
        { QuSlider::Time, 0.0, 20000.0, 1.0, 1000.0 },       { QuSlider::TempoSync, 0.0, 18.0, 1.0, 9.0 },
        { QuSlider::Linear, 0.0, 1.0, 0.01, 0.5 },           { QuSlider::Discrete, 0.0, 1.0, 1.0, 0.5 },
        { QuSlider::Pan, -100.0, 100.0, 1.0, 0.0 },          { QuSlider::NormalizedPercentage, 0.0, 1.0, 0.01, 0.5 },
    };

    for (const auto& r : ranges)
    {
        const auto range = QuSlider::getRangeForMode (r.mode);
        EXPECT_DOUBLE_EQ (range.start, r.start);
        EXPECT_DOUBLE_EQ (range.end, r.end);
        EXPECT_DOUBLE_EQ (range.interval, r.interval);
        EXPECT_NEAR (QuSlider::midPointForSkew (range), r.mid, 1.0e-6) << r.mode;
    }

    // A range without length has no proportion from which a skew could be worked out. The answer
    // must be 1, which is a linear range, and not the result of dividing zero by zero.
    EXPECT_DOUBLE_EQ (QuSlider::skewForMidPoint (1.0, 1.0, 1.0), 1.0);
}

// Switches between two modes whose ranges do not overlap. -24 cannot exist in Frequency, nor 880
// in Decibel, so each can only come back if it was stored for its own mode.
TEST (QuSlider, EachModeRemembersItsValue)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    QuSlider s ("knob");
    s.setMode (QuSlider::Decibel);
    s.attachToProcessor (f.processor.get(), 0, "knob");

    // Sent synchronously, so the value has been handled before the next line changes the mode.
    s.setValue (-24.0, juce::sendNotificationSync);
    s.setMode (QuSlider::Frequency);
    EXPECT_DOUBLE_EQ (s.getValue(), 20.0); // nothing stored for this mode: 0, clamped into the range
    s.setValue (880.0, juce::sendNotificationSync);
    s.setMode (QuSlider::Decibel);
    EXPECT_DOUBLE_EQ (s.getValue(), -24.0);
    s.setMode (QuSlider::Frequency);
    EXPECT_DOUBLE_EQ (s.getValue(), 880.0);
}

TEST (SliderWithShiftTextBox, ModifierFlagsChooseTheAction)
{
    using S = SliderWithShiftTextBox;
    const auto none = juce::ModifierKeys();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // An action of -1 means that no mask matches and the mouse event is left to the ordinary
    // slider handling.
    struct Case { juce::ModifierKeys mods; bool doubleClick; int action; };
    // Several masks can fit the same event, so the order of testing decides. Shift with a double
    // click opens the text box and does not reset, although a plain double click resets.
    const Case cases[] = {
        { left, false, -1 },
        { left.withFlags (juce::ModifierKeys::shiftModifier), false, S::TextInput },
        { left.withFlags (juce::ModifierKeys::ctrlModifier), false, S::FineTune },
        { left.withFlags (juce::ModifierKeys::altModifier), false, S::FineTune }, // fine tune is tested first
        { left, true, S::ResetToDefault },
        { left.withFlags (juce::ModifierKeys::shiftModifier), true, S::TextInput },
        { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), false, S::ContextMenu },
        { none, false, -1 },
    };

    S table;

    for (const auto& c : cases)
        EXPECT_EQ (table.findMatchingAction (S::getFlags (c.mods, c.doubleClick)), c.action) << c.mods.getRawFlags() << " " << c.doubleClick;

    // masks from a script object: [1, 0, 0] equals 1; [4, 512] needs alt and a double click together
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    // The numbers in an array are combined into one mask, so zeros add nothing.
    o->setProperty ("TextInput", juce::Array<juce::var> { 1, 0, 0 });
    o->setProperty ("ResetToDefault", juce::Array<juce::var> { 4, 512 });
    // A mask of 0 switches the action off. Alt alone chose FineTune in the default table above and
    // must choose nothing with these masks.
    o->setProperty ("FineTune", 0);
    S custom;
    custom.loadModifierMasks (juce::var (o.get()));

    EXPECT_EQ (custom.findMatchingAction (S::getFlags (left.withFlags (juce::ModifierKeys::shiftModifier), false)), S::TextInput);
    EXPECT_EQ (custom.findMatchingAction (S::getFlags (left.withFlags (juce::ModifierKeys::altModifier), false)), -1);
    EXPECT_EQ (custom.findMatchingAction (S::getFlags (left.withFlags (juce::ModifierKeys::altModifier), true)), S::ResetToDefault);
    // The double click alone is only half of the mask [4, 512], so the reset that works by default
    // no longer happens.
    EXPECT_EQ (custom.findMatchingAction (S::getFlags (left, true)), -1);
}

TEST (SliderWithShiftTextBox, TextBoxWidthAndCommitRange)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    QuSlider s ("knob");
    s.setRange (0.0, 10.0, 0.01);

    // 25 pixels is just too narrow for the text box and 26 is the first width that takes it. A
    // refused call must not leave an editor behind.
    s.setSize (25, 40);
    EXPECT_FALSE (s.showTextBox());
    EXPECT_EQ (s.getTextEditor(), nullptr);

    s.setSize (26, 40);
    ASSERT_TRUE (s.showTextBox());
    ASSERT_NE (s.getTextEditor(), nullptr);
    // The editor takes the full width and 20 pixels of height, centred: (40 - 20) / 2 puts its top
    // at 10.
    EXPECT_EQ (s.getTextEditor()->getBounds(), juce::Rectangle<int> (0, 10, 26, 20));

    struct Commit { const char* text; bool commit; double expected; };
    // The rows build on each other, so their order matters. The first sets 10, and the next three
    // must leave it there. 2.5 then replaces it, and -1 must leave that.
    const Commit commits[] = {
        { "10", true, 10.0 },   // the range end is accepted
        { "10.5", true, 10.0 }, // above it is dropped
        { "3", false, 10.0 },   // escape applies nothing
        { "abc", true, 10.0 },  // names no value: nothing changes
        { "2.5", true, 2.5 },
        { "-1", true, 2.5 },    // below the range: dropped
    };

    for (const auto& c : commits)
    {
        // Finishing an edit removes the editor whether it was committed or not, so each row has to
        // open a new one.
        ASSERT_TRUE (s.showTextBox());
        s.getTextEditor()->setText (c.text, juce::dontSendNotification);
        s.finishTextEdit (c.commit);
        EXPECT_EQ (s.getTextEditor(), nullptr);
        EXPECT_DOUBLE_EQ (s.getValue(), c.expected) << c.text;
    }
}

// Every slider with the shift-click text box reads a typed decimal comma as the point: "6,5"
// was 6 before, the number every reader stops at the comma with. A text with a point or more
// than one comma is read as it was.
TEST (SliderWithShiftTextBox, EverySliderReadsATypedDecimalCommaAsThePoint)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* slider;
        // A factory and not a slider, so each row starts with a fresh widget and no value from an
        // earlier row can pass for the typed one.
        std::function<std::unique_ptr<juce::Slider>()> make;
        const char* text;
        double expected;
    };

    const auto quSlider = [] (int mode) {
        // The mode is captured by value because the returned function is called later, when the
        // outer call has ended.
        return [mode] {
            auto s = std::make_unique<QuSlider> ("knob");
            s->setMode (mode);
            return std::unique_ptr<juce::Slider> (std::move (s));
        };
    };

    const auto withRange = [] (auto make, double min, double max) {
        return [make, min, max] {
            std::unique_ptr<juce::Slider> s (make());
            // An interval of 0 turns snapping off, so 6.5 stays 6.5 in the table cells.
            s->setRange (min, max, 0.0);
            return s;
        };
    };

    const auto tableCell = [] { return new ComponentUpdateHelpers::ShiftSlider(); };
    const auto rangeCell = [] { return new TableFloatingTileBase::ValueSliderColumn::RangeSlider(); };
    // Looked up by name, so the expected value follows the tempo table if entries move.
    const auto quarter = (double) TempoTable::getTempoNames().indexOf ("1/4");

    // Some results are rounded by the mode's interval after the comma is read: "12,7 ms" is 12.7
    // and snaps to 13, and "42,9%" is 0.429 and snaps to 0.43. "1,000.5" already has a point, so
    // its comma stays and reading stops there with 1.
    const Case cases[] = {
        { "QuSlider Decibel", quSlider (QuSlider::Decibel), "-6,5 dB", -6.5 },
        { "QuSlider Decibel", quSlider (QuSlider::Decibel), "-6.5 dB", -6.5 },
        { "QuSlider Frequency", quSlider (QuSlider::Frequency), "2,5 kHz", 2500.0 },
        { "QuSlider Time", quSlider (QuSlider::Time), "12,7 ms", 13.0 },
        { "QuSlider Linear", quSlider (QuSlider::Linear), "0,25", 0.25 },
        { "QuSlider NormalizedPercentage", quSlider (QuSlider::NormalizedPercentage), "42,9%", 0.43 },
        { "QuSlider TempoSync", quSlider (QuSlider::TempoSync), "1/4", quarter },
        { "script table cell", withRange (tableCell, 0.0, 10.0), "6,5", 6.5 },
        { "script table cell", withRange (tableCell, 0.0, 2000.0), "1,000.5", 1.0 },
        { "script table cell", withRange (tableCell, 0.0, 10.0), "1,2,3", 1.0 },
        { "range table cell", withRange (rangeCell, 0.0, 10.0), "6,5", 6.5 },
        { "range table cell", withRange (rangeCell, -10.0, 10.0), "-0,5", -0.5 },
    };

    for (const auto& c : cases)
    {
        auto slider = c.make();
        // Needed before the text box is opened, since a slider that is too narrow refuses it.
        slider->setSize (120, 40);
        // The factories return plain juce::Slider pointers because the rows hold different
        // classes. The text box functions are reached through the class they share.
        auto* box = dynamic_cast<SliderWithShiftTextBox*> (slider.get());
        ASSERT_NE (box, nullptr) << c.slider;
        ASSERT_TRUE (box->showTextBox()) << c.slider;
        box->getTextEditor()->setText (c.text, juce::dontSendNotification);
        box->finishTextEdit (true);

        // QuSlider sets its value at once; the table cells through an asynchronous update.
        EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (slider->getValue() - c.expected) < 1e-9; }))
            << c.slider << " typed \"" << c.text << "\" shows " << slider->getValue() << ", not " << c.expected;
    }
}

TEST (QuSlider, AttachingTakesTheGlobalLookAndDefaultsAndReadsTheAttribute)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    // Written before the slider exists, so 0.6 can only appear in it if attaching reads the
    // attribute.
    f.processor->setAttributeDirect (2, 0.6f);

    {
        QuSlider s ("knob");
        s.attachToProcessor (f.processor.get(), 2, "Drive");

        EXPECT_EQ (s.getName(), "Drive");
        EXPECT_EQ (&s.getLookAndFeel(), f.mc.getGlobalLookAndFeel());
        EXPECT_NE (dynamic_cast<GlobalQuorLookAndFeel*> (f.mc.getGlobalLookAndFeel()), nullptr);
        // Compared with the float 0.6f because the attribute is stored as a float. Widened to
        // double it differs from 0.6 by about 2e-8, which is too much for this check.
        EXPECT_DOUBLE_EQ (s.getValue(), 0.6f);
        EXPECT_TRUE (s.isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (s.getDoubleClickReturnValue(), 0.75); // the attribute's default
        EXPECT_EQ (s.findColour (itemColour1Id).getARGB(), 0x66333333u);

        // a non-finite attribute shows as the range start
        f.processor->setAttributeDirect (2, std::numeric_limits<float>::quiet_NaN());
        // NaN compares false with both range ends, so plain clamping by comparison would let it
        // through. The expected value is therefore the minimum.
        s.refreshFromAttribute (juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (s.getValue(), s.getMinimum());
    }

    // attaching with index -1 creates no listener and leaves the index alone
    QuSlider unbound ("x");
    unbound.attachToProcessor (f.processor.get(), -1, "x");
    EXPECT_EQ (unbound.getAttributeIndex(), -1);
    unbound.attachToProcessor (f.processor.get(), 1, "x");
    EXPECT_EQ (unbound.getAttributeIndex(), 1);
}

TEST (QuSlider, WorkerThreadWritesReachTheWidgetOnlyAfterTheFlush)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    QuSlider s ("knob");
    s.setRange (0.0, 1.0, 0.0);
    s.attachToProcessor (f.processor.get(), 0, "knob");
    ASSERT_DOUBLE_EQ (s.getValue(), 0.0);

    std::thread worker ([&] { f.processor->setAttribute (0, 0.7f, dispatch::DispatchType::async); });
    // Joining first makes sure the write has finished, so the unchanged value on the next line is
    // due to the pending message and not to a slow thread.
    worker.join();

    EXPECT_DOUBLE_EQ (s.getValue(), 0.0); // nothing reaches the widget before the message loop runs
    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (s.getValue() - 0.7) < 1.0e-6; }));
}

TEST (QuSlider, ADragIsOneUndoStepAndHeldWritesStillLetWheelAndResetThrough)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    auto& undo = *f.mc.getControlUndoManager();
    // Starts from an empty history, so that canUndo being false after one undo proves that the
    // drag made a single step.
    undo.clearUndoHistory();

    QuSlider s ("knob");
    s.setRange (0.0, 1.0, 0.0);
    f.processor->setAttributeDirect (0, 0.1f);
    s.attachToProcessor (f.processor.get(), 0, "knob");

    // a drag as the slider reports it: start, moves, end
    undo.beginNewTransaction();
    // The callbacks are called directly in the order a mouse drag would give them. The start has
    // to come first, as it opens the span that the moves belong to.
    s.sliderDragStarted (&s);
    for (auto v : { 0.2, 0.3, 0.45 })
        s.setValue (v, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.processor->getAttribute (0), 0.45f); // sent while dragging
    s.sliderDragEnded (&s);

    undo.beginNewTransaction();
    ASSERT_TRUE (undo.canUndo());
    // One undo goes from 0.45 straight back to 0.1, the value before the drag, and does not stop
    // at 0.3 or 0.2.
    undo.undo();
    EXPECT_FLOAT_EQ (f.processor->getAttribute (0), 0.1f);
    EXPECT_FALSE (undo.canUndo());

    // writes held during a drag reach the engine only at its end
    s.sendValueOnDrag = false;
    s.sliderDragStarted (&s);
    s.setValue (0.8, juce::sendNotificationSync);
    // The slider itself already shows 0.8, but the attribute keeps the undone value until the drag
    // ends.
    EXPECT_FLOAT_EQ (f.processor->getAttribute (0), 0.1f);
    s.sliderDragEnded (&s);
    EXPECT_FLOAT_EQ (f.processor->getAttribute (0), 0.8f);

    // outside a drag (wheel, double-click reset) a change is written at once
    s.setValue (0.3, juce::sendNotificationSync);
    // sendValueOnDrag is still false here, so holding back applies only between the start and the
    // end of a drag.
    EXPECT_FLOAT_EQ (f.processor->getAttribute (0), 0.3f);

    // without the undo manager the write is direct and sends nothing
    s.useUndoManager = false;
    // The writes above left undoable steps. They are cleared so that the check below speaks only
    // for the direct write.
    undo.clearUndoHistory();
    s.onTextValueChange (0.9);
    EXPECT_FLOAT_EQ (f.processor->getAttribute (0), 0.9f);
    EXPECT_FALSE (undo.canUndo());
}

TEST (QuSlider, TwoValueSliderNeverWritesItsAttribute)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    QuSlider s ("range");
    s.setSliderStyle (juce::Slider::TwoValueHorizontal);
    s.setRange (0.0, 1.0, 0.0);
    f.processor->setAttributeDirect (1, 0.5f);
    s.attachToProcessor (f.processor.get(), 1, "range");

    // A slider with two thumbs has two values for one attribute, so even a synchronous
    // notification must leave the attribute at 0.5.
    s.setMinAndMaxValues (0.2, 0.7, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.processor->getAttribute (1), 0.5f);
}

TEST (MacroControlledObject, BadgeShowsTheMacroNumberAndMovingTheWidgetDrivesTheMacro)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    QuSlider s ("knob");
    s.setRange (0.0, 1.0, 0.0);
    s.setSize (60, 60);
    s.attachToProcessor (f.processor.get(), 0, "knob");
    s.setColour (itemColour1Id, juce::Colours::red); // attaching set the defaults; the owner's colour comes after

    EXPECT_EQ (s.getShownMacroIndex(), -1);
    // The arguments are the macro and then the attribute. A third argument of true, used further
    // down, makes the connection read-only.
    f.connectMacro (0, 0);

    EXPECT_TRUE (test::pumpUntil ([&] { return s.getShownMacroIndex() == 0; }));
    EXPECT_EQ (s.getNumberTag().getNumber(), 1); // macro 0 shows "1"
    EXPECT_TRUE (s.getNumberTag().isVisible());
    EXPECT_EQ (s.getNumberTag().getBounds(), s.getLocalBounds());
    EXPECT_EQ (s.getConnectedMacroIndex(), 0);

    s.setValue (0.5, juce::sendNotificationSync);
    // The macro runs from 0 to 127 while the slider runs from 0 to 1, so 0.5 becomes 63.5.
    EXPECT_NEAR (f.macros().getMacroControlData (0)->getValue(), 63.5f, 1.0e-3f);

    // a read-only connection locks the widget
    f.macros().getMacroControlData (0)->removeParameterAt (0, dispatch::DispatchType::sync);
    EXPECT_TRUE (test::pumpUntil ([&] { return s.getShownMacroIndex() == -1; }));
    f.connectMacro (2, 0, true);
    EXPECT_TRUE (test::pumpUntil ([&] { return s.getShownMacroIndex() == 2; }));
    EXPECT_EQ (s.getNumberTag().getNumber(), 3);
    EXPECT_TRUE (s.isLocked());
    EXPECT_FALSE (s.isEnabled());

    // The badge takes its colour at the moment it appears. Changing the slider's colour later does
    // not reach it, and showing the same macro number again does not refresh it.
    EXPECT_EQ (s.getNumberTag().findColour (itemColour1Id), juce::Colours::red); // copied when shown
    s.setColour (itemColour1Id, juce::Colours::blue);
    s.showMacroNumber (2); // already shown: the badge is not touched
    EXPECT_EQ (s.getNumberTag().findColour (itemColour1Id), juce::Colours::red);
}

TEST (MacroControlledObject, TouchingAWidgetConnectsItToTheLearningMacro)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    QuSlider s ("Cutoff");
    s.setRange (0.0, 1.0, 0.01);
    s.attachToProcessor (f.processor.get(), 3, "Cutoff");

    // No macro is learning yet, so touching the widget connects nothing and reports false.
    EXPECT_FALSE (s.connectToLearningMacro());

    f.mc.getMacroManager().setMacroLearnIndex (4);
    EXPECT_TRUE (s.connectToLearningMacro());
    EXPECT_EQ (s.getConnectedMacroIndex(), 4);
    auto* entry = f.macros().getMacroControlData (4)->findConnectedParameter (f.processor.get(), 3);
    ASSERT_NE (entry, nullptr);
    // The connection takes the name given when the slider was attached.
    EXPECT_EQ (entry->getParameterName(), "Cutoff");

    // learning again moves the attribute to the new macro
    f.mc.getMacroManager().setMacroLearnIndex (1);
    EXPECT_TRUE (s.connectToLearningMacro());
    // An attribute belongs to one macro at a time, so learning on macro 1 must remove the entry
    // that macro 4 held.
    EXPECT_EQ (f.macros().getMacroControlData (4)->findConnectedParameter (f.processor.get(), 3), nullptr);
    EXPECT_EQ (s.getConnectedMacroIndex(), 1);
    // An index of -1 ends learning, as otherwise the next touched widget would be connected too.
    f.mc.getMacroManager().setMacroLearnIndex (-1);
}

TEST (MacroControlledObject, AnAttributeIsDrivenWhileTheFirstContainerHasAConnectionToIt)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    QuSlider s ("Cutoff");
    s.setRange (0.0, 1.0, 0.01);
    s.attachToProcessor (f.processor.get(), 3, "Cutoff");
    EXPECT_FALSE (s.isDrivenByGlobalModulator()) << "no container in the tree";

    auto* first = new GlobalModulatorContainer (&f.mc, "First", 4);
    auto* second = new GlobalModulatorContainer (&f.mc, "Second", 4);
    // The order of adding decides which container counts as the first.
    f.mc.getMainSynthChain()->getHandler()->add (first, nullptr);
    f.mc.getMainSynthChain()->getHandler()->add (second, nullptr);
    test::WidgetTestProcessor source (&f.mc);

    using Target = GlobalModulatorContainer::ParameterTarget;
    // This target matches the slider's processor and attribute exactly, so the container's
    // position is the only reason for false.
    second->addParameterConnection (&source, { Target { f.processor.get(), 3 } });
    EXPECT_FALSE (s.isDrivenByGlobalModulator()) << "only the first container counts";

    first->addParameterConnection (&source, { Target { f.processor.get(), 2 } });
    EXPECT_FALSE (s.isDrivenByGlobalModulator()) << "another attribute";

    first->addParameterConnection (&source, { Target { f.processor.get(), 3 } });
    EXPECT_TRUE (s.isDrivenByGlobalModulator());

    // Removal goes by source and names no attribute. The second container still has its connection
    // to attribute 3, and that still does not count.
    first->removeParameterConnection (&source);
    EXPECT_FALSE (s.isDrivenByGlobalModulator());
}

TEST (MacroControlledObject, UndoableEventAndADeletedProcessor)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    WidgetProcessorFixture f;
    // The new value comes before the old one: perform writes 0.9 and undo writes 0.2.
    MacroControlledObject::UndoableControlEvent e (f.processor.get(), 1, 0.9f, 0.2f);
    EXPECT_TRUE (e.perform());
    EXPECT_FLOAT_EQ (f.processor->getAttribute (1), 0.9f);
    EXPECT_TRUE (e.undo());
    EXPECT_FLOAT_EQ (f.processor->getAttribute (1), 0.2f);

    QuSlider s ("knob");
    s.setRange (0.0, 1.0, 0.0);
    s.attachToProcessor (f.processor.get(), 1, "knob");
    // The processor goes while the event and the slider still refer to it. Both must notice this
    // and not write through a dead pointer.
    f.processor.reset();

    // False tells the undo manager that the step could not be carried out.
    EXPECT_FALSE (e.perform());
    EXPECT_FALSE (e.undo());

    // the widget still moves; nothing reaches an engine any more
    s.setValue (0.4, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (s.getValue(), 0.4);
    EXPECT_EQ (s.getConnectedMacroIndex(), -1);
    EXPECT_FALSE (s.connectToLearningMacro());
}

} // namespace
} // namespace quor

namespace quor
{
namespace
{
TEST (QuSlider, TempoTextMustBeATempoName)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    QuSlider s ("tempo");
    s.setMode (QuSlider::TempoSync);
    s.setSize (80, 40);
    // 2 differs from the 5 that an unknown tempo name converts to, so a text box that used the
    // converted value would be noticed.
    s.setValue (2.0, juce::dontSendNotification);

    ASSERT_TRUE (s.showTextBox());
    s.getTextEditor()->setText ("not a tempo", juce::dontSendNotification);
    s.finishTextEdit (true);
    EXPECT_DOUBLE_EQ (s.getValue(), 2.0);

    // The name comes from the table itself, so the test holds whatever entry 7 is called. It must
    // lead to 7 and back to the same name.
    const auto name = TempoTable::getTempoName (7);
    ASSERT_TRUE (s.showTextBox());
    s.getTextEditor()->setText (name, juce::dontSendNotification);
    s.finishTextEdit (true);
    EXPECT_DOUBLE_EQ (s.getValue(), 7.0);
    EXPECT_EQ (s.getTextFromValue (7.0), name);
}
} // namespace
} // namespace quor
