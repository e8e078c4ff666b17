#pragma once

// For the tests of node boxes on screen: a window to hold a graph, a pixel count of a colour
// in a grabbed picture and the search for an editor among a component's descendants.

#include "components/tests/NodeGraphTestNetwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow::graphtest
{

/** A black window the graph's drags can start in. */
struct BoxWindow : public juce::Component,
                   public juce::DragAndDropContainer
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

/** The pixels of the area within the tolerance of the colour. */
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c, int tolerance)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isNearColour (image.getPixelAt (x, y), c, tolerance))
                ++n;

    return n;
}

/** The first component of the type in the tree under root (root included), depth first. */
template <typename EditorType>
EditorType* findEditor (juce::Component& root)
{
    if (auto* e = dynamic_cast<EditorType*> (&root))
        return e;

    for (auto* c : root.getChildren())
        if (auto* e = findEditor<EditorType> (*c))
            return e;

    return nullptr;
}

} // namespace nodeflow::graphtest
