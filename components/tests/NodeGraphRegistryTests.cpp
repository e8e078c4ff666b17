// The editor table of the network as the graph editor fills it: which box a node gets,
// extra editors found by factory path for node types without an editor of their own, and
// the drag source of a modulation output placed in its node's box.
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "node_network/nodes/WrapperNode.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
/** A box kind of a test path; counts the boxes made. */
struct MarkedBox : public DefaultParameterNodeComponent
{
    explicit MarkedBox (NodeBase* n) : DefaultParameterNodeComponent (n) { ++made; }
    static inline int made = 0;
};

/** Removes the entries of the path when the test ends. */
struct ScopedEntries
{
    explicit ScopedEntries (juce::String p) : path (std::move (p)) {}
    ~ScopedEntries() { NodeEditorRegistry::unregister (path); }
    juce::String path;
};

TEST (NodeGraphRegistry, BoxesComeFromTheTableByFactoryPath)
{
    registerNodeGraphComponents();
    TestNetwork t (chainWithSplitAndFoldedChain (makeNodeTree ("core.gain", "g1"), {}));

    // The defaults: containers get their container box, other nodes a knob box.
    std::unique_ptr<juce::Component> split (NodeEditorRegistry::createComponent (t.node ("sp")));
    EXPECT_NE (dynamic_cast<ParallelNodeComponent*> (split.get()), nullptr);
    std::unique_ptr<juce::Component> chain (NodeEditorRegistry::createComponent (t.node ("f")));
    EXPECT_NE (dynamic_cast<SerialNodeComponent*> (chain.get()), nullptr);
    std::unique_ptr<juce::Component> gain (NodeEditorRegistry::createComponent (t.node ("g1")));
    EXPECT_NE (dynamic_cast<DefaultParameterNodeComponent*> (gain.get()), nullptr);
    EXPECT_EQ (NodeEditorRegistry::createComponent (nullptr), nullptr);

    // An entry for a path is used for that path only, also inside containers.
    const ScopedEntries entries ("core.gain");
    MarkedBox::made = 0;
    NodeEditorRegistry::registerNodeComponent ("core.gain", [] (NodeBase* n) -> juce::Component* { return new MarkedBox (n); });
    auto root = ContainerComponent::createComponentForNode (t.network->getRootNode());
    auto* rootBox = dynamic_cast<ContainerComponent*> (root.get());
    ASSERT_NE (rootBox, nullptr);
    EXPECT_NE (dynamic_cast<MarkedBox*> (rootBox->getChildNodeComponents()[0]), nullptr);
    auto* splitBox = dynamic_cast<ContainerComponent*> (rootBox->getChildNodeComponents()[1]);
    ASSERT_NE (splitBox, nullptr);
    EXPECT_EQ (splitBox->getChildNodeComponents().size(), 2);
    for (auto* branch : splitBox->getChildNodeComponents())
        EXPECT_NE (dynamic_cast<MarkedBox*> (branch), nullptr) << branch->getName();
    EXPECT_EQ (MarkedBox::made, 3);

    // An entry that makes no node box falls back to the knob box.
    NodeEditorRegistry::registerNodeComponent ("core.gain", [] (NodeBase*) -> juce::Component* { return new juce::Label(); });
    auto fallback = ContainerComponent::createComponentForNode (t.node ("g1"));
    EXPECT_NE (dynamic_cast<DefaultParameterNodeComponent*> (fallback.get()), nullptr);
}

TEST (NodeGraphRegistry, NodeTypesWithoutAnEditorShowTheOneRegisteredForTheirPath)
{
    registerNodeGraphComponents();
    TestNetwork t;
    auto* gain = dynamic_cast<WrapperNode*> (t.node ("g1"));
    ASSERT_NE (gain, nullptr);

    {
        DefaultParameterNodeComponent box (gain);
        EXPECT_EQ (box.getExtraComponent(), nullptr) << "no editor registered yet";
    }

    // Registered after the node was made: the node library needs no change for it.
    const ScopedEntries entries ("core.gain");
    void* seenObject = nullptr;
    NodeEditorRegistry::registerExtraEditor ("core.gain", [&] (void* object, quor::PooledUIUpdater*) -> juce::Component* {
        seenObject = object;
        auto* c = new juce::Label ("extra", "extra");
        c->setSize (180, 40);
        return c;
    });
    ASSERT_TRUE (NodeEditorRegistry::hasExtraEditor ("core.gain"));
    EXPECT_FALSE (NodeEditorRegistry::hasExtraEditor ("core.gain2"));

    TestNetwork fresh;
    auto* freshGain = fresh.node ("g1");
    DefaultParameterNodeComponent box (freshGain);
    auto* extra = box.getExtraComponent();
    ASSERT_NE (extra, nullptr);
    EXPECT_EQ (extra->getName(), "extra");
    EXPECT_EQ (seenObject, dynamic_cast<WrapperNode*> (freshGain)->getObjectPtr());
    EXPECT_EQ (box.getChildren().getLast(), box.getSliders().getLast()) << "the knobs come after the editor";

    // The box has room for it above the knobs.
    const auto size = ContainerComponent::getBoxSize (*freshGain);
    const auto without = DefaultParameterNodeComponent::getBoundsWithParameters (freshGain->getNumParameters(), {}, {}, false);
    EXPECT_EQ (size.y, without.getHeight() + 40 + 10);
    box.setSize (size.x, size.y);
    EXPECT_EQ (extra->getY(), 10 + NodeComponent::headerHeight);
    EXPECT_GE (box.getSliders()[0]->getY(), extra->getBottom() + 10);

    // A box laid out at size 0 first still gives the editor its height later.
    box.setSize (0, 0);
    box.setSize (size.x, size.y);
    EXPECT_EQ (extra->getHeight(), 40);

    // The same component again keeps it; null removes it.
    box.setExtraComponent (extra);
    EXPECT_EQ (box.getExtraComponent(), extra);
    EXPECT_TRUE (extra->isVisible());
    box.setExtraComponent (nullptr);
    EXPECT_EQ (box.getExtraComponent(), nullptr);
}

TEST (NodeGraphRegistry, AModulationSourceBoxHoldsTheDragSourceOfItsOutput)
{
    TestNetwork t (chainWithBareModulatorAndGains());
    auto* pma = t.node ("pma");
    DefaultParameterNodeComponent box (pma);
    auto* handle = dynamic_cast<ModulationSourceBaseComponent*> (box.getExtraComponent());
    ASSERT_NE (handle, nullptr);
    EXPECT_EQ (handle->getSourceNode(), pma) << "found through the box around it";

    const auto description = handle->createDragDescription();
    EXPECT_EQ (description[ids::ID].toString(), "pma");
    EXPECT_TRUE ((bool) description["Automated"]);

    // The knob takes that description and connects the output.
    DefaultParameterNodeComponent gainBox (t.node ("g1"));
    auto& knob = *gainBox.getSliders()[0];
    juce::DragAndDropTarget::SourceDetails details (description, handle, {});
    ASSERT_TRUE (knob.isInterestedInDragSource (details));
    knob.itemDropped (details);
    const auto targets = pma->getValueTree().getChildWithName (ids::ModulationTargets);
    ASSERT_EQ (targets.getNumChildren(), 1);
    EXPECT_EQ (targets.getChild (0)[ids::NodeId].toString(), "g1");

    // A handle outside every box has no source and no drag.
    ModulationSourceBaseComponent loose (nullptr);
    EXPECT_EQ (loose.getSourceNode(), nullptr);
    EXPECT_TRUE (loose.createDragDescription().isVoid());
    EXPECT_EQ (loose.getWidth(), 256);
    EXPECT_EQ (loose.getHeight(), 28);

    // A knob box holds no handle.
    EXPECT_EQ (gainBox.getExtraComponent(), nullptr);

    // The place of the cable start, from the handle's size.
    handle->setSize (200, 28);
    EXPECT_DOUBLE_EQ ((double) handle->getProperties()["circleOffsetX"], 20.0 * 0.5 + 4.0 - 100.0);
    EXPECT_DOUBLE_EQ ((double) handle->getProperties()["circleOffsetY"], -17.0);
}

TEST (NodeGraphRegistry, TheDragSourcePaintsItsOutlineIconAndText)
{
    TestNetwork t (chainWithBareModulatorAndGains());
    DefaultParameterNodeComponent box (t.node ("pma"));
    auto* handle = dynamic_cast<ModulationSourceBaseComponent*> (box.getExtraComponent());
    ASSERT_NE (handle, nullptr);
    handle->setSize (256, 28);

    juce::Image image (juce::Image::ARGB, 256, 28, true);
    {
        juce::Graphics g (image);
        handle->paintEntireComponent (g, false);
    }

    auto countLit = [&] (juce::Rectangle<int> area, int alpha = 0x80) {
        int lit = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > alpha)
                    ++lit;
        return lit;
    };

    EXPECT_GT (countLit ({ 4, 4, 20, 20 }), 40) << "the drag icon in the left square";
    EXPECT_GT (countLit ({ 60, 6, 136, 16 }), 40) << "the text in the middle";
    EXPECT_EQ (countLit ({ 226, 10, 10, 8 }, 0x10), 0) << "nothing filled between the text and the outline";
    EXPECT_GT (countLit ({ 120, 0, 20, 3 }, 0x30), 5) << "the rounded outline at the top";
    EXPECT_EQ (handle->getCurrentColour().getARGB(), ModulationSourceBaseComponent::baseColour) << "no mouse over it";

    // Too narrow for the text: only the outline and the icon.
    handle->setSize (60, 28);
    juce::Image narrow (juce::Image::ARGB, 60, 28, true);
    {
        juce::Graphics g (narrow);
        handle->paintEntireComponent (g, false);
    }
    int litInMiddle = 0;
    for (int y = 8; y < 20; ++y)
        for (int x = 34; x < 54; ++x)
            if (narrow.getPixelAt (x, y).getAlpha() > 0x80)
                ++litInMiddle;
    EXPECT_EQ (litInMiddle, 0);

    EXPECT_EQ (ModulationSourceBaseComponent::renderDragIcon (false).getWidth(), ModulationSourceBaseComponent::renderDragIcon (true).getWidth());
}
} // namespace
} // namespace nodeflow::graphtest
