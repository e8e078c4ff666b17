// Container boxes on a network built from a value tree: which box each node gets, the
// serial and parallel layouts, insert positions and rulers, folding, and rebuilding when
// the children change or only change their order.
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/ContainerComponent.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
// The root chain holds g1, the split sp with the branches a and b, the folded chain f with the
// child fg, and g2, in that order. The tests below rely on these ids and positions.
juce::ValueTree nestedNetwork()
{
    return chainWithSplitAndFoldedChain (makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2"));
}

juce::StringArray childIds (const ContainerComponent& c)
{
    juce::StringArray ids;
    for (auto* child : c.getChildNodeComponents())
        ids.add (child->getName());
    return ids;
}

// The width of 600 is set by hand, so the centring is checked against a known number. The
// parameter row is switched on at the end, because it moves the children down by 164 - 58 = 106
// px.
TEST (NodeGraphContainer, EachNodeGetsItsBoxAndASerialChainStacksItsChildrenCentred)
{
    TestNetwork t (nestedNetwork());
    auto rootBox = ContainerComponent::createComponentForNode (t.network->getRootNode());
    auto* root = dynamic_cast<SerialNodeComponent*> (rootBox.get());
    ASSERT_NE (root, nullptr);
    root->setSize (600, 900);

    ASSERT_EQ (childIds (*root), juce::StringArray ({ "g1", "sp", "f", "g2" }));
    const auto& children = root->getChildNodeComponents();
    EXPECT_NE (dynamic_cast<DefaultParameterNodeComponent*> (children[0]), nullptr);
    auto* split = dynamic_cast<ParallelNodeComponent*> (children[1]);
    ASSERT_NE (split, nullptr);
    auto* folded = dynamic_cast<SerialNodeComponent*> (children[2]);
    ASSERT_NE (folded, nullptr);

    // Without the parameter row the first child starts at y = 58, each next one 10 lower
    // than the end of the one above; every child is centred in the width.
    EXPECT_EQ (children[0]->getY(), 58);
    for (int i = 1; i < children.size(); ++i)
        EXPECT_EQ (children[i]->getY(), children[i - 1]->getBottom() + 10) << i;
    // Integer division, so an odd remainder is rounded down: a child 201 px wide would sit at x =
    // 199.
    for (auto* c : children)
        EXPECT_EQ (c->getX(), (600 - c->getWidth()) / 2) << c->getName();

    EXPECT_EQ (folded->getHeight(), 24) << "a folded container is one header row";
    // Folding leaves out the child boxes entirely instead of hiding them, although f still has a
    // child in the tree.
    EXPECT_TRUE (folded->getChildNodeComponents().isEmpty());
    EXPECT_EQ (childIds (*split), juce::StringArray ({ "a", "b" }));

    // With the parameter row the children start at y = 164.
    t.network->getRootNode()->getValueTree().setProperty (ids::ShowParameters, true, nullptr);
    // The change of the tree reaches the layout through the message loop, hence the wait.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return root->getChildNodeComponents()[0]->getY() == 164; }));
}

TEST (NodeGraphContainer, InsertPositionsAndRulers)
{
    TestNetwork t (nestedNetwork());
    SerialNodeComponent root (t.network->getRootNode());
    root.setSize (600, 900);
    const auto& children = root.getChildNodeComponents();

    EXPECT_EQ (root.getInsertPosition ({ 300, 0 }), 0);
    // The centre of a child is the dividing line: one pixel below the centre of child 1 already
    // means inserting after it, at index 2. Past the last child the index equals the number of
    // children.
    EXPECT_EQ (root.getInsertPosition ({ 300, children[1]->getBounds().getCentreY() + 1 }), 2);
    EXPECT_EQ (root.getInsertPosition ({ 300, 899 }), 4);
    // The ruler is 5 px thick and starts 7 px above the child, so it lies inside the 10 px gap
    // with 3 px free above and 2 px below. Its width is 600 less 10 px on each side.
    EXPECT_EQ (root.getInsertRuler (1), juce::Rectangle<float> (10.0f, (float) children[1]->getY() - 7.0f, 580.0f, 5.0f));
    EXPECT_EQ (root.getInsertRuler (4), juce::Rectangle<float> (10.0f, 900.0f - 31.0f, 580.0f, 5.0f)) << "31 px above the bottom past the last child";

    auto* split = dynamic_cast<ParallelNodeComponent*> (children[1]);
    ASSERT_NE (split, nullptr);
    // The size is set directly, which gives the ruler checks fixed numbers: below the 24 px header
    // remain 200 - 24 = 176 px, and the ruler past the last branch starts at 400 - 7 = 393.
    split->setSize (400, 200);
    const auto& branches = split->getChildNodeComponents();
    ASSERT_EQ (branches.size(), 2);
    EXPECT_EQ (branches[0]->getPosition(), juce::Point<int> (10, 58));
    EXPECT_EQ (branches[1]->getX(), branches[0]->getRight() + 10);
    EXPECT_EQ (branches[1]->getY(), 58);
    EXPECT_EQ (split->getInsertPosition ({ branches[1]->getBounds().getCentreX() - 1, 100 }), 1);
    EXPECT_EQ (split->getInsertRuler (1), juce::Rectangle<float> ((float) branches[1]->getX() - 7.0f, 24.0f, 5.0f, 176.0f));
    EXPECT_EQ (split->getInsertRuler (2), juce::Rectangle<float> (393.0f, 24.0f, 5.0f, 176.0f));

    // The folded chain f serves as a parallel box without child boxes. Its ruler then sits in the
    // middle of the 200 px width, at x = 98, and is 100 - 24 = 76 px high.
    ParallelNodeComponent empty (t.node ("f"));
    empty.setSize (200, 100);
    EXPECT_TRUE (empty.getChildNodeComponents().isEmpty());
    EXPECT_EQ (empty.getInsertRuler (0), juce::Rectangle<float> (98.0f, 24.0f, 5.0f, 76.0f));
}

TEST (NodeGraphContainer, RebuildsWhenChildrenChangeTheirOrderOrFolding)
{
    TestNetwork t (nestedNetwork());
    SerialNodeComponent root (t.network->getRootNode());
    root.setSize (600, 900);
    auto nodes = t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);

    // A move neither adds nor removes a child, so the canvas has to react to the change of order
    // alone. It takes g1 from the front to the last place.
    nodes.moveChild (0, 3, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return childIds (root) == juce::StringArray ({ "sp", "f", "g2", "g1" }); }))
        << childIds (root).joinIntoString (",");

    nodes.removeChild (nodes.getChildWithProperty (ids::ID, "g2"), nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return childIds (root) == juce::StringArray ({ "sp", "f", "g1" }); }));

    // After the move and the removal the order is sp, f, g1, so index 1 is f. The same pointer is
    // used again after unfolding, which means that f's own box stays and just its children are
    // rebuilt.
    auto* folded = dynamic_cast<ContainerComponent*> (root.getChildNodeComponents()[1]);
    ASSERT_NE (folded, nullptr);
    t.node ("f")->getValueTree().setProperty (ids::Folded, false, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return childIds (*folded) == juce::StringArray ({ "fg" }); })) << "unfolded shows its child";
}

TEST (NodeGraphContainer, BoxSizesFollowTitleFoldingAndChildren)
{
    TestNetwork t (nestedNetwork());
    auto* split = t.node ("sp");
    auto* folded = t.node ("f");

    const auto longTitle = juce::String::repeatedString ("W", 40);
    // Unfolded first, so that the width is checked on an open container. The title is measured at
    // the 14 pt font, and the box adds 96 + 20 px to it.
    folded->getValueTree().setProperty (ids::Folded, false, nullptr);
    folded->getValueTree().setProperty (ids::Name, longTitle, nullptr);
    const auto titleWidth = juce::roundToInt (juce::Font (14.0f).getStringWidthFloat (longTitle));
    EXPECT_EQ (ContainerComponent::getBoxSize (*folded).x, titleWidth + 96 + 20) << "a long title sets the width";

    folded->getValueTree().setProperty (ids::Name, "", nullptr);
    folded->getValueTree().getChildWithName (ids::Nodes).removeAllChildren (nullptr);
    // The id is cleared along with the name and the children, so that neither another title nor a
    // child can set the width and the minimum of 128 is what remains.
    folded->getValueTree().setProperty (ids::ID, "", nullptr);
    EXPECT_GE (ContainerComponent::getBoxSize (*folded).x, 128) << "an empty title still gives 128";

    folded->getValueTree().setProperty (ids::Folded, true, nullptr);
    EXPECT_EQ (ContainerComponent::getBoxSize (*folded).y, 24);

    // A split is as wide as its branches side by side, and as high as the highest plus 58 above and 34 below.
    const auto branch = ContainerComponent::getBoxSize (*t.node ("a"));
    // Each branch adds its width and a 10 px gap after the first 10 px margin. Branches of 128 px
    // would give 10 + 2 * 138 = 286.
    EXPECT_EQ (ContainerComponent::getBoxSize (*split), juce::Point<int> (10 + 2 * (branch.x + 10), 58 + branch.y + 34));
}

// Both boxes are built directly on their nodes, without a canvas. The colour depends on the kind
// of container: a modulation chain has its own, while the plain split is grey.
TEST (NodeGraphContainer, OutlineTakesTheContainerKindColour)
{
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("container.modchain", "mc"), makeNodeTree ("container.split", "sp") }));

    SerialNodeComponent modchain (t.node ("mc"));
    EXPECT_EQ (modchain.getOutlineColour().getARGB(), 0xffbe952cu);
    ParallelNodeComponent split (t.node ("sp"));
    EXPECT_EQ (split.getOutlineColour().getARGB(), 0xff555555u);
}

} // namespace
} // namespace nodeflow::graphtest
