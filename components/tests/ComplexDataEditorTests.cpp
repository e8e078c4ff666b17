// The editors of node data in their boxes: which node path gets which editor (and which
// keeps none), the layout of content, source button and drag handle, the source menu over
// a network's external data (one undo step per choice), the "#n" overlay of an external
// slot, the big popup, the look of tables, slider packs, filters and ring-buffer displays
// rendered into images, and the ring buffer's property editors.
#include "NodeGraphTestNetwork.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/node_editors/ComplexDataEditors.h"
#include "components/node_editors/EditorAttachmentTable.h"
#include "components/node_graph/DefaultParameterNodeComponent.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "components/panels/JSONEditor.h"
#include "components/tests/WidgetTestSupport.h"
#include "nodeflow/data/ExternalData.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "node_network/nodes/WrapperNode.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
using namespace data::ui::pimpl;
using DataType = sigex::ExternalData::DataType;

/** The network's data holder: N objects of each kind. */
struct DataHost : public sigex::ExternalDataHolder
{
    // The default of no objects is what most tests use, so the source menu has no slots to list.
    // With n = 3 the indices 0 to 2 are valid for tables, slider packs, filters and display
    // buffers alike.
    explicit DataHost (int n = 0)
    {
        // One object of each kind goes in per pass, so the four arrays keep the same length and
        // one index can be used for them all.
        for (int i = 0; i < n; ++i)
        {
            tables.add (new quor::SampleLookupTable());
            packs.add (new quor::SliderPackData());
            filters.add (new quor::FilterDataObject());
            buffers.add (new quor::SimpleRingBuffer());
        }
    }

    // Audio files fall into the default case and count 0, which agrees with getAudioFile returning
    // null. A kind added to the holder needs its case here as well as its getter, or its objects
    // stay invisible to code that asks for the count first.
    int getNumDataObjects (int type) const override
    {
        switch ((DataType) type)
        {
            case DataType::Table: return tables.size();
            case DataType::SliderPack: return packs.size();
            case DataType::FilterCoefficients: return filters.size();
            case DataType::DisplayBuffer: return buffers.size();
            default: return 0;
        }
    }

    // The getters do not check the index themselves. JUCE's reference-counted array returns a null
    // pointer for an index out of range, so a stale or too large index gives null here and not a
    // bad read.
    quor::Table* getTable (int i) override { return tables[i].get(); }
    quor::SliderPackData* getSliderPack (int i) override { return packs[i].get(); }
    quor::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    quor::FilterDataObject* getFilterData (int i) override { return filters[i].get(); }
    quor::SimpleRingBuffer* getDisplayBuffer (int i) override { return buffers[i].get(); }

    // The arrays hold counted references, so an object lives at least as long as the holder, and
    // longer if someone else keeps a Ptr to it.
    juce::ReferenceCountedArray<quor::SampleLookupTable> tables;
    juce::ReferenceCountedArray<quor::SliderPackData> packs;
    juce::ReferenceCountedArray<quor::FilterDataObject> filters;
    juce::ReferenceCountedArray<quor::SimpleRingBuffer> buffers;
};

/** A network of one node "d" of the path over the data host, undo on. */
struct DataNetwork
{
    // The host is a plain pointer that this struct does not own. The tests declare their DataHost
    // before the DataNetwork so that it is destroyed after it; keep that order in new tests.
    DataNetwork (const juce::String& path, DataHost* host)
    {
        // Runs for each network built, several times within one test, so the registration has to
        // put up with repeated calls.
        registerNodeGraphComponents();
        network = new DspNetwork (holder, makeNetworkTree ("net", { makeNodeTree (path, "d") }), false, host);
        network->setUndoEnabled (true);
    }

    // The id has to match the one given to makeNodeTree in the constructor.
    NodeBase* node() const { return network->getNodeWithId ("d"); }

    // Returns null in two cases: the node is no WrapperNode, or it has no extra component. The
    // caller owns the result, which can outlive this network; the last timer test relies on that.
    std::unique_ptr<juce::Component> createEditor() const
    {
        auto* w = dynamic_cast<WrapperNode*> (node());
        return std::unique_ptr<juce::Component> (w != nullptr ? w->createExtraComponent() : nullptr);
    }

    /** The node's box editor as a data editor, owned by `owner`; null when it is none. */
    editor_base* createDataEditor (std::unique_ptr<juce::Component>& owner) const
    {
        // The component goes into `owner` before the cast, so it is freed properly even when it is
        // no data editor and the method returns null. The returned pointer is only good while
        // `owner` holds the component.
        owner = createEditor();
        return dynamic_cast<editor_base*> (owner.get());
    }

    // Goes from the node's tree to "ComplexData", then to the branch of the data type, then to its
    // first slot. A missing level yields an invalid tree and no crash. A ValueTree is a handle on
    // shared data, so writing to the result changes the node itself.
    juce::ValueTree slotTree (DataType type) const
    {
        return node()->getValueTree().getChildWithName ("ComplexData")
            .getChildWithName (sigex::ExternalData::getDataTypeName ((int) type, true)).getChild (0);
    }

    // Declared before the network, which is built on it: members are destroyed in reverse order,
    // so the network goes first.
    testfamily::Holder holder;
    DspNetwork::Ptr network;
};

/** A content component that counts its layouts. */
struct CountingDisplay : public quor::ComplexDataEditorComponent
{
    // Does no layout of its own. The zoom test reads the counter before and after a tick to see
    // whether the editor laid its content out again.
    void resized() override { ++layouts; }
    int layouts = 0;
};

using counting_table_editor = editorT<data::dynamic::table, quor::Table, CountingDisplay, true>;

// Counts the pixels that are both near the colour and almost opaque. The alpha limit keeps faint
// smoothed edge pixels out, whose colour may match although hardly anything is visible there.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
{
    int n = 0;
    // Clipping lets a caller pass an area that hangs over the image; an area wholly outside counts
    // 0.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isNearColour (image.getPixelAt (x, y), colour, tolerance) && image.getPixelAt (x, y).getAlpha() > 200)
                ++n;

    return n;
}
} // namespace

//==============================================================================
TEST (EditorAttachment, EveryDataPathShowsItsDataEditorAndEveryOtherPathWithoutOneKeepsNone)
{
    registerNodeGraphComponents();
    DataHost host;
    // This network only serves to ask for the library's paths and to find those without an editor;
    // the node in it does not matter.
    DataNetwork all ("container.chain", &host);
    const auto paths = all.network->getAllNodePaths();

    struct Expect { editors::DataEditorKind kind; const char* button; };
    // Looked up with at(), which throws for a kind that is not listed, so a new editor kind fails
    // this test until its button name is added.
    const std::map<editors::DataEditorKind, const char*> buttonNames {
        { editors::DataEditorKind::table, "table" },        { editors::DataEditorKind::sliderPack, "sliderpack" },
        { editors::DataEditorKind::audioFile, "audiofile" }, { editors::DataEditorKind::filter, "filter" },
        { editors::DataEditorKind::displayBuffer, "displaybuffer" },
    };

    for (const auto& e : editors::getDataEditorTable())
    {
        SCOPED_TRACE (e.path);
        EXPECT_TRUE (paths.contains (e.path)) << "a path of the library";
        EXPECT_TRUE (NodeEditorRegistry::hasExtraEditor (e.path));

        // A fresh network per path, so the node "d" is the one under test and no slot is left over
        // from the row before.
        DataNetwork t (e.path, &host);
        ASSERT_NE (t.node(), nullptr);
        std::unique_ptr<juce::Component> editor;
        auto* base = t.createDataEditor (editor);
        ASSERT_NE (base, nullptr) << "the data editor of the node's slot";
        // Relies on the source button being the first child of the editor. Adding another child
        // before it breaks this check even if the button still works.
        EXPECT_EQ (base->getChildComponent (0)->getName(), juce::String (buttonNames.at (e.kind)));

        // The handle is recognised by its type and not by its position, so the order of the
        // children after the button is free.
        bool hasHandle = false;
        for (auto* c : base->getChildren())
            hasHandle = hasHandle || dynamic_cast<ModulationSourceBaseComponent*> (c) != nullptr;
        EXPECT_EQ (hasHandle, e.withHandle);
        EXPECT_GT (editor->getWidth(), 0);
    }

    // The paths without an editor: their boxes show nothing extra.
    const auto without = editors::getPathsWithoutEditor (*all.network);
    // A lower bound and not an exact count, so nodes can join the library without a change here.
    EXPECT_GT (without.size(), 20);
    EXPECT_TRUE (without.contains ("core.gain"));
    EXPECT_FALSE (without.contains ("core.table"));
    EXPECT_FALSE (without.contains ("control.xy"));

    // Counts the nodes that really reached the null check. Without it the loop would also pass if
    // no cast to WrapperNode succeeded.
    int created = 0;
    for (const auto& path : without)
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (NodeEditorRegistry::hasExtraEditor (path));
        DataNetwork t (path, &host);

        // Nodes of other classes have no createExtraComponent to ask, so for them the registry
        // check above is the whole test.
        if (auto* w = dynamic_cast<WrapperNode*> (t.node()))
        {
            ++created;
            std::unique_ptr<juce::Component> extra (w->createExtraComponent());
            EXPECT_EQ (extra, nullptr);
        }
    }

    EXPECT_GT (created, 20);
}

// Works in two directions: fixed rows are looked up in the size table, then the table's own rows
// are compared with the editors that the registry creates for them.
TEST (EditorAttachment, TheSizeTableHoldsEachEditorsInitialSizeAndTheRegisteredEditorsSetIt)
{
    registerNodeGraphComponents();

    struct Row { const char* path; int w, h; };
    // The sizes are written out again on purpose of the check: a change in the size table has to
    // be made here too, or the lookup below fails.
    for (const auto& r : { Row { "control.input_toggle", 300, 59 }, Row { "control.xy", 200, 210 }, Row { "dynamics.updown_comp", 358, 330 },
                           Row { "analyse.specs", 256, 150 }, Row { "control.transport", 128, 32 }, Row { "control.ppq", 128, 32 },
                           Row { "fx.reverb", 100, 60 }, Row { "math.map", 256, 100 }, Row { "envelope.simple_ar", 300, 84 },
                           Row { "control.converter", 128, 82 }, Row { "control.pma_unscaled", 300, 120 } })
    {
        SCOPED_TRACE (r.path);
        const auto* row = editors::findEditorSize (r.path);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->width, r.w);
        EXPECT_EQ (row->height, r.h);
    }

    // A path that is not in the table gives null and no default size, so a caller has to test the
    // result.
    EXPECT_EQ (editors::findEditorSize ("core.gain"), nullptr);

    // Every registered editor of the table sets that size, on its own object and on none
    // (a failed type test gives the editor in its empty state, not an error).
    int checked = 0;
    for (const auto& row : editors::getEditorSizeTable())
    {
        // The table may hold sizes for paths that have no registered editor. They are skipped, and
        // the count after the loop makes sure that not all of them were.
        if (! NodeEditorRegistry::hasExtraEditor (row.path))
            continue;

        SCOPED_TRACE (row.path);
        DataHost host;
        DataNetwork t (row.path, &host);
        auto editor = t.createEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), row.width);
        EXPECT_EQ (editor->getHeight(), row.height);

        // With null arguments there is no node to read from, yet the width must still come from
        // the table, so an editor has to set its size before or apart from its access to the node.
        std::unique_ptr<juce::Component> empty (NodeEditorRegistry::createExtraEditor (row.path, nullptr, nullptr));
        ASSERT_NE (empty, nullptr);
        EXPECT_EQ (empty->getWidth(), row.width);
        ++checked;
    }

    EXPECT_GE (checked, 2) << "the intensity and min/max editors at least";

    // A data editor without its slot: the empty editor, the button alone; without an updater it never ticks.
    std::unique_ptr<juce::Component> empty (NodeEditorRegistry::createExtraEditor ("core.table", nullptr, nullptr));
    auto* base = dynamic_cast<editor_base*> (empty.get());
    ASSERT_NE (base, nullptr);
    EXPECT_FALSE (base->isTimerRunning());
    // Not even "Embedded" is listed here. That differs from a node whose network has no data
    // holder: its slot exists, so its menu still has that one item.
    EXPECT_TRUE (base->getSourceMenuItems().empty());
    EXPECT_FALSE (base->applySourceChoice (2));
}

//==============================================================================
TEST (DataEditorLayout, ContentButtonAndHandleSitWhereTheirBarsAndColumnsPutThem)
{
    // The expected numbers fit side columns and a bottom bar of 28 px. At 300 x 200 without a
    // handle the content is 300 - 2 * 28 = 244 wide, and the button sits in the last column with 3
    // px around it: 272 + 3 = 275 across, 28 - 6 = 22 wide. With a handle the content takes the
    // full width and ends at 162, 10 px above the bar that starts at 172.
    struct Case { int w, h; bool handle; juce::Rectangle<int> content, button, dragHandle; };
    const Case cases[] = {
        { 300, 200, false, { 28, 3, 244, 197 }, { 275, 175, 22, 22 }, {} },
        { 300, 200, true, { 0, 3, 300, 159 }, { 275, 175, 22, 22 }, { 30, 174, 240, 24 } },
        { 0, 0, false, {}, {}, {} },
        { 0, 0, true, {}, {}, {} },
        { 40, 20, false, { 28, 3, 0, 17 }, { 31, 3, 6, 14 }, {} },
        { 10000, 10000, true, { 0, 3, 10000, 9959 }, { 9975, 9975, 22, 22 }, { 30, 9974, 9940, 24 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + (c.handle ? " with handle" : ""));
        // Called without an editor object, so the geometry can be checked for sizes that no real
        // box would have.
        const auto l = editor_base::computeLayout (c.w, c.h, c.handle);
        EXPECT_EQ (l.content.getX(), c.content.getX());
        EXPECT_EQ (l.content.getY(), c.content.getY());
        EXPECT_EQ (l.content.getWidth(), c.content.getWidth());
        EXPECT_EQ (l.content.getHeight(), c.content.getHeight());
        // In the 40 x 20 case the left column takes its 28 px first, so 12 px remain for the
        // button and 3 px off each side leave 6. The content width would be 40 - 56 = -16 and has
        // to be cut to 0.
        EXPECT_EQ (l.button.getWidth(), c.button.getWidth());
        EXPECT_EQ (l.button.getHeight(), c.button.getHeight());
        // The position is compared only for a button that has an area. Where an empty one sits
        // makes no difference, so only its size of zero counts.
        if (! c.button.isEmpty())
        {
            EXPECT_EQ (l.button, c.button);
        }
        if (c.handle && ! c.dragHandle.isEmpty())
        {
            EXPECT_EQ (l.handle, c.dragHandle);
        }
        // Covers the cases without a handle as well as the one that asks for a handle in a 0 x 0
        // editor: both must give an empty rectangle.
        if (c.dragHandle.isEmpty())
        {
            EXPECT_TRUE (l.handle.isEmpty());
        }
        // Negative sizes must not come out of the subtractions, whatever the editor's size.
        for (auto r : { l.content, l.button, l.handle })
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0);
    }

    // The editors place their parts so, and the dashed outline goes round the content.
    DataHost host;
    DataNetwork t ("core.table", &host);
    auto editor = t.createEditor();
    auto* e = dynamic_cast<table_editor_with_mod*> (editor.get());
    ASSERT_NE (e, nullptr);
    // The same size as the second row above, so the bounds below are its numbers seen on real
    // components.
    e->setSize (300, 200);
    EXPECT_EQ (e->getEmbeddedEditor()->getBounds(), juce::Rectangle<int> (0, 3, 300, 159));
    EXPECT_EQ (e->getDragger()->getBounds(), juce::Rectangle<int> (30, 174, 240, 24));
    EXPECT_EQ (e->getSourceToggle().getBounds(), juce::Rectangle<int> (275, 175, 22, 22));
    // The outline lies half a pixel outside the content: the content's left edge 0 gives -0.5, and
    // its bottom edge 3 + 159 = 162 gives 162.5.
    EXPECT_NEAR (e->getOutline().getBounds().getX(), -0.5f, 0.01f);
    EXPECT_NEAR (e->getOutline().getBounds().getBottom(), 162.5f, 0.01f);
}

//==============================================================================
TEST (DataEditorSourceMenu, ListsTheNetworksSlotsTicksTheUsedOneAndSwitchesAsOneUndoStep)
{
    DataHost host (3);
    DataNetwork t ("math.pack", &host);
    auto slot = t.slotTree (DataType::SliderPack);
    // Set before the editor exists, so the editor starts on an external slot. The null undo
    // manager keeps this preparation out of the undo history that the test checks later.
    slot.setProperty ("Index", 1, nullptr);
    std::unique_ptr<juce::Component> editor;
    auto* base = t.createDataEditor (editor);
    ASSERT_NE (base, nullptr);

    const auto items = base->getSourceMenuItems();
    // Ids and indices are two apart: slot index i has id i + 2, and the add item comes after the
    // last slot, here 3 + 2 = 5. Index 1 therefore ticks id 3, whose text counts from one and says
    // "#2".
    const std::vector<std::pair<int, juce::String>> expected {
        { 1, "Embedded" }, { 2, "External SliderPack Slot #1" }, { 3, "External SliderPack Slot #2" },
        { 4, "External SliderPack Slot #3" }, { 5, "Add new external SliderPack" },
    };
    ASSERT_EQ (items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, expected[i].first);
        EXPECT_EQ (items[i].text, expected[i].second);
        EXPECT_EQ (items[i].ticked, items[i].id == 3) << items[i].text;
    }
    EXPECT_EQ (base->getOverlayText(), juce::String ("#2"));
    EXPECT_EQ (base->createSourceMenu().getNumItems(), 5);

    // Choosing slot 3 writes Index 2 and clears the node's "buffer used twice" error; one undo brings slot 2 back.
    Error used;
    used.code = Error::BufferUsedMultipleTimes;
    // The error is planted by hand and read back first, so that the OK after the choice proves it
    // was cleared and not merely absent.
    t.network->getErrorRegistry().addError (t.node(), used);
    ASSERT_EQ (t.network->getErrorRegistry().getError (t.node()).code, (uint32_t) Error::BufferUsedMultipleTimes);
    // Starts a transaction of its own, so the undo further down takes back the choice and nothing
    // that came before it.
    t.network->getUndoManager()->beginNewTransaction();
    // Id 4 stands for index 4 - 2 = 2.
    ASSERT_TRUE (base->applySourceChoice (4));
    EXPECT_EQ ((int) slot["Index"], 2);
    EXPECT_EQ (t.network->getErrorRegistry().getError (t.node()).code, (uint32_t) Error::OK);
    auto* packEditor = dynamic_cast<sliderpack_editor*> (base);
    ASSERT_NE (packEditor, nullptr);
    // The content may follow the tree only after messages have run, so the test pumps them for up
    // to 5000 ms. The embedded editor is fetched anew on each try, since a pointer taken earlier
    // could belong to content that has been replaced.
    EXPECT_TRUE (quor::test::pumpUntil ([&] {
        auto* pack = dynamic_cast<quor::SliderPack*> (packEditor->getEmbeddedEditor());
        return pack != nullptr && pack->getData() == host.packs[2].get();
    }, 5000)) << "the content follows the slot";
    EXPECT_EQ (base->getOverlayText(), juce::String ("#3"));

    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_EQ ((int) slot["Index"], 1);

    // "Embedded" gives -1 and no overlay; a dismissed menu changes nothing.
    ASSERT_TRUE (base->applySourceChoice (1));
    EXPECT_EQ ((int) slot["Index"], -1);
    EXPECT_TRUE (base->getOverlayText().isEmpty());
    // JUCE reports 0 for a popup menu that was closed without a choice, so 0 must neither write
    // the index nor count as handled.
    EXPECT_FALSE (base->applySourceChoice (0));
    EXPECT_EQ ((int) slot["Index"], -1);
}

TEST (DataEditorSourceMenu, OffersTheAddItemAloneWithoutSlotsAndTheExtrasOfFiltersAndDisplayBuffers)
{
    // The extras have fixed ids from 9000 up, well apart from the slot ids that grow from 2, so
    // adding slots does not shift them.
    struct Case { const char* path; DataType type; std::vector<std::pair<int, juce::String>> items; };
    const Case cases[] = {
        { "core.table", DataType::Table, { { 1, "Embedded" }, { 2, "Add new external Table" } } },
        { "filters.svf", DataType::FilterCoefficients, { { 1, "Embedded" }, { 2, "Add new external Filter" }, { 9001, "Show in big popup" } } },
        { "core.peak", DataType::DisplayBuffer,
          { { 1, "Embedded" }, { 2, "Add new external DisplayBuffer" }, { 9000, "Edit Properties" }, { 9001, "Show in big popup" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        DataHost host;
        DataNetwork t (c.path, &host);
        std::unique_ptr<juce::Component> editor;
        auto* base = t.createDataEditor (editor);
        ASSERT_NE (base, nullptr);
        const auto items = base->getSourceMenuItems();
        ASSERT_EQ (items.size(), c.items.size());
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].id, c.items[i].first);
            EXPECT_EQ (items[i].text, c.items[i].second);
            EXPECT_EQ (items[i].ticked, items[i].id == 1);
            // Only the first extra has a separator above it. For "core.peak" that is 9000, and
            // 9001 follows without one; for "filters.svf" there is no 9000, so 9001 has it.
            EXPECT_EQ (items[i].separatorBefore, items[i].id >= 9000 && (i == 0 || items[i - 1].id < 9000));
        }

        // The add item of an empty holder writes Index 0.
        ASSERT_TRUE (base->applySourceChoice (2));
        EXPECT_EQ ((int) t.slotTree (c.type)["Index"], 0);
    }

    // A network without a data holder: "Embedded" alone.
    TestNetwork plain (makeNetworkTree ("net", { makeNodeTree ("core.table", "d") }));
    std::unique_ptr<juce::Component> editor (dynamic_cast<WrapperNode*> (plain.node ("d"))->createExtraComponent());
    auto* base = dynamic_cast<editor_base*> (editor.get());
    ASSERT_NE (base, nullptr);
    // Without a holder there is nowhere to add an object, so the add item is missing too and not
    // just the slots.
    ASSERT_EQ (base->getSourceMenuItems().size(), 1u);
    EXPECT_TRUE (base->getSourceMenuItems()[0].ticked);
}

TEST (DataEditorSourceMenu, AnExternalSlotIsMarkedWithItsNumberOverTheContent)
{
    DataHost host (3);
    DataNetwork t ("math.table", &host);
    auto slot = t.slotTree (DataType::Table);
    auto editor = t.createEditor();
    editor->setSize (300, 200);
    // Starts 5 px right of and below the content's top left corner, which is (28, 3) in an editor
    // without a handle.
    const juce::Rectangle<int> textArea (33, 8, 30, 14);

    const auto whiteIn = [] (const juce::Image& im, juce::Rectangle<int> a) { return countNear (im, a, juce::Colours::white, 30); };
    const auto embedded = quor::test::paintToImage (*editor);
    // The zero for embedded data is the baseline: it shows that white pixels found later in this
    // area come from the overlay text.
    EXPECT_EQ (whiteIn (embedded, textArea), 0) << "embedded data: nothing over the content";

    // Writing the tree is enough. The overlay text and the next painting are read right away, with
    // no messages pumped in between.
    slot.setProperty ("Index", 2, nullptr);
    EXPECT_EQ (dynamic_cast<editor_base*> (editor.get())->getOverlayText(), juce::String ("#3"));
    const auto external = quor::test::paintToImage (*editor);
    EXPECT_GT (whiteIn (external, textArea), 5) << "\"#3\" at the content's top left";
    // The outline straddles the content's left edge (x 27.5 to 28.5): bright rows where a dash is.
    int litRows = 0;
    for (int y = 20; y < 120; ++y)
    {
        const auto p = external.getPixelAt (28, y);
        // getPixelAt gives the colour without its alpha, so the green is multiplied by the alpha
        // to get what is really visible. The stroke covers only half of this column: a green of
        // 218 at half alpha counts as 109 and passes the limit of 96.
        litRows += p.getGreen() * p.getFloatAlpha() > 0x60 ? 1 : 0;
    }
    EXPECT_GT (litRows, 40) << "the dashed outline at the content's left edge";
    EXPECT_LT (litRows, 80) << "dashed, not solid";
}

TEST (DataEditorSourceMenu, ShowInBigPopupOpensTheSlotsEditorAt600By400InTheRootPopup)
{
    DataHost host;
    DataNetwork t ("filters.svf", &host);
    std::unique_ptr<juce::Component> editor;
    auto* base = t.createDataEditor (editor);
    ASSERT_NE (base, nullptr);
    // The editor looks for its popup through the tile it sits in. With no tile above it the choice
    // has to return false and not fail on a null pointer.
    EXPECT_FALSE (base->applySourceChoice (editor_base::showInBigPopupId)) << "outside a tile there is no popup";

    quor::FloatingTile root (nullptr, nullptr, {});
    root.setSize (1000, 800);
    // The tile only shows the editor; the unique_ptr still owns it. That is why it is taken out of
    // the tile again at the end of the test.
    root.addAndMakeVisible (*editor);
    editor->setBounds (10, 10, 300, 200);
    ASSERT_TRUE (base->applySourceChoice (editor_base::showInBigPopupId));
    auto* popup = root.getCurrentPopup();
    ASSERT_NE (popup, nullptr);

    editor_base* big = nullptr;
    // Walks the whole component tree below the popup. It is a std::function because a plain lambda
    // cannot call itself by name. The test for `base` keeps the original editor from being taken
    // for the new one.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        if (auto* e = dynamic_cast<editor_base*> (&c); e != nullptr && e != base)
            big = e;
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (*popup);
    ASSERT_NE (big, nullptr);
    // Both editors must refer to the same object, so an edit in the popup is an edit of the node's
    // slot and not of a copy.
    EXPECT_EQ (big->getObject(), base->getObject()) << "the same slot";
    EXPECT_EQ (big->getWidth(), 600);
    EXPECT_EQ (big->getHeight(), 400);
    root.showComponentInRootPopup (nullptr, nullptr, {});
    root.removeChildComponent (editor.get());
}

//==============================================================================
TEST (ComplexDataLookAndFeel, DrawsTheDarkPanelAndTheDataInTheNodeColourOrTheFallback)
{
    complex_ui_laf laf;
    juce::Component loose;
    EXPECT_EQ (laf.getNodeColour (loose).getARGB(), 0xffdadadau) << "outside a node box";
    // An explicit colour goes before the search through the parents. The default, a transparent
    // colour, means that none is set, which is why assigning {} further down restores the search.
    laf.nodeColour = juce::Colour (0xffff2020);
    EXPECT_EQ (laf.getNodeColour (loose).getARGB(), 0xffff2020u) << "a set colour wins";
    laf.nodeColour = {};

    // A node box whose colour is transparent black gives the fallback; a coloured one its colour.
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("math.table", "d") }));
    DefaultParameterNodeComponent box (t.node ("d"));
    juce::Component inner;
    // The component has to be a child of the box: its colour is found by way of the node box
    // around it.
    box.addAndMakeVisible (inner);
    EXPECT_EQ (laf.getNodeColour (inner).getARGB(), 0xffdadadau);

    // A table editor in the look: the panel, its outline and the dashed curve in the fallback colour.
    quor::SampleLookupTable::Ptr table = new quor::SampleLookupTable();
    quor::TableEditor te (nullptr, table.get());
    te.setSpecialLookAndFeel (new complex_ui_laf(), true);
    te.setSize (200, 100);
    auto image = quor::test::paintToImage (te);
    EXPECT_TRUE (isNearColour (image.getPixelAt (90, 30), juce::Colour (0xff262626), 2)) << "the panel";
    EXPECT_TRUE (isNearColour (image.getPixelAt (100, 0), juce::Colour (0xff060609), 6)) << "its outline";
    // The curve is drawn at full brightness. The grey fallback has no saturation, so it becomes
    // white, and the tolerance of 40 allows for smoothed edges.
    EXPECT_GT (countNear (image, image.getBounds(), juce::Colour (0xffdadada).withBrightness (1.0f), 40), 20) << "the curve";

    // With a node colour set the curve takes it and the fallback is gone.
    auto* own = dynamic_cast<complex_ui_laf*> (&te.getLookAndFeel());
    ASSERT_NE (own, nullptr);
    own->nodeColour = juce::Colour (0xff20c040);
    image = quor::test::paintToImage (te);
    // At full brightness the largest part, 0xc0 = 192, goes up to 255 and the others by the same
    // ratio, which makes about (42, 255, 85).
    EXPECT_GT (countNear (image, image.getBounds(), juce::Colour (0xff20c040).withBrightness (1.0f), 40), 20);
    // The border is left out by 2 px, so only the drawing inside the panel is searched for traces
    // of the fallback.
    EXPECT_EQ (countNear (image, image.getBounds().reduced (2), juce::Colour (0xffdadada), 10), 0);
}

TEST (ComplexDataLookAndFeel, AHighlightedRangeLightsTheAreaUnderTheTableCurveOnlyAcrossItsWidth)
{
    quor::SampleLookupTable::Ptr table = new quor::SampleLookupTable();
    quor::TableEditor te (nullptr, table.get());
    te.setSpecialLookAndFeel (new complex_ui_laf(), true);
    te.setSize (200, 100);
    // Taken before any range is set; the comparisons below are all against this image.
    const auto plain = quor::test::paintToImage (te);

    // An empty range (no width, or no height) draws what no range draws.
    for (auto empty : { juce::Rectangle<int> (100, 0, 0, 100), juce::Rectangle<int> (100, 0, 50, 0) })
    {
        te.setHighlightArea (empty);
        const auto image = quor::test::paintToImage (te);

        // Every third pixel both ways is enough to notice a lit area and keeps the loop short.
        // ASSERT ends the test at the first difference and so avoids a message per pixel.
        for (int y = 0; y < 100; y += 3)
            for (int x = 0; x < 200; x += 3)
                ASSERT_EQ (image.getPixelAt (x, y), plain.getPixelAt (x, y)) << empty.toString() << " at " << x << ", " << y;
    }

    const juce::Rectangle<int> range (100, 0, 50, 100);
    te.setHighlightArea (range);
    EXPECT_EQ (te.getHighlightArea(), range);
    const auto lit = quor::test::paintToImage (te);

    // Under the curve (the curve closed at the bottom-right corner) and inside the range the
    // panel is lighter; everywhere else nothing changes. Pixels next to the curve or the
    // range's edges are left out (their edges are smoothed).
    juce::Path under (te.getPath());
    // The curve alone is an open line. Leading it to the bottom right corner and closing it gives
    // a shape that contains() can be asked about.
    under.lineTo (200.0f, 100.0f);
    under.closeSubPath();
    int litInside = 0;

    // Odd rows and columns from 1 on stay off the outline in row and column 0.
    for (int y = 1; y < 99; y += 2)
        for (int x = 1; x < 199; x += 2)
        {
            // Half a pixel is added so that the point tested is the pixel's centre, which is what
            // the filled shape has to cover.
            const juce::Point<float> centre (x + 0.5f, y + 0.5f);
            juce::Point<float> nearest;
            te.getPath().getNearestPoint (centre, nearest);

            // With the range from 100 to 150 the columns 99, 101, 149 and 151 are skipped, so the
            // tested columns inside run from 103 to 147.
            if (centre.getDistanceFrom (nearest) < 4.0f || std::abs (x - range.getX()) < 2 || std::abs (x - range.getRight()) < 2)
                continue;

            // The panel is grey, so any light laid over it shows in the red channel and one
            // channel is enough.
            const int delta = lit.getPixelAt (x, y).getRed() - plain.getPixelAt (x, y).getRed();

            if (under.contains (centre) && x > range.getX() && x < range.getRight())
            {
                EXPECT_GT (delta, 2) << x << ", " << y;
                ++litInside;
            }
            else
                EXPECT_EQ (delta, 0) << x << ", " << y;
        }

    // The pixel loop would also pass if no sampled point lay in the lit area, so a minimum is
    // required.
    EXPECT_GT (litInside, 50) << "the range covers part of the area under the curve";
}

TEST (ComplexDataLookAndFeel, ComboBoxesInsideTheDataEditorsAreTheNodeEditorsDarkPills)
{
    complex_ui_laf laf;
    EXPECT_NE (dynamic_cast<quor::NodeflowComboBoxLookAndFeel*> (&laf), nullptr);

    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    box.addItem ("", 1); // an empty text keeps the label's pixels out of the checks
    box.setSize (120, 24);
    const auto image = quor::test::paintToImage (box);
    // The look is detached once the image is made. The label below comes from a direct call on the
    // look and does not need the connection.
    box.setLookAndFeel (nullptr);

    // Exact colours are possible because both points lie on flat parts, well away from the rounded
    // ends.
    EXPECT_EQ (image.getPixelAt (40, 12).getARGB(), 0xff262626u) << "the body";
    EXPECT_EQ (image.getPixelAt (60, 0).getARGB(), 0xff060609u) << "the outline";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the rounded ends leave the corners clear";
    EXPECT_EQ (image.getPixelAt (119, 23).getAlpha(), 0);

    // JUCE leaves the new label to the caller, so it goes into a unique_ptr; in normal use the
    // combo box would own it.
    std::unique_ptr<juce::Label> label (laf.createComboBoxTextBox (box));
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xffaaaaaau);
}

TEST (ComplexDataLookAndFeel, SliderPackBarsDrawOnlyVerticallyAndThumbnailTextsSitByTheirKind)
{
    complex_ui_laf laf;
    laf.nodeColour = juce::Colour (0xffffa030);

    // A bar in each style: only the vertical bar draws (its thumb in the node colour).
    struct Case { juce::Slider::SliderStyle style; bool draws; };
    for (const auto& c : { Case { juce::Slider::LinearBarVertical, true }, Case { juce::Slider::LinearBar, false },
                           Case { juce::Slider::LinearHorizontal, false }, Case { juce::Slider::RotaryVerticalDrag, false } })
    {
        juce::Slider s;
        s.setRange (0.0, 1.0);
        s.setValue (0.5);
        s.setBounds (0, 0, 30, 100);
        // Cleared to transparent, so whatever colour is found was drawn by the call under test.
        juce::Image image (juce::Image::ARGB, 30, 100, true);
        juce::Graphics g (image);
        // The look is called directly with a style that the slider itself does not have set, so
        // the decision must come from the style argument. The position 50 in a height of 100 is
        // the value 0.5.
        laf.drawLinearSlider (g, 0, 0, 30, 100, 50.0f, 0.0f, 1.0f, c.style, s);
        EXPECT_EQ (countNear (image, image.getBounds(), juce::Colour (0xffffa030), 10) > 0, c.draws) << (int) c.style;
        if (c.draws)
        {
            // The area starts right at the slider position and has 20 * 6 = 120 pixels, of which
            // more than a third must have the thumb's colour.
            EXPECT_GT (countNear (image, { 5, 50, 20, 6 }, juce::Colour (0xffffa030), 10), 40) << "the thumb at half the height";
        }
    }

    // "Drop..." stays centred in its area; any other text moves to the top right.
    const auto boxOf = [&] (const juce::String& text) {
        juce::Component c;
        c.setBounds (0, 0, 300, 100);
        juce::Image image (juce::Image::ARGB, 300, 100, true);
        juce::Graphics g (image);
        laf.drawThumbnailText (g, c, text, { 50, 30, 200, 20 });
        juce::Rectangle<int> drawn;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 300; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });
        return drawn;
    };
    const auto drop = boxOf ("Drop a file");
    // The area runs from 50 to 250 across and from 30 to 50 down, so its centre is (150, 40).
    EXPECT_NEAR (drop.getCentreX(), 150, 2);
    EXPECT_NEAR (drop.getCentreY(), 40, 3);
    const auto name = boxOf ("Loop.wav");
    // Measured from the component's width of 300 and not from the area passed in, which already
    // ends at 250.
    EXPECT_NEAR (name.getRight(), 290, 2) << "10 px from the display's right edge";
    EXPECT_NEAR (name.getY(), 27, 3);

    // The alpha of ring-buffer rectangles by age.
    const int alphas[] = { 255, 128, 64, 32, 19, 8, 0, 0 };
    // The ages 0 to 6 are passed as they are. For i = 7 the expression gives 7 - 8 = -1, so the
    // last entry checks that a negative age is invisible too.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ ((int) complex_ui_laf::getRectangleAlpha (i - (i == 7 ? 8 : 0)), alphas[i]) << i;
}

TEST (ComplexDataLookAndFeel, ASliderPackSitsOnThePanelWithASeparatorPerSliderAtMostOnePerPixelColumn)
{
    // 16 sliders on 200 px: a separator every 12.5 px; 5000 sliders: one line per column at most.
    struct Case { int sliders; int minLines, maxLines; };
    for (const auto& c : { Case { 1, 1, 1 }, Case { 16, 16, 16 }, Case { 5000, 190, 200 } })
    {
        SCOPED_TRACE (c.sliders);
        quor::SliderPackData::Ptr data = new quor::SliderPackData();
        // 5000 sliders on 200 px are 25 to a pixel, so a line for each one would paint most
        // columns many times over.
        data->setNumSliders (c.sliders);
        quor::SliderPack pack (data.get());
        pack.setSpecialLookAndFeel (new complex_ui_laf(), true);
        pack.setSize (200, 80);
        juce::Image image (juce::Image::ARGB, 200, 80, true);
        {
            juce::Graphics g (image);
            // Only the background is drawn. The bars would cover part of the row that is counted
            // below.
            dynamic_cast<complex_ui_laf&> (pack.getLookAndFeel()).drawSliderPackBackground (g, pack);
        }
        EXPECT_TRUE (isNearColour (image.getPixelAt (100, 0), juce::Colour (0xff060609), 2)) << "the outline";
        // The left outline and the first slider's line share column 0, so only the right outline
        // has to be taken off. One slider gives two dark pixels and the result 1; 16 sliders give
        // 17 and the result 16.
        const int lines = countNear (image, { 0, 40, 200, 1 }, juce::Colour (0xff060609), 2) - 1; // less the right outline
        EXPECT_GE (lines, c.minLines);
        EXPECT_LE (lines, c.maxLines);
        // 16 sliders leave 200 - 17 = 183 panel pixels in the row, above the limit of 150. With
        // 5000 the lines may fill the row, so the limit of -1 lets any count pass.
        EXPECT_GT (countNear (image, { 0, 40, 200, 1 }, juce::Colour (0xff262626), 2), c.sliders < 200 ? 150 : -1);
    }
}

//==============================================================================
TEST (RingBufferPropertyEditor, OffersEachPropertysChoicesShowsOtherValuesAsTextAndWritesTheTree)
{
    DataHost host;
    DataNetwork t ("core.peak", &host);
    std::unique_ptr<juce::Component> slotEditor;
    auto* base = t.createDataEditor (slotEditor);
    ASSERT_NE (base, nullptr);
    auto* holder = base->getObject();
    ASSERT_NE (holder, nullptr);
    auto* ring = dynamic_cast<quor::SimpleRingBuffer*> (holder->getCurrentlyUsedData());
    ASSERT_NE (ring, nullptr);
    auto* properties = ring->getPropertyObject();
    ASSERT_NE (properties, nullptr);
    // Values known in advance: two properties that offer choices and one, "Smoothing", that has
    // none. They are stored before the editor is made, because its boxes are expected to show them
    // from the start.
    properties->storeProperty ("BufferLength", 4096);
    properties->storeProperty ("NumChannels", 1);
    properties->storeProperty ("Smoothing", "0.7");
    ring->setProperty ("BufferLength", 4096);

    RingBufferPropertyEditor editor (holder, nullptr);
    const auto list = properties->getPropertyList();
    ASSERT_EQ (editor.getNumItems(), list.size());

    // The widths expected below depend on this font size: the width of the name at 13 px plus 80
    // px for the value box. It has to match the font with which the editor measures.
    juce::Font font (13.0f);
    for (int i = 0; i < editor.getNumItems(); ++i)
    {
        auto* item = editor.getItem (i);
        SCOPED_TRACE (item->getPropertyName());
        EXPECT_EQ (item->getPropertyName(), list[i].toString()) << "in the order of the list";
        EXPECT_EQ (item->getWidth(), font.getStringWidth (item->getPropertyName()) + 80);
        EXPECT_EQ (item->getHeight(), 28);
        const auto choices = RingBufferPropertyEditor::getChoicesFor (list[i]);
        EXPECT_EQ (item->getBox().getNumItems(), choices.size());
        EXPECT_NE (dynamic_cast<quor::NodeflowComboBoxLookAndFeel*> (&item->getBox().getLookAndFeel()), nullptr)
            << "the value box is a dark pill";
    }

    // The return type is written out because the lambda returns both a pointer and nullptr, from
    // which no common type can be deduced.
    const auto itemOf = [&] (const juce::String& name) -> RingBufferPropertyEditor::Item* {
        for (int i = 0; i < editor.getNumItems(); ++i)
            if (editor.getItem (i)->getPropertyName() == name)
                return editor.getItem (i);
        return nullptr;
    };

    auto* length = itemOf ("BufferLength");
    ASSERT_NE (length, nullptr);
    // Powers of two: 512 doubled eight times is 131072, which makes nine entries.
    EXPECT_EQ (length->getBox().getNumItems(), 9) << "512 to 131072";
    EXPECT_EQ (length->getBox().getText(), juce::String ("4096"));
    // Ids count from 1, so 512, 1024, 2048, 4096 puts the value at id 4. The choice of id 6
    // further down is then 16384.
    EXPECT_EQ (length->getBox().getSelectedId(), 4);
    auto* channels = itemOf ("NumChannels");
    ASSERT_NE (channels, nullptr);
    EXPECT_EQ (channels->getBox().getNumItems(), 2);
    auto* smoothing = itemOf ("Smoothing");
    ASSERT_NE (smoothing, nullptr);
    EXPECT_EQ (smoothing->getBox().getText(), juce::String ("0.7"));
    // JUCE gives 0 as the selected id when the text belongs to no item.
    EXPECT_EQ (smoothing->getBox().getSelectedId(), 0) << "a value without choices is free text";

    // A choice is written into the slot's tree (one undo step) and reaches the ring buffer.
    length->getBox().setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ ((int) holder->getDataTree()["BufferLength"], 16384);
    EXPECT_EQ ((int) ring->getProperty ("BufferLength"), 16384);
    ASSERT_TRUE (t.network->getUndoManager()->undo());
    // Only the new value is ruled out. The slot's tree may not have held the property before the
    // choice, and a missing one reads as 0.
    EXPECT_NE ((int) holder->getDataTree()["BufferLength"], 16384);

    // A row wider than the editor is cut at its right edge.
    editor.setSize (editor.getRowWidth() - 30, 28);
    auto* last = editor.getItem (editor.getNumItems() - 1);
    EXPECT_EQ (last->getRight(), editor.getWidth());

    // The JSON form: only the properties the edit holds are written; anything but an object changes nothing.
    const auto asObject = getRingBufferPropertiesAsObject (*ring);
    EXPECT_EQ (asObject["Smoothing"].toString(), juce::String ("0.7"));
    // A DynamicObject is reference counted and the var built for the call takes it over, so the
    // pointer must not be used after that call.
    auto* edited = new juce::DynamicObject();
    edited->setProperty ("Smoothing", "0.2");
    applyRingBufferProperties (*ring, juce::var (edited));
    EXPECT_EQ (properties->getProperty ("Smoothing").toString(), juce::String ("0.2"));
    EXPECT_EQ ((int) ring->getProperty ("BufferLength"), (int) asObject["BufferLength"]) << "left out, left as it was";
    // This var is a string that merely looks like JSON. It is not parsed, so "Smoothing" must keep
    // its 0.2.
    applyRingBufferProperties (*ring, juce::var ("{\"Smoothing\": 5}"));
    EXPECT_EQ (properties->getProperty ("Smoothing").toString(), juce::String ("0.2"));

    // A slot whose data is no ring buffer: no items.
    RingBufferPropertyEditor none (nullptr, nullptr);
    EXPECT_EQ (none.getNumItems(), 0);
}

//==============================================================================
TEST (DataEditorTimer, GivesTheContentItsNodesColourAndLaysItOutOncePerZoomChange)
{
    DataHost host;
    DataNetwork t ("core.table", &host);
    // The colour with its alpha is 4281368831, too large for a signed 32-bit int, so it is stored
    // as a 64-bit number. It is set before the box is made, which then takes it for its header.
    t.node()->getValueTree().setProperty ("NodeColour", (juce::int64) 0xff3080ff, nullptr);
    DefaultParameterNodeComponent box (t.node());
    auto* holder = dynamic_cast<editor_base*> (box.getExtraComponent())->getObject();
    ASSERT_NE (holder, nullptr);

    // A second editor on the slot of the box's own one, with a content that counts. The ticks are
    // called by hand below, so the counts do not depend on a running timer.
    counting_table_editor editor (nullptr, holder);
    box.addAndMakeVisible (editor);
    editor.setSize (300, 200);
    auto* content = dynamic_cast<CountingDisplay*> (editor.getEmbeddedEditor());
    ASSERT_NE (content, nullptr);
    ASSERT_EQ (box.getHeader().colour.getARGB(), 0xff3080ffu);

    editor.timerCallback();
    EXPECT_EQ (content->findColour (editor_base::nodeColourId).getARGB(), 0xff3080ffu);
    EXPECT_EQ (editor.getDragger()->findColour (1).getARGB(), 0xff3080ffu);

    // The look-and-feel of a real content finds the same colour through the box.
    complex_ui_laf laf;
    // The content has no colour of this look set, so the search has to go up from the content
    // through the editor to the box.
    EXPECT_EQ (laf.getNodeColour (*content).getARGB(), 0xff3080ffu);

    // Zoom: ticks without a change leave the layout; each change of the zoom product lays out once.
    const int before = content->layouts;
    editor.timerCallback();
    EXPECT_EQ (content->layouts, before);
    // Gives the factor (1.5 + 1.5) / 2 = 1.5 where it was 1, so the first of the two ticks lays
    // out and the second finds nothing new. The uneven scale after it gives (1 + 2) / 2 = 1.5
    // again, and the identity goes back to 1.
    box.setTransform (juce::AffineTransform::scale (1.5f));
    editor.timerCallback();
    editor.timerCallback();
    EXPECT_EQ (content->layouts, before + 1);
    box.setTransform (juce::AffineTransform::scale (1.0f, 2.0f)); // the same (|m00| + |m11|) / 2
    editor.timerCallback();
    EXPECT_EQ (content->layouts, before + 1);
    box.setTransform ({});
    editor.timerCallback();
    EXPECT_EQ (content->layouts, before + 2);
    box.removeChildComponent (&editor);
}

TEST (DataEditorSourceMenu, EditPropertiesOpensTheRingBuffersPropertiesAsEditableJSON)
{
    DataHost host;
    DataNetwork t ("core.peak", &host);
    std::unique_ptr<juce::Component> editor;
    auto* base = t.createDataEditor (editor);
    ASSERT_NE (base, nullptr);
    auto* ring = dynamic_cast<quor::SimpleRingBuffer*> (base->getObject()->getCurrentlyUsedData());
    ASSERT_NE (ring, nullptr);
    // As with the big popup, the choice needs a tile above the editor and must be refused without
    // one.
    EXPECT_FALSE (base->applySourceChoice (editor_base::editPropertiesId)) << "outside a tile there is no popup";

    quor::FloatingTile root (nullptr, nullptr, {});
    root.setSize (1000, 800);
    root.addAndMakeVisible (*editor);
    ASSERT_TRUE (base->applySourceChoice (editor_base::editPropertiesId));
    ASSERT_NE (root.getCurrentPopup(), nullptr);

    quor::JSONEditor* json = nullptr;
    // Searches the popup's tree for the text editor by type, so the test does not depend on how
    // deep the popup nests its content.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        if (auto* j = dynamic_cast<quor::JSONEditor*> (&c))
            json = j;
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (*root.getCurrentPopup());
    ASSERT_NE (json, nullptr);
    EXPECT_TRUE (json->isEditable());
    EXPECT_EQ (json->getWidth(), 500);
    EXPECT_EQ (json->getHeight(), 400);
    // Parsing the text back shows that it is valid JSON. If it were not, the result would be no
    // object and the property checks would fail.
    const auto parsed = juce::JSON::parse (json->getText());
    for (const auto& id : ring->getPropertyIds())
        EXPECT_TRUE (parsed.hasProperty (id)) << id.toString();
    root.showComponentInRootPopup (nullptr, nullptr, {});
    root.removeChildComponent (editor.get());
}

TEST (ComplexDataLookAndFeel, AFilterGraphShowsItsCurveInTheNodeColourAwayFromTheEdge)
{
    quor::FilterDataObject::Ptr filter = new quor::FilterDataObject();
    quor::FilterGraph graph (0);
    graph.setComplexDataUIBase (filter.get());
    // The pointer is kept because the drawing methods are called on it directly, with a path made
    // here in place of the filter's own curve.
    auto* laf = new complex_ui_laf();
    laf->nodeColour = juce::Colour (0xffe04080);
    graph.setSpecialLookAndFeel (laf, true);
    graph.setSize (200, 100);

    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        // The Graphics object ends with this block, so the drawing is complete before pixels are
        // read.
        juce::Graphics g (image);
        laf->drawFilterBackground (g, graph);
        juce::Path p;
        p.startNewSubPath (0.0f, 50.5f); // a pixel row's centre: the 1.5 px stroke covers row 50 fully
        p.lineTo (200.0f, 50.5f);
        laf->drawFilterPath (g, graph, p);
    }
    EXPECT_TRUE (isNearColour (image.getPixelAt (100, 20), juce::Colour (0xff262626), 2)) << "the panel";
    EXPECT_TRUE (isNearColour (image.getPixelAt (0, 20), juce::Colour (0xff060609), 6)) << "the outline";
    // The stroke reaches from 49.75 to 51.25, so the rows 49 and 51 are covered by a quarter only
    // and row 50 alone counts: at most 180 pixels, of which 150 must match.
    EXPECT_GT (countNear (image, { 10, 48, 180, 4 }, juce::Colour (0xffe04080), 30), 150) << "the curve; at its middle "
                                                                                             << image.getPixelAt (100, 50).toString();
    // The path runs from edge to edge, so the two empty columns show that the drawing is cut off
    // there and not that the line was short.
    EXPECT_EQ (countNear (image, { 0, 48, 2, 4 }, juce::Colour (0xffe04080), 30), 0) << "nothing within 2 px of the edge";
}

TEST (DataEditorTimer, AnEditorWhoseNodeWentTicksPaintsAndTakesChoicesWithoutEffect)
{
    // Declared outside the block below, so the data holder stays alive and it is the network with
    // its node that goes.
    DataHost host (1);
    std::unique_ptr<juce::Component> editor;

    {
        DataNetwork t ("core.table", &host);
        editor = t.createEditor();
        ASSERT_NE (editor, nullptr);
        editor->setSize (300, 200);
    }

    auto* e = dynamic_cast<table_editor_with_mod*> (editor.get());
    ASSERT_NE (e, nullptr);
    // The editor does not keep the slot alive; its pointer turns to null when the slot goes. Each
    // of the calls below has to test for that and give the same empty answers as an editor made
    // without a slot.
    EXPECT_EQ (e->getObject(), nullptr) << "the slot went with its node";
    e->timerCallback();
    EXPECT_TRUE (e->getSourceMenuItems().empty());
    EXPECT_FALSE (e->applySourceChoice (2));
    EXPECT_TRUE (e->getOverlayText().isEmpty());
    const auto image = quor::test::paintToImage (*editor);
    EXPECT_TRUE (image.isValid());

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (10000, 10000) })
    {
        editor->setSize (size.x, size.y);
        // A child without width may lie anywhere, as in the 0 x 0 case, so the right edge is
        // checked only for children that have some.
        for (auto* c : editor->getChildren())
            EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0 && (c->getWidth() == 0 || c->getRight() <= size.x))
                << c->getBounds().toString();
    }
}

} // namespace nodeflow::graphtest
