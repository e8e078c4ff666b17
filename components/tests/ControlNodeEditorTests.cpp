// The editors of the control nodes in their boxes: the editor table gives a node's box its
// editor by factory path, the curves follow the node's parameters on each tick, and a
// preset chosen in the min/max editor reaches the node's parameter trees as one undo step.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/ControlNodeEditors.h"
#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/DefaultParameterNodeComponent.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "node_network/core/Parameter.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "node_network/nodes/WrapperNode.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
/** The end points of the lines of a path, in order (sub-path starts are left out). */
std::vector<juce::Point<float>> controlEditorLineEnds (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;

    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });

    return points;
}

/** A network holding one control node "c" of the path. */
juce::ValueTree controlEditorNetworkTree (const juce::String& path)
{
    return makeNetworkTree ("net", { makeNodeTree (path, "c") });
}

void* controlEditorObjectOf (NodeBase* n)
{
    auto* w = dynamic_cast<WrapperNode*> (n);
    return w != nullptr ? w->getObjectPtr() : nullptr;
}
} // namespace

TEST (ControlNodeEditors, TheBoxesOfIntensityAndMinMaxNodesShowTheirEditors)
{
    registerNodeGraphComponents();

    struct Case { const char* path; int w, h; };
    for (const auto& c : { Case { "control.intensity", 256, 256 }, Case { "control.minmax", 256, 128 } })
    {
        SCOPED_TRACE (c.path);
        EXPECT_TRUE (NodeEditorRegistry::hasExtraEditor (c.path));
        TestNetwork t (controlEditorNetworkTree (c.path));
        ASSERT_NE (t.node ("c"), nullptr);
        DefaultParameterNodeComponent box (t.node ("c"));
        const auto size = ContainerComponent::getBoxSize (*t.node ("c"));
        box.setSize (size.x, size.y);
        auto* extra = box.getExtraComponent();
        ASSERT_NE (extra, nullptr);
        EXPECT_EQ (extra->getHeight(), c.h);

        std::unique_ptr<juce::Component> own (NodeEditorRegistry::createExtraEditor (c.path, controlEditorObjectOf (t.node ("c")), nullptr));
        ASSERT_NE (own, nullptr);
        EXPECT_EQ (own->getWidth(), c.w);
        EXPECT_EQ (own->getHeight(), c.h);
    }

    // No object (the node has none) still gives the editor, in its empty state: ticks change nothing.
    std::unique_ptr<juce::Component> c (NodeEditorRegistry::createExtraEditor ("control.intensity", nullptr, nullptr));
    auto* e = dynamic_cast<control::intensity_editor*> (c.get());
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getObject(), nullptr);
    const auto before = controlEditorLineEnds (e->getFullPath());
    e->timerCallback();
    EXPECT_EQ (controlEditorLineEnds (e->getFullPath()), before);
}

TEST (ControlNodeEditors, TheIntensityCurveFollowsTheNodeParameters)
{
    registerNodeGraphComponents();
    TestNetwork t (controlEditorNetworkTree ("control.intensity"));
    auto* node = t.node ("c");
    ASSERT_NE (node, nullptr);
    std::unique_ptr<juce::Component> c (NodeEditorRegistry::createExtraEditor ("control.intensity", controlEditorObjectOf (node), nullptr));
    auto* e = dynamic_cast<control::intensity_editor*> (c.get());
    ASSERT_NE (e, nullptr);
    ASSERT_NE (e->getObject(), nullptr);

    EXPECT_EQ (e->getCurveArea(), juce::Rectangle<float> (24.0f, 10.0f, 208.0f, 208.0f));
    EXPECT_EQ (e->getDragger().getBounds(), juce::Rectangle<int> (0, 228, 256, 28));

    // The curve is drawn in the area less 10: unit (x, y) lands at (34 + 188 x, 20 + 188 y).
    const auto toPixels = [] (double x, double output) { return juce::Point<float> ((float) (34.0 + 188.0 * x), (float) (20.0 + 188.0 * (1.0 - output))); };

    struct Case { double intensity, value; };
    for (const auto& k : { Case { 1.0, 1.0 }, Case { 0.0, 0.5 }, Case { 0.25, 0.0 }, Case { 0.6, 0.3 } })
    {
        SCOPED_TRACE (juce::String (k.intensity) + " " + juce::String (k.value));
        node->getParameterFromName ("Intensity")->setValueInTree (k.intensity);
        node->getParameterFromName ("Value")->setValueInTree (k.value);
        e->timerCallback();

        // Output at input 0 is 1 - intensity, at input 1 it is 1; the value path stops at the input.
        const auto full = controlEditorLineEnds (e->getFullPath());
        ASSERT_EQ (full.size(), 2u);
        EXPECT_LT (full[0].getDistanceFrom (toPixels (0.0, 1.0 - k.intensity)), 0.01f);
        EXPECT_LT (full[1].getDistanceFrom (toPixels (1.0, 1.0)), 0.01f);

        const auto value = controlEditorLineEnds (e->getValuePath());
        ASSERT_EQ (value.size(), 2u);
        EXPECT_LT (value[1].getDistanceFrom (toPixels (k.value, 1.0 - k.intensity + k.intensity * k.value)), 0.01f);
    }

    // Painted: the dark box, and the solid value line (intensity 1, value 1: the diagonal) in white.
    node->getParameterFromName ("Intensity")->setValueInTree (1.0);
    node->getParameterFromName ("Value")->setValueInTree (1.0);
    e->timerCallback();
    const auto image = e->createComponentSnapshot (e->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (200, 180).getARGB(), control::control_editor_painting::boxColour);
    const auto onLine = image.getPixelAt (128, 114);
    EXPECT_GT (onLine.getBrightness(), 0.7f) << onLine.toDisplayString (true);
}

TEST (ControlNodeEditors, AMinMaxPresetWritesTheNodeParametersAsOneUndoStep)
{
    registerNodeGraphComponents();
    TestNetwork t (controlEditorNetworkTree ("control.minmax"));
    auto* node = t.node ("c");
    ASSERT_NE (node, nullptr);
    DefaultParameterNodeComponent box (node);
    auto* e = dynamic_cast<control::minmax_editor*> (box.getExtraComponent());
    ASSERT_NE (e, nullptr);
    e->setSize (256, 128);
    EXPECT_EQ (e->getCurveArea(), juce::Rectangle<float> (0.0f, 0.0f, 256.0f, 90.0f));
    EXPECT_EQ (e->getPresetBox().getBounds(), juce::Rectangle<int> (0, 100, 218, 28));
    EXPECT_EQ (e->getDragger().getBounds(), juce::Rectangle<int> (228, 100, 28, 28));

    // The preset box is a dark pill with its text in white at alpha 204.
    auto& presetBox = e->getPresetBox();
    EXPECT_NE (dynamic_cast<quor::NodeflowComboBoxLookAndFeel*> (&presetBox.getLookAndFeel()), nullptr);
    EXPECT_EQ (presetBox.findColour (juce::ComboBox::textColourId).getARGB(), 0xccffffffu);
    {
        juce::Image pill (juce::Image::ARGB, presetBox.getWidth(), presetBox.getHeight(), true);
        juce::Graphics g (pill);
        presetBox.getLookAndFeel().drawComboBox (g, pill.getWidth(), pill.getHeight(), false, 0, 0, pill.getWidth(),
                                                 pill.getHeight(), presetBox);
        EXPECT_EQ (pill.getPixelAt (60, 14).getARGB(), 0xff262626u) << "the body";
        EXPECT_EQ (pill.getPixelAt (100, 0).getARGB(), 0xff060609u) << "the outline";
        EXPECT_EQ (pill.getPixelAt (0, 0).getAlpha(), 0) << "the rounded ends";
    }

    const auto valueOf = [node] (const char* name) { return (double) node->getParameterFromName (name)->getTreeWithValue()[PropertyIds::Value]; };
    const auto pick = [e] (const juce::String& name) {
        auto& b = e->getPresetBox();
        for (int i = 0; i < b.getNumItems(); ++i)
            if (b.getItemText (i) == name)
            {
                b.setSelectedId (b.getItemId (i), juce::sendNotificationSync);
                return true;
            }
        return false;
    };

    struct Case { const char* preset; double minimum, maximum, polarity; };
    for (const auto& k : { Case { "Decibel Gain", -100.0, 0.0, 0.0 }, Case { "Linear 0-20k Hz", 0.0, 20000.0, 0.0 }, Case { "Inverted 0-1", 1.0, 0.0, 1.0 } })
    {
        SCOPED_TRACE (k.preset);
        auto* um = t.network->getUndoManager();
        ASSERT_NE (um, nullptr);
        um->beginNewTransaction();
        const auto oldMinimum = valueOf ("Minimum");
        const auto oldMaximum = valueOf ("Maximum");

        ASSERT_TRUE (pick (k.preset));
        EXPECT_DOUBLE_EQ (valueOf ("Minimum"), k.minimum);
        EXPECT_DOUBLE_EQ (valueOf ("Maximum"), k.maximum);
        EXPECT_DOUBLE_EQ (valueOf ("Polarity"), k.polarity);

        // The node got them: the next tick shows the new range.
        e->timerCallback();
        if (k.polarity == 0.0)
        {
            EXPECT_EQ (e->getRangeText(), "[" + juce::String (k.minimum) + " - " + juce::String (k.maximum) + "]");
        }
        // An inverted preset swaps the ends, and a reversed range draws no curve.
        EXPECT_EQ (e->getFullPath().isEmpty(), k.minimum >= k.maximum);

        // One undo step brings the old values back; redo for the next case.
        um->beginNewTransaction();
        ASSERT_TRUE (um->undo());
        EXPECT_DOUBLE_EQ (valueOf ("Minimum"), oldMinimum);
        EXPECT_DOUBLE_EQ (valueOf ("Maximum"), oldMaximum);
        ASSERT_TRUE (um->redo());
        EXPECT_DOUBLE_EQ (valueOf ("Minimum"), k.minimum);
    }

    // Outside a box the preset changes nothing.
    std::unique_ptr<juce::Component> loose (NodeEditorRegistry::createExtraEditor ("control.minmax", controlEditorObjectOf (node), nullptr));
    auto* looseEditor = dynamic_cast<control::minmax_editor*> (loose.get());
    ASSERT_NE (looseEditor, nullptr);
    const auto minimum = valueOf ("Minimum");
    looseEditor->applyPreset (InvertibleParameterRange (5.0, 6.0));
    EXPECT_DOUBLE_EQ (valueOf ("Minimum"), minimum);
}

TEST (ControlNodeEditors, TheMinMaxCurveClosesOnlyAtFullValueAndStaysEmptyForAnEmptyRange)
{
    struct Case { double value; bool closes; };
    for (const auto& k : { Case { 1.0, true }, Case { 0.999, false }, Case { 0.5, false } })
    {
        control::multilogic::minmax d;
        d.value = k.value;
        juce::Path full, value;
        control::minmax_editor::buildRangePaths (d, 256, full, value);
        const auto ends = controlEditorLineEnds (value);
        ASSERT_FALSE (ends.empty());
        EXPECT_EQ (ends.back() == juce::Point<float> (1.0f, -1.0f), k.closes) << k.value;
        // Samples every 3 pixels below the value, plus the closing line.
        EXPECT_EQ ((int) controlEditorLineEnds (full).size(), (256 + 2) / 3 + 1);
    }

    control::multilogic::minmax reversed;
    reversed.start = 2.0;
    reversed.end = 1.0;
    juce::Path full, value;
    control::minmax_editor::buildRangePaths (reversed, 256, full, value);
    EXPECT_TRUE (full.isEmpty());
    control::multilogic::minmax plain;
    control::minmax_editor::buildRangePaths (plain, 0, full, value);
    EXPECT_TRUE (full.isEmpty());
}

} // namespace nodeflow::graphtest
