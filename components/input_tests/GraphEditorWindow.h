#pragma once

// For the tests with real input over the graph editor: the graph of a network in a zoomable
// viewport, in a window of its own on the desktop.

#include "components/node_graph/DspNetworkGraph.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

namespace nodeflow::graphtest
{

struct GraphEditorWindow : public juce::Component
{
    explicit GraphEditorWindow (DspNetwork* network) : graph (new DspNetworkGraph (network)), viewport (graph)
    {
        addAndMakeVisible (viewport);
    }

    void resized() override { viewport.setBounds (getLocalBounds()); }

    /** On the desktop at the bounds, with the input focus (keys go to the focused window). */
    bool show (juce::Rectangle<int> bounds)
    {
        setOpaque (true);
        setBounds (bounds);
        addToDesktop (0);
        setVisible (true);

        if (! quor::test::pumpUntil ([&] { return isShowing() && getPeer() != nullptr; }, 30000))
            return false;

        const auto handle = juce::String ((juce::pointer_sized_uint) getPeer()->getNativeHandle());
        return quor::test::runTool ({ "xdotool", "windowfocus", "--sync", handle });
    }

    DspNetworkGraph* graph; // owned by the viewport
    quor::ZoomableViewport viewport;
};

} // namespace nodeflow::graphtest
