#pragma once

// For the tests with real input over the graph editor: the graph of a network in a window,
// real clicks and drags through xdotool, and counts over screenshots.

#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/GraphToolbar.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "components/tests/NodeGraphTestNetwork.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <functional>
#include <set>

namespace nodeflow::graphtest
{

inline bool needsSkipping() { return ! quor::test::canDriveTheScreen(); }

inline int countDistinctColours (const juce::Image& image, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

inline int countBright (const juce::Image& image, juce::Rectangle<int> area, float threshold = 0.7f)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getBrightness() > threshold ? 1 : 0;
    return n;
}

inline bool moveAndClick (juce::Point<int> p)
{
    return quor::test::runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x + 5), juce::String (p.y + 5) })
           && quor::test::runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) })
           && quor::test::runTool ({ "xdotool", "click", "1" });
}

/** Moves the pointer onto the point of the target (in the target's own coordinates) and waits
    until the target sees it there; false when xdotool failed or the target never did. */
inline bool moveOver (juce::Component& target, juce::Point<int> local)
{
    const auto p = target.localPointToGlobal (local);
    return quor::test::runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) })
           && quor::test::pumpUntil ([&] { return target.isMouseOver (true); }, 5000);
}

/** The same, then a click of the main button. */
inline bool clickOver (juce::Component& target, juce::Point<int> local)
{
    return moveOver (target, local) && quor::test::runTool ({ "xdotool", "click", "1" });
}

/** Presses the main button over `source` at from, moves to `to` in ten steps (each waiting a
    little for `started`) and releases it there; false when xdotool failed or the mouse never
    reached the source. */
inline bool dragWithRealMouse (juce::Component& source, juce::Point<int> from, juce::Point<int> to, const std::function<bool()>& started)
{
    if (! quor::test::runTool ({ "xdotool", "mousemove", "--sync", juce::String (from.x), juce::String (from.y) })
        || ! quor::test::pumpUntil ([&] { return source.isMouseOver(); }, 5000) || ! quor::test::runTool ({ "xdotool", "mousedown", "1" }))
        return false;

    for (int step = 1; step <= 10; ++step)
    {
        const auto p = from + (to - from) * step / 10;
        if (! quor::test::runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }))
            return false;
        quor::test::pumpUntil (started, 100);
    }

    const bool wasStarted = started();
    return quor::test::runTool ({ "xdotool", "mouseup", "1" }) && wasStarted;
}

struct GraphWindow
{
    explicit GraphWindow (TestNetwork& t) : GraphWindow (t.network.get()) {}

    explicit GraphWindow (DspNetwork* network)
        : graph (new DspNetworkGraph (network)), window (graph)
    {
        window.setBounds (40, 40, 1100, 900);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~GraphWindow()
    {
        window.getViewport().setCurrentModalWindow (nullptr);
        window.removeFromDesktop();
    }

    /** Shown, and the canvas's first zoom has settled. */
    bool isUp()
    {
        return quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr && graph->getZoomTarget() < 0.0f; }, 30000);
    }

    DspNetworkGraph* graph;
    DspNetworkGraph::WrapperWithMenuBar window;
};

} // namespace nodeflow::graphtest
