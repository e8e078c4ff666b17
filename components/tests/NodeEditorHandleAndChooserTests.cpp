// The output handles of the xy pad and the envelope displays (the drag components of their
// node's output list), the file analyser's editor (mode selector over the audio-file editor)
// and the neural node's model chooser: layouts, texts, and the effect of a choice or a drop on
// the node.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/EditorAttachmentTable.h"
#include "components/node_editors/EnvelopeDisplays.h"
#include "components/node_editors/FileAnalyserEditor.h"
#include "components/node_editors/NeuralComp.h"
#include "components/node_editors/XYPadEditor.h"
#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/DefaultParameterNodeComponent.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "components/node_graph/ParameterSlider.h"
#include "components/tests/WidgetTestSupport.h"
#include "core/main_controller/MainController.h"
#include "node_network/data/DataWrapper.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "node_network/nodes/WrapperNode.h"
#include "node_network/nodes/control/DataControlNodes.h"
#include "node_network/nodes/math/NeuralNode.h"
#include "node_network/properties/NodeProperty.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
using DragComponent = parameter::ui::dynamic_list_editor::DragComponent;

/** The drag components among the children of c, in child order. */
juce::Array<DragComponent*> findHandles (juce::Component& c)
{
    juce::Array<DragComponent*> handles;

    for (auto* child : c.getChildren())
        if (auto* d = dynamic_cast<DragComponent*> (child))
            handles.add (d);

    return handles;
}

/** The texts the boxes of these paths give their two handles. */
struct HandleCase
{
    const char* path;
    const char* id;
    juce::StringArray texts;
};

const std::vector<HandleCase>& handleCases()
{
    static const std::vector<HandleCase> cases {
        { "control.xy", "pad", { "X", "Y" } },
        { "envelope.ahdsr", "adsr", { "CV", "GT" } },
        { "envelope.simple_ar", "ar", { "CV", "GT" } },
    };
    return cases;
}

//==============================================================================
TEST (NodeEditorOutputHandles, TheXYPadAndEnvelopeHandlesDragTheirNodesOutputsOntoKnobs)
{
    registerNodeGraphComponents();
    juce::Array<juce::ValueTree> trees;
    for (const auto& c : handleCases())
        trees.add (makeNodeTree (c.path, c.id));
    for (int i = 0; i < 6; ++i)
        trees.add (makeNodeTree ("core.gain", "g" + juce::String (i)));

    TestNetwork t (makeNetworkTree ("net", trees));
    juce::OwnedArray<DefaultParameterNodeComponent> gainBoxes;
    for (int i = 0; i < 6; ++i)
        gainBoxes.add (new DefaultParameterNodeComponent (t.node ("g" + juce::String (i))));

    int target = 0;

    for (const auto& c : handleCases())
    {
        SCOPED_TRACE (c.path);
        auto* node = t.node (c.id);
        ASSERT_NE (node, nullptr);
        DefaultParameterNodeComponent box (node);
        auto* editor = box.getExtraComponent();
        ASSERT_NE (editor, nullptr);

        const auto handles = findHandles (*editor);
        ASSERT_EQ (handles.size(), 2) << "two output handles";
        const auto switchTargets = node->getValueTree().getChildWithName (ids::SwitchTargets);

        for (int i = 0; i < 2; ++i)
        {
            auto* h = handles[i];
            SCOPED_TRACE (i);
            EXPECT_TRUE (h->isVisible());
            EXPECT_EQ (h->getNode(), node);
            EXPECT_EQ (h->getOutputIndex(), i);
            EXPECT_EQ (h->getNumOutputs(), 2);
            EXPECT_EQ (h->getOutputName(), c.texts[i]);

            const auto d = h->createDragDescription();
            ASSERT_TRUE (d.isObject());
            EXPECT_EQ (d[ids::ID].toString(), juce::String (c.id));
            EXPECT_EQ ((int) d[ids::ParameterId], i);
            EXPECT_TRUE ((bool) d[ids::SwitchTarget]);

            // Dropped on a gain's knob: that output drives the gain, and only that handle
            // says so.
            auto& knob = *gainBoxes[target]->getSliders()[0];
            auto* gain = t.node ("g" + juce::String (target))->getParameterFromIndex (0);
            EXPECT_FALSE (knob.getDropRefusal (d).isRefused());
            EXPECT_FALSE (h->isConnectedTo (gain));
            knob.connectTo (d);

            const auto connections = switchTargets.getChild (i).getChildWithName (ids::Connections);
            ASSERT_EQ (connections.getNumChildren(), 1);
            EXPECT_EQ (connections.getChild (0)[ids::NodeId].toString(), "g" + juce::String (target));
            EXPECT_EQ (connections.getChild (0)[ids::ParameterId].toString(), "Gain");
            EXPECT_TRUE (gain->isModulated());
            EXPECT_TRUE (h->isConnectedTo (gain));
            EXPECT_FALSE (handles[1 - i]->isConnectedTo (gain));
            ++target;
        }

        // Painted: each handle's icon in its own output colour.
        box.setBounds (0, 0, 400, 400);
        editor->setSize (editor->getWidth(), editor->getHeight());
        const auto image = quor::test::paintToImage (*editor);
        for (int i = 0; i < 2; ++i)
        {
            const auto area = handles[i]->getBounds().getIntersection (image.getBounds());
            const auto expected = parameter::ui::getOutputColour (i, 2, 1.0f);
            int coloured = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    coloured += p.getAlpha() > 60 && std::abs (p.getHue() - expected.getHue()) < 0.03f && p.getSaturation() > 0.15f ? 1 : 0;
                }
            EXPECT_GT (coloured, 10) << "handle " << i << " " << area.toString();
        }
    }

    // Without an object: the handles keep their texts, stand for no node and drag nothing.
    for (const auto& c : handleCases())
    {
        SCOPED_TRACE (c.path);
        std::unique_ptr<juce::Component> empty (NodeEditorRegistry::createExtraEditor (c.path, nullptr, nullptr));
        ASSERT_NE (empty, nullptr);
        const auto handles = findHandles (*empty);
        ASSERT_EQ (handles.size(), 2);

        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (handles[i]->getOutputName(), c.texts[i]);
            EXPECT_EQ (handles[i]->getNode(), nullptr);
            EXPECT_EQ (handles[i]->getNumOutputs(), 0);
            EXPECT_TRUE (handles[i]->createDragDescription().isVoid());
        }

        quor::test::paintToImage (*empty);
    }
}

//==============================================================================
using AnalyserObject = wrap::data<control::file_analyser, data::dynamic::audiofile>;

struct FileAnalyserFixture
{
    FileAnalyserFixture()
    {
        registerNodeGraphComponents();
        t.network->getUndoManager()->clearUndoHistory();
    }

    NodeBase* node() const { return t.node ("fa"); }

    AnalyserObject& object() const
    {
        return *static_cast<AnalyserObject*> (dynamic_cast<WrapperNode&> (*node()).getObjectPtr());
    }

    std::unique_ptr<file_analysers::dynamic_editor> createEditor (quor::PooledUIUpdater* updater = nullptr) const
    {
        auto* w = dynamic_cast<WrapperNode*> (node());
        auto* slot = static_cast<char*> (w->getObjectPtr()) + w->getObjectOffset();
        return std::unique_ptr<file_analysers::dynamic_editor> (
            dynamic_cast<file_analysers::dynamic_editor*> (NodeEditorRegistry::createExtraEditor ("control.file_analyser", slot, updater)));
    }

    TestNetwork t { makeNetworkTree ("net", { makeNodeTree ("control.file_analyser", "fa") }) };
};

TEST (FileAnalyserEditor, StacksTheModeSelectorOverTheAudioFileEditorAndAChoiceSetsTheNodesMode)
{
    FileAnalyserFixture f;
    ASSERT_TRUE (NodeEditorRegistry::hasExtraEditor ("control.file_analyser"));

    // The box's own editor is this one, at the table's size.
    auto* w = dynamic_cast<WrapperNode*> (f.node());
    ASSERT_NE (w, nullptr);
    std::unique_ptr<juce::Component> fromBox (w->createExtraComponent());
    auto* boxEditor = dynamic_cast<file_analysers::dynamic_editor*> (fromBox.get());
    ASSERT_NE (boxEditor, nullptr);
    const auto* row = editors::findEditorSize ("control.file_analyser");
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (boxEditor->getWidth(), 500);
    EXPECT_EQ (boxEditor->getHeight(), 128);
    EXPECT_EQ (juce::Point<int> (row->width, row->height), juce::Point<int> (500, 128));

    // The editor polls nothing; its audio-file editor shows the node's slot with the
    // output's drag handle.
    quor::PooledUIUpdater updater;
    auto editor = f.createEditor (&updater);
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (editor->isTimerRunning());
    auto& files = editor->getAudioFileEditor();
    EXPECT_EQ (files.getObject(), editor->getObject());
    EXPECT_NE (files.getDragger(), nullptr);
    EXPECT_EQ (files.getSourceToggle().getName(), "audiofile");

    struct Layout { int w, h; juce::Rectangle<int> selector, file; };
    for (const auto& l : { Layout { 500, 128, { 0, 0, 500, 28 }, { 0, 28, 500, 100 } }, Layout { 300, 20, { 0, 0, 300, 20 }, { 0, 20, 300, 0 } },
                           Layout { 0, 0, {}, {} }, Layout { 10000, 10000, { 0, 0, 10000, 28 }, { 0, 28, 10000, 9972 } } })
    {
        editor->setSize (l.w, l.h);
        EXPECT_EQ (editor->getModeSelector().getBounds(), l.selector) << l.w << "x" << l.h;
        EXPECT_EQ (files.getBounds(), l.file) << l.w << "x" << l.h;
        quor::test::paintToImage (*editor);
    }

    // The selector lists the modes and shows the node's.
    auto& selector = editor->getModeSelector();
    ASSERT_TRUE (selector.isInitialised());
    ASSERT_EQ (selector.getNumItems(), 3);
    EXPECT_EQ (selector.getItemText (0), "Peak");
    EXPECT_EQ (selector.getItemText (1), "Pitch");
    EXPECT_EQ (selector.getItemText (2), "Length");
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return selector.getText() == "Peak"; }, 5000));

    // A second of silence with one sample at -0.75: the peak is sent on load.
    auto* slot = dynamic_cast<data::dynamic::audiofile*> (editor->getObject());
    ASSERT_NE (slot, nullptr);
    juce::AudioBuffer<float> second (1, 44100);
    second.clear();
    second.setSample (0, 300, -0.75f);
    slot->getEmbedded()->loadFromBuffer (second, 44100.0);
    auto& analyser = f.object().getWrappedObject();
    EXPECT_DOUBLE_EQ (analyser.getLastResult(), 0.75);

    // Choosing "Length" writes the node's "Mode"; the node analyses again.
    selector.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (f.node()->getNodePropertyValue ("Mode").toString(), "Length");
    EXPECT_EQ (analyser.getMode(), 2);
    EXPECT_DOUBLE_EQ (analyser.getLastResult(), 1000.0);

    // One undo step brings "Peak" back.
    ASSERT_TRUE (f.t.network->getUndoManager()->undo());
    EXPECT_EQ (f.node()->getNodePropertyValue ("Mode").toString(), "Peak");
    EXPECT_EQ (analyser.getMode(), 0);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return selector.getText() == "Peak"; }, 5000));

    // A mode outside the list: the node's mode is -1 and the selector shows the text.
    f.node()->setNodePropertyValue ("Mode", "Loudness");
    EXPECT_EQ (analyser.getMode(), -1);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return selector.getText() == "Loudness"; }, 5000)) << selector.getText();

    // Without a slot: the empty editor at its size, an empty selector bound to nothing.
    std::unique_ptr<juce::Component> empty (NodeEditorRegistry::createExtraEditor ("control.file_analyser", nullptr, &updater));
    auto* emptyEditor = dynamic_cast<file_analysers::dynamic_editor*> (empty.get());
    ASSERT_NE (emptyEditor, nullptr);
    EXPECT_EQ (empty->getWidth(), 500);
    EXPECT_EQ (empty->getHeight(), 128);
    EXPECT_FALSE (emptyEditor->getModeSelector().isInitialised());
    EXPECT_EQ (emptyEditor->getModeSelector().getNumItems(), 0);
    EXPECT_EQ (emptyEditor->getAudioFileEditor().getObject(), nullptr);
    quor::test::paintToImage (*empty);
}

TEST (FileAnalyserEditor, AnEditorWhoseNodeWentKeepsItsPartsAndWritesNothing)
{
    auto f = std::make_unique<FileAnalyserFixture>();
    auto editor = f->createEditor();
    ASSERT_NE (editor, nullptr);
    editor->setSize (500, 128);
    f.reset();

    EXPECT_EQ (editor->getObject(), nullptr);
    editor->getModeSelector().setSelectedItemIndex (1, juce::sendNotificationSync);
    editor->getAudioFileEditor().timerCallback();
    quor::test::paintToImage (*editor);
}

//==============================================================================
/** A network of one neural node "n" in a main controller whose holder has the networks. */
struct NeuralNetworkFixture
{
    NeuralNetworkFixture (const juce::StringArray& networkIds, bool polyphonic = false)
    {
        registerNodeGraphComponents();

        for (const auto& id : networkIds)
            mc.getNeuralNetworks().getOrCreate (juce::Identifier (id));

        network = new DspNetwork (holder, makeNetworkTree ("net", { makeNodeTree ("math.neural", "n") }), polyphonic);
        network->setUndoEnabled (true);
        network->getUndoManager()->clearUndoHistory();
    }

    ~NeuralNetworkFixture() { network = nullptr; }

    NodeBase* node() const { return network->getNodeWithId ("n"); }

    quor::NeuralNetwork* source() const
    {
        if (auto* mono = dynamic_cast<math::NeuralNode<1>*> (node()))
            return mono->getObject().getSource();

        if (auto* poly = dynamic_cast<math::NeuralNode<256>*> (node()))
            return poly->getObject().getSource();

        return nullptr;
    }

    quor::MainController mc;
    testfamily::Holder holder { &mc };
    DspNetwork::Ptr network;
};

TEST (NeuralComp, TheNeuralBoxListsTheEnginesNetworksAndAChoiceBindsTheNode)
{
    for (const bool poly : { false, true })
    {
        SCOPED_TRACE (poly ? "polyphonic" : "monophonic");
        NeuralNetworkFixture f ({ "amp", "fuzz" }, poly);
        ASSERT_NE (f.node(), nullptr);
        EXPECT_EQ (f.source(), nullptr);

        // The node's box is the default one with the chooser as its extra component, on the
        // engine's updater.
        std::unique_ptr<juce::Component> box (NodeEditorRegistry::createComponent (f.node()));
        auto* defaultBox = dynamic_cast<DefaultParameterNodeComponent*> (box.get());
        ASSERT_NE (defaultBox, nullptr);
        auto* chooser = dynamic_cast<math::NeuralComp*> (defaultBox->getExtraComponent());
        ASSERT_NE (chooser, nullptr);
        EXPECT_EQ (chooser->getObject(), f.node());
        EXPECT_TRUE (chooser->isTimerRunning());

        const auto* row = editors::findEditorSize ("math.neural");
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (juce::Point<int> (row->width, row->height), juce::Point<int> (128, 32));

        // The box makes room for it: 128 x 32 and the gap under it.
        EXPECT_EQ (DefaultParameterNodeComponent::getExtraComponentSize (*f.node()), juce::Point<int> (128, 42));
        const auto size = ContainerComponent::getBoxSize (*f.node());
        box->setBounds (0, 0, size.x, size.y);
        EXPECT_TRUE (box->getLocalBounds().contains (chooser->getBounds())) << chooser->getBounds().toString() << " in " << size.toString();
        EXPECT_GE (chooser->getWidth(), row->width);
        EXPECT_EQ (chooser->getHeight(), row->height);

        auto& selector = chooser->getModelSelector();
        EXPECT_EQ (selector.getBounds(), chooser->getLocalBounds());
        ASSERT_TRUE (selector.isInitialised());
        ASSERT_EQ (selector.getNumItems(), 2);
        EXPECT_EQ (juce::StringArray (selector.getItemText (0), selector.getItemText (1)), f.mc.getNeuralNetworks().getIdList());
        EXPECT_EQ (selector.getText(), "");

        // Choosing "fuzz" binds the node to that network; one undo unbinds it.
        const auto index = f.mc.getNeuralNetworks().getIdList().indexOf ("fuzz");
        selector.setSelectedItemIndex (index, juce::sendNotificationSync);
        EXPECT_EQ (f.node()->getNodePropertyValue ("Model").toString(), "fuzz");
        EXPECT_EQ (f.source(), f.mc.getNeuralNetworks().get ("fuzz").get());

        ASSERT_TRUE (f.network->getUndoManager()->undo());
        EXPECT_EQ (f.node()->getNodePropertyValue ("Model").toString(), "");
        EXPECT_EQ (f.source(), nullptr);

        // A model set elsewhere shows in the chooser.
        f.node()->setNodePropertyValue ("Model", "amp");
        EXPECT_EQ (f.source(), f.mc.getNeuralNetworks().get ("amp").get());
        EXPECT_TRUE (quor::test::pumpUntil ([&] { return selector.getText() == "amp"; }, 5000)) << selector.getText();
        quor::test::paintToImage (*box);
    }

    // Without a node, and for a network outside an engine: an empty chooser at its size
    // that never ticks.
    math::NeuralComp none (nullptr, nullptr);
    EXPECT_EQ (none.getWidth(), 128);
    EXPECT_EQ (none.getHeight(), 32);
    EXPECT_FALSE (none.isTimerRunning());
    EXPECT_EQ (none.getModelSelector().getNumItems(), 0);

    TestNetwork bare (makeNetworkTree ("net", { makeNodeTree ("math.neural", "n") }));
    std::unique_ptr<juce::Component> bareBox (NodeEditorRegistry::createComponent (bare.node ("n")));
    auto* bareDefault = dynamic_cast<DefaultParameterNodeComponent*> (bareBox.get());
    ASSERT_NE (bareDefault, nullptr);
    auto* bareChooser = dynamic_cast<math::NeuralComp*> (bareDefault->getExtraComponent());
    ASSERT_NE (bareChooser, nullptr);
    EXPECT_FALSE (bareChooser->isTimerRunning());
    EXPECT_EQ (bareChooser->getModelSelector().getNumItems(), 0);
}

} // namespace

//==============================================================================
// Every node editor that shows a mode box (a combo box bound to a string property of its
// node): once the network went, with the editor still on screen, a change of the box writes
// nothing into the node's tree (the network's undo manager went with the network).

namespace
{
/** The mode boxes among c and its children, in child order. */
void findModeBoxes (juce::Component& c, juce::Array<ComboBoxWithModeProperty*>& boxes)
{
    if (auto* box = dynamic_cast<ComboBoxWithModeProperty*> (&c))
        boxes.add (box);

    for (auto* child : c.getChildren())
        findModeBoxes (*child, boxes);
}

/** The factory paths of every node whose editor holds a mode box, with the box's property. */
struct ModeBoxCase
{
    const char* path;
    const char* property;
};

const std::vector<ModeBoxCase>& modeBoxCases()
{
    static const std::vector<ModeBoxCase> cases {
        { "control.file_analyser", "Mode" },
        { "control.converter", "Mode" },
        { "control.smoothed_parameter", "Mode" },
        { "control.smoothed_parameter_unscaled", "Mode" },
        { "control.xfader", "Mode" },
        { "control.midi", "Mode" },
        { "math.neural", "Model" },
        { "routing.local_cable", "LocalId" },
        { "routing.local_cable_unscaled", "LocalId" },
    };
    return cases;
}

/** The property child of the node tree with the id, or an invalid tree. */
juce::ValueTree propertyOf (const juce::ValueTree& nodeTree, const juce::String& id)
{
    return nodeTree.getChildWithName (PropertyIds::Properties).getChildWithProperty (PropertyIds::ID, id);
}
} // namespace

TEST (ModeBoxEditors, AChangeAfterTheNetworkWentWritesNothingIntoTheNode)
{
    registerNodeGraphComponents();

    for (const auto& c : modeBoxCases())
    {
        SCOPED_TRACE (c.path);

        quor::MainController mc;
        mc.getNeuralNetworks().getOrCreate (juce::Identifier ("amp"));
        mc.getNeuralNetworks().getOrCreate (juce::Identifier ("fuzz"));
        testfamily::Holder holder { &mc };
        DspNetwork::Ptr network = new DspNetwork (holder, makeNetworkTree ("net", { makeNodeTree (c.path, "n") }), false);
        network->setUndoEnabled (true);

        auto* node = network->getNodeWithId ("n");
        ASSERT_NE (node, nullptr);

        std::unique_ptr<juce::Component> box (NodeEditorRegistry::createComponent (node));
        ASSERT_NE (box, nullptr);
        juce::Array<ComboBoxWithModeProperty*> modeBoxes;
        findModeBoxes (*box, modeBoxes);
        ASSERT_EQ (modeBoxes.size(), 1);
        auto* modeBox = modeBoxes.getFirst();

        // Some editors bind their box on their first tick of the engine's updater.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return modeBox->isInitialised(); }, 5000));

        // While the network is there, a change of the box is the node's new property value.
        modeBox->setText ("while the network is there", juce::sendNotificationSync);
        const auto nodeTree = node->getValueTree();
        EXPECT_EQ (propertyOf (nodeTree, c.property)[PropertyIds::Value].toString(), "while the network is there");

        network->getUndoManager()->clearUndoHistory();
        const auto before = nodeTree.createCopy();
        network = nullptr;
        holder.clearAllNetworks();

        // The editor stays; a change of its box writes nothing (nor into a freed undo manager).
        modeBox->setText ("after the network went", juce::sendNotificationSync);
        EXPECT_TRUE (modeBox->getModeProperty().hasLostItsNetwork());
        EXPECT_TRUE (nodeTree.isEquivalentTo (before)) << nodeTree.toXmlString();
        box.reset();
    }
}

} // namespace nodeflow::graphtest
