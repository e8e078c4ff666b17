// The graph editor with its toolbar in a window on the test's own X display: what import reads
// of it (the 24-pixel 0xff333333 bar, the canvas, a modulation cable's colour along its curve,
// the breadcrumbs of the sub-root view) and real clicks through xdotool on the canvas and the
// toolbar (fold-unselected folds every unselected node; the cable button hides the cables).
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/node_graph/GraphToolbar.h"
#include "components/input_tests/GraphInputSupport.h"
#include "components/tests/NodeGraphTestNetwork.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
using quor::test::grabScreen;
using quor::test::runTool;

struct ToolbarWindow : public juce::Component
{
    explicit ToolbarWindow (DspNetwork* network) : graph (new DspNetworkGraph (network)), wrapper (graph)
    {
        addAndMakeVisible (wrapper);
    }

    void resized() override { wrapper.setBounds (getLocalBounds()); }

    DspNetworkGraph* graph; // owned by the wrapper's viewport
    DspNetworkGraph::WrapperWithMenuBar wrapper;
};

/** The point of the cable's stroke at t (the painter's own curve, hanging, no swing). */
juce::Point<float> pointOnHangingCable (const CableDrawing& c, float t)
{
    auto start = c.start, end = c.end;

    if (start.getCentreY() > end.getCentreY())
        std::swap (start, end);

    const auto s = start.getCentre(), e = end.getCentre();
    const juce::Point<float> control (start.getX() + (end.getX() - start.getX()) * 0.5f, end.getY() + 100.0f);
    return s * ((1 - t) * (1 - t)) + control * (2 * (1 - t) * t) + e * (t * t);
}

TEST (NodeGraphToolbarOnScreen, TheBarTheCableColourAndTheFoldUnselectedButton)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("control.pma", "pma"), makeNodeTree ("core.gain", "g1"),
                                             makeNodeTree ("container.split", "sp", { makeNodeTree ("core.gain", "a"), makeNodeTree ("core.gain", "b") }),
                                             makeNodeTree ("core.gain", "g2") }));
    {
        auto* d = new juce::DynamicObject();
        d->setProperty (ids::ID, "pma");
        d->setProperty ("Automated", true);
        ParameterSlider knob (t.node ("g1"), 0);
        ASSERT_FALSE (knob.connectTo (juce::var (d)).isVoid());
    }

    ToolbarWindow window (t.network.get());
    window.setOpaque (true);
    window.setBounds (20, 20, 1100, 950);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));
    const auto handle = juce::String ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    ASSERT_TRUE (runTool ({ "xdotool", "windowfocus", "--sync", handle }));
    auto& graph = *window.graph;
    window.wrapper.getViewport().setZoomFactor (1.0f);
    window.wrapper.getViewport().centerCanvas();

    // The real painter draws, the drawings are kept for the checks below.
    std::vector<CableDrawing> drawn;
    graph.cablePainter = [&] (juce::Graphics& g, const CableDrawing& c) {
        drawn.push_back (c);
        return quor::GlobalQuorLookAndFeel::paintCable (g, c.start, c.end, c.colour, c.alpha, c.hole, c.wantMidPoint, c.hanging, c.velocity);
    };
    graph.repaint();

    // The bar: 24 pixels of 0xff333333 across the top, then the viewport.
    const auto isBar = [] (juce::Colour c) { return isNearColour (c, juce::Colour (0xff333333), 10); };
    const auto freeX = window.getWidth() - 8;
    juce::Image screen;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = grabScreen (window.getScreenBounds());
        return screen.isValid() && isBar (screen.getPixelAt (freeX, 2)) && isBar (screen.getPixelAt (freeX, 21)) && ! isBar (screen.getPixelAt (freeX, 26));
    }, 10000)) << "bar " << screen.getPixelAt (freeX, 12).toString() << " below " << screen.getPixelAt (freeX, 26).toString();

    // The canvas colour and the modulation cable's colour on its curve from pma to g1's knob.
    const auto canvasPoint = window.getLocalPoint (&graph, juce::Point<int> (4, 4));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! drawn.empty(); }, 10000));
    const auto cable = drawn.front();
    EXPECT_EQ (cable.colour, juce::Colour (0xffbe952c)) << "an uncoloured source draws the default modulation colour";

    const auto countOnCurve = [&] (const juce::Image& img) {
        int found = 0;
        for (int i = 2; i <= 8; ++i)
        {
            const auto p = window.getLocalPoint (&graph, pointOnHangingCable (cable, (float) i / 10.0f)).roundToInt();
            bool hit = false;
            for (int dx = -1; dx <= 1 && ! hit; ++dx)
                for (int dy = -1; dy <= 1 && ! hit; ++dy)
                    hit = isNearColour (img.getPixelAt (p.x + dx, p.y + dy), cable.colour, 24);
            found += hit ? 1 : 0;
        }
        return found;
    };
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = grabScreen (window.getScreenBounds());
        return isNearColour (screen.getPixelAt (canvasPoint.x, canvasPoint.y), juce::Colour (DspNetworkGraph::backgroundColour)) && countOnCurve (screen) >= 5;
    }, 10000)) << "cable pixels found on the curve: " << countOnCurve (screen) << " of 7";

    // The cable button hides the cables (drawn at a tenth): the colour leaves the curve.
    auto* cableButton = window.wrapper.findButton ("cable");
    ASSERT_NE (cableButton, nullptr);
    ASSERT_TRUE (clickOver (*cableButton, cableButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! graph.showCables; }, 10000));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { screen = grabScreen (window.getScreenBounds()); return countOnCurve (screen) == 0; }, 10000));

    // A click on g1's header selects it; the fold-unselected button folds every other node.
    auto* g1Box = graph.findNodeComponent (t.node ("g1"));
    ASSERT_NE (g1Box, nullptr);
    ASSERT_TRUE (clickOver (g1Box->getHeader(), { g1Box->getHeader().getWidth() / 2, 12 }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return t.network->isSelected (t.node ("g1")); }, 10000));
    auto* fold = window.wrapper.findButton ("foldunselected");
    ASSERT_NE (fold, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return fold->isActionEnabled(); }));
    ASSERT_TRUE (clickOver (*fold, fold->getLocalBounds().getCentre()));
    const auto isFolded = [&] (const char* id) { return (bool) t.node (id)->getValueTree()[ids::Folded]; };
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return isFolded ("pma") && isFolded ("sp") && isFolded ("g2") && isFolded ("a") && isFolded ("b"); }, 10000));
    EXPECT_FALSE (isFolded ("g1"));
    EXPECT_FALSE (isFolded ("net"));

    // Undo through the toolbar's button brings the nodes back unfolded.
    auto* undo = window.wrapper.findButton ("undo");
    ASSERT_NE (undo, nullptr);
    ASSERT_TRUE (clickOver (*undo, undo->getLocalBounds().getCentre()));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! isFolded ("sp") && ! isFolded ("g2"); }, 10000));

    // The sub-root view: the breadcrumbs are drawn in the band at the top of the canvas.
    graph.setCurrentRootNode (t.node ("sp"), true, false);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getZoomTarget() < 0.0f; }, 10000)) << "the root change's zoom has settled";
    window.wrapper.getViewport().setZoomFactor (1.0f);
    window.wrapper.getViewport().centerCanvas();
    ASSERT_EQ (graph.getBreadcrumbs().size(), 2);
    auto* crumb = graph.getBreadcrumbs()[1];
    EXPECT_LT (crumb->getBottom(), 60);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return crumb->isShowing(); }, 10000));
    const auto crumbArea = window.getLocalArea (crumb, crumb->getLocalBounds());
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = grabScreen (window.getScreenBounds());
        int notCanvas = 0;
        for (int x = crumbArea.getX() + 2; x < crumbArea.getRight() - 2; ++x)
            notCanvas += isNearColour (screen.getPixelAt (x, crumbArea.getCentreY()), juce::Colour (DspNetworkGraph::backgroundColour), 6) ? 0 : 1;
        return notCanvas > crumbArea.getWidth() / 3;
    }, 10000)) << "the breadcrumb is drawn at " << crumbArea.toString();
    graph.cablePainter = nullptr;
}

TEST (NodeGraphToolbarOnScreen, HoveringAnAutomationDotTintsTheFoldedBoxItsSourceIsIn)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    // pma drives g1 from inside the folded chain f: g1's knob shows a dot instead of a cable.
    auto folded = makeNodeTree ("container.chain", "f", { makeNodeTree ("control.pma", "pma") });
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1"), folded, makeNodeTree ("core.gain", "g2") }));
    {
        auto* d = new juce::DynamicObject();
        d->setProperty (ids::ID, "pma");
        d->setProperty ("Automated", true);
        ParameterSlider knob (t.node ("g1"), 0);
        ASSERT_FALSE (knob.connectTo (juce::var (d)).isVoid());
    }
    t.node ("f")->getValueTree().setProperty (ids::Folded, true, nullptr);

    ToolbarWindow window (t.network.get());
    window.setOpaque (true);
    window.setBounds (20, 20, 900, 700);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));
    auto& graph = *window.graph;
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return (bool) t.node ("f")->getValueTree()[ids::Folded] && graph.findNodeComponent (t.node ("f")) != nullptr; }));
    window.wrapper.getViewport().setZoomFactor (1.0f);
    window.wrapper.getViewport().centerCanvas();

    auto* fBox = graph.findNodeComponent (t.node ("f"));
    auto* g1Box = graph.findNodeComponent (t.node ("g1"));
    ASSERT_TRUE (fBox != nullptr && g1Box != nullptr);
    ParameterSlider* g1Knob = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* s = dynamic_cast<ParameterSlider*> (child); s != nullptr && g1Knob == nullptr)
                g1Knob = s;
            find (*child);
        }
    };
    find (*g1Box);
    ASSERT_NE (g1Knob, nullptr);

    // A point inside f's box, away from its title, and how it looks before the hover.
    const auto fPoint = window.getLocalPoint (fBox, juce::Point<int> (fBox->getWidth() - 8, fBox->getHeight() / 2));
    const auto elsewhere = window.getLocalPoint (&graph, juce::Point<int> (graph.getWidth() - 4, graph.getHeight() - 4));
    const auto moveTo = [&] (juce::Point<int> windowPoint) {
        const auto p = window.localPointToGlobal (windowPoint);
        return runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) });
    };
    ASSERT_TRUE (moveTo (elsewhere));
    juce::Image screen;
    juce::Colour before;
    const auto canvasPoint = window.getLocalPoint (&graph, juce::Point<int> (4, 4));
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        // Drawn, and the same in two grabs in a row.
        screen = grabScreen (window.getScreenBounds());
        const auto now = screen.isValid() ? screen.getPixelAt (fPoint.x, fPoint.y) : juce::Colour();
        const auto drawn = screen.isValid() && isNearColour (screen.getPixelAt (canvasPoint.x, canvasPoint.y), juce::Colour (DspNetworkGraph::backgroundColour));
        const auto stable = drawn && now == before;
        before = now;
        return stable;
    }, 10000));
    EXPECT_EQ (graph.getLastTintedComponent(), nullptr);

    // Over g1's knob: the box of the folded chain is tinted red at 0.2 (and only while hovered).
    const auto tinted = before.interpolatedWith (juce::Colours::red, 0.2f);
    ASSERT_TRUE (moveTo (window.getLocalPoint (g1Knob, g1Knob->getLocalBounds().getCentre())));
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = grabScreen (window.getScreenBounds());
        return graph.getLastTintedComponent() == fBox && isNearColour (screen.getPixelAt (fPoint.x, fPoint.y), tinted, 8);
    }, 10000)) << "before " << before.toString() << ", now " << screen.getPixelAt (fPoint.x, fPoint.y).toString() << ", expected " << tinted.toString();

    ASSERT_TRUE (moveTo (elsewhere));
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = grabScreen (window.getScreenBounds());
        return graph.getLastTintedComponent() == nullptr && isNearColour (screen.getPixelAt (fPoint.x, fPoint.y), before, 3);
    }, 10000)) << "the tint goes with the mouse: " << screen.getPixelAt (fPoint.x, fPoint.y).toString();
}

} // namespace
} // namespace nodeflow::graphtest
