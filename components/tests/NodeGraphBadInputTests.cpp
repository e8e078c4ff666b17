// Boxes for networks at the edges: 2,000 nodes, 30 levels of nesting, a node deleted while
// its box is shown or while its output is dragged.
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/ContainerComponent.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>

namespace nodeflow::graphtest
{
namespace
{
/** Every node box in the component, depth first; each checked to lie inside its parent. */
int countBoxesInsideTheirParents (juce::Component& c, juce::String& problem)
{
    // The component passed in counts as well when it is a node box, so a call on the root's box
    // includes the root in the total.
    int n = dynamic_cast<NodeComponent*> (&c) != nullptr ? 1 : 0;

    for (auto* child : c.getChildren())
    {
        // Both rectangles are in the parent's coordinates. Only node boxes are checked, and only
        // the first misfit is kept, so the failure message names one box, not thousands.
        if (dynamic_cast<NodeComponent*> (child) != nullptr && ! c.getLocalBounds().contains (child->getBounds()) && problem.isEmpty())
            problem = child->getName() + " at " + child->getBounds().toString() + " outside " + c.getName() + " " + c.getLocalBounds().toString();

        // The walk also goes through children that are not node boxes, so a box inside a plain
        // component is still found.
        n += countBoxesInsideTheirParents (*child, problem);
    }

    return n;
}

TEST (NodeGraphBadInput, ThousandsOfNodesAndDeepNestingShowInBoundedBoxes)
{
    juce::Array<juce::ValueTree> chains;
    for (int c = 0; c < 50; ++c)
    {
        juce::Array<juce::ValueTree> gains;
        for (int i = 0; i < 40; ++i)
            gains.add (makeNodeTree ("core.gain", "g" + juce::String (c) + "_" + juce::String (i)));
        chains.add (makeNodeTree ("container.split", "s" + juce::String (c), gains));
    }

    TestNetwork wide (makeNetworkTree ("net", chains));
    auto box = ContainerComponent::createComponentForNode (wide.network->getRootNode());
    const auto size = ContainerComponent::getBoxSize (*wide.network->getRootNode());
    box->setSize (size.x, size.y);
    juce::String problem;
    // One root, 50 splits and 50 * 40 = 2000 gains make 2051.
    EXPECT_EQ (countBoxesInsideTheirParents (*box, problem), 2051);
    EXPECT_TRUE (problem.isEmpty()) << problem;
    const auto gainWidth = ContainerComponent::getBoxSize (*wide.node ("g0_0")).x;
    // Each branch takes its own width plus a gap of 10. Were a gain 100 wide, the root would be 10
    // + 40 * 110 + 20 = 4430.
    EXPECT_EQ (size.x, 10 + 40 * (gainWidth + 10) + 20) << "a split of 40 is as wide as its 40 branches, in the root chain's margins";

    // 30 levels: each chain holds a gain and the next chain.
    auto inner = makeNodeTree ("container.chain", "c29", { makeNodeTree ("core.gain", "g29") });
    // Built from the inside out: each pass wraps the tree made so far, so c0 ends up outermost.
    // Even levels are chains and odd ones splits, so both kinds of layout are nested.
    for (int level = 28; level >= 0; --level)
        inner = makeNodeTree (level % 2 == 0 ? "container.chain" : "container.split", "c" + juce::String (level),
                              { makeNodeTree ("core.gain", "g" + juce::String (level)), inner });

    TestNetwork deep (makeNetworkTree ("net", { inner }));
    auto deepBox = ContainerComponent::createComponentForNode (deep.network->getRootNode());
    const auto deepSize = ContainerComponent::getBoxSize (*deep.network->getRootNode());
    deepBox->setSize (deepSize.x, deepSize.y);
    // The helper writes only into an empty text, so a leftover from the wide network would hide a
    // new one.
    problem = {};
    // One root, 30 containers and 30 gains.
    EXPECT_EQ (countBoxesInsideTheirParents (*deepBox, problem), 61);
    EXPECT_TRUE (problem.isEmpty()) << problem;
    // Guards against sizes that multiply per level: even one pixel doubled at each level would
    // pass 100000 after 17 of the 30.
    EXPECT_LT (deepSize.y, 100000);
    EXPECT_LT (deepSize.x, 100000);
}

TEST (NodeGraphBadInput, ADeletedNodeLosesItsBoxAndADragOfItEndsWithoutEffect)
{
    TestNetwork t;
    auto rootBox = ContainerComponent::createComponentForNode (t.network->getRootNode());
    auto* root = dynamic_cast<ContainerComponent*> (rootBox.get());
    ASSERT_NE (root, nullptr);
    root->relayout();
    ASSERT_EQ (root->getChildNodeComponents().size(), 3);

    auto* pmaBox = dynamic_cast<DefaultParameterNodeComponent*> (root->getChildNodeComponents()[0]);
    auto* handle = dynamic_cast<ModulationSourceBaseComponent*> (pmaBox->getExtraComponent());
    ASSERT_NE (handle, nullptr);
    // Taken while the node still exists, as in a real drag. It names its source by ID, which the
    // drop has to look up again.
    const auto description = handle->createDragDescription();
    ASSERT_EQ (description[ids::ID].toString(), "pma");

    // The pma goes while its output is being dragged.
    auto pmaTree = t.node ("pma")->getValueTree();
    // The local tree keeps the removed node's data alive, so its connections can still be read at
    // the end.
    pmaTree.getParent().removeChild (pmaTree, t.network->getUndoManager());
    // The box goes through the message loop, not inside removeChild, so the test has to wait.
    // After that, index 0 is g1.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return root->getChildNodeComponents().size() == 2; })) << "its box goes";

    auto* gainBox = dynamic_cast<DefaultParameterNodeComponent*> (root->getChildNodeComponents()[0]);
    ASSERT_NE (gainBox, nullptr);
    auto& knob = *gainBox->getSliders()[0];
    auto pt = t.node ("g1")->getParameterFromIndex (0)->getTreeWithValue();

    juce::StringArray refusals;
    const auto oldShow = ParameterSlider::showRefusal;
    // The handler is shared by all knobs and this one captures a local by reference, so it must be
    // put back before the test returns. No ASSERT may stand in between, as it would leave early.
    ParameterSlider::showRefusal = [&] (const ParameterSlider::Refusal& r) { refusals.add (r.title); };
    knob.itemDropped (juce::DragAndDropTarget::SourceDetails (description, nullptr, {}));
    ParameterSlider::showRefusal = oldShow;

    EXPECT_EQ (refusals, juce::StringArray ({ "Source is gone" }));
    EXPECT_FALSE ((bool) pt[ids::Automated]) << "the knob is not marked as driven by nothing";
    // A connection written to the detached tree would show up here, although the network no longer
    // holds the node.
    EXPECT_EQ (pmaTree.getChildWithName (ids::ModulationTargets).getNumChildren(), 0);
    EXPECT_TRUE (knob.isEnabled());
}
} // namespace
} // namespace nodeflow::graphtest
