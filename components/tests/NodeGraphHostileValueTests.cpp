// The graph editor on a network file with values that are no usable numbers: it opens, and
// every knob shows the parameter's default, the value its tree holds.
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/ParameterSlider.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
// Walks the component tree depth first. The children of a slider are searched too, and results are
// appended without clearing, so the caller passes an empty array.
void collectSliders (juce::Component& c, juce::Array<ParameterSlider*>& found)
{
    for (auto* child : c.getChildren())
    {
        if (auto* s = dynamic_cast<ParameterSlider*> (child))
            found.add (s);

        collectSliders (*child, found);
    }
}

// The value goes in as a string, so the tree holds the text "nan" and not a double; the range is
// -100 to 0.
juce::ValueTree gainWithValue (const juce::String& id, const juce::String& value)
{
    auto node = makeNodeTree ("core.gain", id);
    juce::ValueTree parameters (ids::Parameters), gain (ids::Parameter);
    gain.setProperty (ids::ID, "Gain", nullptr);
    gain.setProperty (ids::MinValue, -100.0, nullptr);
    gain.setProperty (ids::MaxValue, 0.0, nullptr);
    gain.setProperty (ids::Value, value, nullptr); // a text, as the file gives it
    parameters.appendChild (gain, nullptr);
    node.appendChild (parameters, nullptr);
    return node;
}

TEST (NodeGraphHostileValues, ANetworkWithNanValuesOpensWithItsDefaultsOnTheKnobs)
{
    // Three values that are no finite numbers, and "-12" as the counter-check that a usable text
    // in the range is kept.
    TestNetwork t (makeNetworkTree ("net", { gainWithValue ("a", "nan"), gainWithValue ("b", "inf"), gainWithValue ("c", "-inf"),
                                             gainWithValue ("d", "-12") }));
    DspNetworkGraph graph (t.network.get());
    // An image needs at least one pixel each way, even if the canvas had no size yet.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, graph.getWidth()), juce::jmax (1, graph.getHeight()), true);
    {
        juce::Graphics g (image);
        graph.paintEntireComponent (g, false);
    }
    quor::test::pumpMessages (100);

    juce::Array<ParameterSlider*> sliders;
    collectSliders (graph, sliders);
    int gains = 0;

    for (auto* s : sliders)
    {
        if (s->getParameter() == nullptr || s->getParameter()->getId() != "Gain")
            continue;

        ++gains;
        // Knob and tree are compared with each other, so a default shown on the knob alone, with
        // the bad value left in the tree, fails.
        const auto stored = (double) s->getParameterTree()[ids::Value];
        EXPECT_TRUE (std::isfinite (s->getValue()));
        EXPECT_TRUE (std::isfinite (stored));
        EXPECT_DOUBLE_EQ (s->getValue(), stored);
    }

    // Without this count the loop would pass even if no Gain knob had been found.
    EXPECT_EQ (gains, 4);
    EXPECT_DOUBLE_EQ ((double) t.node ("d")->getParameterFromName ("Gain")->getTreeWithValue()[ids::Value], -12.0);
}
} // namespace
} // namespace nodeflow::graphtest
