// What reaches the widgets of a script interface besides properties and values: keys and
// focus, z-level and fade requests, style states, cursors, panel dragging and panel looks,
// and the guards of mouse delivery to script listeners.

#include "ScriptDisplayTestSupport.h"
#include "components/script_display/AdditionalMouseCallback.h"
#include "components/look_and_feel/FilmstripLookAndFeel.h"
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "components/widgets/BorderPanel.h"
#include "components/widgets/QuSlider.h"
#include "components/widgets/ComponentWithAdditionalMouseProperties.h"
#include "components/widgets/QuToggleButton.h"
#include "core/main_controller/automation/MacroControlBroadcaster.h"
#include "scripting/content/ScriptPanel.h"
#include "components/look_and_feel/StyleSheetLookAndFeel.h"

#include <atomic>
#include <thread>

namespace quor
{
namespace script_display_tests
{

// The argument is pasted into the script as source, so the caller supplies the quotes or brackets.
// The one script callback gets both key presses and focus changes, and the two hit names let a
// test count them apart.
juce::String keyScript (const juce::String& consumedKeys)
{
    return "const var K = Content.addKnob(\"K\", 0, 0);\n"
           "K.setConsumedKeyPresses(" + consumedKeys + ");\n"
           "K.setKeyPressCallback(function(e) { Test.hit(e.isFocusChange ? \"focus\" : \"key\", e.isFocusChange ? e.hasFocus : e.keyCode); });\n";
}

TEST (ScriptDisplayKeys, TheCatchModeDecidesWhichKeysRunTheCallbackAndWhichAreConsumed)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // "runs" and "consumed" are separate because a key may run the callback and still travel on,
    // as the last case shows.
    struct Case { const char* keys; int key; bool runs, consumed; };
    const Case cases[] = {
        { "\"a\"", 'a', true, true },                   // a registered key
        { "\"a\"", 'b', false, false },                 // mode 0: another key does nothing
        { "[\"a\", \"shift + b\"]", 'b', false, false }, // shift+b is not plain b
        { "\"all\"", 'b', true, true },
        { "\"all_nonexclusive\"", 'b', true, false },   // runs, and the parents see the key too
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.keys + juce::String (" / ") + juce::String::charToString ((juce::juce_wchar) c.key));
        Display d (keyScript (c.keys));
        auto* w = d.wrapper ("K");
        ASSERT_NE (w, nullptr);
        EXPECT_TRUE (w->getComponent()->getWantsKeyboardFocus());

        // In JUCE a return value of true ends the key's way up through the parents, so this value
        // decides whether they see it. It is known at once, while the callback comes later.
        EXPECT_EQ (w->keyPressed (juce::KeyPress (c.key), w->getComponent()), c.consumed);

        // A sentinel key that every case runs is queued after it: once its callback ran, the
        // first one ran before it or not at all.
        d.component ("K")->handleKeyPress (juce::KeyPress ('a'));
        // The expected count is the sentinel plus one if the case's own key runs, so 2 or 1.
        ASSERT_TRUE (test::pumpUntil ([&] { return d.p->hitsNamed ("key").size() >= (c.runs ? 2 : 1); }, 5000));

        const auto hits = d.p->hitsNamed ("key");
        EXPECT_EQ (hits.size(), c.runs ? 2 : 1);
        // The hits arrive in the order of the keys: the first is the case's key if it ran,
        // otherwise the sentinel 'a'. In the first case both are 'a', and there the count alone
        // tells them apart.
        EXPECT_EQ ((int) hits.getFirst().value, c.runs ? c.key : (int) 'a');
    }
}

TEST (ScriptDisplayKeys, WithoutACallbackTheWidgetTakesNoKeysAndFocusChangesReachTheScriptOnce)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display plain ("const var K = Content.addKnob(\"K\", 0, 0);\n");
    EXPECT_FALSE (plain.wrapper ("K")->getComponent()->getWantsKeyboardFocus());
    // Without a callback the key is not consumed, so it stays available to the parents.
    EXPECT_FALSE (plain.wrapper ("K")->keyPressed (juce::KeyPress ('a'), nullptr));

    Display d (keyScript ("\"a\""));
    auto* w = d.wrapper ("K");

    // The same focus state twice reports once; losing it reports again.
    w->globalFocusChanged (w->getComponent());
    w->globalFocusChanged (w->getComponent());
    EXPECT_TRUE (w->hasKeyboardFocusFlag());
    w->globalFocusChanged (nullptr);
    EXPECT_FALSE (w->hasKeyboardFocusFlag());

    // Two hits from three calls: the repeated gain in the middle adds nothing. The order is
    // checked below, gain first and loss second.
    ASSERT_TRUE (test::pumpUntil ([&] { return d.p->hitsNamed ("focus").size() == 2; }, 5000));
    const auto hits = d.p->hitsNamed ("focus");
    EXPECT_TRUE ((bool) hits[0].value);
    EXPECT_FALSE ((bool) hits[1].value);

    // While audio runs (the pool queues the interface's script calls) and another thread holds
    // the script lock, the focus change neither waits nor runs the engine beside it: the
    // callback is queued and runs once the lock is free.
    Display busy (keyScript ("\"a\""), true);
    auto* bw = busy.wrapper ("K");
    // The lambda runs on another thread and owns the script lock until release() lets
    // waitForRelease() return. The lock is re-entrant, so taking it on the test's own thread would
    // not stand in the way of anything run there.
    test::HeldElsewhere scriptThread ([&] (auto& waitForRelease) { const juce::ScopedLock sl (busy.p->getScriptLock()); waitForRelease(); });
    bw->globalFocusChanged (bw->getComponent());
    // This has to be checked before release(), because afterwards the queued callback may run at
    // any time.
    EXPECT_TRUE (busy.p->hitsNamed ("focus").isEmpty()) << "not run while the lock is held";
    scriptThread.release();
    EXPECT_TRUE (test::pumpUntil ([&] { return busy.p->hitsNamed ("focus").size() == 1; }, 5000));
}

TEST (ScriptDisplayKeys, ContentKeysRunTheirCallbackAndOtherKeysPassOn)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Two keys are registered on the whole interface and not on a widget, each with its own
    // function and its own hit name.
    Display d ("Content.setKeyPressCallback(\"ctrl + k\", function(e) { Test.hit(\"k\", e.keyCode); });\n"
               "Content.setKeyPressCallback(\"j\", function(e) { Test.hit(\"j\", e.keyCode); });\n");

    // The return value tells whether a registered key matched. The two unmatched presses below
    // return false and so remain open to others.
    EXPECT_TRUE (d.cc->keyPressed (juce::KeyPress ('j')));
    EXPECT_TRUE (d.cc->keyPressed (juce::KeyPress ('k', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (d.cc->keyPressed (juce::KeyPress ('k'))) << "the modifiers must match";
    EXPECT_FALSE (d.cc->keyPressed (juce::KeyPress ('x')));

    ASSERT_TRUE (test::pumpUntil ([&] { return d.p->hitsNamed ("j").size() == 1 && d.p->hitsNamed ("k").size() == 1; }, 5000));
    EXPECT_EQ ((int) d.p->hitsNamed ("j")[0].value, (int) 'j');

    // The interface wants the keyboard focus exactly while keys are registered.
    d.p->getScriptingContent()->notifyRebuild();
    // The rebuild is only announced by the call above and carried out later, so the focus flag is
    // waited for.
    ASSERT_TRUE (test::pumpUntil ([&] { return d.cc->getWantsKeyboardFocus(); }, 5000));
}

// ==== z-level, fade, style ======================================================

TEST (ScriptDisplayRequests, ZLevelChangesReorderTheLiveWidgets)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var A = Content.addButton(\"A\", 0, 0);\n"
               "const var B = Content.addButton(\"B\", 0, 0);\n"
               "const var C = Content.addButton(\"C\", 0, 0);\n");

    // JUCE draws children in the order of their index, so a higher index lies further in front and
    // the index can stand for the z-order.
    auto indexInParent = [&] (const char* name) { return d.cc->getIndexOfChildComponent (d.widget (name)); };
    ASSERT_LT (indexInParent ("A"), indexInParent ("C"));

    ASSERT_TRUE (d.runAndWait ("A.setZLevel(\"Front\");", [&] { return indexInParent ("A") > indexInParent ("C"); }));
    // Index 0 is behind all other children of the interface, not just behind the two other
    // buttons.
    ASSERT_TRUE (d.runAndWait ("C.setZLevel(\"Back\");", [&] { return indexInParent ("C") == 0; }));
    ASSERT_TRUE (d.runAndWait ("B.setZLevel(\"AlwaysOnTop\");", [&] { return d.widget ("B")->isAlwaysOnTop(); }));

    // "Default" after "AlwaysOnTop" only clears the flag.
    const auto before = indexInParent ("B");
    ASSERT_TRUE (d.runAndWait ("B.setZLevel(\"Default\");", [&] { return ! d.widget ("B")->isAlwaysOnTop(); }));
    EXPECT_EQ (indexInParent ("B"), before);

    // After all these changes the component still has one listener: reordering must move the live
    // widget and not register it again.
    EXPECT_EQ (d.component ("A")->getNumZLevelListeners(), 1);
}

TEST (ScriptDisplayRequests, GrabFocusOpensTheEditorOfAnEditableLabelOnly)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var Edit = Content.addLabel(\"Edit\", 0, 0); Edit.set(\"editable\", true);\n"
               "const var Fixed = Content.addLabel(\"Fixed\", 0, 30); Fixed.set(\"editable\", false);\n");

    auto* edit = dynamic_cast<juce::Label*> (d.widget ("Edit"));
    auto* fixed = dynamic_cast<juce::Label*> (d.widget ("Fixed"));
    ASSERT_TRUE (edit != nullptr && fixed != nullptr);

    // The fixed label asks first, so its request is not still to be made when the other label's
    // editor opens. That gives the null check below its meaning.
    ASSERT_TRUE (d.runAndWait ("Fixed.grabFocus(); Edit.grabFocus();", [&] { return edit->getCurrentTextEditor() != nullptr; }));
    EXPECT_EQ (fixed->getCurrentTextEditor(), nullptr);
    // The argument discards what is in the editor, so closing it changes no label text.
    edit->hideEditor (true);
}

TEST (ScriptDisplayRequests, FadesHideAtOnceAndShowByAnimatingTheAlpha)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var A = Content.addButton(\"A\", 10, 10);\n");
    juce::Component window;
    window.setSize (600, 400);
    // The interface is placed in a real desktop window, so that its widgets are showing while they
    // fade.
    window.addAndMakeVisible (*d.cc);
    window.addToDesktop (0);
    window.setVisible (true);

    auto* widget = d.widget ("A");
    ASSERT_TRUE (widget->isVisible());

    ASSERT_TRUE (d.runAndWait ("A.fadeComponent(false, 300);", [&] { return ! widget->isVisible(); }));
    // The fade also changes the script property, so a script that reads "visible" afterwards
    // agrees with what is on screen.
    EXPECT_FALSE ((bool) d.component ("A")->getPropertyValue ("visible"));

    ASSERT_TRUE (d.runAndWait ("A.fadeComponent(true, 150);", [&] { return widget->isVisible(); }));
    // The widget becomes visible at the start of the fade and reaches full alpha only at its end,
    // so the two are waited for one after the other.
    EXPECT_TRUE (test::pumpUntil ([&] { return widget->getAlpha() == 1.0f; }, 5000));

    // The same visibility again sends nothing.
    const auto fades = d.component ("A")->numFadeRequests.load();
    // The hit comes after the fade call in the same piece of script. Once it arrives, the call has
    // been made, and a counter that has not moved means no request was sent.
    d.runAndWait ("A.fadeComponent(true, 150); Test.hit(\"done\");", [&] { return d.p->hitsNamed ("done").size() == 1; });
    EXPECT_EQ (d.component ("A")->numFadeRequests.load(), fades);

    // The interface belongs to d, so it is taken out before the window goes out of scope.
    window.removeChildComponent (d.cc.get());
}

TEST (ScriptDisplayRequests, AStyleSheetLookTakesTheManualPseudoState)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var A = Content.addButton(\"A\", 0, 0);\n"
               "const var B = Content.addButton(\"B\", 0, 0);\n");

    simple_css::CSSRootComponent root;
    simple_css::StyleSheetLookAndFeel laf (root);
    // Only A gets the style-sheet look. B keeps its own and serves as the counter-check below.
    d.widget ("A")->setLookAndFeel (&laf);

    ASSERT_TRUE (d.runAndWait ("A.setStyleSheetPseudoState(\":hover:checked\"); B.setStyleSheetPseudoState(\":hover\");",
                               [&] { return d.widget ("A")->getProperties().contains ("manualPseudoState"); }));
    // The two states in the string are separate flags that are combined into one number, 8 + 256 =
    // 264.
    EXPECT_EQ ((int) d.widget ("A")->getProperties()["manualPseudoState"], 8 + 256);
    EXPECT_FALSE (d.widget ("B")->getProperties().contains ("manualPseudoState")) << "only style-sheet looks take it";

    // setLookAndFeel() takes no ownership, and laf is declared after d and so destroyed before it.
    // The widget has to let go of the look here or it would keep a dangling pointer.
    d.widget ("A")->setLookAndFeel (nullptr);
}

// ==== cursors ====================================================================

TEST (ScriptDisplayCursor, ButtonsInsideAPanelTakeItsCursorUnlessTheyNameTheirOwn)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Four situations in one interface: the panel with a cursor, a child that names none, a child
    // that names its own, and a button with no panel above it.
    Display d ("const var P = Content.addPanel(\"P\", 0, 0);\n"
               "P.set(\"width\", 200); P.set(\"height\", 200);\n"
               "P.setMouseCursor(\"PointingHandCursor\", 0, [0, 0]);\n"
               "const var Inherits = Content.addButton(\"Inherits\", 0, 0);\n"
               "Inherits.set(\"parentComponent\", \"P\");\n"
               "const var Own = Content.addButton(\"Own\", 0, 40);\n"
               "Own.set(\"parentComponent\", \"P\"); Own.set(\"mouseCursor\", \"IBeamCursor\");\n"
               "const var Outside = Content.addButton(\"Outside\", 300, 0);\n");

    // Two MouseCursor objects of the same standard type compare equal in JUCE, so fresh ones can
    // serve as the expected values.
    const juce::MouseCursor hand (juce::MouseCursor::PointingHandCursor), ibeam (juce::MouseCursor::IBeamCursor);
    EXPECT_TRUE (d.widget ("P")->getMouseCursor() == hand);
    EXPECT_TRUE (d.widget ("Inherits")->getMouseCursor() == hand);
    EXPECT_TRUE (d.widget ("Own")->getMouseCursor() == ibeam);

    juce::MouseCursor found;
    // The return value tells whether a panel above supplied a cursor. When it is false, "found"
    // holds no answer and is not looked at.
    EXPECT_FALSE (Wrapper::getInheritedMouseCursor (d.component ("Outside"), found)) << "no panel above it";

    // A path cursor replaces the standard one on the panel and reaches it through the broadcaster.
    ASSERT_TRUE (d.runAndWait ("const var arrow = Content.createPath(); arrow.addTriangle([0, 0], [1, 0], [0, 1]);\n"
                               "P.setMouseCursor(arrow, 0xFFFF0000, [0.5, 0.25]);",
                               [&] { return ! (d.widget ("P")->getMouseCursor() == hand); }));
    // The child is asked and the answer comes from its panel, so a changed panel cursor reaches
    // the children without any call on them.
    EXPECT_TRUE (Wrapper::getInheritedMouseCursor (d.component ("Inherits"), found));
    EXPECT_FALSE (found == hand);
    EXPECT_FALSE (found == juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // A hit point far outside the unit square is held to the image's edge.
    const auto pathCursor = d.widget ("P")->getMouseCursor();
    // The path "arrow" was declared by the snippet above and is still known here. The values of
    // 1e30 have to be limited before they become pixel positions, because converting a float that
    // does not fit an int is undefined in C++. The new cursor differs from the previous one, and
    // that shows it has arrived.
    ASSERT_TRUE (d.runAndWait ("P.setMouseCursor(arrow, 0xFFFF0000, [1e30, -1e30]);",
                               [&] { return ! (d.widget ("P")->getMouseCursor() == pathCursor); }));
    EXPECT_TRUE (Wrapper::getInheritedMouseCursor (d.component ("P"), found));
}

// ==== filmstrips =================================================================

TEST (ScriptDisplayFilmstrip, KnobsAndButtonsWithAFilmstripDrawItsFrames)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Each frame is one flat colour, so a single pixel tells which frame was drawn. The order of
    // the array is the frame index: red 0, green 1, blue 2, white 3.
    const juce::Array<juce::Colour> frames { juce::Colour (0xFFFF0000), juce::Colour (0xFF00FF00), juce::Colour (0xFF0000FF),
                                             juce::Colour (0xFFFFFFFF) };

    // The script covers a knob with four frames, a button with two, a knob without a filmstrip and
    // a knob that has both a script look and a filmstrip. The lambda at the end writes the two
    // images into the project, so that the names in the script can be resolved.
    Display d ("const var K = Content.addKnob(\"K\", 0, 0);\n"
               "K.setPosition(0, 0, 20, 20); K.set(\"numStrips\", 4);\n"
               "K.set(\"filmstripImage\", \"{PROJECT_FOLDER}strip.png\");\n"
               "const var B = Content.addButton(\"B\", 40, 0);\n"
               "B.setPosition(40, 0, 20, 20); B.set(\"numStrips\", \"2 strips\");\n"
               "B.set(\"filmstripImage\", \"{PROJECT_FOLDER}switch.png\");\n"
               "const var Plain = Content.addKnob(\"Plain\", 80, 0);\n"
               // A script look-and-feel beats the filmstrip whichever is set first.
               "const var laf = Content.createLocalLookAndFeel();\n"
               "laf.registerFunction(\"drawRotarySlider\", function(g, obj) { g.fillAll(0xFF123456); });\n"
               "const var Scripted = Content.addKnob(\"Scripted\", 120, 0);\n"
               "Scripted.setPosition(120, 0, 20, 20); Scripted.setLocalLookAndFeel(laf);\n"
               "Scripted.set(\"numStrips\", 4); Scripted.set(\"filmstripImage\", \"{PROJECT_FOLDER}strip.png\");\n",
               false, [&] (Display& display)
               {
                   display.images = std::make_unique<test::ImagePoolProject> (display.mc);
                   display.images->write (test::ImagePoolProject::makeStrip (20, frames), "strip.png");
                   display.images->write (test::ImagePoolProject::makeStrip (20, { frames[0], frames[1] }), "switch.png");
               });

    auto* knob = d.widgetAs<QuSlider> ("K");
    auto* button = d.widgetAs<QuToggleButton> ("B");
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (button, nullptr);

    // The pointer is used to ask for frame indices and later only to notice that the skin was
    // replaced. After the strip count changes, the old skin may be gone, so it is no longer
    // dereferenced.
    auto* knobSkin = dynamic_cast<FilmstripLookAndFeel*> (&knob->getLookAndFeel());
    ASSERT_NE (knobSkin, nullptr);
    EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
    // A knob without a filmstrip image must not get the skin just because others in the same
    // interface have it.
    EXPECT_EQ (dynamic_cast<FilmstripLookAndFeel*> (&d.widget ("Plain")->getLookAndFeel()), nullptr);

    auto* scripted = d.widgetAs<QuSlider> ("Scripted");
    ASSERT_NE (scripted, nullptr);
    // The script look was set before the filmstrip, and the later property must not push it out.
    // The painted colour confirms that the look is in use and not merely attached.
    EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LocalLaf*> (&scripted->getLookAndFeel()), nullptr);
    EXPECT_EQ (test::paintToImage (*scripted).getPixelAt (10, 10).getARGB(), 0xFF123456u);

    // The knob shows the frame of its value: the last frame at the maximum.
    knob->setValue (knob->getMaximum(), juce::dontSendNotification);
    // Four strips have the indices 0 to 3, so the maximum maps to 3 and not to 4. The pixel at
    // (10, 10) is the centre of the 20 x 20 widget.
    EXPECT_EQ (knobSkin->getFrameIndexForSlider (*knob), 3);
    EXPECT_EQ (test::paintToImage (*knob).getPixelAt (10, 10).getARGB(), 0xFFFFFFFFu);
    knob->setValue (knob->getMinimum(), juce::dontSendNotification);
    EXPECT_EQ (test::paintToImage (*knob).getPixelAt (10, 10).getARGB(), 0xFFFF0000u);

    // The button reads "2 strips" as 2: off is the first frame, on the second.
    auto* buttonSkin = dynamic_cast<FilmstripLookAndFeel*> (&button->getLookAndFeel());
    ASSERT_NE (buttonSkin, nullptr);
    // The state is set without notification, so no script callback mixes into what is painted.
    button->setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (test::paintToImage (*button).getPixelAt (10, 10).getARGB(), 0xFFFF0000u);
    button->setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (test::paintToImage (*button).getPixelAt (10, 10).getARGB(), 0xFF00FF00u);

    // A changed strip count builds a new skin; "Use default skin" keeps the shown one until
    // the next rebuild, which shows the default look.
    ASSERT_TRUE (d.runAndWait ("K.set(\"numStrips\", 2);", [&] { return &knob->getLookAndFeel() != knobSkin; }));
    // No change is expected on the widget, so there is nothing there to wait for. The hit at the
    // end of the snippet shows that the property has been set.
    ASSERT_TRUE (d.runAndWait ("K.set(\"filmstripImage\", \"Use default skin\");\nTest.hit(\"cleared\");",
                               [&] { return d.p->hitsNamed ("cleared").size() == 1; }));
    // The rebuild makes new widgets. The one for K is therefore fetched again below, as "knob" may
    // point to a deleted component.
    d.cc->rebuildComponentWrappers (d.p->getScriptingContent());
    EXPECT_EQ (dynamic_cast<FilmstripLookAndFeel*> (&d.widget ("K")->getLookAndFeel()), nullptr);
}

TEST (ScriptDisplayLookAndFeel, AWidgetBuiltWhileAScriptCallbackHoldsTheLockGetsItsLocalLookAndFeelAfterwards)
{
    // The scripting thread holds the script lock while it runs a callback; a widget built in
    // that moment keeps the default look unless the look-and-feel is tried again later.
    Display d ("const var laf = Content.createLocalLookAndFeel();\n"
               "laf.registerFunction(\"drawToggleButton\", function(g, obj) { g.fillAll(0xFF123456); });\n"
               "const var B = Content.addButton(\"B\", 0, 0);\n"
               "B.setPosition(0, 0, 40, 20); B.setLocalLookAndFeel(laf);\n");

    // Two flags for the two directions: the thread reports through "held" that it owns the lock,
    // and the test ends the hold through "release".
    std::atomic<bool> held { false }, release { false };
    // The lock has to be taken on another thread. It is re-entrant, so holding it on the test's
    // own thread would not keep the rebuild below from getting it.
    std::thread callback ([&]
    {
        const juce::ScopedLock sl (d.p->getScriptLock());
        held = true;

        while (! release)
            std::this_thread::yield();
    });

    // The rebuild may start only once the lock is certainly taken. Otherwise the widget could get
    // its look straight away and the check for the default look would fail by chance.
    while (! held)
        std::this_thread::yield();

    // That this call returns at all is part of the test: the lock is released only further down,
    // so a rebuild that waited for it would hang here.
    d.cc->rebuildComponentWrappers (d.p->getScriptingContent());
    auto* button = d.widgetAs<QuToggleButton> ("B");
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LocalLaf*> (&button->getLookAndFeel()), nullptr);

    release = true;
    callback.join();

    // The widget is the one built above and there is no second rebuild, so the look has to be
    // added later to the widget as it stands.
    EXPECT_TRUE (test::pumpUntil ([&] { return dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LocalLaf*> (&button->getLookAndFeel()) != nullptr; },
                                  5000));
    EXPECT_EQ (test::paintToImage (*button).getPixelAt (20, 10).getARGB(), 0xFF123456u);
}

TEST (ScriptDisplayLookAndFeel, AWidgetFirstPaintedWhileTheEngineIsBusyPaintsAgainOnceItIsFree)
{
    // The local look is applied (the lock was free when the widget was built), but the
    // window's first paint meets a busy engine: there is no earlier picture to replay, so the
    // button draws the default look and must paint again when the engine is free.
    Display d ("const var laf = Content.createLocalLookAndFeel();\n"
               "laf.registerFunction(\"drawToggleButton\", function(g, obj) { g.fillAll(0xFF123456); });\n"
               "const var B = Content.addButton(\"B\", 0, 0);\n"
               "B.setPosition(0, 0, 60, 30); B.set(\"text\", \"Button\"); B.setLocalLookAndFeel(laf);\n");

    auto* button = d.widget ("B");
    ASSERT_NE (button, nullptr);
    auto* local = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LocalLaf*> (&button->getLookAndFeel());
    ASSERT_NE (local, nullptr);
    auto* object = local->getLookAndFeelObject().get(); // the script holds it
    ASSERT_NE (object, nullptr);
    // The number is read in three ways here: below 0 the button has not been painted yet, 0 means
    // a paint that recorded nothing, and above 0 there is a picture that can be replayed.
    auto recorded = [&] { return object->getNumRecordedActions (button, "drawToggleButton"); };

    // The lock is held for as long as waitForRelease() blocks. The same function serves both busy
    // phases of this test.
    auto holdScriptLock = [&d] (const std::function<void()>& waitForRelease)
    {
        const juce::ScopedLock sl (d.p->getScriptLock());
        waitForRelease();
    };

    // Held by a pointer, so that the lock can be given back in the middle of the test. It is taken
    // before the window appears, which makes the very first paint meet a busy engine.
    auto callback = std::make_unique<test::HeldElsewhere> (holdScriptLock);
    d.cc->addToDesktop (0);
    d.cc->setVisible (true);
    // The results of the busy phase are only collected here and are checked once the lock is free
    // again.
    const bool paintedWhileBusy = test::pumpUntil ([&] { return recorded() >= 0; }, 5000);
    const auto busyImage = test::paintToImage (*button);
    const auto busyPixel = busyImage.getPixelAt (30, 15).getARGB();
    int drawnPixels = 0;

    // Counts pixels that were drawn at all. An empty picture has an alpha of 0 everywhere and
    // would otherwise pass the check that the pixel is not the script's colour.
    for (int y = 0; y < busyImage.getHeight(); ++y)
        for (int x = 0; x < busyImage.getWidth(); ++x)
            drawnPixels += busyImage.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    callback.reset();

    ASSERT_TRUE (paintedWhileBusy);
    EXPECT_GT (drawnPixels, 0) << "the default look, not an empty picture";
    // The pixel is the centre of the 60 x 30 button. The script's colour cannot be there yet,
    // since its function had no chance to run.
    EXPECT_NE (busyPixel, 0xFF123456u);

    // The window paints the button again by itself: a picture is recorded, and it is the one
    // replayed while the engine is busy.
    ASSERT_TRUE (test::pumpUntil ([&] { return recorded() > 0; }, 5000));

    // The engine is busy a second time, so the script function cannot run during this paint, and
    // its colour can come only from the recorded picture. The hold ends with the scope, before d
    // is destroyed.
    const test::HeldElsewhere secondCallback (holdScriptLock);
    const auto replayed = test::paintToImage (*button).getPixelAt (30, 15).getARGB();
    EXPECT_EQ (replayed, 0xFF123456u);
}

// ==== panels =====================================================================

TEST (ScriptDisplayPanel, DraggingStaysInsideTheBoundsAndMovesThePanelsPosition)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The panel starts at (10, 10) with a size of 50 x 50, and its dragging bounds are 200 x 100.
    Display d ("const var P = Content.addPanel(\"P\", 10, 10);\n"
               "P.set(\"width\", 50); P.set(\"height\", 50); P.set(\"allowDragging\", 1);\n"
               "P.setDraggingBounds([0, 0, 200, 100]);\n"
               "P.setMouseCallback(function(e) {});\n");

    auto* panelWidget = d.widget ("P");
    ASSERT_NE (panelWidget, nullptr);
    EXPECT_EQ (panelWidget->getBounds(), juce::Rectangle<int> (10, 10, 50, 50));

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> down (5.0f, 5.0f);
    // The press is at (5, 5) inside the panel and the drag goes 500 to the right, which would put
    // x at 510. The bounds allow at most 200 - 50 = 150, and y stays at 10 because the mouse does
    // not move vertically.
    panelWidget->mouseDown (eventWithMods (*panelWidget, down, down, left));
    panelWidget->mouseDrag (eventWithMods (*panelWidget, { 505.0f, 5.0f }, down, left, true));
    panelWidget->mouseUp (eventWithMods (*panelWidget, { 505.0f, 5.0f }, down, left, true));

    EXPECT_EQ (panelWidget->getBounds(), juce::Rectangle<int> (150, 10, 50, 50)) << "held inside the dragging bounds";

    auto* panel = d.component ("P");
    // The widget follows the mouse at once, while the script property is updated later and is
    // therefore waited for. The bounds are checked again afterwards, because the changed property
    // is applied to the widget in turn and must not shift it.
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) panel->getPropertyValue ("x") == 150; }, 5000));
    EXPECT_EQ ((int) panel->getPropertyValue ("y"), 10);
    EXPECT_EQ (panelWidget->getBounds(), juce::Rectangle<int> (150, 10, 50, 50)) << "the position comes back unchanged";

    // Without allowDragging the widget stays where it is.
    Display fixed ("const var P = Content.addPanel(\"P\", 10, 10);\nP.set(\"width\", 50); P.set(\"height\", 50);\n");
    auto* fixedWidget = fixed.widget ("P");
    fixedWidget->mouseDown (eventWithMods (*fixedWidget, down, down, left));
    // This drag of 100 lies well beyond any small threshold, so an unchanged position means that
    // dragging is off.
    fixedWidget->mouseDrag (eventWithMods (*fixedWidget, { 105.0f, 5.0f }, down, left, true));
    EXPECT_EQ (fixedWidget->getBounds(), juce::Rectangle<int> (10, 10, 50, 50));
}

TEST (ScriptDisplayPanel, APanelWithoutPaintRoutineDrawsItsItemColoursAndTextColouredBorder)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // P keeps its defaults. Q gets a different value for each colour, so that two swapped colours
    // would be noticed, and a range whose minimum lies above its maximum.
    Display d ("const var P = Content.addPanel(\"P\", 0, 0);\n"
               "const var Q = Content.addPanel(\"Q\", 0, 0);\n"
               "Q.set(\"itemColour\", 0xFF102030); Q.set(\"itemColour2\", 0xFF405060); Q.set(\"textColour\", 0xFF708090);\n"
               "Q.set(\"bgColour\", 0xFFFFFFFF);\n"
               "Q.set(\"min\", 5); Q.set(\"max\", 1); Q.set(\"stepSize\", 2);\n");

    auto* p = dynamic_cast<BorderPanel*> (d.widget ("P"));
    auto* q = dynamic_cast<BorderPanel*> (d.widget ("Q"));
    ASSERT_NE (p, nullptr);
    ASSERT_NE (q, nullptr);

    // The panel's defaults: black at 0x30 for both fills, white at 0x23 for the border.
    EXPECT_EQ (p->colour1.getARGB(), 0x30000000u);
    EXPECT_EQ (p->colour2.getARGB(), 0x30000000u);
    EXPECT_EQ (p->borderColour.getARGB(), 0x23ffffffu);

    EXPECT_EQ (q->colour1.getARGB(), 0xFF102030u);
    EXPECT_EQ (q->colour2.getARGB(), 0xFF405060u);
    EXPECT_EQ (q->borderColour.getARGB(), 0xFF708090u) << "bgColour draws nothing of the default box";
    // Without a paint routine there are no draw actions, and the panel draws its default box from
    // the three colours above.
    EXPECT_FALSE (q->usesDrawActions);

    // min >= max: the range stays 0..1.
    EXPECT_EQ (q->getAttributeRange().start, 0.0);
    EXPECT_EQ (q->getAttributeRange().end, 1.0);
    // The two properties are set one after the other, and the wait is for the second, so both have
    // been applied when the start is read.
    ASSERT_TRUE (d.runAndWait ("Q.set(\"min\", -2); Q.set(\"max\", 8);", [&] { return q->getAttributeRange().end == 8.0; }));
    EXPECT_EQ (q->getAttributeRange().start, -2.0);
    // The step size was set when the script was loaded, while the range was still unusable. It
    // must not be lost and takes effect together with the valid range.
    EXPECT_EQ (q->getAttributeRange().interval, 2.0);
}

TEST (ScriptDisplayPanel, ABufferedPanelCachesItsImageOnlyWhileItFitsTheInterface)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // The interface is 300 x 200. A fits with 300 x 100, Big is far too wide, and Plain does not
    // ask for a buffer.
    Display d ("Content.makeFrontInterface(300, 200);\n"
               "const var A = Content.addPanel(\"A\", 0, 0);\n"
               "A.set(\"width\", 300); A.set(\"height\", 100); A.set(\"bufferToImage\", true);\n"
               "const var Big = Content.addPanel(\"Big\", 0, 0);\n"
               "Big.set(\"width\", 1e9); Big.set(\"height\", 50); Big.set(\"bufferToImage\", true);\n"
               "const var Plain = Content.addPanel(\"Plain\", 0, 0);\n");

    auto* a = dynamic_cast<W::PanelWrapper*> (d.wrapper ("A"));
    auto* big = dynamic_cast<W::PanelWrapper*> (d.wrapper ("Big"));
    auto* plain = dynamic_cast<W::PanelWrapper*> (d.wrapper ("Plain"));
    ASSERT_TRUE (a != nullptr && big != nullptr && plain != nullptr);

    EXPECT_TRUE (a->isBufferedToImage());
    EXPECT_FALSE (big->isBufferedToImage());
    EXPECT_FALSE (plain->isBufferedToImage());

    juce::StringArray console;
    d.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
    // The width in the message is 16384 and not 1e9: the size compared with the interface is the
    // one the panel really has after its width was limited.
    EXPECT_TRUE (console.joinIntoString ("\n").contains ("Big: bufferToImage ignored while the panel (16384 x 50) is larger than the interface (300 x 200)"))
        << console.joinIntoString ("\n");

    // A buffered panel grown past the interface drops its image and takes it again once it fits.
    ASSERT_TRUE (d.runAndWait ("A.set(\"height\", 201);", [&] { return ! a->isBufferedToImage(); }));
    // 201 is one pixel too high, and 200 equals the interface's height, so a panel exactly as
    // large as the interface still gets its image.
    ASSERT_TRUE (d.runAndWait ("A.set(\"height\", 200);", [&] { return a->isBufferedToImage(); }));
    EXPECT_EQ (d.widget ("A")->getHeight(), 200);
}

// ==== mouse delivery guards ======================================================

struct RowTable : public juce::Component,
                  public ComponentWithAdditionalMouseProperties
{
    // The cast applies before the division, so y = 42.0 becomes 42 and then row 4. An object that
    // is no DynamicObject is left alone.
    void attachAdditionalMouseProperties (const juce::MouseEvent& e, juce::var& object) override
    {
        if (auto* o = object.getDynamicObject())
            o->setProperty ("row", (int) e.position.y / 10);
    }
};

/** A recorder listening to a widget's clicks through one additional mouse callback. */
struct Listening
{
    // The callback is built for the given widget and script component, with the recorder as its
    // one listener.
    Listening (juce::Component& widget, ScriptComponent* sc) : callback (widget, sc, makeRegistration (recorder)) {}

    static MouseListenerRegistration makeRegistration (MouseRecorder& r)
    {
        MouseListenerRegistration reg;
        reg.listener = &r;
        reg.level = MouseListenerRegistration::clicksOnly;
        return reg;
    }

    // Has to stay above the callback: members are built in the order of their declaration, and the
    // registration refers to the recorder. It also makes the recorder outlive the callback.
    MouseRecorder recorder;
    Wrapper::AdditionalMouseCallback callback;
};

TEST (AdditionalMouseCallback, TheNearestWidgetWithMousePropertiesAddsThem)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var B = Content.addButton(\"B\", 0, 0);\n");
    RowTable table;
    juce::Component cell;
    table.setSize (100, 100);
    // The cell covers the whole table, so a real click would hit the cell, and the table is found
    // only by going up from there.
    table.addAndMakeVisible (cell);
    cell.setBounds (0, 0, 100, 100);

    Listening l (table, d.component ("B"));
    auto& cb = l.callback;
    auto& recorder = l.recorder;

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    cb.mouseDown (eventWithMods (cell, { 5.0f, 42.0f }, { 5.0f, 42.0f }, left));
    // The overlay does not lie inside the table, so nothing above it supplies a row. The event
    // must still be delivered, only without that property, which is why two calls are expected.
    cb.mouseDown (eventWithMods (d.cc->getModalOverlay(), { 5.0f, 42.0f }, { 5.0f, 42.0f }, left));

    ASSERT_EQ (recorder.calls.size(), 2);
    EXPECT_EQ ((int) recorder.calls[0].second["row"], 4) << "found on the parent of the event's component";
    EXPECT_FALSE (recorder.calls[1].second.hasProperty ("row"));
}

// A mouse event while a script look-and-feel is destroyed on another thread (which holds the
// pool's render lock for writing) is dropped, not waited for.
TEST (AdditionalMouseCallback, EventsWhileTheRenderLockIsWrittenAreDropped)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var B = Content.addButton(\"B\", 0, 0);\n");
    juce::Component widget;
    widget.setSize (100, 50);
    Listening l (widget, d.component ("B"));
    auto& cb = l.callback;
    auto& recorder = l.recorder;
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    auto& renderLock = d.mc.getJavascriptThreadPool().getLookAndFeelRenderLock();
    // The write lock is taken on another thread, because a writer's own thread is let through, as
    // the end of this test checks.
    test::HeldElsewhere writer ([&] (auto& waitForRelease) { ReadWriteSpinLock::ScopedWriteLock wl (renderLock); waitForRelease(); });

    // The call has to return while the lock is still held, since waiting for it would block the
    // test here. The event is counted as dropped and is not kept for later.
    cb.mouseDown (eventWithMods (widget, { 10.0f, 10.0f }, { 10.0f, 10.0f }, left));
    EXPECT_EQ (recorder.calls.size(), 0);
    EXPECT_EQ (cb.getNumDroppedEvents(), 1);

    writer.release();

    cb.mouseDown (eventWithMods (widget, { 10.0f, 10.0f }, { 10.0f, 10.0f }, left));
    // After the release the count is 1 and not 2: the new event arrives and the dropped one is not
    // delivered late.
    EXPECT_EQ (recorder.calls.size(), 1);

    // The writer's own thread passes (its events are never dropped by its own lock).
    {
        // The inner scope limits the hold to this one event.
        ReadWriteSpinLock::ScopedWriteLock wl (renderLock);
        cb.mouseDown (eventWithMods (widget, { 10.0f, 10.0f }, { 10.0f, 10.0f }, left));
    }

    EXPECT_EQ (recorder.calls.size(), 2);
}

// ==== modal overlay and macros ===================================================

struct PopupStub : public ScriptContentComponent::ModalOverlay::PopupTarget
{
    // Showing and closing both count, so a repeated request is visible in the number even when the
    // flag stays the same.
    void setShownAsPopup (bool isShown) override { shown = isShown; ++calls; }
    bool shown = false;
    int calls = 0;
};

TEST (ScriptContentComponent, TheModalOverlayShowsAPopupInFrontAndAClickOnItClosesBoth)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var A = Content.addButton(\"A\", 0, 0);\nconst var B = Content.addButton(\"B\", 0, 0);\n");
    auto& overlay = d.cc->getModalOverlay();
    auto* popupWidget = d.widget ("A");
    // Hidden first, so that its visibility below can come only from show().
    popupWidget->setVisible (false);
    PopupStub popup, other;

    overlay.show (&popup, popupWidget);
    EXPECT_TRUE (popup.shown);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getBounds(), d.cc->getLocalBounds());
    EXPECT_TRUE (popupWidget->isVisible());
    EXPECT_EQ (d.cc->getIndexOfChildComponent (popupWidget), d.cc->getNumChildComponents() - 1) << "the popup lies above the overlay";
    // With the popup last and the overlay just before it, all other widgets lie below the overlay
    // and are covered by it.
    EXPECT_EQ (d.cc->getIndexOfChildComponent (&overlay), d.cc->getNumChildComponents() - 2);

    // The same popup again changes nothing; another one closes the first.
    overlay.show (&popup, popupWidget);
    // The count is still 1, so the second request with the same target did not call it again.
    EXPECT_EQ (popup.calls, 1);
    // Changing to another popup has to undo the first completely: its flag is cleared and its
    // widget hidden, or two popups would lie above the overlay.
    overlay.show (&other, d.widget ("B"));
    EXPECT_FALSE (popup.shown);
    EXPECT_TRUE (other.shown);
    EXPECT_FALSE (popupWidget->isVisible());

    // A mouse-down on the overlay closes it and the popup's widget, and clears the shown flag.
    const juce::Point<float> at (3.0f, 3.0f);
    overlay.mouseDown (eventWithMods (overlay, at, at, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (other.shown);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (d.widget ("B")->isVisible());
    // The overlay must also forget its target. If it kept it, showing the same popup again would
    // be taken for a repeat and do nothing.
    EXPECT_EQ (overlay.getCurrentPopup(), nullptr);

    juce::Image shot (juce::Image::ARGB, 600, 400, true);
    // The widget may be null: the target is told that it is shown and only the overlay appears.
    overlay.show (&popup, nullptr);
    {
        juce::Graphics g (shot);
        d.cc->paintEntireComponent (g, false);
    }
    // 0x25 under black at alpha 0x99: 0x25 * (255 - 0x99) / 255, within rounding.
    const auto dimmed = shot.getPixelAt (590, 390);
    // In decimal this is 37 * 102 / 255 = 14.8, which integer division cuts to 14. With a
    // tolerance of 1, both ways of rounding pass.
    EXPECT_NEAR ((int) dimmed.getRed(), 0x25 * (255 - 0x99) / 255, 1);
    EXPECT_EQ (dimmed.getRed(), dimmed.getBlue());
    // The popup is a local declared after d and is destroyed before it, so the overlay is closed
    // while its target still exists.
    overlay.close();
}

TEST (ScriptContentComponent, MacroConnectionsMadeUnderAnotherNameAreRemovedAtTheRebuild)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var K = Content.addKnob(\"K\", 0, 0);\nconst var L = Content.addKnob(\"L\", 0, 0);\n");
    MacroControlBroadcaster chain (d.p.get());
    // The manager is given a pointer to a local object, which has to be taken back at the end of
    // the test.
    d.mc.getMacroManager().setMacroChain (&chain);

    const juce::NormalisableRange<double> range (0.0, 1.0);
    // A connection holds both an index and a name. The first has the index of K but another name,
    // as after a script was changed. The second matches in both and is the counter-check that
    // valid connections survive.
    chain.getMacroControlData (0)->addParameter (d.p.get(), d.indexOf ("K"), "OldKnob", {}, range, true, false, dispatch::DispatchType::dontDispatch);
    chain.getMacroControlData (1)->addParameter (d.p.get(), d.indexOf ("L"), "L", {}, range, true, false, dispatch::DispatchType::dontDispatch);

    // The rebuild is where the stored names are compared with the components now found at those
    // indices.
    d.cc->rebuildComponentWrappers (d.p->getScriptingContent());

    EXPECT_EQ (chain.getMacroControlData (0)->getNumParameters(), 0) << "the index now belongs to K";
    EXPECT_EQ (chain.getMacroControlData (1)->getNumParameters(), 1);

    // The interface goes first and the manager's pointer is cleared next, both while the chain
    // still exists, because the chain is declared after d and so destroyed before it.
    d.cc.reset();
    d.mc.getMacroManager().setMacroChain (nullptr);
}

} // namespace script_display_tests
} // namespace quor
