#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace nodeflow
{

class NodeBase;

/** One cable as the canvas hands it to the cable painter: the two pins (canvas
    coordinates), its colour and alpha, the colour of the pin holes, whether the painter
    returns the point half way along, whether it sags and how it swings. */
struct CableDrawing
{
    juce::Rectangle<float> start, end;
    juce::Colour colour;
    float alpha = 1.0f;
    juce::Colour hole;
    bool wantMidPoint = false;
    bool hanging = true;
    juce::Point<float> velocity;
};

/** The painter the canvas draws every cable with; it returns the cable's mid point when asked,
    else (0, 0). The default is the look-and-feel's cable painter; tests put a recorder here. */
using CablePainter = std::function<juce::Point<float> (juce::Graphics&, const CableDrawing&)>;

namespace cables
{
/** The pin of a component on the canvas: 6 x 6 at x = width / 2 - 3 + "circleOffsetX",
    y = "circleOffsetY" + (64 for a knob end, else the height), whole pixels, in the canvas's
    coordinates. */
juce::Rectangle<float> getCircle (const juce::Component& c, const juce::Component& canvas, bool knobEnd);

/** Where a cable between the two pins can draw: around both pins by its 20-pixel swing and
    stroke, and down to 100 pixels below the lower one by its sag. */
juce::Rectangle<float> getCableReach (juce::Rectangle<float> start, juce::Rectangle<float> end);

/** The colour of output i of n: hue i / n * 0.6 + 0.2, saturation 0.3, brightness 1, opaque;
    opaque black without outputs. */
juce::Colour getOutputColour (int index, int numOutputs);

/** The header colour of the component's nearest node box when it has a saturation, else the
    fallback. */
juce::Colour getCableColour (const juce::Component& c, juce::Colour fallback);

/** False when the node's tree or a "Node" tree above it has "Folded" set (or the node is gone). */
bool isNodeVisible (const NodeBase* n);

/** "1 sample", else n + " samples". */
juce::String getBlockSizeText (int numSamples);

/** The node whose tree holds the two nodes' closest common ancestor tree (the container
    whose block both cables run in); null for the same node or none. */
NodeBase* findCommonBlockNode (NodeBase& a, NodeBase& b);

/** The small probe mark fitted into the knob corners in probe mode. */
juce::Path createProbeIcon();
} // namespace cables

} // namespace nodeflow
