// The node data editors: the editor of one data holder (its size, button, embedded
// component and asynchronous rebuild) and the editor part of hosted compiled nodes.

#include "NetworkTestFixture.h"

#include "core/main_controller/MainController.h"
#include "node_network/editors/DataEditors.h"
#include "node_network/editors/OpaqueDataEditor.h"
#include "node_network/nodes/InterpretedNode.h"
#include "node_network/routing/RoutingFactory.h"
#include "quor_test/MessagePump.h"
#include "tools/complex_data/ModPlotter.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;
using namespace nodeflow::data::ui::pimpl;

namespace dataeditor_test
{
using DataType = sigex::ExternalData::DataType;

/** Waits until every message posted before this call has been delivered. */
void deliverPostedMessages()
{
    // The flag is shared with the posted lambda, so it stays valid even when the wait gives up and
    // this function returns before the message arrives.
    auto done = std::make_shared<std::atomic<bool>> (false);
    // Messages are delivered in posting order, so once this one sets the flag, a rebuild posted
    // earlier has already run.
    juce::MessageManager::callAsync ([done] { done->store (true); });
    // A failed ASSERT leaves only this helper: the calling test is marked as failed but goes on
    // with its next line.
    ASSERT_TRUE (quor::test::pumpUntil ([done] { return done->load(); }));
}

/** A holder that serves nothing until a test binds an object. */
struct EmptyHolder : public data::pimpl::dynamic_base
{
    // The holder announces the table type on slot 0, yet bind takes whatever object a test passes,
    // so a slider pack can be offered to a table editor.
    explicit EmptyHolder (data::base& target) : dynamic_base (target, (int) DataType::Table, 0) {}

    // With no embedded object to fall back on, an editor can be built on this holder before there
    // is data.
    quor::ComplexDataUIBase* getInternalData() const override { return nullptr; }
    // Binds directly, with no node, index or initialise call. The holder does not keep the object
    // alive, so a test must hold its own reference for as long as the object is to count as data.
    void assign (quor::ComplexDataUIBase* object) { bind (object); }
};

/** A display whose size is its own. */
struct FixedDisplay : public quor::ComplexDataEditorComponent,
                      public quor::ComponentWithDefinedSize
{
    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 300, 80 }; }
};

using fixed_display_editor = editorT<data::dynamic::displaybuffer, quor::SimpleRingBuffer, FixedDisplay, false>;

/** A network host with one table (slot 0). */
struct TableHost : public sigex::ExternalDataHolder
{
    TableHost() { tables.add (new quor::SampleLookupTable()); }

    // Types other than the table report 0, in line with the null that their getters return.
    int getNumDataObjects (int type) const override { return type == (int) DataType::Table ? tables.size() : 0; }
    quor::Table* getTable (int i) override { return tables[i].get(); }
    quor::SliderPackData* getSliderPack (int) override { return nullptr; }
    quor::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    quor::FilterDataObject* getFilterData (int) override { return nullptr; }
    quor::SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }

    juce::ReferenceCountedArray<quor::SampleLookupTable> tables;
};

// Gives each test a network with one gain node "g", a host with one table, and an updater for the
// editors. Members are destroyed in reverse order, so the host, whose address the network is
// given, outlives it.
struct DataEditors : public ::testing::Test
{
    DataEditors()
    {
        holder = std::make_unique<Holder> (&mc);
        network = new DspNetwork (*holder, makeNetworkTree ("net", { makeGainTree ("g", 1.0) }), false, &host);
    }

    ~DataEditors() override
    {
        // The network was constructed on *holder, so its reference is dropped before the holder
        // goes.
        network = nullptr;
        holder.reset();
    }

    // Creates a holder for slot 0 and ties it to node "g"; the caller owns it. Initialising writes
    // the slot's element into the node's tree, so slotTree has something to find for a type only
    // after this has run.
    std::unique_ptr<data::pimpl::dynamic_base> makeHolder (DataType type)
    {
        auto h = data::createDataHolder (target, (int) type, 0);
        h->initialise (network->getNodeWithId ("g"));
        return h;
    }

    // Walks from the node's tree to the list of the type and takes its first element. A ValueTree
    // is a handle to shared data, so a property set on the returned value reaches the holder.
    juce::ValueTree slotTree (DataType type)
    {
        return network->getNodeWithId ("g")->getValueTree().getChildWithName (PropertyIds::ComplexData)
                      .getChildWithName (sigex::ExternalData::getDataTypeName (type, true)).getChild (0);
    }

    quor::MainController mc;
    TableHost host;
    std::unique_ptr<Holder> holder;
    DspNetwork::Ptr network;
    // Holders take this by reference; they are locals of the tests and so are destroyed before it.
    data::base target;
    quor::PooledUIUpdater updater;
};
} // namespace dataeditor_test

using namespace dataeditor_test;

// Takes one editor through three states: no data, a table bound later, and destruction with a
// rebuild still pending. Binding works in two halves: the data pointer changes during the call,
// the component only when the posted message runs.
TEST_F (DataEditors, WithoutDataTheEditorIsTheButtonAloneUntilATableArrivesAndOneRebuildEmbedsIt)
{
    EmptyHolder empty (target);
    auto editor = std::make_unique<table_editor> (&updater, &empty);

    EXPECT_EQ (editor->getWidth(), 512);
    EXPECT_EQ (editor->getHeight(), 130);
    EXPECT_EQ (editor->getEmbeddedEditor(), nullptr);
    EXPECT_EQ (editor->getNumChildComponents(), 1) << "the source button only";
    EXPECT_TRUE (editor->getSourceToggle().getName().isEmpty()) << "no data, no type name";

    quor::ComplexDataUIBase::Ptr table = new quor::SampleLookupTable();
    empty.assign (table.get());
    EXPECT_EQ (editor->getCurrentData(), table.get()) << "the new object is taken at once";
    EXPECT_EQ (editor->getEmbeddedEditor(), nullptr) << "the rebuild waits for the message loop";

    deliverPostedMessages();
    auto* embedded = dynamic_cast<quor::TableEditor*> (editor->getEmbeddedEditor());
    ASSERT_NE (embedded, nullptr);
    EXPECT_EQ (embedded->getEditedTable(), table.get());
    EXPECT_EQ (embedded->getParentComponent(), editor.get());
    EXPECT_TRUE (embedded->isVisible());
    EXPECT_NE (dynamic_cast<default_content_laf*> (&embedded->getLookAndFeel()), nullptr) << "no look-and-feel registered: the plain one";
    EXPECT_FALSE (embedded->getBounds().isEmpty()) << "laid out again";
    EXPECT_EQ (table->getUpdater().getGlobalUIUpdater(), &updater) << "a data object without an updater gets the editor's";

    // One notification, one rebuild: more messages leave the component in place.
    deliverPostedMessages();
    // The same pointer means that the component was neither replaced nor removed by the second
    // round of messages.
    EXPECT_EQ (editor->getEmbeddedEditor(), embedded);

    // A rebuild posted for an editor that is gone by then does nothing.
    quor::ComplexDataUIBase::Ptr second = new quor::SampleLookupTable();
    // The order matters: assigning posts the rebuild while the editor still exists, so the message
    // is in the queue when its receiver is destroyed.
    empty.assign (second.get());
    editor.reset();
    deliverPostedMessages();
    // The first table had its updater once its rebuild was through, so null here shows that
    // nothing was set up for the second.
    EXPECT_EQ (second->getUpdater().getGlobalUIUpdater(), nullptr);
}

TEST_F (DataEditors, ARebuildWhoseDataWentKeepsTheEditorAsItIs)
{
    EmptyHolder empty (target);
    quor::ComplexDataUIBase::Ptr first = new quor::SampleLookupTable();
    empty.assign (first.get());
    // The data is bound before construction, so the component exists at once and no message has to
    // be awaited.
    table_editor editor (&updater, &empty);
    auto* embedded = editor.getEmbeddedEditor();
    ASSERT_NE (embedded, nullptr);

    {
        // This Ptr is the only owning reference, so the table is destroyed at the closing brace
        // while the rebuild it caused is still queued.
        quor::ComplexDataUIBase::Ptr passing = new quor::SampleLookupTable();
        empty.assign (passing.get());
    } // gone before the rebuild runs

    deliverPostedMessages();
    // The component and the current data can disagree: the table editor made for the first object
    // stays while the data already reads null.
    EXPECT_EQ (editor.getEmbeddedEditor(), embedded);
    EXPECT_EQ (editor.getCurrentData(), nullptr);

    // A data object of another kind counts as none.
    quor::ComplexDataUIBase::Ptr pack = new quor::SliderPackData();
    empty.assign (pack.get());
    deliverPostedMessages();
    EXPECT_EQ (editor.getEmbeddedEditor(), embedded);
}

TEST_F (DataEditors, TheFirstEditorOfADataObjectGivesItsUpdaterAndTheSecondLeavesIt)
{
    EmptyHolder tableHolder (target);
    quor::ComplexDataUIBase::Ptr table = new quor::SampleLookupTable();
    tableHolder.assign (table.get());
    // Without this precondition, the check below could not tell that the first editor supplied the
    // updater.
    ASSERT_EQ (table->getUpdater().getGlobalUIUpdater(), nullptr);

    // Two different updaters are needed to see whose was kept. This one is declared before the
    // editor that uses it and so outlives it.
    quor::PooledUIUpdater other;
    table_editor first (&updater, &tableHolder);
    table_editor_with_mod second (&other, &tableHolder);

    EXPECT_EQ (table->getUpdater().getGlobalUIUpdater(), &updater);
    // Of the two editor types used here, the one with modulation makes a dragger, as its own
    // child.
    EXPECT_EQ (first.getDragger(), nullptr);
    ASSERT_NE (second.getDragger(), nullptr);
    EXPECT_EQ (second.getDragger()->getParentComponent(), &second);
}

TEST_F (DataEditors, TheButtonIsNamedAfterTheDataTypeAndLitForAnExternalSlot)
{
    // The display buffer's editor is the modulation plotter, which has a size of its own.
    const struct { DataType type; const char* name; int width; } kinds[] = {
        { DataType::Table, "table", 512 },     { DataType::SliderPack, "sliderpack", 512 }, { DataType::AudioFile, "audiofile", 512 },
        { DataType::FilterCoefficients, "filter", 512 }, { DataType::DisplayBuffer, "displaybuffer", 256 },
    };

    for (const auto& k : kinds)
    {
        // The holder is declared before the editor, so the editor, which was given a plain pointer
        // to it, is destroyed first.
        auto h = makeHolder (k.type);
        // The editor class is chosen from the holder's data type, and the returned component
        // belongs to the caller.
        std::unique_ptr<juce::Component> editor (createEditorForHolder (h.get(), &updater, false));
        ASSERT_NE (editor, nullptr) << k.name;

        // The button is looked up as child 0, so an editor that adds another component ahead of it
        // fails here.
        auto* button = dynamic_cast<juce::Button*> (editor->getChildComponent (0));
        ASSERT_NE (button, nullptr) << k.name;
        EXPECT_EQ (button->getName(), juce::String (k.name));
        // A fresh slot has index -1, which selects the embedded object and leaves the button off.
        EXPECT_FALSE (button->getToggleState()) << k.name << ": embedded data";
        EXPECT_EQ (editor->getWidth(), k.width) << k.name;
    }

    // Type 6 has a text although the loop above builds no editor for it; 5 and -1 have none and
    // give an empty string.
    EXPECT_EQ (editor_base::getDataTypeText (6), juce::String ("ConstantLookup"));
    EXPECT_TRUE (editor_base::getDataTypeText (5).isEmpty());
    EXPECT_TRUE (editor_base::getDataTypeText (-1).isEmpty());

    // The node's slot switches to the host's table: the rebuild lights the button.
    auto h = makeHolder (DataType::Table);
    table_editor editor (&updater, h.get());
    // Index 0 names the host's only table. The holder rebinds inside setProperty, so the next line
    // can check it before messages are pumped, while the button has to wait for the rebuild.
    slotTree (DataType::Table).setProperty ("Index", 0, nullptr);
    ASSERT_EQ (h->getCurrentlyUsedData(), host.tables[0].get());
    deliverPostedMessages();
    EXPECT_TRUE (editor.getSourceToggle().getToggleState());
    EXPECT_EQ (dynamic_cast<quor::TableEditor*> (editor.getEmbeddedEditor())->getEditedTable(), host.tables[0].get());
}

TEST_F (DataEditors, AComponentOfItsOwnSizeSizesTheEditor)
{
    auto h = makeHolder (DataType::DisplayBuffer);
    // FixedDisplay defines its own size, so the editor takes its 300 x 80 in place of the 512 x
    // 130 seen without a component.
    fixed_display_editor fixed (&updater, h.get());
    EXPECT_EQ (fixed.getWidth(), 300);
    EXPECT_EQ (fixed.getHeight(), 80);
    ASSERT_NE (dynamic_cast<FixedDisplay*> (fixed.getEmbeddedEditor()), nullptr);

    // The ring buffer's plain property object makes the modulation plotter, of its own size.
    displaybuffer_editor plain (&updater, h.get());
    EXPECT_NE (dynamic_cast<quor::ModPlotter*> (plain.getEmbeddedEditor()), nullptr);
    EXPECT_EQ (plain.getWidth(), 256);
    EXPECT_EQ (plain.getHeight(), 80);
}

TEST_F (DataEditors, ANotificationFromAnotherThreadRebuildsOnTheMessageThread)
{
    EmptyHolder empty (target);
    table_editor editor (&updater, &empty);
    quor::ComplexDataUIBase::Ptr table = new quor::SampleLookupTable();

    // Binding may happen on any thread, but components belong to the message thread, so this call
    // may only post the rebuild.
    std::thread other ([&] { empty.assign (table.get()); });
    // After the join the bind is complete, and this thread has not pumped yet, so the null check
    // below does not depend on timing.
    other.join();
    EXPECT_EQ (editor.getEmbeddedEditor(), nullptr);

    deliverPostedMessages();
    EXPECT_EQ (editor.getCurrentData(), table.get());
    ASSERT_NE (editor.getEmbeddedEditor(), nullptr);
}

//==============================================================================
namespace dataeditor_test
{
/** A compiled-node stand-in that takes any data. */
struct DataNode : public mothernode
{
    static juce::String getDescription() { return {}; }
    void prepare (PlaybackSpecs) {}
    void reset() {}
    void process (ProcessBlockData&) {}
    // Data is accepted and dropped. The number of slots comes from the counts that the test writes
    // into the opaque node.
    void setExternalData (const sigex::ExternalData&, int) {}
};
} // namespace dataeditor_test

// Each call of setOpaqueDataEditor reads the node's current data counts, refills the slot and sets
// what createExtraComponent will build, so the test changes the counts, calls it again and then
// asks for a new component.
TEST_F (DataEditors, ACompiledNodesEditorFollowsItsDataAndModulationOutput)
{
    auto* node = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<DataNode> (network.get(), makeNodeTree ("test.data", "d")));
    ASSERT_NE (node, nullptr);
    // createNode returns a plain pointer, and from here on the test owns the node.
    std::unique_ptr<NodeBase> owner (node);
    auto& opaque = node->getOpaqueNode();
    std::unique_ptr<OpaqueNodeDataHolder> slot;

    // No data, no modulation output: no editor.
    node->setExtraComponentCreator (nullptr);
    EXPECT_EQ (setOpaqueDataEditor (*node, opaque, slot, false), nullptr);
    EXPECT_EQ (node->createExtraComponent(), nullptr);

    // No data with a modulation output: the bare drag source, 256 x 32.
    EXPECT_EQ (setOpaqueDataEditor (*node, opaque, slot, true), nullptr);
    // The null return above only means that there is no data holder; the creator is still set and
    // builds the drag source.
    std::unique_ptr<juce::Component> dragger (node->createExtraComponent());
    ASSERT_NE (dynamic_cast<ModulationSourceBaseComponent*> (dragger.get()), nullptr);
    EXPECT_EQ (dragger->getWidth(), 256);
    EXPECT_EQ (dragger->getHeight(), 32);

    // Two tables and an audio file: the audio file is the third object of the list.
    opaque.numDataObjects[(int) DataType::Table] = 2;
    opaque.numDataObjects[(int) DataType::AudioFile] = 1;
    auto* data = setOpaqueDataEditor (*node, opaque, slot, true);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data, slot.get());
    // The absolute index counts the objects of the types before this one: two tables at 0 and 1
    // and no slider packs, so the first audio file is 0 + 2 = 2.
    EXPECT_EQ (data->getAbsoluteIndex ((int) DataType::AudioFile, 0), 2);
    EXPECT_EQ (data->getAbsoluteIndex ((int) DataType::Table, 1), 1);
    EXPECT_EQ (data->getDataHolderAt (2), data->getDataHolder ((int) DataType::AudioFile, 0));

    std::unique_ptr<juce::Component> component (node->createExtraComponent());
    auto* editor = dynamic_cast<OpaqueNodeDataHolder::Editor*> (component.get());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getNumDataEditors(), 3);
    EXPECT_NE (dynamic_cast<table_editor*> (editor->getDataEditor (1)), nullptr);
    auto* audio = dynamic_cast<audiofile_editor*> (editor->getDataEditor (2));
    ASSERT_NE (audio, nullptr);
    EXPECT_NE (dynamic_cast<quor::XYZMultiChannelAudioBufferEditor*> (audio->getEmbeddedEditor()), nullptr);
    EXPECT_NE (editor->getDragger(), nullptr);
    // Three: stacked at the widest, the drag source after a 10 gap.
    EXPECT_EQ (editor->getHeight(), 3 * 130 + 10 + 28);
    // A changed size makes the component lay itself out again; the height is passed on unchanged
    // so that only the width differs.
    editor->setSize (500, editor->getHeight());
    EXPECT_EQ (editor->getDataEditor (1)->getBounds(), juce::Rectangle<int> (0, 130, 500, 130)) << "restacked at the full width";
    // Three rows of 130 end at 390, and the gap of 10 puts the drag source at 400.
    EXPECT_EQ (editor->getDragger()->getBounds(), juce::Rectangle<int> (0, 400, 500, 28));

    // Two slots: side by side, 440 wide, one row as high as the taller.
    opaque.numDataObjects[(int) DataType::AudioFile] = 0;
    // With the audio file count back at 0, two tables remain, and false leaves out the drag
    // source.
    setOpaqueDataEditor (*node, opaque, slot, false);
    std::unique_ptr<juce::Component> pair (node->createExtraComponent());
    auto* two = dynamic_cast<OpaqueNodeDataHolder::Editor*> (pair.get());
    ASSERT_NE (two, nullptr);
    ASSERT_EQ (two->getNumDataEditors(), 2);
    EXPECT_EQ (two->getWidth(), 440);
    EXPECT_EQ (two->getHeight(), 130);
    // The size has not changed, so the layout is asked for directly; each editor gets half of 440,
    // which is 220.
    two->resized();
    EXPECT_EQ (two->getDataEditor (0)->getBounds(), juce::Rectangle<int> (0, 0, 220, 130));
    EXPECT_EQ (two->getDataEditor (1)->getBounds(), juce::Rectangle<int> (220, 0, 220, 130));
    EXPECT_EQ (two->getDragger(), nullptr);

    // The holder is released while component and pair still own their editors, so those editors
    // are destroyed after it.
    slot.reset();
}

TEST_F (DataEditors, TheEventDataReaderShowsTheDragSourceOfItsOutput)
{
    routing::Factory factory (network.get());
    // The factory hands over a plain pointer, which the test takes into its own owner below.
    auto* reader = factory.createNode (makeNodeTree ("routing.event_data_reader", "reader"), false);
    ASSERT_NE (reader, nullptr);
    std::unique_ptr<NodeBase> owner (reader);

    auto* wrapper = dynamic_cast<WrapperNode*> (reader);
    ASSERT_NE (wrapper, nullptr);
    // No creator is set by this test: the node from the factory already brings one, and it yields
    // the drag source itself, not an editor around it.
    std::unique_ptr<juce::Component> component (wrapper->createExtraComponent());
    EXPECT_NE (dynamic_cast<ModulationSourceBaseComponent*> (component.get()), nullptr);
}
