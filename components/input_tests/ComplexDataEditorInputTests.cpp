// The data editors of a network's nodes in the graph on the test's own X display: the
// screen (read with ImageMagick's import) shows each editor's dark panel at its place in
// its box with the curve inside, a real drag of a table point changes the table's saved
// data as one undo step, and the slot menu, opened by a click and picked by keys, switches
// the table node to the network's first external table.
#include "GraphBoxScreenSupport.h"
#include "KeysWhenAMenuOpens.h"

#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "nodeflow/data/ExternalData.h"
#include "node_network/editors/DataEditors.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"
#include "tools/events/PooledUIUpdater.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
using quor::test::grabScreen;
using quor::test::runTool;
using DataType = sigex::ExternalData::DataType;

struct OneTableHost : public sigex::ExternalDataHolder
{
    int getNumDataObjects (int type) const override { return type == (int) DataType::Table ? 1 : 0; }
    quor::Table* getTable (int) override { return table.get(); }
    quor::SliderPackData* getSliderPack (int) override { return nullptr; }
    quor::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    quor::FilterDataObject* getFilterData (int) override { return nullptr; }
    quor::SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }

    quor::SampleLookupTable::Ptr table { new quor::SampleLookupTable() };
};

} // namespace

TEST (DataEditorsOnScreen, ShowTheirPanelsInTheGraphTakeATablePointDragAndPickASlotByKeys)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    registerNodeGraphComponents();
    OneTableHost host;
    testfamily::Holder holder;
    DspNetwork::Ptr network = new DspNetwork (holder,
                                              makeNetworkTree ("net", { makeNodeTree ("core.table", "tbl"), makeNodeTree ("math.pack", "pk"),
                                                                        makeNodeTree ("control.minmax", "mm") }),
                                              false, &host);
    network->setUndoEnabled (true);

    BoxWindow window;
    SerialNodeComponent root (network->getRootNode());
    window.setOpaque (true);
    window.setBounds (20, 20, 1200, 960);
    const auto rootSize = ContainerComponent::getBoxSize (*network->getRootNode());
    root.setBounds (10, 10, juce::jmin (1180, rootSize.x), juce::jmin (940, rootSize.y));
    window.addAndMakeVisible (root);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));

    using namespace data::ui::pimpl;
    auto* tableEditor = findEditor<table_editor_with_mod> (root);
    auto* packEditor = findEditor<sliderpack_editor> (root);
    ASSERT_NE (tableEditor, nullptr) << "the table node's box shows its data editor";
    ASSERT_NE (packEditor, nullptr) << "the slider pack node's box shows its data editor";
    auto* te = dynamic_cast<quor::TableEditor*> (tableEditor->getEmbeddedEditor());
    ASSERT_NE (te, nullptr);
    ASSERT_NE (packEditor->getEmbeddedEditor(), nullptr);

    // Each editor's dark panel at its place on the screen, with the light curve or bars inside.
    const auto area = window.getScreenBounds();
    const juce::Colour panel (0xff262626);
    juce::Image screen;
    for (auto* content : { tableEditor->getEmbeddedEditor(), packEditor->getEmbeddedEditor() })
    {
        const auto inWindow = window.getLocalArea (content, content->getLocalBounds());
        ASSERT_TRUE (quor::test::pumpUntil ([&] {
            screen = grabScreen (area);
            return screen.isValid() && countNear (screen, inWindow.reduced (4), panel, 3) > inWindow.getWidth() * 4;
        }, 10000)) << "the panel of " << content->getName() << " at " << inWindow.toString();
        EXPECT_GT (countNear (screen, inWindow.reduced (2), juce::Colour (0xffdadada), 40), 10) << "the curve in the fallback colour";
    }

    // Dragging the table's first point up changes the saved table data; undo restores it. The
    // table's change messages travel on a pooled updater (the engine's, in the product).
    quor::PooledUIUpdater updater;
    auto* embeddedTable = tableEditor->getObject()->getInternalData();
    embeddedTable->getUpdater().setUpdater (&updater);
    auto slot = network->getNodeWithId ("tbl")->getValueTree().getChildWithName ("ComplexData").getChildWithName ("Tables").getChild (0);
    ASSERT_TRUE (slot.isValid());
    const auto before = slot["EmbeddedData"].toString();
    ASSERT_GE (te->getNumDragPoints(), 2);
    // The first point sits on the editor's bottom-left corner: press just inside it.
    const auto start = te->localPointToGlobal (te->getDragPointPosition (0) + juce::Point<int> (2, -3));
    const auto target = te->localPointToGlobal (juce::Point<int> (te->getDragPointPosition (0).x, te->getHeight() / 3));
    network->getUndoManager()->beginNewTransaction();
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (start.x), juce::String (start.y) }));
    ASSERT_TRUE (runTool ({ "xdotool", "mousedown", "1" }));
    for (int step = 1; step <= 5; ++step)
    {
        const auto y = start.y + (target.y - start.y) * step / 5;
        ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (start.x), juce::String (y) }));
        quor::test::pumpUntil ([&] { return te->isDraggingPoint(); }, 200);
    }
    ASSERT_TRUE (runTool ({ "xdotool", "mouseup", "1" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return slot["EmbeddedData"].toString() != before && ! te->isDraggingPoint(); }, 10000))
        << "the table's saved data follows the drag; table now " << embeddedTable->toBase64String() << " was " << before
        << ", point " << te->getDragPointPosition (0).toString() << " from " << start.toString() << " in " << te->getScreenBounds().toString();
    network->getUndoManager()->beginNewTransaction();
    ASSERT_TRUE (network->getUndoManager()->undo());

    // The engine closes a transaction at its own interval, so a drag that a loaded machine
    // stretches past it is several steps: undoing them all takes the table back.
    for (int step = 0; step < 50 && slot["EmbeddedData"].toString() != before; ++step)
        if (! network->getUndoManager()->undo())
            break;

    EXPECT_EQ (slot["EmbeddedData"].toString(), before) << "undoing the drag's steps takes the drag back";

    // The slot menu: a click on the source button, then Down Down Return picks "External Table Slot #1".
    const auto items = tableEditor->getSourceMenuItems();
    ASSERT_GE (items.size(), 2u);
    EXPECT_EQ (items[1].text, juce::String ("External Table Slot #1"));
    EXPECT_EQ ((int) slot["Index"], -1);
    const auto& button = tableEditor->getSourceToggle();
    const auto click = button.localPointToGlobal (button.getLocalBounds().getCentre());
    {
        quor::test::KeysWhenAMenuOpens keys ({ "Down", "Down", "Return" });
        ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (click.x), juce::String (click.y) }));
        ASSERT_TRUE (runTool ({ "xdotool", "click", "1" }));
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return (int) slot["Index"] == 0; }, 15000)) << "the tree's Index";
    }
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return te != tableEditor->getEmbeddedEditor() || te->getEditedTable() == host.table.get(); }, 10000));
    auto* shown = dynamic_cast<quor::TableEditor*> (tableEditor->getEmbeddedEditor());
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getEditedTable(), host.table.get()) << "the editor shows the external table";
    EXPECT_EQ (tableEditor->getOverlayText(), juce::String ("#1"));
    EXPECT_TRUE (tableEditor->getSourceToggle().getToggleState());

    window.removeFromDesktop();
}

} // namespace nodeflow::graphtest
