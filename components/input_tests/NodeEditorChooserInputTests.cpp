// The output handles of the xy pad and the AHDSR display, the file analyser's editor and the
// neural node's model chooser, in the graph editor on the test's own X display: import sees
// the handles' icons, the analyser's mode text over its audio-file editor and the chooser; a
// real drag of a handle onto a knob connects that output there (one undo step), and modes
// and models chosen with real keys are written into the nodes.
#include "components/node_editors/EnvelopeDisplays.h"
#include "components/node_editors/FileAnalyserEditor.h"
#include "components/node_editors/NeuralComp.h"
#include "components/node_editors/XYPadEditor.h"
#include "components/node_graph/DefaultParameterNodeComponent.h"
#include "components/node_graph/ParameterSlider.h"
#include "core/main_controller/MainController.h"
#include "node_network/data/DataWrapper.h"
#include "node_network/nodes/control/DataControlNodes.h"
#include "node_network/nodes/WrapperNode.h"
#include "node_network/nodes/math/NeuralNode.h"
#include "GraphInputSupport.h"
#include "KeysWhenAMenuOpens.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
using DragComponent = parameter::ui::dynamic_list_editor::DragComponent;

DefaultParameterNodeComponent* boxOf (GraphWindow& w, NodeBase* n)
{
    // Gives null both when the graph has no component for the node and when the component is of
    // another type, so callers assert the result before they use it.
    return dynamic_cast<DefaultParameterNodeComponent*> (w.graph->findNodeComponent (n));
}

/** The area of c in the window's screenshot. */
juce::Rectangle<int> areaIn (GraphWindow& w, juce::Component& c)
{
    // The screenshots are taken of the window's screen bounds, so window coordinates serve
    // directly as pixel coordinates in them.
    return w.window.getLocalArea (&c, c.getLocalBounds());
}

TEST (NodeEditorHandlesOnScreen, DraggingTheXYAndEnvelopeHandlesOntoKnobsConnectsThoseOutputs)
{
    if (needsSkipping())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("control.xy", "pad"), makeNodeTree ("envelope.ahdsr", "adsr"),
                                             makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2") }));
    // Starts with an empty history, so the undo at the end can only meet steps recorded after this
    // point.
    t.network->getUndoManager()->clearUndoHistory();
    GraphWindow w (t);
    ASSERT_TRUE (w.isUp());

    auto* padBox = boxOf (w, t.node ("pad"));
    auto* envBox = boxOf (w, t.node ("adsr"));
    ASSERT_NE (padBox, nullptr);
    ASSERT_NE (envBox, nullptr);
    auto* pad = dynamic_cast<control::xy_editor*> (padBox->getExtraComponent());
    auto* env = dynamic_cast<envelope::dynamic::ahdsr_display*> (envBox->getExtraComponent());
    ASSERT_NE (pad, nullptr);
    ASSERT_NE (env, nullptr);

    // One drag to perform: output is the index of the source's child in its SwitchTargets tree,
    // where the new connection must appear.
    struct Drag
    {
        DragComponent* handle;
        const char* source;
        int output;
        const char* target;
    };
    // Each source gets a knob of its own, so the checks after the undo can tell the two
    // connections apart. The order matters too: the envelope's drag onto g2 comes last and is the
    // one undone.
    const Drag drags[] = { { &pad->getYHandle(), "pad", 1, "g1" }, { &env->getValueHandle(), "adsr", 0, "g2" } };

    // On screen: each handle shows its icon in its output's colour over the dark graph.
    for (const auto& d : drags)
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return d.handle->isShowing() && d.handle->getWidth() > 0; }, 10000)) << d.source;

    juce::Image shot;
    const auto hasIcon = [&] (DragComponent& h) {
        const auto area = areaIn (w, h);
        // The match is on hue, which runs from 0 to 1: an expected hue of 0.50 accepts 0.47 but
        // not 0.55. The saturation and brightness limits leave out greys and dark background
        // pixels, whose hue says little.
        const auto expected = parameter::ui::getOutputColour (h.getOutputIndex(), 2, 1.0f);
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = shot.getPixelAt (x, y);
                n += std::abs (p.getHue() - expected.getHue()) < 0.04f && p.getSaturation() > 0.1f && p.getBrightness() > 0.3f ? 1 : 0;
            }
        // At least six matching pixels are needed, so a few stray ones don't pass for an icon.
        return n > 5;
    };
    // Takes a new picture on each try, and both icons must be found in the same one. The lambda
    // above reads shot by reference, so it must be assigned before hasIcon runs.
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        shot = quor::test::grabScreen (w.window.getScreenBounds());
        return shot.isValid() && hasIcon (*drags[0].handle) && hasIcon (*drags[1].handle);
    }, 10000)) << areaIn (w, *drags[0].handle).toString() << " " << areaIn (w, *drags[1].handle).toString();

    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.source);
        // Gives each drag its own transaction; without it both connections could fall into one
        // step and the undo below would remove the two together.
        t.network->getUndoManager()->beginNewTransaction();
        auto* targetBox = boxOf (w, t.node (d.target));
        ASSERT_NE (targetBox, nullptr);
        auto& knob = *targetBox->getSliders()[0];
        const auto from = d.handle->getScreenBounds().getCentre();
        // The drop point is the centre of the knob's face at its current size, converted to screen
        // coordinates because the real pointer moves in those.
        const auto to = knob.localPointToGlobal (ParameterKnobLookAndFeel::getFaceArea (knob.getWidth(), knob.getHeight()).getCentre());
        ASSERT_TRUE (dragWithRealMouse (*d.handle, from, to, [&] { return d.handle->dragging; })) << "the drag started from the handle";

        auto* gain = t.node (d.target)->getParameterFromIndex (0);
        // A ValueTree refers to shared data, so this one handle also shows children added while
        // messages are pumped. For the pad, output 1 means the second child of SwitchTargets.
        auto connections = t.node (d.source)->getValueTree().getChildWithName (ids::SwitchTargets).getChild (d.output).getChildWithName (ids::Connections);
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return connections.getNumChildren() == 1; }, 10000));
        EXPECT_EQ (connections.getChild (0)[ids::NodeId].toString(), juce::String (d.target));
        EXPECT_EQ (connections.getChild (0)[ids::ParameterId].toString(), "Gain");
        EXPECT_TRUE (gain->isModulated());
        EXPECT_TRUE (d.handle->isConnectedTo (gain));
        // The next drag must not begin while this handle still counts as dragged.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! d.handle->dragging; }, 5000));
    }

    // The last connection is one undo step.
    ASSERT_TRUE (t.network->getUndoManager()->undo());
    // One undo takes back the envelope's connection to g2 and leaves the pad's connection to g1 in
    // place.
    EXPECT_FALSE (t.node ("g2")->getParameterFromIndex (0)->isModulated());
    EXPECT_TRUE (t.node ("g1")->getParameterFromIndex (0)->isModulated());
}

TEST (NodeEditorChoosersOnScreen, TheAnalysersModeAndTheNeuralModelChosenWithRealKeysReachTheNodes)
{
    if (needsSkipping())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    quor::MainController mc;
    // Both networks are created before the window opens, so the model chooser has entries to
    // offer.
    mc.getNeuralNetworks().getOrCreate ("amp");
    mc.getNeuralNetworks().getOrCreate ("fuzz");
    testfamily::Holder holder (&mc);
    DspNetwork::Ptr network = new DspNetwork (holder, makeNetworkTree ("net", { makeNodeTree ("control.file_analyser", "fa"), makeNodeTree ("math.neural", "n") }), false);
    network->setUndoEnabled (true);

    {
        // The inner scope closes the window while network still holds the nodes that its boxes
        // show.
        GraphWindow w (network.get());
        ASSERT_TRUE (w.isUp());
        auto* analyserNode = network->getNodeWithId ("fa");
        auto* neuralNode = dynamic_cast<math::NeuralNode<1>*> (network->getNodeWithId ("n"));
        ASSERT_NE (neuralNode, nullptr);
        auto* analyserBox = boxOf (w, analyserNode);
        auto* neuralBox = boxOf (w, neuralNode);
        ASSERT_NE (analyserBox, nullptr);
        ASSERT_NE (neuralBox, nullptr);
        auto* analyser = dynamic_cast<file_analysers::dynamic_editor*> (analyserBox->getExtraComponent());
        auto* chooser = dynamic_cast<math::NeuralComp*> (neuralBox->getExtraComponent());
        ASSERT_NE (analyser, nullptr) << "the analyser's box shows its editor";
        ASSERT_NE (chooser, nullptr) << "the neural box shows its model chooser";
        auto& modes = analyser->getModeSelector();
        auto& models = chooser->getModelSelector();
        // Peak is the starting mode, and the wait after the key presses depends on it: any other
        // value counts as a choice made.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return modes.isShowing() && models.isShowing() && modes.getText() == "Peak"; }, 10000));

        // On screen: the mode's text over the audio-file editor with its buttons, and the
        // chooser's box.
        juce::Image shot;
        // Each part has its own threshold: more than 15 bright pixels for the mode's text, more
        // than 4 colours for the audio-file editor and more than 2 for the model box. A blank area
        // of one colour fails the colour checks.
        ASSERT_TRUE (quor::test::pumpUntil ([&] {
            shot = quor::test::grabScreen (w.window.getScreenBounds());
            return shot.isValid() && countBright (shot, areaIn (w, modes), 0.5f) > 15
                   && countDistinctColours (shot, areaIn (w, analyser->getAudioFileEditor())) > 4
                   && countDistinctColours (shot, areaIn (w, models)) > 2;
        }, 10000)) << countBright (shot, areaIn (w, modes), 0.5f) << " " << countDistinctColours (shot, areaIn (w, analyser->getAudioFileEditor()));

        // The analyser's mode, with real keys in the selector's menu.
        {
            // Must exist before the click, because its keys are meant for the menu that the click
            // opens. The block ends its life before the second menu is used with a helper of its
            // own.
            quor::test::KeysWhenAMenuOpens keys ({ "Down", "Return" });
            ASSERT_TRUE (moveAndClick (modes.getScreenBounds().getCentre()));
            ASSERT_TRUE (quor::test::pumpUntil ([&] { return analyserNode->getNodePropertyValue ("Mode").toString() != "Peak"; }, 10000));
        }

        // The test doesn't fix which entry the keys reach. It reads the stored name and checks
        // that the selector's text and the object's mode index agree with it.
        const auto mode = analyserNode->getNodePropertyValue ("Mode").toString();
        EXPECT_EQ (mode, modes.getText());
        auto* wrapper = dynamic_cast<WrapperNode*> (analyserNode);
        ASSERT_NE (wrapper, nullptr);
        // The static_cast is unchecked and holds only while the node "fa" is created with exactly
        // this wrapper type; a change to the node's registration has to be matched here.
        auto& object = static_cast<wrap::data<control::file_analyser, data::dynamic::audiofile>*> (wrapper->getObjectPtr())->getWrappedObject();
        EXPECT_EQ (object.getMode(), control::file_analyser::getModeNames().indexOf (mode));
        EXPECT_GT (object.getMode(), 0);

        // The neural model, the same way: the node is bound to the chosen network.
        {
            quor::test::KeysWhenAMenuOpens keys ({ "Down", "Return" });
            ASSERT_TRUE (moveAndClick (models.getScreenBounds().getCentre()));
            // The model property starts out empty, so any text in it means that a choice has
            // reached the node.
            ASSERT_TRUE (quor::test::pumpUntil ([&] { return neuralNode->getNodePropertyValue ("Model").toString().isNotEmpty(); }, 10000));
        }

        const auto model = neuralNode->getNodePropertyValue ("Model").toString();
        EXPECT_TRUE (mc.getNeuralNetworks().getIdList().contains (model)) << model;
        EXPECT_EQ (models.getText(), model);
        // Compares addresses: the node must use the very network object that the controller holds
        // under this name, not just store the same name.
        EXPECT_EQ (neuralNode->getObject().getSource(), mc.getNeuralNetworks().get (juce::Identifier (model)).get());
    }

    // Drops this reference while the holder and the controller, which the network was built on,
    // are still alive.
    network = nullptr;
}

} // namespace
} // namespace nodeflow::graphtest
