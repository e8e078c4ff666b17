#pragma once

// What the cable tests of the graph canvas share: a recording cable painter and lookups of
// knobs and components on the canvas.
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/ParameterSlider.h"

#include <gtest/gtest.h>

#include <vector>

namespace nodeflow::graphtest
{
/** Every cable a paint hands to the painter; the painter returns the cable's middle. */
struct CableRecorder
{
    explicit CableRecorder (DspNetworkGraph& g) : graph (g)
    {
        graph.cablePainter = [this] (juce::Graphics&, const CableDrawing& c) {
            drawn.push_back (c);
            return c.wantMidPoint ? c.start.getCentre() + (c.end.getCentre() - c.start.getCentre()) * 0.5f : juce::Point<float>();
        };
    }

    const std::vector<CableDrawing>& paint()
    {
        drawn.clear();
        juce::Image image (juce::Image::ARGB, juce::jmax (1, graph.getWidth()), juce::jmax (1, graph.getHeight()), true);
        juce::Graphics g (image);
        graph.paintEntireComponent (g, false);
        return drawn;
    }

    DspNetworkGraph& graph;
    std::vector<CableDrawing> drawn;
};

inline void connectModulation (TestNetwork& t, const juce::String& source, const juce::String& target, int parameterIndex = 0)
{
    auto* d = new juce::DynamicObject();
    d->setProperty (ids::ID, source);
    d->setProperty ("Automated", true);
    ParameterSlider knob (t.node (target), parameterIndex);
    ASSERT_FALSE (knob.connectTo (juce::var (d)).isVoid()) << source << " -> " << target;
}

/** The knob of the node's parameter on the canvas. */
inline ParameterSlider* findKnob (juce::Component& c, NodeBase* node, const juce::String& parameterId)
{
    for (auto* child : c.getChildren())
    {
        if (auto* s = dynamic_cast<ParameterSlider*> (child))
            if (s->getParameter() != nullptr && s->getParameter()->getParentNode() == node && s->getParameter()->getId() == parameterId)
                return s;

        if (auto* found = findKnob (*child, node, parameterId))
            return found;
    }

    return nullptr;
}

template <typename T>
inline T* findFirst (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child))
            return t;
        if (auto* t = findFirst<T> (*child))
            return t;
    }

    return nullptr;
}

} // namespace nodeflow::graphtest
