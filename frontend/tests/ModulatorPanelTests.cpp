// The "AHDSRGraph" and "Waveform" tiles: what they connect to, the colours they hand their
// displays, and the displays following the connected module.

#include "frontend/panels/AhdsrEnvelopePanel.h"
#include "frontend/panels/WaveformPanel.h"

#include "components/floating_tiles/FloatingTile.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/modulators/LfoModulator.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace modulator_panel_tests
{
using namespace quor;

// Each test gets a fresh controller holding two envelopes and one LFO in the gain chain of the
// main synth chain. Panels are then built from JSON that names one of these modules by its id, so
// the ids given here must match the ProcessorId strings in the tests.
struct ModulatorPanelFixture : public ::testing::Test
{
    ModulatorPanelFixture()
    {
        AhdsrEnvelope::Panel::registerWithFloatingTiles();
        WaveformComponent::Panel::registerWithFloatingTiles();
        auto* gain = mc.getMainSynthChain()->getGainChain()->getHandler();
        // The order of the add calls matters: the colour test expects the connectable ids as
        // "AHDSR,Second". The raw pointers are kept only so that tests can change attributes
        // later; the fixture never deletes them.
        gain->add (envelope = new AhdsrEnvelope (&mc, "AHDSR", 16, Modulation::GainMode), nullptr);
        gain->add (second = new AhdsrEnvelope (&mc, "Second", 16, Modulation::GainMode), nullptr);
        gain->add (lfo = new LfoModulator (&mc, "LFO", Modulation::GainMode), nullptr);
    }

    ~ModulatorPanelFixture() override
    {
        // The tile goes first, so no panel is alive while its create function is being cleared.
        // Left to the member destructors, it would go only after this body had finished.
        tile = nullptr;
        FloatingTileContent::Factory::setCreateFunctionOfHigherArea (AhdsrEnvelope::Panel::getPanelId(), nullptr);
        FloatingTileContent::Factory::setCreateFunctionOfHigherArea (WaveformComponent::Panel::getPanelId(), nullptr);
    }

    // Builds a tile from the JSON and returns its current panel, or null if that panel is not a
    // PanelType. Each call replaces the previous tile, so pointers taken from an earlier panel,
    // including its graph or waveform, must not be used afterwards.
    template <typename PanelType>
    PanelType* makePanel (const juce::String& json)
    {
        tile = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (json));
        tile->setSize (300, 200);
        return dynamic_cast<PanelType*> (tile->getCurrentFloatingPanel());
    }

    // Members are destroyed in reverse order, so the controller, declared first, outlives the tile
    // that was given its address.
    MainController mc;
    AhdsrEnvelope* envelope = nullptr;
    AhdsrEnvelope* second = nullptr;
    LfoModulator* lfo = nullptr;
    std::unique_ptr<FloatingTile> tile;
};

TEST_F (ModulatorPanelFixture, TheEnvelopeGraphTakesThePanelsFourColoursAndListsEveryEnvelope)
{
    auto* panel = makePanel<AhdsrEnvelope::Panel> (R"({"Type":"AHDSRGraph","ProcessorId":"AHDSR"})");
    ASSERT_NE (panel, nullptr);

    // ARGB values, listed in the same order as panelIds and the graph's colour ids 0 to 3. The top
    // byte is alpha: 0x1a is 26 of 255, about 10% white, and 0x80 is about 50%.
    const juce::uint32 expected[] = { 0x00000000, 0x1affffff, 0x80ffffff, 0x0dffffff };
    const int panelIds[] = { FloatingTileContent::ColourHolder::bgColour, FloatingTileContent::ColourHolder::itemColour1,
                             FloatingTileContent::ColourHolder::itemColour2, FloatingTileContent::ColourHolder::itemColour3 };
    auto* graph = panel->getGraph();
    ASSERT_NE (graph, nullptr);
    EXPECT_TRUE (graph->isUsingComponentColours());
    EXPECT_FALSE (graph->isOpaque());

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (panel->getColour (panelIds[i]).getARGB(), expected[i]) << "panel default " << i;
        EXPECT_EQ (graph->findColour (i).getARGB(), expected[i]) << "graph colour " << i;
    }

    juce::StringArray ids;
    panel->listConnectableProcessors (ids);
    EXPECT_EQ (ids.joinIntoString (","), "AHDSR,Second") << "envelopes only, not the LFO";

    // Only the background is overridden here. Its alpha of 0xff is what flips the opaque flag,
    // compared with the alpha of 0x00 in the default checked above.
    auto* opaque = makePanel<AhdsrEnvelope::Panel> (R"({"Type":"AHDSRGraph","ProcessorId":"Second","ColourData":{"bgColour":"0xff203040"}})");
    ASSERT_NE (opaque, nullptr);
    ASSERT_NE (opaque->getGraph(), nullptr);
    EXPECT_TRUE (opaque->getGraph()->isOpaque()) << "a fully opaque background makes the graph opaque";
    EXPECT_EQ (opaque->getGraph()->findColour (0).getARGB(), 0xff203040u);

    auto* notAnEnvelope = makePanel<AhdsrEnvelope::Panel> (R"({"Type":"AHDSRGraph","ProcessorId":"LFO"})");
    ASSERT_NE (notAnEnvelope, nullptr);
    EXPECT_EQ (notAnEnvelope->getContent(), nullptr) << "a module without an envelope display shows nothing";
}

TEST_F (ModulatorPanelFixture, TheEnvelopeGraphFollowsTheEnvelopesTimes)
{
    auto* panel = makePanel<AhdsrEnvelope::Panel> (R"({"Type":"AHDSRGraph","ProcessorId":"AHDSR"})");
    ASSERT_NE (panel, nullptr);
    auto* graph = panel->getGraph();
    ASSERT_NE (graph, nullptr);
    graph->setSize (300, 200);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! graph->getEnvelopePath().isEmpty(); }, 5000));

    // Measured only once the envelope path exists; a width taken from an undrawn graph could be
    // zero, and then the first drawing alone would pass the check below.
    const auto attackBefore = graph->getSectionPath (AhdsrGraph::AttackSection).getBounds().getWidth();
    envelope->setAttribute (AhdsrEnvelope::Attack, 8000.0f, dispatch::DispatchType::sync);
    // The margin of 5 keeps tiny layout differences from counting as growth: a section 40 wide has
    // to exceed 45.
    ASSERT_TRUE (test::pumpUntil ([&] { return graph->getSectionPath (AhdsrGraph::AttackSection).getBounds().getWidth() > attackBefore + 5.0f; }, 5000))
        << "a longer attack widens the attack section";
}

TEST_F (ModulatorPanelFixture, TheWaveformPanelShowsTheModulesTableAndTheUpdaterRefreshesIt)
{
    auto* panel = makePanel<WaveformComponent::Panel> (R"({"Type":"Waveform","ProcessorId":"LFO","Index":-1})");
    ASSERT_NE (panel, nullptr);
    auto* display = panel->getWaveform();
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getTableIndex(), 0) << "-1 shows table 0";
    EXPECT_GT (display->getNumTableValues(), 0);
    EXPECT_EQ (display->findColour (WaveformComponent::bgColour).getARGB(), 0x00000000u);
    EXPECT_EQ (display->findColour (WaveformComponent::fillColour).getARGB(), 0xffffffffu);
    EXPECT_EQ (display->findColour (WaveformComponent::lineColour).getARGB(), 0x80ffffffu);
    EXPECT_FALSE (display->isOpaque());

    display->setSize (200, 100);
    const auto sineBounds = display->getPath().getBounds();
    // A rectangle with no width or no height counts as empty, so a flat line fails here too. This
    // also guards the share check below, since an empty path yields 0 and would pass as a sine.
    ASSERT_FALSE (sineBounds.isEmpty());

    // A square wave sits at its extremes across nearly the whole width, a sine only near its
    // peaks: the share of path points far from the middle line tells them apart.
    const auto shareAtExtremes = [display]
    {
        // The lambda reads the display's path anew on every call, so polling it sees a rebuilt
        // path. At height 100 the middle is 50 and the threshold 40, so segment ends above 10 or
        // below 90 count as far. An evenly sampled full-height sine would score about 0.41.
        int far = 0, all = 0;
        juce::PathFlatteningIterator it (display->getPath());
        while (it.next())
        {
            ++all;
            far += std::abs (it.y2 - display->getHeight() * 0.5f) > display->getHeight() * 0.4f ? 1 : 0;
        }
        return all > 0 ? (float) far / (float) all : 0.0f;
    };
    EXPECT_LT (shareAtExtremes(), 0.5f) << "the sine";
    lfo->setAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Square, dispatch::DispatchType::sync);
    ASSERT_TRUE (test::pumpUntil ([&] { return shareAtExtremes() > 0.8f; }, 5000))
        << "the 30 ms updater rebuilds the path of the changed LFO";

    // The list is empty although the panel is connected to the LFO, so a ProcessorId in the JSON
    // can connect a module that the list does not offer.
    juce::StringArray ids;
    panel->listConnectableProcessors (ids);
    EXPECT_TRUE (ids.isEmpty()) << "the list offers wavetable synths only";

    auto* pastTheCount = makePanel<WaveformComponent::Panel> (R"({"Type":"Waveform","ProcessorId":"LFO","Index":5})");
    ASSERT_NE (pastTheCount, nullptr);
    ASSERT_NE (pastTheCount->getWaveform(), nullptr);
    // The size is set so that the empty path below comes from the table index and not from a
    // display without an area.
    pastTheCount->getWaveform()->setSize (200, 100);
    EXPECT_EQ (pastTheCount->getWaveform()->getNumTableValues(), 0);
    EXPECT_TRUE (pastTheCount->getWaveform()->getPath().isEmpty()) << "a table index past the count draws nothing";

    auto* envelopePanel = makePanel<WaveformComponent::Panel> (R"({"Type":"Waveform","ProcessorId":"AHDSR"})");
    ASSERT_NE (envelopePanel, nullptr);
    EXPECT_EQ (envelopePanel->getContent(), nullptr) << "a module without a shape shows nothing";
}

} // namespace modulator_panel_tests
