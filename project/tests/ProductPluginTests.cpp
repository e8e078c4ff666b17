// The product as the creation function builds it from the embedded data: what a host sees
// before any audio has run.
#include "frontend/FrontendProcessor.h"
#include "core/processors/ModulatorSynthChain.h"
#include "ProductParameterTable.h"
#include "project/frontend/PluginCreation.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

namespace product_plugin_tests
{
struct ProductPlugin : ::testing::Test
{
    quor::test::TemporaryAppData appData;

    std::unique_ptr<quor::FrontendProcessor> create()
    {
        auto* created = quor::createPluginFilterBody();
        auto* front = dynamic_cast<quor::FrontendProcessor*> (created);

        if (front == nullptr)
            delete created;

        return std::unique_ptr<quor::FrontendProcessor> (front);
    }
};

TEST_F (ProductPlugin, LoadsCleanlyWithTheTableOfHostParametersAndItsLatency)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (p->getLoadResult().wasOk()) << p->getLoadResult().getErrorMessage();
    EXPECT_NE (p->getCurrentOverlayState(), quor::OverlayMessageBroadcaster::CriticalCustomErrorMessage) << p->getCurrentOverlayMessage();
    EXPECT_EQ (p->getLatencySamples(), 130);
    EXPECT_EQ (p->getMainSynthChain()->getId(), "KLV ORVO VIVA");

    const auto& params = p->getParameters();
    const auto& table = product_test::productParameters();
    ASSERT_EQ (params.size(), (int) table.size());

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[(int) i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, row.id);
        EXPECT_EQ (withId->getName (64), row.name);

        const auto normalised = (float) ((row.stored - row.min) / (row.max - row.min));
        EXPECT_NEAR (withId->getValue(), normalised, 1.0e-5f) << "the stored value";
        EXPECT_NEAR (withId->getDefaultValue(), normalised, 1.0e-5f) << "the default";
    }
}

TEST_F (ProductPlugin, UserPresetFolderIsMadeOnTheFirstRunOnly)
{
    const auto folder = quor::FrontendHandler::getUserPresetsFolder();
    ASSERT_FALSE (folder.exists());

    create().reset();
    EXPECT_TRUE (folder.isDirectory());

    // A preset the user put there survives the next start.
    const auto marker = folder.getChildFile ("Mine.preset");
    ASSERT_TRUE (marker.replaceWithText ("<Preset/>"));
    create().reset();
    EXPECT_TRUE (marker.existsAsFile());
}
} // namespace product_plugin_tests
