// Numbers the node editors read from a network's trees, given as texts (as a network file
// gives every property): JUCE's number reader sums an exponent's digits in an int without a
// check, so "1e4294967306" must show as the text "0" does.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/PropertyEditor.h"
#include "components/node_graph/ParameterSlider.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest::number_text
{
namespace
{
const char* const overflowingText = "1e4294967306";

juce::String describeSlider (const juce::Slider& s)
{
    return juce::String (s.getMinimum()) + " " + juce::String (s.getMaximum()) + " " + juce::String (s.getInterval())
           + " value " + juce::String (s.getValue()) + " default " + juce::String (s.getDoubleClickReturnValue());
}

/** A gain node whose parameter has the range -100..100 and the property given as the text. */
juce::ValueTree gainWithText (const juce::Identifier& property, const juce::String& text)
{
    auto node = makeNodeTree ("core.gain", "a");
    juce::ValueTree parameters (ids::Parameters), gain (ids::Parameter);
    gain.setProperty (ids::ID, "Gain", nullptr);
    gain.setProperty (ids::MinValue, -100.0, nullptr);
    gain.setProperty (ids::MaxValue, 100.0, nullptr);
    gain.setProperty (ids::Value, -50.0, nullptr);
    gain.setProperty (property, text, nullptr);
    parameters.appendChild (gain, nullptr);
    node.appendChild (parameters, nullptr);
    return node;
}

juce::String knobWithText (const juce::Identifier& property, const char* text)
{
    TestNetwork t (makeNetworkTree ("net", { gainWithText (property, text) }));
    ParameterSlider knob (t.node ("a"), 0);
    return describeSlider (knob);
}

juce::String limitSliderWithText (const juce::Identifier& shown, const juce::Identifier& property, const char* text)
{
    juce::ValueTree p ("Parameter");
    p.setProperty (ids::MinValue, -10.0, nullptr);
    p.setProperty (ids::MaxValue, 10.0, nullptr);
    p.setProperty (property, text, nullptr);
    SliderWithLimit row (p, shown, nullptr);
    return describeSlider (row.slider);
}
} // namespace

TEST (NodeGraphNumberText, KnobsReadAnOverflowingExponentInTheParameterTreeAsTheTextZero)
{
    for (const auto& property : { ids::Value, ids::DefaultValue })
        EXPECT_EQ (knobWithText (property, overflowingText), knobWithText (property, "0")) << property.toString();
}

TEST (NodeGraphNumberText, PropertySlidersReadAnOverflowingExponentAsTheTextZero)
{
    struct Case { juce::Identifier shown, property; };
    const Case cases[] = {
        { ids::MinValue, ids::MinValue }, { ids::MaxValue, ids::MaxValue }, { ids::MinValue, ids::MaxValue },
        { ids::MaxValue, ids::MinValue }, { ids::MinValue, ids::StepSize }, { ids::Value, ids::Value },
    };

    for (const auto& c : cases)
        EXPECT_EQ (limitSliderWithText (c.shown, c.property, overflowingText), limitSliderWithText (c.shown, c.property, "0"))
            << c.shown.toString() << " with " << c.property.toString();
}
} // namespace nodeflow::graphtest::number_text
