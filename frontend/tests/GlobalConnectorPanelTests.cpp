// The sampler connector: its list of samplers, the panels that follow its choice, and the
// first sampler after a preset load.

#include "frontend/panels/GlobalConnectorPanel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace global_connector_tests
{
using namespace quor;
using Connector = GlobalConnectorPanel<ModulatorSampler>;

/** A panel that shows a sampler, as the sampler panels of a layout do. */
struct SamplerPanel : public PanelWithProcessorConnection
{
    using PanelWithProcessorConnection::PanelWithProcessorConnection;
    juce::Identifier getPanelTypeId() const override { return "TestSamplerPanel"; }
    juce::Identifier getProcessorTypeId() const override { return ModulatorSampler::typeId; }
    juce::Component* createContentFor (int) override { return new juce::Component(); }
    void listConnectableProcessors (juce::StringArray& ids) override { fillModuleListWithType<ModulatorSampler> (ids); }
};

// The factory calls this to make a tile's content, so a layout can name the test panel by a type
// id. The caller receives a new panel built on the tile passed in.
FloatingTileContent* createSamplerPanel (FloatingTile* parent) { return new SamplerPanel (parent); }

struct ConnectorFixture : public ::testing::Test
{
    ConnectorFixture()
    {
        Connector::registerWithFloatingTiles();
        // The type name MPEPanel is borrowed for the test panel, so a tile of that type in build()
        // holds a SamplerPanel. Both registrations have to be done before a layout is parsed.
        FloatingTileContent::Factory::setCreateFunctionOfHigherArea ("MPEPanel", createSamplerPanel);
        auto* handler = mc.getMainSynthChain()->getHandler();
        handler->add (first = new ModulatorSampler (&mc, "Sampler A", 4), nullptr);
        handler->add (second = new ModulatorSampler (&mc, "Sampler B", 4), nullptr);
    }

    ~ConnectorFixture() override
    {
        // The tiles go first, while the controller they were built on is alive. The create
        // functions are static and outlive the fixture, so they are cleared to keep the borrowed
        // MPEPanel name out of later tests.
        root = nullptr;
        FloatingTileContent::Factory::setCreateFunctionOfHigherArea (Connector::getPanelId(), nullptr);
        FloatingTileContent::Factory::setCreateFunctionOfHigherArea ("MPEPanel", nullptr);
    }

    FloatingTileContainer* build()
    {
        // Tile 0 is the connector, tile 1 a follower with no processor or index of its own, and
        // tile 2 a follower already set to Sampler A with index 3.
        root = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
            {"Type": "GlobalConnectorStreamingSampler"}, {"Type": "MPEPanel"}, {"Type": "MPEPanel", "ProcessorId": "Sampler A", "Index": 3}]})"));
        return dynamic_cast<FloatingTileContainer*> (root->getCurrentFloatingPanel());
    }

    // Gives null when tile i holds another kind of panel. The pointer belongs to the tile and is
    // dead once root is replaced.
    template <class T>
    T* panel (FloatingTileContainer* c, int i) { return dynamic_cast<T*> (c->getTile (i)->getCurrentFloatingPanel()); }

    // Declared before root, so it is destroyed after the tiles that refer to it.
    MainController mc;
    ModulatorSampler* first = nullptr;
    ModulatorSampler* second = nullptr;
    std::unique_ptr<FloatingTile> root;
};

TEST_F (ConnectorFixture, ListsTheSamplersAndConnectsTheFollowersKeepingTheirIndex)
{
    auto* c = build();
    ASSERT_NE (c, nullptr);
    auto* connector = panel<Connector> (c, 0);
    ASSERT_NE (connector, nullptr);
    EXPECT_EQ (connector->getPanelTypeId().toString(), "GlobalConnectorStreamingSampler");
    EXPECT_FALSE (connector->wantsTitleBar());
    EXPECT_EQ (connector->getFixedHeight(), 18);

    juce::StringArray ids;
    connector->listConnectableProcessors (ids);
    EXPECT_EQ (ids, juce::StringArray ({ "Sampler A", "Sampler B" }));

    auto& selector = connector->getProcessorSelector();
    ASSERT_EQ (selector.getNumItems(), 3);
    EXPECT_EQ (selector.getItemText (1), "Sampler A") << "after the base's first entry, in tree order";
    EXPECT_EQ (selector.getItemText (2), "Sampler B");

    // Sampler B differs from the connector's starting choice and from tile 2's saved Sampler A, so
    // a follower that ignored the change would show. The index -1 names no index: tile 1 ends at
    // 0, while tile 2 keeps its 3.
    connector->connectWithUndo (second, -1);
    auto* follower = panel<SamplerPanel> (c, 1);
    auto* indexed = panel<SamplerPanel> (c, 2);
    ASSERT_NE (follower, nullptr);
    EXPECT_EQ (follower->getConnectedProcessor(), second);
    EXPECT_EQ (follower->getCurrentIndex(), 0) << "-1 becomes 0";
    EXPECT_EQ (indexed->getConnectedProcessor(), second);
    EXPECT_EQ (indexed->getCurrentIndex(), 3);

    EXPECT_FALSE (connector->isFollowingWorkspace (ModulatorSampler::typeId)) << "the follow toggle is off";
}

TEST_F (ConnectorFixture, APresetLoadConnectsTheFirstSamplerAndNoneLeavesItAlone)
{
    auto* c = build();
    auto* connector = panel<Connector> (c, 0);
    ASSERT_NE (connector, nullptr);
    // The layout gives the connector no ProcessorId, so this connection can come only from the
    // handler's first call.
    EXPECT_EQ (connector->getConnectedProcessor(), first) << "registration calls the preset handler at once";

    // Moving to the second sampler first makes the return to the first one visible after the
    // preset message.
    connector->connectWithUndo (second, 0);
    mc.getLockFreeDispatcher().sendPresetLoadMessage();
    EXPECT_EQ (connector->getConnectedProcessor(), first);

    // A controller without samplers gives the handler nothing to choose, both when the tile is
    // built and on the message below. The tile is declared after it and so is destroyed first.
    MainController empty;
    FloatingTile tile (&empty, nullptr, juce::JSON::parse (R"({"Type": "GlobalConnectorStreamingSampler"})"));
    auto* lone = dynamic_cast<Connector*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (lone, nullptr);
    EXPECT_EQ (lone->getConnectedProcessor(), nullptr);
    empty.getLockFreeDispatcher().sendPresetLoadMessage();
    EXPECT_EQ (lone->getConnectedProcessor(), nullptr);
}

} // namespace global_connector_tests
