// The cable ends the canvas keeps between paints (searched again only after the boxes
// change), the cables of output handles of nodes with several outputs (to their knobs and
// to a bypass they drive), the cables between send and receive editors, and the box that a
// hovered automation dot points at.
#include "NodeGraphCableTestSupport.h"

#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "components/node_graph/DefaultParameterNodeComponent.h"
#include "components/node_graph/GraphCableSources.h"
#include "components/node_graph/NodeBoxExtras.h"
#include "components/node_graph/ParameterSlider.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
juce::ValueTree connectionTo (const juce::String& nodeId, const juce::String& parameterId)
{
    juce::ValueTree c (ids::Connection);
    c.setProperty (ids::NodeId, nodeId, nullptr);
    c.setProperty (ids::ParameterId, parameterId, nullptr);
    return c;
}

/** A node tree with the node property set. */
juce::ValueTree withProperty (juce::ValueTree node, const juce::String& id, const juce::var& value)
{
    juce::ValueTree p (ids::Property);
    p.setProperty (ids::ID, id, nullptr);
    p.setProperty (ids::Value, value, nullptr);
    node.getOrCreateChildWithName (ids::Properties, nullptr).appendChild (p, nullptr);
    return node;
}

/** The handle of one output, answering from the node's tree (as a list editor's handle
    answers from its list). */
struct OutputHandle : public juce::Component,
                      public MultiOutputDragSource
{
    OutputHandle (NodeBase* n, int i) : node (n), index (i) { setSize (40, 24); }

    NodeBase* getNode() const override { return node.get(); }
    int getOutputIndex() const override { return index; }
    int getNumOutputs() const override { return numOutputs >= 0 ? numOutputs : getNumOutputsInTree (node.get()); }
    bool isConnectedTo (const Parameter* p) const override { return isOutputConnectedTo (node.get(), index, p); }

    juce::WeakReference<NodeBase> node;
    int index;
    int numOutputs = -1; ///< -1: the tree's count
};

struct CableEditor : public juce::Component,
                     public LocalCableEditorEnd
{
    CableEditor() { setSize (60, 30); }
};

/** Hides the editor the node's box shows of its own, so that only the stand-ins the test adds
    are cable ends (the canvas skips hidden components and their children). */
void hideOwnEditor (DspNetworkGraph& graph, NodeBase* n)
{
    if (auto* box = dynamic_cast<DefaultParameterNodeComponent*> (graph.findNodeComponent (n)))
        if (auto* editor = box->getExtraComponent())
            editor->setVisible (false);
}

/** Adds the component to the node's box (as a box's editor would be), at the box's bottom left. */
template <typename T>
T* addToBox (DspNetworkGraph& graph, NodeBase* n, std::unique_ptr<T>& owner, T* made)
{
    owner.reset (made);
    auto* box = graph.findNodeComponent (n);

    if (box == nullptr)
        return nullptr;

    box->addAndMakeVisible (*made);
    made->setTopLeftPosition (2, juce::jmax (0, box->getHeight() - made->getHeight() - 2));
    return made;
}

/** "net": an xfader "xf" with two outputs (output 0 drives g1.Gain, output 1 drives g2.Gain
    and g1's bypass), then the gains g1 and g2. */
juce::ValueTree faderNetwork()
{
    auto xf = withProperty (makeNodeTree ("control.xfader", "xf"), "NumParameters", 2);
    juce::ValueTree outputs (ids::SwitchTargets);

    for (const auto& targets : { juce::Array<juce::ValueTree> { connectionTo ("g1", "Gain") },
                                 juce::Array<juce::ValueTree> { connectionTo ("g2", "Gain"), connectionTo ("g1", ids::Bypassed.toString()) } })
    {
        juce::ValueTree output (ids::SwitchTarget), connections (ids::Connections);

        for (const auto& c : targets)
            connections.appendChild (c, nullptr);

        output.appendChild (connections, nullptr);
        outputs.appendChild (output, nullptr);
    }

    xf.appendChild (outputs, nullptr);
    return makeNetworkTree ("net", { xf, makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2") });
}
} // namespace

TEST (NodeGraphCableSources, OutputHandlesDrawTheirCablesInTheOutputColours)
{
    TestNetwork t (faderNetwork());
    ASSERT_NE (t.node ("xf"), nullptr);
    ASSERT_EQ (MultiOutputDragSource::getNumOutputsInTree (t.node ("xf")), 2) << "the list keeps both outputs";

    DspNetworkGraph graph (t.network.get());
    hideOwnEditor (graph, t.node ("xf"));
    CableRecorder recorder (graph);
    const auto before = recorder.paint().size();

    std::unique_ptr<OutputHandle> h0, h1;
    auto* first = addToBox (graph, t.node ("xf"), h0, new OutputHandle (t.node ("xf"), 0));
    auto* second = addToBox (graph, t.node ("xf"), h1, new OutputHandle (t.node ("xf"), 1));
    ASSERT_TRUE (first != nullptr && second != nullptr);
    second->setTopLeftPosition (first->getRight() + 4, first->getY());

    auto* g1Gain = findKnob (graph, t.node ("g1"), "Gain");
    auto* g2Gain = findKnob (graph, t.node ("g2"), "Gain");
    auto* g1Box = dynamic_cast<NodeComponent*> (graph.findNodeComponent (t.node ("g1")));
    ASSERT_TRUE (g1Gain != nullptr && g2Gain != nullptr && g1Box != nullptr);

    // The handles were added after the last paint: the canvas finds them at the next one.
    const auto& drawn = recorder.paint();
    ASSERT_EQ (drawn.size(), before + 3);

    const auto bypassEnd = cables::getCircle (g1Box->getHeader().getPowerButton(), graph, true).translated (0.0f, -60.0f);

    struct Expected { OutputHandle* handle; juce::Rectangle<float> end; juce::Colour colour; };
    const Expected expected[] = {
        { first, cables::getCircle (*g1Gain, graph, true), cables::getOutputColour (0, 2) },
        { second, cables::getCircle (*g2Gain, graph, true), cables::getOutputColour (1, 2) },
        { second, bypassEnd, juce::Colour (0xff90ffb1).withAlpha (0.8f) }, // "xf[1]" drives g1's bypass
    };

    for (size_t i = 0; i < 3; ++i)
    {
        const auto& c = drawn[before + i];
        const auto& e = expected[i];
        EXPECT_EQ (c.start, cables::getCircle (*e.handle, graph, false)) << i;
        EXPECT_EQ (c.end, e.end) << i;
        EXPECT_EQ (c.colour, e.colour) << i;
        EXPECT_FLOAT_EQ (c.alpha, 1.0f) << i;
        EXPECT_EQ (c.hole, juce::Colour (0xffaaaaaa)) << i;
        EXPECT_TRUE (c.hanging) << i;
    }

    EXPECT_NE (expected[0].colour, expected[1].colour);

    // A handle whose list reports no outputs draws opaque black; hidden cables are faint.
    first->numOutputs = 0;
    graph.showCables = false;
    recorder.paint();
    ASSERT_EQ (recorder.drawn.size(), before + 3);
    EXPECT_EQ (recorder.drawn[before].colour, juce::Colour (0xff000000));

    for (size_t i = before; i < recorder.drawn.size(); ++i)
        EXPECT_FLOAT_EQ (recorder.drawn[i].alpha, 0.1f) << i;

    // A bypassed target greys the bypass cable; a folded source draws none of its cables.
    graph.showCables = true;
    t.node ("g1")->getValueTree().setProperty (ids::Bypassed, true, nullptr);
    EXPECT_EQ (recorder.paint()[before + 2].colour, juce::Colour (0xff808080));
    t.node ("xf")->getValueTree().setProperty (ids::Folded, true, nullptr);
    EXPECT_EQ (recorder.paint().size(), before);
}

TEST (NodeGraphCableSources, AnOutputIntoALockedContainerEndsAtItsStrip)
{
    // xf's first output drives in1.Gain inside the locked chain lc.
    auto tree = faderNetwork();
    auto nodes = tree.getChild (0).getChildWithName (ids::Nodes);
    auto outputs = nodes.getChild (0).getChildWithName (ids::SwitchTargets);
    outputs.getChild (0).getChildWithName (ids::Connections).getChild (0).setProperty (ids::NodeId, "in1", nullptr);
    outputs.getChild (1).getChildWithName (ids::Connections).removeAllChildren (nullptr);
    auto locked = makeNodeTree ("container.chain", "lc", { makeNodeTree ("core.gain", "in1") });
    locked.setProperty ("Locked", true, nullptr);
    nodes.appendChild (locked, nullptr);
    TestNetwork t (tree);
    ASSERT_NE (t.node ("in1"), nullptr);
    t.node ("in1")->getParameterFromIndex (0)->getTreeWithValue().setProperty (ids::Automated, true, nullptr);

    DspNetworkGraph graph (t.network.get());
    hideOwnEditor (graph, t.node ("xf"));
    CableRecorder recorder (graph);
    auto* strip = findFirst<LockedContainerExtraComponent> (graph);
    ASSERT_NE (strip, nullptr);
    ASSERT_EQ (strip->getExternalConnections().size(), 1);

    // Without a source on the box nothing is drawn; the box of a node with several outputs
    // shows its output handles.
    EXPECT_TRUE (recorder.paint().empty());

    std::unique_ptr<OutputHandle> h0, h1;
    auto* first = addToBox (graph, t.node ("xf"), h0, new OutputHandle (t.node ("xf"), 0));
    addToBox (graph, t.node ("xf"), h1, new OutputHandle (t.node ("xf"), 1));
    ASSERT_NE (first, nullptr);

    const auto& drawn = recorder.paint();
    ASSERT_EQ (drawn.size(), 1u) << "only the first output drives a knob inside";
    EXPECT_EQ (drawn[0].start, cables::getCircle (*first, graph, false));
    EXPECT_EQ (drawn[0].end, cables::getCircle (*strip, graph, false));
    EXPECT_EQ (drawn[0].colour, cables::getOutputColour (0, 2));
    EXPECT_FLOAT_EQ (drawn[0].alpha, 0.5f);
    EXPECT_EQ (drawn[0].hole, juce::Colour (0xffaaaaaa));
}

TEST (NodeGraphCableSources, ASendEditorIsCabledToTheEditorsOfTheReceivesItFeeds)
{
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("routing.send", "s1"), makeNodeTree ("routing.receive", "r1"),
                                             makeNodeTree ("routing.receive", "r2"), makeNodeTree ("routing.receive", "r3") }));
    ASSERT_NE (t.node ("s1"), nullptr);
    t.node ("s1")->setNodePropertyValue ("Connection", "r1;r3");

    DspNetworkGraph graph (t.network.get());

    for (auto* id : { "s1", "r1", "r2", "r3" })
        hideOwnEditor (graph, t.node (id));

    CableRecorder recorder (graph);
    EXPECT_TRUE (recorder.paint().empty()) << "no editors, no cables";

    std::unique_ptr<CableEditor> es, e1, e2, e3;
    auto* send = addToBox (graph, t.node ("s1"), es, new CableEditor());
    auto* r1 = addToBox (graph, t.node ("r1"), e1, new CableEditor());
    addToBox (graph, t.node ("r2"), e2, new CableEditor());
    auto* r3 = addToBox (graph, t.node ("r3"), e3, new CableEditor());
    ASSERT_TRUE (send != nullptr && r1 != nullptr && r3 != nullptr);

    const auto& drawn = recorder.paint();
    ASSERT_EQ (drawn.size(), 2u) << "r2 is not fed";

    for (const auto& [c, receiver] : { std::pair { drawn[0], r1 }, std::pair { drawn[1], r3 } })
    {
        EXPECT_EQ (c.start, cables::getCircle (*send, graph, false));
        EXPECT_EQ (c.end, cables::getCircle (*receiver, graph, false));
        EXPECT_EQ (c.colour, cables::getCableColour (*send, juce::Colours::white));
        EXPECT_FLOAT_EQ (c.alpha, 1.0f);
    }

    EXPECT_EQ (drawn[0].colour, juce::Colours::white) << "an uncoloured send draws white";

    // A coloured send draws in its colour; a folded receive takes its cable with it.
    dynamic_cast<NodeComponent*> (graph.findNodeComponent (t.node ("s1")))->getHeader().colour = juce::Colour (0xff2288cc);
    EXPECT_EQ (recorder.paint()[0].colour, juce::Colour (0xff2288cc));
    t.node ("r1")->getValueTree().setProperty (ids::Folded, true, nullptr);
    ASSERT_EQ (recorder.paint().size(), 1u);
    EXPECT_EQ (recorder.drawn[0].end, cables::getCircle (*r3, graph, false));

    // A receive editor is no sender: listing the send in a receive's property draws nothing more.
    t.node ("r3")->setNodePropertyValue ("Connection", "s1");
    EXPECT_EQ (recorder.paint().size(), 1u);
}

TEST (NodeGraphCableSources, TheRealFaderAndCableEditorsAreCableEnds)
{
    registerNodeGraphComponents();

    {
        // The crossfader's own output list: three cables from its two drag handles.
        TestNetwork t (faderNetwork());
        DspNetworkGraph graph (t.network.get());
        CableRecorder recorder (graph);
        auto* box = graph.findNodeComponent (t.node ("xf"));
        ASSERT_NE (box, nullptr);

        juce::Array<juce::Component*> handles;
        std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (dynamic_cast<MultiOutputDragSource*> (child) != nullptr)
                    handles.add (child);

                find (*child);
            }
        };
        find (*box);
        ASSERT_EQ (handles.size(), 2) << "one handle per output";

        const auto& drawn = recorder.paint();
        ASSERT_EQ (drawn.size(), 3u);
        int fromFirst = 0, fromSecond = 0;

        for (const auto& c : drawn)
        {
            fromFirst += c.start == cables::getCircle (*handles[0], graph, false) ? 1 : 0;
            fromSecond += c.start == cables::getCircle (*handles[1], graph, false) ? 1 : 0;
        }

        EXPECT_EQ (fromFirst, 1);
        EXPECT_EQ (fromSecond, 2) << "g2's gain and g1's bypass";
    }

    {
        // The send's and receives' own cable editors: one cable per fed receive.
        TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("routing.send", "s1"), makeNodeTree ("routing.receive", "r1"),
                                                 makeNodeTree ("routing.receive", "r2") }));
        t.node ("s1")->setNodePropertyValue ("Connection", "r1");
        DspNetworkGraph graph (t.network.get());
        CableRecorder recorder (graph);
        auto editorOf = [&] (const char* id) {
            auto* box = dynamic_cast<DefaultParameterNodeComponent*> (graph.findNodeComponent (t.node (id)));
            return box != nullptr ? box->getExtraComponent() : nullptr;
        };

        ASSERT_NE (dynamic_cast<LocalCableEditorEnd*> (editorOf ("s1")), nullptr);
        ASSERT_NE (dynamic_cast<LocalCableEditorEnd*> (editorOf ("r1")), nullptr);
        const auto& drawn = recorder.paint();
        ASSERT_EQ (drawn.size(), 1u);
        EXPECT_EQ (drawn[0].start, cables::getCircle (*editorOf ("s1"), graph, false));
        EXPECT_EQ (drawn[0].end, cables::getCircle (*editorOf ("r1"), graph, false));
    }
}

// The graph finds the knobs an output drives through the output's connection list: for every
// kind of handle (the crossfader's own list handles, a handle that reads the node's tree) the
// list names exactly the parameters the handle says it is connected to.
TEST (NodeGraphCableSources, EveryKindOfOutputHandleListsTheConnectionsItAnswersFor)
{
    registerNodeGraphComponents();
    TestNetwork t (faderNetwork());
    DspNetworkGraph graph (t.network.get());
    auto* box = graph.findNodeComponent (t.node ("xf"));
    ASSERT_NE (box, nullptr);

    juce::Array<MultiOutputDragSource*> handles;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* h = dynamic_cast<MultiOutputDragSource*> (child))
                handles.add (h);

            find (*child);
        }
    };
    find (*box);
    ASSERT_EQ (handles.size(), 2) << "the list editor's handles";

    OutputHandle fromTree0 (t.node ("xf"), 0), fromTree1 (t.node ("xf"), 1);
    handles.add (&fromTree0);
    handles.add (&fromTree1);

    for (auto* h : handles)
    {
        SCOPED_TRACE ("output " + juce::String (h->getOutputIndex()));
        const auto list = h->getConnectionsTree();
        EXPECT_EQ (list.getNumChildren(), h->getOutputIndex() == 0 ? 1 : 2);
        int connected = 0;

        for (const auto& id : { "xf", "g1", "g2" })
        {
            for (int i = 0; i < t.node (id)->getNumParameters(); ++i)
            {
                auto* p = t.node (id)->getParameterFromIndex (i);
                bool listed = false;

                for (const auto& c : list)
                    listed = listed || p->matchesConnection (c);

                EXPECT_EQ (listed, h->isConnectedTo (p)) << id << "." << p->getId();
                connected += listed ? 1 : 0;
            }
        }

        EXPECT_EQ (connected, 1) << "one gain knob each (the second output's other cable is g1's bypass)";
    }
}

TEST (NodeGraphCableSources, TheCableEndsAreSearchedAgainOnlyAfterTheBoxesChange)
{
    TestNetwork t;
    connectModulation (t, "pma", "g1");

    DspNetworkGraph graph (t.network.get());
    CableRecorder recorder (graph);
    auto* g1Gain = findKnob (graph, t.node ("g1"), "Gain");
    ASSERT_NE (g1Gain, nullptr);

    ASSERT_EQ (recorder.paint().size(), 1u);
    const auto builds = graph.getNumCableSceneBuilds();

    for (int i = 0; i < 3; ++i)
        ASSERT_EQ (recorder.paint().size(), 1u);

    EXPECT_EQ (graph.getNumCableSceneBuilds(), builds) << "unchanged boxes are not searched again";

    // Each change of the boxes is seen at the next paint: a moved box moves the cable's end,
    // a hidden knob drops it, a shown one brings it back, and a rebuild finds the new knob.
    auto* box = graph.findNodeComponent (t.node ("g1"));
    box->setTopLeftPosition (box->getX() + 30, box->getY() + 5);
    ASSERT_EQ (recorder.paint().size(), 1u);
    EXPECT_EQ (recorder.drawn[0].end, cables::getCircle (*g1Gain, graph, true));
    EXPECT_EQ (graph.getNumCableSceneBuilds(), builds + 1);

    g1Gain->setVisible (false);
    EXPECT_TRUE (recorder.paint().empty());
    g1Gain->setVisible (true);
    EXPECT_EQ (recorder.paint().size(), 1u);

    graph.rebuildNodes();
    g1Gain = findKnob (graph, t.node ("g1"), "Gain");
    ASSERT_EQ (recorder.paint().size(), 1u);
    EXPECT_EQ (recorder.drawn[0].end, cables::getCircle (*g1Gain, graph, true));

    // Folding takes effect before the boxes are resized for it.
    t.node ("g1")->getValueTree().setProperty (ids::Folded, true, nullptr);
    EXPECT_TRUE (recorder.paint().empty());
}

TEST (NodeGraphCableSources, AnAutomationDotPointsAtTheBoxItsConnectionComesFrom)
{
    // g1 in the root, driven by pma inside the chain "f"; g2 is driven by nothing.
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2"),
                                             makeNodeTree ("container.chain", "f", { makeNodeTree ("control.pma", "pma") }) }));
    connectModulation (t, "pma", "g1");

    DspNetworkGraph graph (t.network.get());
    auto* g1Gain = findKnob (graph, t.node ("g1"), "Gain");
    auto* g2Gain = findKnob (graph, t.node ("g2"), "Gain");
    ASSERT_TRUE (g1Gain != nullptr && g2Gain != nullptr);

    EXPECT_EQ (graph.findAutomationSourceComponent (*g1Gain), graph.findNodeComponent (t.node ("pma")));
    EXPECT_EQ (graph.findAutomationSourceComponent (*g2Gain), nullptr) << "not driven";

    // Folded, the source has no box of its own on the canvas: the folded container's box.
    t.node ("f")->getValueTree().setProperty (ids::Folded, true, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { auto* b = graph.findNodeComponent (t.node ("pma")); return b == nullptr || ! b->isVisible(); }));
    g1Gain = findKnob (graph, t.node ("g1"), "Gain");
    ASSERT_NE (g1Gain, nullptr);
    EXPECT_EQ (graph.findAutomationSourceComponent (*g1Gain), graph.findNodeComponent (t.node ("f")));
}

} // namespace nodeflow::graphtest
