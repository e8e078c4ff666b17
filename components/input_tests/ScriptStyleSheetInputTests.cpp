// A script interface styled by a style-sheet look-and-feel, on a desktop window driven with real
// input: a knob, a slider pack and a styled panel, and painted panels with a blend layer, a
// vignette and markdown text. The screenshot shows each at its place; hovering the knob changes
// its style-sheet state and drawn colour (":hover"), a press and drag turns it (":active", the
// value in the model), and a click into the styled slider pack sets its data. A styled audio
// waveform's range handle shows its edge rule by kind, hover and drag, and a drag moves the range.

#include "components/panels/ScriptContentComponent.h"
#include "components/look_and_feel/ScriptedStyleSheetLookAndFeel.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/PointerMove.h"
#include "quor_test/ScreenGrab.h"
#include "quor_test/PixelCount.h"
#include "components/tests/ToneFileTestSupport.h"
#include "scripting/content/ScriptAudioWaveform.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/MultiChannelAudioBufferDisplay.h"
#include "tools/simple_css/Renderer.h"
#include "scripting/content/ScriptSliderPack.h"
#include "scripting/tests/ScriptProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using CSSLaf = ScriptingObjects::ScriptedLookAndFeel::CSSLaf;

const char* styledInterface =
    "const var css = Content.createLocalLookAndFeel();\n"
    "css.setInlineStyleSheet(\".scriptslider { background-color: #FF303030; }\\n"
    ".scriptslider:hover { background-color: #FF00C000; }\\n"
    ".scriptslider:active { background-color: #FFC00000; }\\n"
    ".scriptsliderpack { background-color: #FF202060; }\\n"
    ".packslider { background-color: #FF00C0C0; }\\n"
    ".scriptpanel { background-color: #FF0000C0; }\");\n"
    "const var K = Content.addKnob(\"K\", 20, 20); K.setPosition(20, 20, 60, 60); K.setLocalLookAndFeel(css);\n"
    "const var S = Content.addSliderPack(\"S\", 100, 20); S.setPosition(100, 20, 120, 60); S.set(\"sliderAmount\", 4);\n"
    "S.setLocalLookAndFeel(css);\n"
    "const var Box = Content.addPanel(\"Box\", 240, 20); Box.setPosition(240, 20, 60, 60); Box.setLocalLookAndFeel(css);\n"
    "const var M = Content.createMarkdownRenderer();\n"
    "M.setText(\"# Notes\");\n"
    "M.setStyleData({\"FontSize\": 14});\n"
    "M.setTextBounds([0, 0, 180, 60]);\n"
    "const var P = Content.addPanel(\"P\", 20, 100); P.setPosition(20, 100, 180, 40);\n"
    "P.setPaintRoutine(function(g)\n"
    "{\n"
    "    g.fillAll(0xFF808080);\n"
    "    g.beginBlendLayer(\"Multiply\", 1.0); g.fillAll(0xFF808080); g.endLayer();\n"
    "});\n"
    "const var V = Content.addPanel(\"V\", 20, 150); V.setPosition(20, 150, 80, 60);\n"
    "V.setPaintRoutine(function(g)\n"
    "{\n"
    "    g.beginLayer(false); g.fillAll(0xFFFFFFFF); g.applyVignette(1.0, 0.2, 0.3); g.endLayer();\n"
    "});\n"
    "const var T = Content.addPanel(\"T\", 120, 150); T.setPosition(120, 150, 180, 60);\n"
    "T.setPaintRoutine(function(g) { g.drawMarkdownText(M); });\n";

struct StyledInterfaceWindow
{
    explicit StyledInterfaceWindow (const char* script = styledInterface)
    {
        processor = std::make_unique<script_processor_test::InterfaceProcessor> (&mc);
        EXPECT_TRUE (processor->parseSnippetsFromString (script_processor_test::makeScript (script)));
        const auto r = script_processor_test::compileAndWait (*processor);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        content = std::make_unique<ScriptContentComponent> (processor.get());
        content->setBounds (0, 0, 320, 220);
        window.setBounds (60, 60, 320, 220);
        window.addAndMakeVisible (*content);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }

    ~StyledInterfaceWindow()
    {
        window.removeFromDesktop();
        content.reset();
        processor.reset();
    }

    juce::Colour at (juce::Component& c, int x, int y)
    {
        const auto p = c.localPointToGlobal (juce::Point<int> (x, y));
        const auto shot = test::grabScreen ({ p.x, p.y, 1, 1 });
        return shot.isValid() ? shot.getPixelAt (0, 0) : juce::Colour();
    }

    static juce::StringArray moveTo (juce::Component& c, int x, int y)
    {
        return test::pointerTo (c, x, y);
    }

    MainController mc;
    juce::Component window;
    std::unique_ptr<script_processor_test::InterfaceProcessor> processor;
    std::unique_ptr<ScriptContentComponent> content;
};

bool isNearArgb (juce::Colour a, juce::uint32 argb, int tolerance = 3)
{
    return test::isNearColour (a, juce::Colour (argb), tolerance);
}
} // namespace

TEST (ScriptStyleSheetRealInput, TheStyledInterfaceDrawsTheKnobFollowsHoverAndDragAndAPackClickSetsItsData)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    StyledInterfaceWindow w;
    ASSERT_TRUE (test::pumpUntil ([&] { return w.window.isShowing() && w.window.getPeer() != nullptr; }, 30000));

    auto* knob = w.content->getWidgetFor ("K");
    auto* pack = w.content->getWidgetFor ("S");
    auto* box = w.content->getWidgetFor ("Box");
    auto* panel = w.content->getWidgetFor ("P");
    auto* vignette = w.content->getWidgetFor ("V");
    auto* notes = w.content->getWidgetFor ("T");
    ASSERT_TRUE (knob != nullptr && pack != nullptr && box != nullptr && panel != nullptr && vignette != nullptr && notes != nullptr);
    ASSERT_NE (dynamic_cast<CSSLaf*> (&knob->getLookAndFeel()), nullptr);

    // Park the pointer away from the widgets (a synchronised move needs a real motion).
    ASSERT_TRUE (test::xdotoolWhilePumping ({ "mousemove", "0", "0" }));
    ASSERT_TRUE (test::xdotoolWhilePumping (StyledInterfaceWindow::moveTo (*w.content, 310, 210)));

    // The screenshot: each widget in its sheet's colour, the panel's layers by their rules.
    ASSERT_TRUE (test::pumpUntil ([&] { return isNearArgb (w.at (*knob, 3, 3), 0xFF303030); }, 10000)) << w.at (*knob, 3, 3).toString();
    ASSERT_TRUE (test::pumpUntil ([&] { return isNearArgb (w.at (*box, 30, 30), 0xFF0000C0); }, 10000)) << w.at (*box, 30, 30).toString();
    ASSERT_TRUE (test::pumpUntil ([&] { return isNearArgb (w.at (*pack, 15, 50), 0xFF00C0C0); }, 10000)) << w.at (*pack, 15, 50).toString();

    ASSERT_TRUE (test::pumpUntil ([&] { return isNearArgb (w.at (*panel, 30, 20), 0xFF404040); }, 10000)) << "Multiply(128, 128) = 64: " << w.at (*panel, 30, 20).toString();
    EXPECT_GT ((int) w.at (*vignette, 40, 30).getRed(), 250) << "the vignette keeps the middle";
    EXPECT_LT ((int) w.at (*vignette, 1, 1).getRed(), 100) << "and darkens the corners";

    int headline = 0;
    const auto text = test::grabScreen (notes->getScreenBounds());

    for (int y = 0; y < text.getHeight(); ++y)
        for (int x = 0; x < text.getWidth(); ++x)
            headline += text.getPixelAt (x, y).getGreen() > text.getPixelAt (x, y).getRed() + 40 ? 1 : 0;

    EXPECT_GT (headline, 10) << "the markdown headline in its green";

    // Hover: the knob's state has the hover bit and the screen shows its hover rule.
    ASSERT_TRUE (test::xdotoolWhilePumping (StyledInterfaceWindow::moveTo (*knob, 30, 30)));
    ASSERT_TRUE (test::pumpUntil ([&] { return simple_css::Renderer::getPseudoClassState (knob) == 8; }, 10000))
        << simple_css::Renderer::getPseudoClassState (knob);
    ASSERT_TRUE (test::pumpUntil ([&] { return isNearArgb (w.at (*knob, 3, 3), 0xFF00C000); }, 10000)) << w.at (*knob, 3, 3).toString();

    // A press reaches the knob (hover and active, the active rule on screen), an upward drag
    // turns it, and the model holds the new value after the release.
    auto* knobModel = w.processor->getScriptingContent()->getComponentWithName ("K");
    ASSERT_NE (knobModel, nullptr);
    ASSERT_EQ ((double) knobModel->getValue(), 0.0);
    ASSERT_TRUE (test::xdotoolWhilePumping ({ "mousedown", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return simple_css::Renderer::getPseudoClassState (knob) == 24; }, 10000))
        << simple_css::Renderer::getPseudoClassState (knob);
    ASSERT_TRUE (test::pumpUntil ([&] { return isNearArgb (w.at (*knob, 3, 3), 0xFFC00000); }, 10000)) << w.at (*knob, 3, 3).toString();
    ASSERT_TRUE (test::xdotoolWhilePumping (StyledInterfaceWindow::moveTo (*knob, 30, 15)));
    ASSERT_TRUE (test::xdotoolWhilePumping (StyledInterfaceWindow::moveTo (*knob, 30, 2)));
    ASSERT_TRUE (test::xdotoolWhilePumping ({ "mouseup", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return (double) knobModel->getValue() > 0.05; }, 10000)) << knobModel->getValue().toString();
    EXPECT_LE ((double) knobModel->getValue(), 1.0);

    // A click into the slider pack's third slider near its top sets that value in the data.
    auto* packModel = dynamic_cast<ScriptSliderPack*> (w.processor->getScriptingContent()->getComponentWithName ("S"));
    ASSERT_NE (packModel, nullptr);
    auto click = StyledInterfaceWindow::moveTo (*pack, 75, 5);
    click.addArray ({ "click", "1" });
    ASSERT_TRUE (test::xdotoolWhilePumping (click));
    ASSERT_TRUE (test::pumpUntil ([&] { return packModel->getSliderPackData()->getValue (2) > 0.8; }, 10000))
        << packModel->getSliderPackData()->getValue (2);

    // Leaving it: back to the plain rule.
    ASSERT_TRUE (test::xdotoolWhilePumping (StyledInterfaceWindow::moveTo (*w.content, 310, 210)));
    ASSERT_TRUE (test::pumpUntil ([&] { return simple_css::Renderer::getPseudoClassState (knob) == 0; }, 10000));
    ASSERT_TRUE (test::pumpUntil ([&] { return isNearArgb (w.at (*knob, 3, 3), 0xFF303030); }, 10000)) << w.at (*knob, 3, 3).toString();
}

TEST (ScriptStyleSheetRealInput, AStyledWaveformsRangeHandleShowsItsEdgeRuleWhileHoveredAndDraggedAndMovesTheRange)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    const test::ToneFile tone ("styled-waveform");

    if (! tone.made)
        GTEST_SKIP() << "no sox";

    StyledInterfaceWindow w ("const var css = Content.createLocalLookAndFeel();\n"
                    "css.setInlineStyleSheet(\".scriptaudiowaveform { background-color: #FF101010; }\\n"
                    ".waveformedge:first-child { background-color: #FF0000C0; }\\n"
                    ".waveformedge:last-child { background-color: #FF00C000; }\\n"
                    ".waveformedge:hover { background-color: #FFC0C000; }\\n"
                    ".waveformedge:active { background-color: #FFC00000; }\");\n"
                    "const var W = Content.addAudioWaveform(\"W\", 20, 20); W.setPosition(20, 20, 280, 100);\n"
                    "W.setLocalLookAndFeel(css);\n");
    ASSERT_TRUE (test::pumpUntil ([&] { return w.window.isShowing() && w.window.getPeer() != nullptr; }, 30000));

    auto* waveform = dynamic_cast<ScriptAudioWaveform*> (w.processor->getScriptingContent()->getComponentWithName ("W"));
    ASSERT_NE (waveform, nullptr);

    auto* buffer = waveform->getAudioBuffer();
    buffer->setProvider (new test::AbsoluteFileProvider());
    ASSERT_TRUE (buffer->fromBase64String (tone.wav.getFullPathName()));

    auto* display = dynamic_cast<MultiChannelAudioBufferDisplay*> (w.content->getWidgetFor ("W"));
    ASSERT_NE (display, nullptr);
    auto* area = display->getSampleArea (0);
    ASSERT_TRUE (test::pumpUntil ([&] { return display->isShowing() && area->getWidth() >= 278; }, 10000));
    auto& left = area->getLeftEdge();
    auto& right = area->getRightEdge();
    ASSERT_NE (dynamic_cast<CSSLaf*> (&left.getLookAndFeel()), nullptr);

    ASSERT_TRUE (test::xdotoolWhilePumping ({ "mousemove", "0", "0" }));
    ASSERT_TRUE (test::xdotoolWhilePumping (StyledInterfaceWindow::moveTo (*w.content, 310, 210)));

    // On screen: the left handle in its first-child rule, the right one in its last-child rule
    // (the display's own drawing over its children tints them a little).
    const int mid = left.getHeight() / 2;
    constexpr int edgeTolerance = 16;
    ASSERT_TRUE (test::pumpUntil ([&] { return isNearArgb (w.at (left, 4, mid), 0xFF0000C0, edgeTolerance); }, 10000)) << w.at (left, 4, mid).toString();
    ASSERT_TRUE (test::pumpUntil ([&] { return isNearArgb (w.at (right, 4, mid), 0xFF00C000, edgeTolerance); }, 10000)) << w.at (right, 4, mid).toString();

    // Hovered: the hover rule; pressed: the active rule.
    ASSERT_TRUE (test::xdotoolWhilePumping (StyledInterfaceWindow::moveTo (left, 4, mid)));
    ASSERT_TRUE (test::pumpUntil ([&] { return isNearArgb (w.at (left, 4, mid), 0xFFC0C000, edgeTolerance); }, 10000)) << w.at (left, 4, mid).toString();
    ASSERT_TRUE (test::xdotoolWhilePumping ({ "mousedown", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return isNearArgb (w.at (left, 4, mid), 0xFFC00000, edgeTolerance); }, 10000)) << w.at (left, 4, mid).toString();

    // Dragged 70 pixels to the right (a quarter of the display) and released: the range starts
    // about a quarter in, the end stays.
    const auto start = left.localPointToGlobal (juce::Point<int> (4, mid));

    for (int dx : { 20, 40, 60, 70 })
        ASSERT_TRUE (test::xdotoolWhilePumping ({ "mousemove", "--sync", juce::String (start.x + dx), juce::String (start.y) }));

    ASSERT_TRUE (test::xdotoolWhilePumping ({ "mouseup", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return std::abs (waveform->getRangeStart() - 11025) < 1200; }, 10000)) << waveform->getRangeStart();
    EXPECT_EQ (waveform->getRangeEnd(), 44100);

    // Released and left: the handle, at its new place, is back to its first-child rule.
    ASSERT_TRUE (test::xdotoolWhilePumping (StyledInterfaceWindow::moveTo (*w.content, 310, 210)));
    ASSERT_TRUE (test::pumpUntil ([&] { return area->getX() > 50 && isNearArgb (w.at (left, 4, mid), 0xFF0000C0, edgeTolerance); }, 10000))
        << area->getX() << " " << w.at (left, 4, mid).toString();
}

} // namespace quor
