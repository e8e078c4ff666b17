// The script interface display: the content component builds one widget per script
// component and keeps it in step with the model; widgets write back through the processor's
// attribute, the road host automation takes too.

#include "ScriptDisplayTestSupport.h"
#include "WidgetTestSupport.h"
#include "components/panels/ScriptContentComponent.h"
#include "components/script_display/AdditionalMouseCallback.h"
#include "components/script_display/ScriptCreatedComponentWrappers.h"
#include "components/widgets/MouseCallbackComponent.h"
#include "components/widgets/MultilineLabel.h"
#include "components/widgets/QuComboBox.h"
#include "components/widgets/QuSlider.h"
#include "components/widgets/QuToggleButton.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/tests/ScriptProcessorTestSupport.h"

#include <cmath>
#include <thread>

namespace quor
{
namespace script_display_tests
{

// Ends in a newline so that callers can append more script, and a later K.set on the same property
// then overrides the one made here. The default of 2 differs from the minimum of 0, so a restored
// default can be told from an untouched knob. onK records its value under "cb", which the tests
// read back with hitsNamed.
const char* knobScript = "const var K = Content.addKnob(\"K\", 10, 20);\n"
                         "K.set(\"min\", 0); K.set(\"max\", 10); K.set(\"stepSize\", 0.1); K.set(\"defaultValue\", 2);\n"
                         "inline function onK(c, v) { Test.hit(\"cb\", v); }\n"
                         "K.setControlCallback(onK);\n";

// ==== building ================================================================

TEST (ScriptContentComponent, OneWidgetPerComponentAtItsBoundsAndInvisibleOnesHidden)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var K = Content.addKnob(\"K\", 10, 20);\n"
               "const var B = Content.addButton(\"B\", 200, 30); B.set(\"width\", 90);\n"
               "const var L = Content.addLabel(\"L\", 300, 40); L.set(\"text\", \"hello\");\n"
               "const var C = Content.addComboBox(\"C\", 400, 50);\n"
               "const var H = Content.addKnob(\"H\", 0, 0); H.set(\"visible\", false);\n");

    // H counts although it is invisible: four visible components plus H give five wrappers. A
    // hidden component keeps its widget, which is just not shown.
    ASSERT_EQ (d.cc->getNumWrappers(), 5);

    struct Row { const char* name; bool visible; };
    const Row rows[] = { { "K", true }, { "B", true }, { "L", true }, { "C", true }, { "H", false } };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto* sc = d.component (row.name);
        auto* w = d.widget (row.name);
        // Stops the test on null, because the checks below dereference the widget.
        ASSERT_NE (w, nullptr);
        // The model's own position serves as the expected value, so no bounds are repeated here;
        // for K it starts at (10, 20), relative to the content component.
        EXPECT_EQ (w->getBoundsInParent(), sc->getPosition());
        EXPECT_EQ (w->isVisible(), row.visible);
        EXPECT_EQ (w->getComponentID(), juce::String (row.name));
        EXPECT_EQ (w->getParentComponent(), d.cc.get());
        // Checks the way back, from widget to script component, which has to end at the same
        // object that the lookup by name gave.
        EXPECT_EQ (d.cc->getScriptComponentFor (w), sc);
    }

    // widgetAs is a dynamic_cast and gives null for a widget of another class, so a non-null
    // result proves which widget class was built for each kind of script component.
    EXPECT_NE (d.widgetAs<QuSlider> ("K"), nullptr);
    EXPECT_NE (d.widgetAs<QuToggleButton> ("B"), nullptr);
    EXPECT_NE (d.widgetAs<MultilineLabel> ("L"), nullptr);
    EXPECT_NE (d.widgetAs<QuComboBox> ("C"), nullptr);
    EXPECT_EQ (d.widgetAs<MultilineLabel> ("L")->getText(), "hello");
}

// The modal overlay is a child of the content component even when the script adds nothing, so an
// empty interface has zero wrappers but one child. Code that walks the children must not take each
// of them for a widget.
TEST (ScriptContentComponent, EmptyContentPaintsTheBackgroundWithOnlyTheOverlay)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("");
    EXPECT_EQ (d.cc->getNumWrappers(), 0);
    ASSERT_EQ (d.cc->getNumChildComponents(), 1);
    EXPECT_EQ (d.cc->getChildComponent (0), &d.cc->getModalOverlay());
    EXPECT_FALSE (d.cc->getModalOverlay().isVisible());

    const auto img = test::paintToImage (*d.cc);
    // The fixture makes the content 600 x 400, so (5, 5) and (590, 390) lie near opposite corners
    // and show that the background fills the whole area.
    EXPECT_EQ (img.getPixelAt (5, 5).getARGB(), 0xff252525u);
    EXPECT_EQ (img.getPixelAt (590, 390).getARGB(), 0xff252525u);
}

// ==== model to display ========================================================

TEST (ScriptContentComponent, PropertyChangesArriveOncePerTickWithTheLastValue)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (knobScript);
    auto* sc = d.component ("K");
    auto* w = d.wrapper ("K");
    auto* widget = d.widget ("K");

    // Let the deliveries of the build settle.
    test::pumpMessages (2 * UpdateDispatcher::timerIntervalMs);
    // The build itself can deliver properties, so the counter is read here and compared later as a
    // difference instead of against a fixed number.
    const auto before = w->getNumPropertyDeliveries();

    // Both sets happen without running the message loop in between, so no tick can fall between
    // them: x goes from 10 to 100 to 140 in the model while the widget stays at 10.
    sc->setScriptProperty ("x", 100);
    sc->setScriptProperty ("x", 140);
    EXPECT_EQ (widget->getX(), 10) << "nothing moves before the dispatcher's tick";

    ASSERT_TRUE (test::pumpUntil ([&] { return widget->getX() == 140; }));
    // Three more tick lengths pass before the counter is read, so that a second delivery, if there
    // were one, would have arrived and would be counted.
    test::pumpMessages (3 * UpdateDispatcher::timerIntervalMs);
    EXPECT_EQ (w->getNumPropertyDeliveries() - before, 1) << "two sets between two ticks arrive once";
    EXPECT_EQ (widget->getY(), 20);

    // A type property the base does not know reaches the slider's own handling.
    sc->setScriptProperty ("mouseSensitivity", 2.0);
    // A sensitivity of 2.0 reads back as 500, which is JUCE's default drag distance of 250 pixels
    // times 2.
    ASSERT_TRUE (test::pumpUntil ([&] { return d.widgetAs<QuSlider> ("K")->getMouseDragSensitivity() == 500; }));
}

TEST (ScriptContentComponent, ValuesTheScriptSetsReachTheWidgets)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The second argument gives the fixture its audio harness, which the Display constructor
    // creates before the processor and before the compile.
    Display d (juce::String (knobScript) + "const var L = Content.addLabel(\"L\", 0, 100);\n", true);

    // Both widgets are polled in one condition, since the two values need not arrive together.
    // Comparing with == is sound for 7.5, which has an exact binary form in float and double
    // alike.
    ASSERT_TRUE (d.runAndWait ("K.setValue(7.5); L.setValue(\"changed\");", [&]
    {
        return d.widgetAs<QuSlider> ("K")->getValue() == 7.5 && d.widgetAs<MultilineLabel> ("L")->getText() == "changed";
    }));

    EXPECT_TRUE (d.p->hitsNamed ("cb").isEmpty()) << "setValue runs no control callback";
}

// The content compares each component's value with the one it shows on every tick. A value
// set anew that holds itself made that comparison recurse without end (a stack overflow on the
// message thread); one that shares its parts sixty levels deep made it run for 2^60 element
// pairs (the interface hung). The widgets after it still take their values.
TEST (ScriptContentComponent, HostileValuesSetAgainLeaveTheOtherWidgetsTakingTheirValues)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Case { const char* name; const char* make; };
    // Each script defines make(), which builds a fresh array on every call. In the second case
    // three passes of the loop give 4 arrays but 2 x 2 x 2 = 8 paths to the innermost one; sixty
    // passes give just 61 arrays and 2^60 paths, so the cost lies in walking the value, not in
    // storing it.
    const Case cases[] = {
        { "holds itself", "function make() { var a = [1]; a.push(a); return a; }\n" },
        { "shares its parts", "function make() { var d = [1]; for (i = 0; i < 60; i++) d = [d, d]; return d; }\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // P is added before K, so K is the component that comes after the one with the difficult
        // value. The make() function is appended last and is called later, from runAndWait.
        Display d (juce::String ("const var P = Content.addPanel(\"P\", 0, 0);\n") + knobScript + c.make, true);
        auto* knob = d.widgetAs<QuSlider> ("K");

        // K's new value is the sign that the update got past P. One round is not enough: only in
        // the second round is a fresh array set while P already has one of the same shape, so that
        // two such structures meet in a comparison. K takes 1 and then 7.5 so that each round has
        // its own value to wait for.
        ASSERT_TRUE (d.runAndWait ("P.setValue(make()); K.setValue(1);", [&] { return knob->getValue() == 1.0; }));
        ASSERT_TRUE (d.runAndWait ("P.setValue(make()); K.setValue(7.5);", [&] { return knob->getValue() == 7.5; }));
        // The model still holds the array itself: coping with such a value does not mean replacing
        // it with something harmless.
        EXPECT_TRUE (d.component ("P")->getValue().isArray());
    }
}

TEST (ScriptContentComponent, ReparentingFollowsParentComponentAndRefusesBadTargets)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var A = Content.addButton(\"A\", 10, 10); A.set(\"width\", 300); A.set(\"height\", 200);\n"
               "const var B = Content.addKnob(\"B\", 20, 30);\n");

    auto* a = d.widget ("A");
    auto* b = d.widget ("B");
    auto* bWrapper = d.wrapper ("B");
    auto* bScript = d.component ("B");

    // Writes to the property tree directly, without an undo manager, and then waits: the change of
    // parent reaches the display through the message loop and not within this call.
    bScript->getPropertyValueTree().setProperty ("parentComponent", "A", nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return b->getParentComponent() == a; }));
    EXPECT_EQ (b->getBoundsInParent(), bScript->getPosition()) << "the position is relative to the new parent";

    bScript->getPropertyValueTree().setProperty ("parentComponent", "", nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return b->getParentComponent() == d.cc.get(); }));

    // An unknown name and a name that would put a widget inside its own child change nothing.
    bScript->getPropertyValueTree().setProperty ("parentComponent", "Nowhere", nullptr);
    // Called directly because a refused change leaves nothing to wait for. When the call returns,
    // the decision has been made and the parent can be checked at once.
    d.cc->updateComponentParent (bWrapper);
    EXPECT_EQ (b->getParentComponent(), d.cc.get());

    bScript->getPropertyValueTree().setProperty ("parentComponent", "A", nullptr);
    d.cc->updateComponentParent (bWrapper);
    // The cycle below exists only if B really sits inside A, so the test stops here if this first,
    // valid move did not happen.
    ASSERT_EQ (b->getParentComponent(), a);
    // A now names B as its parent while B is a child of A. Following it would give A in B in A, so
    // A has to stay on the content component and B has to stay in A.
    d.component ("A")->getPropertyValueTree().setProperty ("parentComponent", "B", nullptr);
    d.cc->updateComponentParent (d.wrapper ("A"));
    EXPECT_EQ (a->getParentComponent(), d.cc.get()) << "a cycle is refused";
    EXPECT_EQ (b->getParentComponent(), a);
}

TEST (ScriptContentComponent, OnlyACompileOfItsOwnProcessorRebuilds)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (knobScript);
    // Shares the MainController with the display's processor, so the content has to tell the two
    // processors apart. It is declared after d and is therefore destroyed before the controller it
    // points to.
    InterfaceProcessor other (&d.mc);
    ASSERT_TRUE (other.parseSnippetsFromString (makeScript ("Content.addKnob(\"Other\", 0, 0);\n")));

    const auto rebuilds = d.cc->getNumRebuilds();
    ASSERT_TRUE (compileAndWait (other).r.wasOk());
    // That something does not happen cannot be polled for, so the message loop runs for a fixed
    // 100 ms, in which an unwanted rebuild could show up in the counter.
    test::pumpMessages (100);
    EXPECT_EQ (d.cc->getNumRebuilds(), rebuilds);

    // A SafePointer becomes null when its component is deleted. Comparing raw pointers would not
    // do, since a new widget may be given the address of the old one.
    juce::Component::SafePointer<juce::Component> oldWidget (d.widget ("K"));
    ASSERT_TRUE (compileAndWait (*d.p).r.wasOk());
    ASSERT_TRUE (test::pumpUntil ([&] { return d.cc->getNumRebuilds() > rebuilds; }));
    EXPECT_EQ (oldWidget.getComponent(), nullptr) << "a rebuild makes every widget anew";
    ASSERT_NE (d.widget ("K"), nullptr);
    EXPECT_EQ (d.cc->getNumWrappers(), 1);
}

TEST (ScriptContentComponent, RebuildingShowsOverABlackLayerWithoutWidgets)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (knobScript);
    // The suspension is started by hand so that the state in the middle of a rebuild stays still
    // and can be painted. The widgets are gone as soon as the call returns.
    d.cc->suspendStateChanged (true);
    EXPECT_TRUE (d.cc->isRebuilding());
    EXPECT_EQ (d.cc->getNumWrappers(), 0);

    const auto img = test::paintToImage (*d.cc);
    const auto corner = img.getPixelAt (3, 3);
    // The black layer has alpha 0xcc, which is 204 / 255 = 0.8, so the background's 0x25 = 37
    // drops to about 37 x 0.2 = 7 per channel. The tolerance of 2 allows for rounding in the
    // blend.
    const auto expected = juce::Colour (0xff252525).overlaidWith (juce::Colour (0xcc000000));
    EXPECT_NEAR (corner.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (corner.getGreen(), expected.getGreen(), 2);

    bool sawText = false;

    // Searches a 100 x 20 pixel box around (300, 200), the middle of the 600 x 400 content. The
    // darkened background is far below a brightness of 0.5, so one brighter pixel is enough to
    // show the text, whatever the font draws exactly.
    for (int x = 250; x < 350 && ! sawText; ++x)
        for (int y = 190; y < 210 && ! sawText; ++y)
            sawText = img.getPixelAt (x, y).getBrightness() > 0.5f;

    EXPECT_TRUE (sawText) << "\"Rebuilding...\" in white in the middle";

    // The content's own rebuild suspends, rebuilds and ends the suspension.
    d.cc->suspendStateChanged (false);
    d.p->getScriptingContent()->rebuildComponents();
    // Both conditions are needed: the flag is also false before the rebuild begins, and the count
    // shows that the widget has been built again.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! d.cc->isRebuilding() && d.cc->getNumWrappers() == 1; }));
}

// ==== slider ==================================================================

TEST (SliderWrapper, RangesStylesAndTheirFallbacks)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* label;
        const char* setup;
        double min, max;
        bool enabled;
        int style;
    };

    // A range that cannot be used falls back to 0..1 and disables the slider, as with min 1 and
    // max 1 or with min -20000000. TempoSync instead trims the range, here -5..40 to 0..18, and
    // leaves the slider enabled.
    const Case cases[] = {
        { "plain knob", "", 0.0, 10.0, true, juce::Slider::RotaryHorizontalVerticalDrag },
        { "vertical drag", "K.set(\"dragDirection\", \"Vertical\");", 0.0, 10.0, true, juce::Slider::RotaryVerticalDrag },
        { "horizontal style ignores the drag direction", "K.set(\"dragDirection\", \"Vertical\"); K.set(\"style\", \"Horizontal\");", 0.0, 10.0, true, juce::Slider::LinearBar },
        { "min equal to max", "K.set(\"min\", 1); K.set(\"max\", 1);", 0.0, 1.0, false, juce::Slider::RotaryHorizontalVerticalDrag },
        { "min far below the limit", "K.set(\"min\", -20000000);", 0.0, 1.0, false, juce::Slider::RotaryHorizontalVerticalDrag },
        { "tempo sync is held to 0..18", "K.set(\"mode\", \"TempoSync\"); K.set(\"min\", -5); K.set(\"max\", 40);", 0.0, 18.0, true, juce::Slider::RotaryHorizontalVerticalDrag },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The setup of the case comes after the common settings, so it overrides them; a case with
        // an empty setup shows the range 0..10 as it stands.
        Display d (juce::String ("const var K = Content.addKnob(\"K\", 0, 0);\n"
                                 "K.set(\"min\", 0); K.set(\"max\", 10); K.set(\"stepSize\", 0.1);\n") + c.setup + "\n");
        auto* s = d.widgetAs<QuSlider> ("K");
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->getMinimum(), c.min);
        EXPECT_EQ (s->getMaximum(), c.max);
        EXPECT_EQ (s->isEnabled(), c.enabled);
        EXPECT_EQ ((int) s->getSliderStyle(), c.style);
    }
}

TEST (SliderWrapper, KnobDragWritesTheAttributeAndRunsTheCallbackOnTheScriptThread)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (knobScript, true);
    auto* s = d.widgetAs<QuSlider> ("K");
    ASSERT_NE (s, nullptr);
    const auto index = d.indexOf ("K");

    // The numbers are distances from the press point and do not add up: the last drag event and
    // the release both lie 50 pixels to the right of the start. Each differs from the one before,
    // so that each drag event yields a new value.
    dragRight (*s, { 10.0f, 25.0f, 50.0f });
    const auto finalValue = s->getValue();
    EXPECT_GT (finalValue, 0.0);
    // Read without running the message loop: the attribute and the component's value are already
    // written when the mouse call returns. Only the script callback comes later and has to be
    // waited for.
    EXPECT_FLOAT_EQ (d.p->getAttribute (index), (float) finalValue);
    EXPECT_FLOAT_EQ ((float) (double) d.component ("K")->getValue(), (float) finalValue);

    ASSERT_TRUE (test::pumpUntil ([&]
    {
        auto hits = d.p->hitsNamed ("cb");
        // The value passes through a float attribute on its way to the script, so it is compared
        // with a small tolerance and not for equality with the slider's double.
        return ! hits.isEmpty() && std::abs ((double) hits.getLast().value - finalValue) < 1.0e-5;
    }));

    const auto hits = d.p->hitsNamed ("cb");

    for (auto& h : hits)
        EXPECT_EQ (h.threadName, "Javascript Thread");

    // One callback for each of the three values of the drag, and at most one more for the
    // drag's end, which sends the final value again as one undoable step.
    EXPECT_GE (hits.size(), 3);
    EXPECT_LE (hits.size(), 4);

    // A double click restores the default value through the same road.
    const auto centre = s->getLocalBounds().getCentre().toFloat();
    s->mouseDoubleClick (mouseEvent (*s, centre, centre, 2));
    EXPECT_EQ (s->getValue(), 2.0);
    EXPECT_FLOAT_EQ (d.p->getAttribute (index), 2.0f);
    // The hits of the drag are still in the list, so the last entry is watched until it becomes
    // the default value 2.
    EXPECT_TRUE (test::pumpUntil ([&] { return (double) d.p->hitsNamed ("cb").getLast().value == 2.0; }));
}

TEST (SliderWrapper, WithoutSendValueOnDragOnlyTheDragEndWrites)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (juce::String (knobScript) + "K.set(\"sendValueOnDrag\", false);\n", true);
    auto* s = d.widgetAs<QuSlider> ("K");
    ASSERT_NE (s, nullptr);
    // Confirms that the script property reached the slider; if it had not, the checks below would
    // say nothing about the mode they are for.
    ASSERT_FALSE (s->sendValueOnDrag);
    const auto index = d.indexOf ("K");

    const auto start = s->getLocalBounds().getCentre().toFloat();
    // The mouse events are sent one by one because dragRight also releases the button, and the
    // attribute has to be looked at while the drag is still going on.
    s->mouseDown (mouseEvent (*s, start, start));
    s->mouseDrag (mouseEvent (*s, start.translated (30.0f, 0.0f), start, 1, true));
    s->mouseDrag (mouseEvent (*s, start.translated (60.0f, 0.0f), start, 1, true));
    // The slider itself follows the mouse and already shows a new value. Widget and processor
    // differ on purpose until the button is released.
    EXPECT_GT (s->getValue(), 0.0);
    EXPECT_EQ (d.p->getAttribute (index), 0.0f) << "nothing is written while the drag goes on";

    s->mouseUp (mouseEvent (*s, start.translated (60.0f, 0.0f), start, 1, true));
    EXPECT_FLOAT_EQ (d.p->getAttribute (index), (float) s->getValue());
    ASSERT_TRUE (test::pumpUntil ([&] { return d.p->hitsNamed ("cb").size() == 1; }));
    // After the one expected callback the loop runs for another 100 ms, so that a second one would
    // be noticed.
    test::pumpMessages (100);
    EXPECT_EQ (d.p->hitsNamed ("cb").size(), 1);
}

TEST (SliderWrapper, AHostChangeMovesTheWidgetWithoutAnEcho)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (knobScript, true);
    auto* s = d.widgetAs<QuSlider> ("K");
    const auto index = d.indexOf ("K");

    // What the host parameter does on a host thread: set the value, notify attribute listeners.
    std::thread host ([&]
    {
        // The value is stored before the listeners are told, so whoever reacts to the notification
        // reads 6.5 and not the old value.
        d.p->setComponentValue (index, 6.5f);
        d.p->getDispatcher().sendAttributeChange ((uint16_t) index, dispatch::DispatchType::async);
    });
    // The change is sent as async, so the host thread can finish while the message thread waits
    // here. The widget moves only once pumpUntil runs the loop.
    host.join();

    ASSERT_TRUE (test::pumpUntil ([&] { return s->getValue() == 6.5; }));
    ASSERT_TRUE (test::pumpUntil ([&] { return d.p->hitsNamed ("cb").size() == 1; }));
    // If the widget answered its own update by writing the attribute again, a second callback
    // would follow; this gives it 150 ms to appear.
    test::pumpMessages (150);
    EXPECT_EQ (d.p->hitsNamed ("cb").size(), 1) << "the widget's update sends nothing back";
    EXPECT_FLOAT_EQ (d.p->getAttribute (index), 6.5f);
}

TEST (SliderWrapper, ValuePopupPlacementSizeAndText)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (juce::String (knobScript) + "K.set(\"showValuePopup\", \"Above\");\n"
               "K.setValuePopupFunction(function(value) { return value * 100; });\n");
    auto* w = dynamic_cast<W::SliderWrapper*> (d.wrapper ("K"));
    ASSERT_NE (w, nullptr);

    d.p->setComponentValue (d.indexOf ("K"), 0.5f);
    // Puts the value on the widget at once. Setting it on the processor alone would leave the
    // widget waiting for the next update from the message loop.
    w->applyValue (0.5);
    // The script's function turns 0.5 into 50. The expected text is made from a juce::var as well,
    // so the test does not depend on how a double is written out.
    EXPECT_EQ (w->getValuePopupText(), juce::var (50.0).toString()) << "the script's function formats the value";

    w->openValuePopup();
    auto* popup = w->getValuePopup();
    ASSERT_NE (popup, nullptr);
    // The popup belongs to the content component and not to the slider, so it can lie outside the
    // slider's bounds without being clipped by them.
    EXPECT_EQ (popup->getParentComponent(), d.cc.get());

    // Default properties: the text's width in the 14-point font + 2 x 3 margin + 5, 14 + 2 x 3 high.
    const juce::Font font (14.0f);
    EXPECT_EQ (popup->getText(), juce::var (50.0).toString());
    EXPECT_EQ (popup->getWidth(), (int) std::ceil (font.getStringWidthFloat (popup->getText())) + 11);
    EXPECT_EQ (popup->getHeight(), 20);

    // A fixed size makes the position independent of the font. For the area (10, 20, 100, 50) the
    // popup is centred at x = 10 + (100 - 40) / 2 = 40, and it sits 5 pixels above at y = 20 - 20
    // - 5 = -5. The negative y shows that the position is not held inside the content here.
    popup->setSize (40, 20);
    EXPECT_EQ (w->getValuePopupPosition ({ 10, 20, 100, 50 }), juce::Point<int> (40, -5));

    // While another thread holds the script lock the widget's own text stands in (and the
    // message thread never waits).
    test::HeldElsewhere locker ([&] (auto& waitForRelease) { const juce::ScopedLock sl (d.p->getScriptLock()); waitForRelease(); });
    // The text has to be fetched while the other thread holds the lock; after the release the
    // script's function could be used again. The comparison can wait until the lock is free.
    const auto busyText = w->getValuePopupText();
    locker.release();
    EXPECT_EQ (busyText, d.widgetAs<QuSlider> ("K")->getTextFromValue (0.5));

    w->startValuePopupHider (1);
    ASSERT_TRUE (test::pumpUntil ([&] { return w->getValuePopup() == nullptr; }));
}

// Properties is plain data read from a var, so this test needs neither a display nor a script
// processor.
TEST (ValuePopup, PropertiesKeepDefaultsForMissingKeys)
{
    juce::DynamicObject::Ptr data (new juce::DynamicObject());
    // 0xFF00FF00 does not fit a signed 32-bit int, so the colour is stored as a 64-bit value,
    // which keeps it positive and whole.
    data->setProperty ("textColour", (juce::int64) 0xFF00FF00);
    // The fraction is cut off and not rounded: 2.7 becomes 2, where rounding would give 3.
    data->setProperty ("margin", 2.7);

    const Wrapper::ValuePopup::Properties p (data.get());
    EXPECT_EQ (p.textColour.getARGB(), 0xFF00FF00u);
    EXPECT_EQ (p.margin, 2) << "the margin is a whole number of pixels";
    EXPECT_EQ (p.fontSize, 14.0f);
    EXPECT_EQ (p.borderSize, 2.0f);
    EXPECT_EQ (p.itemColour.getARGB(), 0xAA222222u);
    EXPECT_EQ (p.bgColour.getARGB(), 0xFFFFFFFFu);

    // A var that holds no object counts as one with every key missing, so the defaults apply and
    // nothing has to be checked by the caller.
    const Wrapper::ValuePopup::Properties fromNothing (juce::var ("not an object"));
    EXPECT_EQ (fromNothing.margin, 3);
    EXPECT_EQ (fromNothing.textColour.getARGB(), 0xFFFFFFFFu);
}

// ==== buttons, labels, combo boxes ============================================

TEST (ButtonWrapper, ButtonsToggleAndRadioGroupsSwitch)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var A = Content.addButton(\"A\", 0, 0); A.set(\"radioGroup\", 2);\n"
               "const var B = Content.addButton(\"B\", 0, 40); B.set(\"radioGroup\", 2);\n"
               "const var T = Content.addButton(\"T\", 0, 80); T.set(\"text\", \"Toggle\");\n"
               "inline function onT(c, v) { Test.hit(\"t\", v); }\n"
               "T.setControlCallback(onT);\n", true);

    auto* a = d.widgetAs<QuToggleButton> ("A");
    auto* b = d.widgetAs<QuToggleButton> ("B");
    auto* t = d.widgetAs<QuToggleButton> ("T");
    ASSERT_TRUE (a != nullptr && b != nullptr && t != nullptr);
    EXPECT_EQ (a->getRadioGroupId(), 2);
    EXPECT_EQ (t->getButtonText(), "Toggle");

    // In JUCE triggerClick posts the click to the message loop, so nothing has changed yet when it
    // returns and the result has to be waited for.
    t->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return t->getToggleState() && d.p->getAttribute (d.indexOf ("T")) == 1.0f; }));
    ASSERT_TRUE (test::pumpUntil ([&] { return d.p->hitsNamed ("t").size() == 1; }));
    EXPECT_EQ ((double) d.p->hitsNamed ("t")[0].value, 1.0);

    // A is switched on first so that the click on B has something to switch off.
    a->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return d.p->getAttribute (d.indexOf ("A")) == 1.0f; }));
    b->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        // Checks the processor's values as well as the widgets: when B goes on, A's attribute has
        // to fall to 0 too, or the script and the host would still see A as pressed.
        return d.p->getAttribute (d.indexOf ("B")) == 1.0f && d.p->getAttribute (d.indexOf ("A")) == 0.0f
               && b->getToggleState() && ! a->getToggleState();
    }));
}

TEST (LabelWrapper, UpdateEachKeySendsTypedTextEveryTickAndAtTheEnd)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var L = Content.addLabel(\"L\", 0, 0); L.set(\"editable\", true); L.set(\"updateEachKey\", true);\n"
               "inline function onL(c, v) { Test.hit(\"label\", v); }\n"
               "L.setControlCallback(onL);\n", true);

    auto* l = d.widgetAs<MultilineLabel> ("L");
    auto* w = dynamic_cast<W::LabelWrapper*> (d.wrapper ("L"));
    ASSERT_TRUE (l != nullptr && w != nullptr);

    l->showEditor();
    auto* editor = l->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (w->isCheckingValues());

    // The false suppresses the editor's change message, so the text can reach the model only
    // because the wrapper checks the editor regularly while it is open.
    editor->setText ("ab", false);
    ASSERT_TRUE (test::pumpUntil ([&] { return d.component ("L")->getValue().toString() == "ab"; }));

    // While the editor is open a value update does not overwrite what is typed.
    w->applyValue ("from the script");
    EXPECT_EQ (editor->getText(), "ab");

    editor->setText ("abc", false);
    // The false keeps the typed text instead of discarding it. Closing also ends the regular
    // check, so the final text has to be written at this point; the model is read straight
    // afterwards, with no tick in between.
    l->hideEditor (false);
    EXPECT_FALSE (w->isCheckingValues());
    EXPECT_EQ (d.component ("L")->getValue().toString(), "abc");
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        auto hits = d.p->hitsNamed ("label");
        return ! hits.isEmpty() && hits.getLast().value.toString() == "abc";
    }));
}

TEST (ComboBoxWrapper, NewItemsKeepTheSelection)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var C = Content.addComboBox(\"C\", 0, 0); C.set(\"items\", \"A\\nB\\nC\"); C.setValue(2);\n"
               "C.set(\"popupAlignment\", \"top\");\n");

    // Item ids start at 1, so the script's value 2 selects "B", the second of the three items.
    auto* c = d.widgetAs<QuComboBox> ("C");
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getNumItems(), 3);
    EXPECT_EQ (c->getSelectedId(), 2);
    EXPECT_EQ (c->getProperties()["popupAlignment"].toString(), "top");

    // The selection is kept by id and not by text: id 2 meant "B" in the old list and means "Y" in
    // the new one.
    d.component ("C")->setScriptProperty ("items", "X\nY\nZ\nW");
    ASSERT_TRUE (test::pumpUntil ([&] { return c->getNumItems() == 4; }));
    EXPECT_EQ (c->getSelectedId(), 2);
    EXPECT_EQ (c->getText(), "Y");
}

// ==== bad input ===============================================================

TEST (ScriptContentComponent, HostilePositionsAreClampedAndReported)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var K = Content.addKnob(\"K\", 0, 0); K.set(\"width\", 1000000000); K.set(\"height\", -50);\n"
               "const var B = Content.addButton(\"B\", -1000000000, 5);\n"
               "const var M = Content.addKnob(\"M\", 0, 0); M.set(\"mouseSensitivity\", 0.001);\n"
               "const var N = Content.addButton(\"N\", 0, 0); N.set(\"mouseCursor\", \"NoSuchCursor\");\n");

    auto* k = d.widget ("K");
    // The width of 1000000000 is cut to the largest extent, the height of -50 becomes 0, and the x
    // of -1000000000 is held at the same extent on the negative side.
    EXPECT_EQ (k->getWidth(), ScriptContentComponent::maxWidgetExtent);
    EXPECT_EQ (k->getHeight(), 0);
    EXPECT_EQ (d.widget ("B")->getX(), -ScriptContentComponent::maxWidgetExtent);
    // With JUCE's default of 250 pixels, a sensitivity of 0.001 would give a drag distance of 0.25
    // pixels; it is held at 1 as the smallest whole distance.
    EXPECT_EQ (d.widgetAs<QuSlider> ("M")->getMouseDragSensitivity(), 1);
    EXPECT_EQ (d.widget ("N")->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    // Values out of range and an unknown cursor name do not make the script fail: its last
    // callback still ends with an ok result.
    EXPECT_TRUE (d.p->getLastCallbackResult().wasOk());

    // Later property changes are clamped the same way, and an enormous panel never buffers.
    d.component ("K")->setScriptProperty ("width", 2.0e9);
    // The width is already at the limit and should stay there, so there is no change to wait for
    // and a fixed pause has to do.
    test::pumpMessages (100);
    EXPECT_EQ (k->getWidth(), ScriptContentComponent::maxWidgetExtent);
}

TEST (ScriptContentComponent, TheProcessorsDeletionEmptiesTheInterface)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (knobScript);
    ASSERT_EQ (d.cc->getNumWrappers(), 1);
    // The fixture's destructor deletes the content first; here the processor goes first while the
    // content lives on. From this line on component(), indexOf() and wrapper() must not be called,
    // because they go through d.p, which is now null.
    d.p.reset();
    EXPECT_EQ (d.cc->getScriptProcessor(), nullptr);
    // The content loses its processor at once, but the widgets are removed only when the message
    // loop runs.
    ASSERT_TRUE (test::pumpUntil ([&] { return d.cc->getNumWrappers() == 0; }));
    EXPECT_FALSE (d.cc->isEnabled());
    // A refresh without a processor, and whatever is still queued, must do nothing. There is no
    // value to compare: the test passes by getting to its end.
    d.cc->refreshAllComponents();
    test::pumpMessages (100);
}

TEST (ScriptContentComponent, ScreenshotsAreWrittenOnTheMessageThread)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (knobScript);
    juce::TemporaryFile png (".png");
    // -1 means that no answer has come yet, so a failed screenshot (0) ends the wait below just as
    // a successful one (1) does. It is atomic because the callback need not run on the thread that
    // polls it.
    std::atomic<int> result { -1 };

    std::thread scriptSide ([&]
    {
        d.cc->prepareScreenshot();
        d.cc->makeScreenshot (png.getFile(), { 0.0f, 0.0f, 200.0f, 100.0f }, [&] (bool ok) { result = ok ? 1 : 0; });
    });
    // makeScreenshot has to return without waiting for the message thread, which is blocked in
    // this join. The image is written once the loop runs again below.
    scriptSide.join();

    ASSERT_TRUE (test::pumpUntil ([&] { return result.load() >= 0; }));
    EXPECT_EQ (result.load(), 1);
    const auto img = juce::ImageFileFormat::loadFrom (png.getFile());
    ASSERT_TRUE (img.isValid());
    EXPECT_EQ (img.getWidth(), 200);
    EXPECT_EQ (img.getHeight(), 100);
    // The knob starts at (10, 20), so (2, 2) shows plain background: the image holds the painted
    // interface and is not merely a file of the right size.
    EXPECT_EQ (img.getPixelAt (2, 2).getARGB(), 0xff252525u);
}

// ==== additional mouse callbacks ===============================================

TEST (AdditionalMouseCallback, LevelAndEventDecideWhatIsSent)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var B = Content.addButton(\"B\", 0, 0);\n");
    juce::Component widget;
    widget.setSize (100, 50);
    const juce::Point<float> at (10.0f, 10.0f);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    enum Event { move, enter, exitEvent, downLeft, downRight, drag34, drag36, up, doubleClick };

    struct Case { int level; Event event; int expectedCalls; };
    // Most events appear at the level that lets them through and at the one below. The two drags
    // end 3.4 and 3.6 pixels from the press: at level 4 the first sends nothing and the second
    // sends one call, so a slight shake of the hand does not count as a drag.
    const Case cases[] = {
        { 5, move, 1 }, { 4, move, 0 },
        { 3, enter, 1 }, { 2, enter, 0 }, { 3, exitEvent, 1 },
        { 2, downLeft, 1 }, { 1, downLeft, 0 }, { 0, downLeft, 0 },
        { 2, downRight, 1 },                       // a mouse-down with the popup modifiers above level 1: an event, no menu
        { 4, drag34, 0 }, { 4, drag36, 1 }, { 3, drag36, 0 },
        { 2, up, 1 }, { 1, up, 0 }, { 2, doubleClick, 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.level) + " / " + juce::String ((int) c.event));
        // A new recorder for each case lets the count start at zero. It is declared before the
        // callback that reports to it, so it also outlives it.
        MouseRecorder recorder;
        MouseListenerRegistration r;
        r.listener = &recorder;
        r.level = c.level;
        Wrapper::AdditionalMouseCallback cb (widget, d.component ("B"), r);

        switch (c.event)
        {
            case move:        cb.mouseMove (eventWithMods (widget, at, at, {})); break;
            case enter:       cb.mouseEnter (eventWithMods (widget, at, at, {})); break;
            case exitEvent:   cb.mouseExit (eventWithMods (widget, at, at, {})); break;
            case downLeft:    cb.mouseDown (eventWithMods (widget, at, at, left)); break;
            case downRight:   cb.mouseDown (eventWithMods (widget, at, at, right)); break;
            case drag34:      cb.mouseDrag (eventWithMods (widget, at.translated (3.4f, 0.0f), at, left, true)); break;
            case drag36:      cb.mouseDrag (eventWithMods (widget, at.translated (3.6f, 0.0f), at, left, true)); break;
            case up:          cb.mouseUp (eventWithMods (widget, at, at, left)); break;
            case doubleClick: cb.mouseDoubleClick (eventWithMods (widget, at, at, left)); break;
        }

        // Checked without running the message loop: a registration with no delay set is served
        // within the mouse call itself.
        ASSERT_EQ (recorder.calls.size(), c.expectedCalls);

        if (c.expectedCalls > 0)
        {
            EXPECT_EQ (recorder.calls[0].first.getObject(), d.component ("B"));
            EXPECT_TRUE (recorder.calls[0].second.getDynamicObject() != nullptr);
        }
    }
}

// The interface's own mouse callbacks and the script-added mouse listeners let an event through
// from the same level: at every level, each event reaches both or neither.
TEST (AdditionalMouseCallback, BothMouseCallbackKindsSendEachEventFromTheSameLevel)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    struct PanelRecorder : public MouseCallbackComponent::Listener
    {
        void mouseCallback (const juce::var&) override { ++events; }
        void fileDropCallback (const juce::var&) override {}
        int events = 0;
    };

    Display d ("const var B = Content.addButton(\"B\", 0, 0);\n");
    juce::Component widget;
    widget.setSize (100, 50);
    const juce::Point<float> at (10.0f, 10.0f);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    enum Event { move, enter, exitEvent, down, drag, up, doubleClick };
    using MCC = MouseCallbackComponent;

    // The lowest level (an index of the level names) at which each event is sent.
    struct Case { Event event; int action; int enterState; int lowestLevel; };
    // Move, enter and exit share one action and differ in the enter state alone, which lowers the
    // needed level from 5 to 3 for enter and exit.
    const Case cases[] = {
        { move, MCC::moveOrHover, MCC::nothing, 5 },
        { enter, MCC::moveOrHover, MCC::entered, 3 },
        { exitEvent, MCC::moveOrHover, MCC::exited, 3 },
        { down, MCC::pressAction, MCC::nothing, 2 },
        { drag, MCC::dragAction, MCC::nothing, 4 },
        { up, MCC::releaseAction, MCC::nothing, 2 },
        { doubleClick, MCC::doubleClickAction, MCC::nothing, 2 },
    };

    const auto levelNames = MCC::getCallbackLevels();

    for (const auto& c : cases)
    {
        // The panel is given its level by name and the listener by number, so this loop also
        // relies on the position of a name in the list being the number of its level.
        for (int level = 0; level < levelNames.size(); ++level)
        {
            SCOPED_TRACE (levelNames[level] + " / " + juce::String ((int) c.event));
            const bool expected = level >= c.lowestLevel;

            MCC panel;
            panel.setSize (100, 50);
            PanelRecorder panelRecorder;
            panel.addMouseCallbackListener (&panelRecorder);
            panel.setCallbackLevel (levelNames[level]);

            MouseRecorder listenerRecorder;
            MouseListenerRegistration r;
            r.listener = &listenerRecorder;
            r.level = level;
            Wrapper::AdditionalMouseCallback cb (widget, d.component ("B"), r);

            const auto plain = eventWithMods (widget, at, at, {});
            const auto click = eventWithMods (widget, at, at, left);
            // Moves 10 pixels, well beyond the short distance that is not yet taken for a drag, so
            // that the level alone decides.
            const auto dragged = eventWithMods (widget, at.translated (10.0f, 0.0f), at, left, true);

            // Both receivers are driven through their common base class with the very same event
            // objects, so a difference in the counts can come only from their own handling.
            for (juce::MouseListener* target : { static_cast<juce::MouseListener*> (&panel), static_cast<juce::MouseListener*> (&cb) })
            {
                switch (c.event)
                {
                    case move:        target->mouseMove (plain); break;
                    case enter:       target->mouseEnter (plain); break;
                    case exitEvent:   target->mouseExit (plain); break;
                    case down:        target->mouseDown (click); break;
                    case drag:        target->mouseDrag (dragged); break;
                    case up:          target->mouseUp (click); break;
                    case doubleClick: target->mouseDoubleClick (click); break;
                }
            }

            // The rule itself is checked next to the two receivers. For a drag, levels 0 to 3 must
            // send nothing and the levels from 4 on must send one event, in all three places.
            EXPECT_EQ (MCC::levelSends (level, c.action, c.enterState), expected);
            EXPECT_EQ (panelRecorder.events, expected ? 1 : 0) << "the interface's mouse callback";
            EXPECT_EQ (listenerRecorder.calls.size(), expected ? 1 : 0) << "the script-added listener";
        }
    }
}

// Fault mended: the reused event object was handed on and refilled by the next event while a
// later consumer could still read it.
TEST (AdditionalMouseCallback, EachDeliveryIsACopyThatTheNextEventLeavesAlone)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var B = Content.addButton(\"B\", 0, 0);\n");
    juce::Component widget;
    widget.setSize (100, 50);
    MouseRecorder recorder;
    MouseListenerRegistration r;
    r.listener = &recorder;
    r.level = MouseListenerRegistration::clicksOnly;
    Wrapper::AdditionalMouseCallback cb (widget, d.component ("B"), r);

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    cb.mouseDown (eventWithMods (widget, { 10.0f, 12.0f }, { 10.0f, 12.0f }, left));
    cb.mouseDown (eventWithMods (widget, { 70.0f, 30.0f }, { 70.0f, 30.0f }, left));

    ASSERT_EQ (recorder.calls.size(), 2);
    // Read only after the second press: if both calls shared one object, this would give 70 and
    // not 10.
    EXPECT_EQ ((int) recorder.calls[0].second["x"], 10);
    EXPECT_EQ ((int) recorder.calls[0].second["y"], 12);
    EXPECT_EQ ((int) recorder.calls[1].second["x"], 70);
    EXPECT_NE (recorder.calls[0].second.getDynamicObject(), recorder.calls[1].second.getDynamicObject());
}

TEST (AdditionalMouseCallback, ContextMenuItemsAndTheChosenIndex)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var B = Content.addButton(\"B\", 0, 0);\n");
    juce::Component widget;
    MouseRecorder recorder;
    juce::Array<int> askedEnabled, askedTick;

    MouseListenerRegistration r;
    r.listener = &recorder;
    r.level = MouseListenerRegistration::contextMenu;
    // Headers and separators take no index. The regular items are therefore A = 0, Sub::Deep::B =
    // 1, C = 2 and D = 3, and the functions below are asked with these numbers, not with positions
    // in the list.
    r.itemListFunction = [] { return juce::StringArray { "**Header**", "A", "___", "Sub::Deep::B {DYNAMIC}/{DYNAMIC}", "~~C~~", "D" }; };
    r.itemTextFunction = [] (int i) { return juce::var ("t" + juce::String (i)); };
    r.enabledFunction = [&] (int i) { askedEnabled.add (i); return juce::var (i != 1); };
    r.tickFunction = [&] (int i) { askedTick.add (i); return juce::var (i == 0); };
    Wrapper::AdditionalMouseCallback cb (widget, d.component ("B"), r);

    juce::Array<int> ticked;
    const auto items = cb.createMenuItems (ticked);
    // Item 1 is reported as disabled, so its last part is wrapped in ~~ while the path before it
    // stays as it was. Both {DYNAMIC} marks become t1, the text for index 1.
    const juce::StringArray expected { "**Header**", "A", "___", "Sub::Deep::~~B t1/t1~~", "~~C~~", "D" };
    EXPECT_EQ (items, expected);
    EXPECT_EQ (ticked, juce::Array<int> ({ 0 }));
    EXPECT_EQ (askedEnabled, juce::Array<int> ({ 0, 1, 3 })) << "an item that holds ~~ is not asked";
    // The tick is asked for all four regular items, including the disabled ones, unlike the
    // enabled state.
    EXPECT_EQ (askedTick, juce::Array<int> ({ 0, 1, 2, 3 }));

    // Choosing the second regular item (menu id 2) sends the index 1.
    cb.deliverMenuChoice (2);
    ASSERT_EQ (recorder.calls.size(), 1);
    EXPECT_EQ ((int) recorder.calls[0].second, 1);
    // Menu ids are the index plus 1, which leaves 0 free for the result that a JUCE popup menu
    // gives when it is closed without a choice.
    cb.deliverMenuChoice (0);
    EXPECT_EQ (recorder.calls.size(), 1) << "a dismissed menu sends nothing";

    // A level-1 mouse-down without the popup modifiers sends nothing.
    cb.mouseDown (eventWithMods (widget, {}, {}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (recorder.calls.size(), 1);

    // "{DYNAMIC}" without a text function: empty text, reported once.
    MouseListenerRegistration bare = r;
    bare.itemTextFunction = nullptr;
    bare.enabledFunction = nullptr;
    Wrapper::AdditionalMouseCallback cb2 (widget, d.component ("B"), bare);
    juce::Array<int> t2;
    // Both marks are replaced by nothing, which leaves "B /". Without an enabled function the item
    // counts as enabled and gets no ~~. The 3 is the position in the whole list, where header and
    // separator do count.
    EXPECT_EQ (cb2.createMenuItems (t2)[3], "Sub::Deep::B /");
    EXPECT_TRUE (cb2.reportedMissingTextFunction());
}

TEST (AdditionalMouseCallback, WrappersAttachRegistrationsAndDelayedEventsDieWithThem)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var B = Content.addButton(\"B\", 0, 0);\n");
    MouseRecorder recorder;
    MouseListenerRegistration r;
    r.listener = &recorder;
    r.level = MouseListenerRegistration::clicksOnly;
    r.delayMs = 100;
    d.component ("B")->addMouseListener (r);

    // The registration was added after the content had built its wrappers, and a wrapper takes up
    // the registrations when it is built, so a rebuild is needed to attach it.
    d.cc->rebuildComponentWrappers (d.p->getScriptingContent());
    // This pointer, like the widget fetched below, is good only until the next rebuild, which
    // replaces both. The last check therefore looks the wrapper up again.
    auto* w = d.wrapper ("B");
    ASSERT_EQ (w->getNumMouseCallbacks(), 1);

    // Delivered 100 ms later when the interface still exists ...
    auto* widget = d.widget ("B");
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    w->getMouseCallback (0)->mouseUp (eventWithMods (*widget, { 5.0f, 5.0f }, { 5.0f, 5.0f }, left));
    // Nothing may have been sent yet: the 100 ms delay has only just begun.
    EXPECT_TRUE (recorder.calls.isEmpty());
    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.calls.size() == 1; }));

    // ... and never when the interface is rebuilt within those 100 ms.
    w->getMouseCallback (0)->mouseUp (eventWithMods (*widget, { 5.0f, 5.0f }, { 5.0f, 5.0f }, left));
    d.cc->rebuildComponentWrappers (d.p->getScriptingContent());
    // Waits three times the delay, so the event would have arrived by now if it had outlived its
    // wrapper.
    test::pumpMessages (300);
    EXPECT_EQ (recorder.calls.size(), 1);

    d.component ("B")->removeMouseListener (&recorder);
    // Taking the listener off the script component shows in the wrappers after the next rebuild,
    // in the same way as adding it did.
    d.cc->rebuildComponentWrappers (d.p->getScriptingContent());
    EXPECT_EQ (d.wrapper ("B")->getNumMouseCallbacks(), 0);
}

} // namespace script_display_tests
} // namespace quor
