// The "FilterDisplay" tile: one band per EQ band that follows the EQ's band list, one band for
// a filter module that follows its bypass state, and the panel's two settings.

#include "frontend/panels/FilterDisplayPanel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/PolyFilterEffect.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace filter_display_tests
{
using namespace quor;

// The tests share one controller whose main effect chain holds a two-band EQ and a filter module,
// the two kinds of processor the panel can show. GoogleTest builds a new fixture for each test, so
// bands added in one test are gone in the next.
struct FilterDisplayFixture : public ::testing::Test
{
    FilterDisplayFixture()
    {
        // Has to come before any tile is built: the tile finds the panel by the "Type" name in its
        // JSON.
        FilterGraph::Panel::registerWithFloatingTiles();
        auto* effects = mc.getMainSynthChain()->getEffectChain()->getHandler();
        effects->add (eq = new CurveEq (&mc, "EQ"), nullptr);
        // The second argument is a linear gain factor, so the two bands lie near +6 dB (2.0) and
        // -6 dB (0.5).
        eq->addFilterBand (100.0, 2.0);
        eq->addFilterBand (1000.0, 0.5);
        effects->add (filter = new PolyFilterEffect (&mc, "Filter", 8), nullptr);
    }

    ~FilterDisplayFixture() override
    {
        // The tile and its panel go while the controller and both processors still exist.
        tile = nullptr;
        FloatingTileContent::Factory::setCreateFunctionOfHigherArea (FilterGraph::Panel::getPanelId(), nullptr);
    }

    // Builds a tile from the JSON and returns its panel, or null if the tile made another type,
    // which is why callers assert on it. A second call destroys the previous tile, so panel and
    // graph pointers from the first call must not be used afterwards.
    FilterGraph::Panel* makePanel (const juce::String& json)
    {
        tile = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (json));
        tile->setSize (300, 200);
        return dynamic_cast<FilterGraph::Panel*> (tile->getCurrentFloatingPanel());
    }

    MainController mc;
    CurveEq* eq = nullptr;
    PolyFilterEffect* filter = nullptr;
    std::unique_ptr<FloatingTile> tile;
};

TEST_F (FilterDisplayFixture, AnEqsBandsAppearAndFollowItsBandList)
{
    auto* panel = makePanel (R"({"Type":"FilterDisplay","ProcessorId":"EQ","GainRange":12,"ShowLines":true})");
    ASSERT_NE (panel, nullptr);
    auto* g = panel->getGraph();
    ASSERT_NE (g, nullptr);
    EXPECT_EQ (g->getNumBands(), 2);
    // The expected maximum is taken from a second graph set to the same range, so the test does
    // not depend on how a range of 12 is turned into a maximum gain.
    FilterGraph reference (0);
    reference.setGainRange (12.0f);
    EXPECT_FLOAT_EQ (g->getMaxGainDb(), reference.getMaxGainDb()) << "the panel's range reaches the graph";
    EXPECT_GT (g->getNumHorizontalLines(), 0);

    eq->addFilterBand (5000.0, 1.5);
    // The new band shows up only once messages are pumped. The same graph object has to grow to
    // three bands, since g is not fetched again.
    ASSERT_TRUE (test::pumpUntil ([&] { return g->getNumBands() == 3; }, 5000));

    // Attributes are addressed as band * bandStride + kind, so this is the Enabled flag of band 2,
    // the one just added. The change is written without a dispatch, hence the explicit
    // refreshBands() below.
    eq->setAttribute (2 * CurveEq::bandStride + CurveEq::Enabled, 0.0f, dispatch::DispatchType::dontDispatch);
    panel->refreshBands();
    EXPECT_FALSE (g->getBand (2)->isEnabled());

    const auto written = panel->toDynamicObject();
    EXPECT_DOUBLE_EQ ((double) written["GainRange"], 12.0);
    EXPECT_TRUE ((bool) written["ShowLines"]);

    juce::StringArray ids;
    panel->listConnectableProcessors (ids);
    EXPECT_EQ (ids.joinIntoString (","), "Filter,EQ") << "both kinds, in the tree walk's order (voice effects first)";
}

TEST_F (FilterDisplayFixture, AFilterModuleShowsOneBandThatFollowsItsBypass)
{
    auto* panel = makePanel (R"({"Type":"FilterDisplay","ProcessorId":"Filter"})");
    ASSERT_NE (panel, nullptr);
    auto* g = panel->getGraph();
    ASSERT_NE (g, nullptr);
    ASSERT_EQ (g->getNumBands(), 1);
    EXPECT_TRUE (g->getBand (0)->isEnabled());

    // With dontDispatch no change message announces the bypass, so the band can only follow if the
    // graph looks at the module's state itself.
    filter->setBypassed (true, dispatch::DispatchType::dontDispatch);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! g->getBand (0)->isEnabled(); }, 5000)) << "the 30 ms timer follows the bypass";

    // Settings that are no numbers keep the defaults.
    panel->fromDynamicObject (juce::JSON::parse (R"({"ProcessorId":"Filter","GainRange":"loud"})"));
    // 24 is the default range that "loud" has to leave in place.
    FilterGraph reference (0);
    reference.setGainRange (24.0f);
    EXPECT_FLOAT_EQ (panel->getGraph()->getMaxGainDb(), reference.getMaxGainDb());
}

} // namespace filter_display_tests

namespace filter_display_tests
{

TEST_F (FilterDisplayFixture, TheGraphTakesTheFiveDefaultColoursUnlessTheLayoutSetsThem)
{
    // graph colour id, panel colour, default
    struct Case { int graphId, panelId; juce::uint32 argb; };
    const Case cases[] = {
        { 1024, FloatingTileContent::ColourHolder::bgColour, 0xff333333 },
        { 1025, FloatingTileContent::ColourHolder::itemColour1, 0xffffffff },
        { 1026, FloatingTileContent::ColourHolder::itemColour2, 0x80ffffff },
        { 1027, FloatingTileContent::ColourHolder::itemColour3, 0x33ffffff },
        { 1028, FloatingTileContent::ColourHolder::textColour, 0xffffffff },
    };

    auto* panel = makePanel (R"({"Type":"FilterDisplay","ProcessorId":"EQ"})");
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getGraph(), nullptr);

    // Each colour is checked in the panel and again in the graph, so a default that never gets
    // passed on is noticed.
    for (const auto& c : cases)
    {
        EXPECT_EQ (panel->getColour (c.panelId).getARGB(), c.argb) << c.graphId;
        EXPECT_EQ (panel->getGraph()->findColour (c.graphId).getARGB(), c.argb) << c.graphId;
    }

    EXPECT_TRUE (panel->getGraph()->isOpaque()) << "the default field is opaque";

    // A colour in the layout wins over the default; the others stay.
    panel = makePanel (R"({"Type":"FilterDisplay","ProcessorId":"EQ","ColourData":{"bgColour":"00000000"}})");
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getColour (FloatingTileContent::ColourHolder::bgColour).getARGB(), 0x00000000u);
    EXPECT_EQ (panel->getColour (FloatingTileContent::ColourHolder::itemColour2).getARGB(), 0x80ffffffu);
    // An alpha of 0 lets whatever lies behind show through, so the graph must stop claiming to be
    // opaque.
    EXPECT_FALSE (panel->getGraph()->isOpaque());
}

// A layout read from JSON can give the gain range as text. JUCE's number reader sums an
// exponent's digits in an int, so "1e4294967306" sets what the text "0" sets (an unsafe
// text is 0), never the wrapped sum.
TEST_F (FilterDisplayFixture, AGainRangeTextWithAHugeExponentActsAsTheTextZero)
{
    auto* panel = makePanel (R"({"Type":"FilterDisplay","ProcessorId":"EQ"})");
    ASSERT_NE (panel, nullptr);

    // Puts the range between quotes, so ("EQ", "0") loads {"ProcessorId":"EQ","GainRange":"0"} and
    // the panel receives a string, not a number. The graph is fetched again after each load.
    auto rangeWith = [&] (const char* processorId, const char* text)
    {
        panel->fromDynamicObject (juce::JSON::parse (juce::String (R"({"ProcessorId":")") + processorId + R"(","GainRange":")" + text + "\"}"));
        return panel->getGraph()->getMaxGainDb();
    };

    // 4294967306 is 2^32 + 10, so a wrapped 32-bit sum would be 10 and the text would act as 1e10.
    for (const char* id : { "EQ", "Filter" })
        EXPECT_EQ (rangeWith (id, "1e4294967306"), rangeWith (id, "0")) << id;
}

} // namespace filter_display_tests
