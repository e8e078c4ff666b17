// Node boxes dragged between containers as the graph canvas drives it: the placeholder in
// the old slot, a drop that moves the node (the tree's child order follows), an Alt drop
// that copies it with a new id, one undo step each; the lasso that picks a container
// rather than its children; the root button and its key.
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/ContainerComponent.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
juce::StringArray childIdsOf (const juce::ValueTree& container)
{
    juce::StringArray s;
    for (const auto& c : container.getChildWithName (ids::Nodes))
        s.add (c[ids::ID].toString());
    return s;
}

struct DragFixture : public ::testing::Test
{
    DragFixture() : t (chainWithSplitAndFoldedChain (makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2")))
    {
        rootBox = ContainerComponent::createComponentForNode (t.network->getRootNode());
        root = dynamic_cast<ContainerComponent*> (rootBox.get());
        root->relayout();
    }

    ContainerComponent* splitBox() const
    {
        for (auto* c : root->getChildNodeComponents())
            if (c->getName() == "sp")
                return dynamic_cast<ContainerComponent*> (c);
        return nullptr;
    }

    TestNetwork t;
    std::unique_ptr<NodeComponent> rootBox;
    ContainerComponent* root = nullptr;
};

TEST_F (DragFixture, ADropMovesTheNodeAndTheTreeOrderFollows)
{
    ASSERT_NE (root, nullptr);
    auto* split = splitBox();
    ASSERT_NE (split, nullptr);
    auto* g1Box = root->getChildNodeComponents()[0];
    ASSERT_EQ (g1Box->getName(), "g1");

    // Leaving the root: a grey placeholder keeps the slot, the dragged box lives on.
    root->removeDraggedNode (g1Box);
    std::unique_ptr<NodeComponent> dragged (g1Box);
    auto* placeholder = dynamic_cast<DeactivatedComponent*> (root->getChildNodeComponents()[0]);
    ASSERT_NE (placeholder, nullptr);
    EXPECT_EQ (placeholder->getNode(), t.node ("g1"));
    EXPECT_FALSE (placeholder->getHeader().isEnabled());
    EXPECT_EQ (dragged->getParentComponent(), nullptr);

    juce::Image image (juce::Image::ARGB, 40, 40, true);
    placeholder->setSize (40, 40);
    {
        juce::Graphics g (image);
        placeholder->paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (20, 20).getARGB(), 0xff555555u);
    EXPECT_EQ (image.getPixelAt (0, 20).getARGB(), 0xff888888u);

    // Over the second branch of the split, then dropped there.
    const auto b = split->getChildNodeComponents()[1]->getBounds();
    split->setDropTarget ({ b.getRight() + 2, b.getCentreY() });
    EXPECT_EQ (split->getAddPosition(), 2);
    root->clearDropTarget();
    EXPECT_EQ (split->getAddPosition(), -1) << "cleared down the tree";
    split->setDropTarget ({ b.getCentreX() + 1, b.getCentreY() });
    EXPECT_EQ (split->getAddPosition(), 2) << "past the middle of b";
    split->setDropTarget ({ b.getX() + 2, b.getCentreY() });
    ASSERT_EQ (split->getAddPosition(), 1);
    split->insertDraggedNode (dragged.get(), false);

    const auto splitTree = t.node ("sp")->getValueTree();
    EXPECT_EQ (childIdsOf (splitTree), juce::StringArray ({ "a", "g1", "b" }));
    EXPECT_EQ (childIdsOf (t.network->getRootNode()->getValueTree()), juce::StringArray ({ "sp", "f", "g2" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return splitBox() != nullptr && splitBox()->getChildNodeComponents().size() == 3; }));
    EXPECT_EQ (splitBox()->getChildNodeComponents()[1]->getName(), "g1");

    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_EQ (childIdsOf (splitTree), juce::StringArray ({ "a", "b" })) << "one undo step";
    EXPECT_EQ (childIdsOf (t.network->getRootNode()->getValueTree()), juce::StringArray ({ "g1", "sp", "f", "g2" }));
}

TEST_F (DragFixture, AnAltDropCopiesTheNodeWithANewIdAndNoMarkerDropsNothing)
{
    auto* split = splitBox();
    auto* aBox = split->getChildNodeComponents()[0];
    const auto before = childIdsOf (t.network->getRootNode()->getValueTree());

    // A drop without a marker only removes the placeholder.
    split->removeDraggedNode (aBox);
    std::unique_ptr<NodeComponent> dragged (aBox);
    split->insertDraggedNode (dragged.get(), false);
    EXPECT_EQ (childIdsOf (t.node ("sp")->getValueTree()), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (split->getChildNodeComponents().size(), 1) << "the placeholder went, the box is with the drag";

    const auto last = root->getChildNodeComponents().getLast()->getBounds();
    root->setDropTarget ({ last.getCentreX(), last.getBottom() + 5 });
    ASSERT_EQ (root->getAddPosition(), 4);
    root->insertDraggedNode (dragged.get(), true);

    const auto ids = childIdsOf (t.network->getRootNode()->getValueTree());
    ASSERT_EQ (ids.size(), 5);
    EXPECT_EQ (ids[4].isEmpty(), false);
    EXPECT_NE (ids[4], "a") << "the copy has an id of its own";
    EXPECT_NE (t.node (ids[4]), nullptr);
    EXPECT_EQ (childIdsOf (t.node ("sp")->getValueTree()), juce::StringArray ({ "a", "b" })) << "the original stays";
    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_EQ (childIdsOf (t.network->getRootNode()->getValueTree()), before);
}

TEST_F (DragFixture, TheLassoPicksTheContainerRatherThanItsChildren)
{
    auto* split = splitBox();
    const auto splitArea = split->getBounds();
    auto items = root->findLassoItemsInArea (splitArea.expanded (2));
    ASSERT_EQ (items.size(), 1);
    EXPECT_EQ (items[0], t.node ("sp"));

    // Inside a branch the area still meets the split, which comes first and stands for it.
    const auto aArea = root->getLocalArea (split, split->getChildNodeComponents()[0]->getBounds());
    items = root->findLassoItemsInArea (aArea.reduced (5));
    ASSERT_EQ (items.size(), 1);
    EXPECT_EQ (items[0], t.node ("sp"));

    // Over the first gain and the split: both, without the split's branches.
    const auto g1Area = root->getChildNodeComponents()[0]->getBounds();
    items = root->findLassoItemsInArea (g1Area.getUnion (splitArea));
    EXPECT_EQ (items, juce::Array<NodeBase*> ({ t.node ("g1"), t.node ("sp") }));

    // Everything: the four children of the root, never the root.
    items = root->findLassoItemsInArea (root->getLocalBounds());
    EXPECT_EQ (items.size(), 4);
    EXPECT_FALSE (items.contains (t.network->getRootNode()));
    EXPECT_TRUE (root->findLassoItemsInArea ({ 0, 0, 0, 50 }).isEmpty()) << "an empty area selects nothing";
}

TEST_F (DragFixture, TheRootButtonAndItsKey)
{
    auto& button = root->getRootButton();
    EXPECT_EQ (button.getTooltip(), "Show this container as root");
    EXPECT_EQ (button.getName(), "workspace");
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (10, 34, 16, 16));

    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    EXPECT_TRUE (root->keyPressed (juce::KeyPress (juce::KeyPress::F3Key)));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return clicks == 1; }));
    EXPECT_FALSE (root->keyPressed (juce::KeyPress (juce::KeyPress::F3Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (root->keyPressed (juce::KeyPress (juce::KeyPress::F2Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (root->keyPressed (juce::KeyPress (juce::KeyPress::F2Key)));
    EXPECT_NE (root->getHeader().getRenameEditor(), nullptr);
}
} // namespace
} // namespace nodeflow::graphtest
