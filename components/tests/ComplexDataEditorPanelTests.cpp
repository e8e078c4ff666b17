// The data-editor tile panels: the table and slider-pack editors of a processor's data by
// index, and the plotter fed by a connected modulator.

#include "WidgetTestSupport.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/ComplexDataEditorPanels.h"
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/ModulatorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorWithExternalData.h"
#include "core/processors/TimeVariantModulator.h"
#include "core/tests/SynthTestProcessors.h"
#include "core/tests/TestModulators.h"
#include "quor_test/MessagePump.h"
#include "tools/complex_data/Plotter.h"
#include "tools/complex_data/SliderPack.h"
#include "tools/complex_data/TableEditor.h"

#include <gtest/gtest.h>

namespace complex_data_panel_tests
{
using namespace quor;

/** An effect with three tables and two slider packs. */
struct DataFx : public quor::test::TestGainFx,
                public ProcessorWithStaticExternalData
{
    // The counts belong to the instance: the fixture makes one effect with three tables and no
    // packs, and another with no tables and two packs.
    DataFx (MainController* mc, const juce::String& id, int numTables, int numPacks)
        : quor::test::TestGainFx (mc, id), ProcessorWithStaticExternalData (mc, numTables, numPacks) {}
};

/** A modulator whose value n is (n + 1) / 1000: every plotted value names its place. */
class CountingLfo : public quor::test::SampleFunctionLfo
{
public:
    explicit CountingLfo (MainController* mc) : SampleFunctionLfo (mc, "Counter", GainMode, "CountingLfo")
    {
        // The argument is ignored and the counter is raised before use: the first call gives
        // 0.001, the 899th gives 0.899 and the 900th starts again at 0. Neighbouring values always
        // differ, so a lost or swapped sample shows up.
        valueAt = [this] (int) { return (float) (++counter % 900) / 1000.0f; };
    }

    int counter = 0;
};

// Gives the texts in the order the box shows them, so one comparison covers content, number and
// order.
juce::StringArray itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;

    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));

    return items;
}

// Builds one processor tree for each test: an effect with tables, one with slider packs, one
// without data, and a counting modulator in the gain chain. The raw pointers go to the chains'
// handlers; the fixture keeps them to compare against and never deletes them. The tile refers to
// the main controller, so it has to go first.
struct ComplexDataPanels : public ::testing::Test
{
    ComplexDataPanels()
    {
        auto* effects = mc.getMainSynthChain()->getEffectChain()->getHandler();
        effects->add (tables = new DataFx (&mc, "Tables", 3, 0), nullptr);
        effects->add (packs = new DataFx (&mc, "Packs", 0, 2), nullptr);
        effects->add (plain = new quor::test::TestGainFx (&mc, "Plain"), nullptr);
        mc.getMainSynthChain()->getGainChain()->getHandler()->add (lfo = new CountingLfo (&mc), nullptr);
    }

    ~ComplexDataPanels() override { tile = nullptr; }

    // Builds a tile from the same properties a stored layout would hold and returns its panel, or
    // null if the panel is of another type. The tile belongs to the fixture and replaces the
    // former one, so a panel or content pointer from an earlier call is dead after the next.
    template <class PanelType>
    PanelType* makePanel (const char* type, const char* processorId, int index)
    {
        // The var made from this object below shares ownership through its reference count, so
        // nothing has to delete it.
        auto* o = new juce::DynamicObject();
        o->setProperty ("Type", type);
        o->setProperty ("ProcessorId", processorId);
        o->setProperty ("Index", index);
        tile = std::make_unique<FloatingTile> (&mc, nullptr, juce::var (o));
        tile->setSize (300, 200);
        return dynamic_cast<PanelType*> (tile->getCurrentFloatingPanel());
    }

    MainController mc;
    DataFx* tables = nullptr;
    DataFx* packs = nullptr;
    quor::test::TestGainFx* plain = nullptr;
    CountingLfo* lfo = nullptr;
    std::unique_ptr<FloatingTile> tile;
};

TEST_F (ComplexDataPanels, ThreeTablesAreOfferedByNameAndTheSecondIsIndexOne)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto* panel = makePanel<TableEditorPanel> ("TableEditor", "Tables", 1);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getDataType(), 0);
    EXPECT_EQ (itemsOf (panel->getIndexSelector()), juce::StringArray ({ "Disconnect", "Table1", "Table2", "Table3" }));
    // The index counts from 0 and the names from 1, so index 1 is "Table2".
    EXPECT_EQ (panel->getIndexSelector().getText(), "Table2");
    EXPECT_EQ (itemsOf (panel->getProcessorSelector()), juce::StringArray ({ "Disconnect", "Tables" }))
        << "only processors holding tables";

    auto* editor = dynamic_cast<TableEditor*> (panel->getContent());
    ASSERT_NE (editor, nullptr);
    // Comparing addresses proves that the editor works on the processor's own table and not on a
    // copy.
    EXPECT_EQ (editor->getEditedTable(), tables->getTable (1));
    EXPECT_EQ (editor->getBounds(), panel->getLocalBounds()) << "the editor takes the whole panel";

    // Another index connects another table; one beyond the count shows nothing.
    panel->connectWithUndo (tables, 2);
    // The content is fetched again after connecting, as the earlier pointer belongs to the former
    // connection.
    ASSERT_NE (dynamic_cast<TableEditor*> (panel->getContent()), nullptr);
    EXPECT_EQ (dynamic_cast<TableEditor*> (panel->getContent())->getEditedTable(), tables->getTable (2));
    panel->connectWithUndo (tables, 3);
    // Three tables have the indexes 0 to 2, so 3 is the first one beyond them.
    EXPECT_EQ (panel->getContent(), nullptr);

    // A processor without external data has neither indexes nor an editor.
    auto* none = makePanel<TableEditorPanel> ("TableEditor", "Plain", 0);
    // The panel itself is still made; only its content is missing.
    ASSERT_NE (none, nullptr);
    EXPECT_EQ (none->getContent(), nullptr);
    EXPECT_EQ (itemsOf (none->getIndexSelector()), juce::StringArray ({ "Disconnect" }));
}

TEST_F (ComplexDataPanels, TheSliderPackPanelShowsTheChosenSliderPack)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto* panel = makePanel<SliderPackPanel> ("SliderPackEditor", "Packs", 1);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (itemsOf (panel->getIndexSelector()), juce::StringArray ({ "Disconnect", "SliderPack1", "SliderPack2" }));
    EXPECT_EQ (itemsOf (panel->getProcessorSelector()), juce::StringArray ({ "Disconnect", "Packs" }));

    auto* pack = dynamic_cast<SliderPack*> (panel->getContent());
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (pack->getData(), packs->getSliderPack (1));

    // This effect holds external data but no packs, so even index 0 is out of range. The call also
    // replaces the tile, which ends the life of the panel and pack used above.
    EXPECT_EQ (makePanel<SliderPackPanel> ("SliderPackEditor", "Tables", 0)->getContent(), nullptr)
        << "a processor without slider packs";

    EXPECT_EQ (ComplexDataEditorPanel::getDataTypeName (4), "DisplayBuffer");
    // Type 5 has no name although 4 and 6 have one; a number without a name gives an empty string.
    EXPECT_EQ (ComplexDataEditorPanel::getDataTypeName (5), "");
    EXPECT_EQ (ComplexDataEditorPanel::getDataTypeName (6), "ConstantLookup");
    EXPECT_EQ (ComplexDataEditorPanel::getDataTypeName (7), "");
}

TEST_F (ComplexDataPanels, ThePlotterPanelFollowsTheConnectedModulatorsOutput)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    auto* panel = makePanel<PlotterPanel> ("Plotter", "Counter", -1);
    ASSERT_NE (panel, nullptr);
    // Every time modulation in tree order: the chains are ones too, effects are not.
    EXPECT_EQ (itemsOf (panel->getProcessorSelector()), juce::StringArray ({ "Disconnect", "GainModulation", "Counter", "PitchModulation" }));
    EXPECT_EQ (panel->getProcessorTypeId(), juce::Identifier ("LFO"));

    auto* plotter = dynamic_cast<Plotter*> (panel->getContent());
    ASSERT_NE (plotter, nullptr);
    // The link is held by the modulator too, which is what lets its output reach the plotter.
    EXPECT_EQ (lfo->getPlotter(), plotter);
    // A connected plotter takes the panel's colours: white at two strengths for the fills, solid
    // white for text and a fully transparent background.
    EXPECT_EQ (plotter->findColour (Plotter::upperFillColour), juce::Colour (0x88FFFFFF));
    EXPECT_EQ (plotter->findColour (Plotter::lowerFillColour), juce::Colour (0x44FFFFFF));
    EXPECT_EQ (plotter->findColour (Plotter::plotterTextColour), juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (plotter->findColour (Plotter::plotterBackgroundColour), juce::Colour (0x00000000));

    // The modulator's values reach the plotter's buffer in order, the newest last.
    lfo->setIntensity (1.0f);
    // Both buffers hold one block of 256 samples; the four rounds below render 1024 in all.
    std::vector<float> values (256), scratch (256);

    for (int block = 0; block < 4; ++block)
    {
        // Refilled for each round, so no block starts from what the former render left in the
        // buffer.
        std::fill (values.begin(), values.end(), 1.0f);
        lfo->render (values.data(), scratch.data(), 0, 256);
    }

    auto* rb = plotter->getOwnRingBuffer();
    // Sent synchronously, so the update is done before the buffer is read and no message loop has
    // to run.
    rb->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);

    {
        // Held only for this block, so the lock is free again before the disconnect below.
        const juce::ScopedLock sl (rb->getReadLock());
        const auto& b = rb->getReadBuffer();
        const int n = b.getNumSamples();
        // Stops the test before the indexes n - 1 and n - 2 are used on a buffer that is too
        // short.
        ASSERT_GT (n, 1024);
        // The expected value comes from the counter itself, not from an assumed number of calls.
        // With the counter at 1024 the newest value is 1024 % 900 = 124, so 0.124, and the one
        // before it 0.123.
        EXPECT_FLOAT_EQ (b.getSample (0, n - 1), (float) (lfo->counter % 900) / 1000.0f);
        EXPECT_FLOAT_EQ (b.getSample (0, n - 2), (float) ((lfo->counter - 1) % 900) / 1000.0f);
    }

    // Disconnecting removes the plotter from the modulator.
    panel->connectWithUndo (nullptr, -1);
    EXPECT_EQ (lfo->getPlotter(), nullptr);

    // A processor that is no modulation gets an unconnected plotter in its own colours.
    auto* other = makePanel<PlotterPanel> ("Plotter", "Plain", -1);
    ASSERT_NE (other, nullptr);
    other->getColourHolder().setColour (FloatingTileContent::ColourHolder::itemColour1, juce::Colour (0xFF102030));
    // The content is rebuilt after the colour is set, so the new plotter has had the chance to
    // pick it up; the check shows that it does not.
    other->rebuildContent();
    auto* own = dynamic_cast<Plotter*> (other->getContent());
    ASSERT_NE (own, nullptr);
    // An untouched plotter supplies the default colours, so the test names none of them itself.
    const Plotter fresh;
    EXPECT_EQ (own->findColour (Plotter::upperFillColour), fresh.findColour (Plotter::upperFillColour));
    EXPECT_NE (own->findColour (Plotter::upperFillColour), juce::Colour (0xFF102030));
}

} // namespace complex_data_panel_tests
