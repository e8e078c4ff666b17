// The error overlay over an interface whose widgets an interface script draws. The overlay
// shows one snapshot of the interface; when the snapshot is taken while another thread runs
// the script engine (a control callback, the script's timer, a compile), each scripted widget
// draws a stand-in into it (its older picture, or the widget's default drawing when it never
// drew). Once the engine is free the overlay must show the widgets as the script draws them.

#include "components/panels/DeactiveOverlay.h"
#include "components/tests/ScriptDisplayTestSupport.h"
#include "quor_test/PixelCount.h"

namespace quor
{
namespace script_display_tests
{
namespace
{

// Each widget kind that draws through the script look-and-feel fills itself with a colour of
// its own, big enough that the overlay's blur keeps the colour inside it.
const char* widgetsFilledByTheScript = R"(
const var laf = Content.createLocalLookAndFeel();
laf.registerFunction("drawRotarySlider", function(g, obj) { g.fillAll(0xFFFF0000); });
laf.registerFunction("drawLinearSlider", function(g, obj) { g.fillAll(0xFF00FF00); });
laf.registerFunction("drawToggleButton", function(g, obj) { g.fillAll(0xFF0000FF); });
laf.registerFunction("drawComboBox", function(g, obj) { g.fillAll(0xFFFFFF00); });

const var Knob = Content.addKnob("Knob", 20, 20);
const var Fader = Content.addKnob("Fader", 320, 20);
Fader.set("style", "Horizontal");
const var Button = Content.addButton("Button", 20, 220);
const var Box = Content.addComboBox("Box", 320, 220);

for (c in [Knob, Fader, Button, Box])
{
    c.set("width", 240);
    c.set("height", 160);
    c.setLocalLookAndFeel(laf);
}
)";

struct Case
{
    const char* widget;
    juce::uint32 colour; // what the script fills it with
};

const Case cases[] = {
    { "Knob", 0xffff0000 },
    { "Fader", 0xff00ff00 },
    { "Button", 0xff0000ff },
    { "Box", 0xffffff00 },
};

/** The overlay's picture (before the veil) inside the widget's top-left quarter: away from
    its edges, which the blur mixes with what lies around, and from a text at its middle. The
    mean of a 5 x 5 patch there: the overlay's noise is new in every run and moves a single
    pixel by several levels. */
juce::Colour shownInside (const DeactiveOverlay& overlay, juce::Component& widget)
{
    if (! overlay.getBlurredImage().isValid())
        return {};

    const auto at = overlay.getLocalPoint (&widget, juce::Point<int> (widget.getWidth() / 4, widget.getHeight() / 4));
    const auto mean = quor::test::meanColourOf (overlay.getBlurredImage(), { at.x - 2, at.y - 2, 5, 5 });
    return juce::Colour ((juce::uint8) juce::roundToInt (mean[0]), (juce::uint8) juce::roundToInt (mean[1]),
                         (juce::uint8) juce::roundToInt (mean[2]));
}

/** The overlay's picture inside the widget is the script's colour, within the levels the
    overlay's noise moves it. */
bool showsScriptColour (const DeactiveOverlay& overlay, juce::Component& widget, juce::uint32 colour)
{
    if (! overlay.getBlurredImage().isValid())
        return false;

    const auto shown = shownInside (overlay, widget);
    const juce::Colour wanted (colour);

    return std::abs (shown.getRed() - wanted.getRed()) < 24 && std::abs (shown.getGreen() - wanted.getGreen()) < 24
           && std::abs (shown.getBlue() - wanted.getBlue()) < 24;
}

} // namespace

TEST (OverlayOverScriptDrawnWidgets, ASnapshotTakenWhileTheEngineIsBusyIsTakenAgainOnceItIsFree)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (widgetsFilledByTheScript);

    juce::Component editor;
    editor.setSize (600, 400);
    editor.addAndMakeVisible (*d.cc);
    d.cc->setBounds (editor.getLocalBounds());

    for (const auto& c : cases)
        ASSERT_NE (d.widget (c.widget), nullptr) << c.widget;

    DeactiveOverlay overlay (nullptr);
    editor.addAndMakeVisible (overlay);
    overlay.setBounds (editor.getLocalBounds());

    {
        // Another thread runs the engine while the overlay comes up and takes its snapshot.
        test::HeldElsewhere scriptThread ([&] (auto& waitForRelease)
        {
            const juce::ScopedLock sl (d.p->getScriptLock());
            waitForRelease();
        });

        overlay.setState (OverlayMessageBroadcaster::State::CustomErrorMessage, true);
        ASSERT_TRUE (test::pumpUntil ([&] { return overlay.getBlurredImage().isValid(); }, 10000)) << "the overlay's first picture";

        for (const auto& c : cases)
            EXPECT_FALSE (showsScriptColour (overlay, *d.widget (c.widget), c.colour)) << c.widget << ": a stand-in while the engine is busy";

        EXPECT_TRUE (overlay.isWaitingForScriptedWidgets()) << "the snapshot waits for the engine";

        scriptThread.release();
    }

    for (const auto& c : cases)
        EXPECT_TRUE (test::pumpUntil ([&] { return showsScriptColour (overlay, *d.widget (c.widget), c.colour); }, 10000))
            << c.widget << ": the overlay shows it as the script draws it once the engine is free, not "
            << shownInside (overlay, *d.widget (c.widget)).toDisplayString (true);

    EXPECT_FALSE (overlay.isWaitingForScriptedWidgets()) << "a snapshot without stand-ins is the last";
}

} // namespace script_display_tests
} // namespace quor
