// The processor-connected panel base: connections from the layout JSON, each change one undoable
// step, the title, the content's rules (index panels without an index show nothing), deletion
// of the connected processor, workspace following, the selectors and the siblings of a container.

#include "WidgetTestSupport.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/ModuleListNotifier.h"
#include "core/processors/TreeServices.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace panel_connection_tests
{
using namespace quor;

/** A panel with the title "Waveform" whose content is a named component per index. */
struct WaveformPanel : public PanelWithProcessorConnection
{
    // The index mode is fixed at construction. A panel made without it still keeps an index from
    // its layout: the first test gives such a panel Index 2 and reads 2 back.
    explicit WaveformPanel (FloatingTile* parent, bool withIndex = false) : PanelWithProcessorConnection (parent), indexed (withIndex) {}

    juce::Identifier getPanelTypeId() const override { return "Waveform"; }
    juce::Identifier getProcessorTypeId() const override { return "TestGainFx"; }
    bool usesIndex() const override { return indexed; }

    // Puts the processor id and the index into the component's name, so one text comparison checks
    // both, as in "Sampler1:2". It uses the connected processor without a null check, so it must
    // run only while the panel is connected.
    juce::Component* createContentFor (int index) override
    {
        ++numContentsMade;
        auto* c = new juce::Component();
        c->setName (getConnectedProcessor()->getId() + ":" + juce::String (index));
        return c;
    }

    // Limits the choice to processors of the test effect's type, which is what both processors of
    // the fixture are.
    void listConnectableProcessors (juce::StringArray& ids) override { fillModuleListWithType<test::TestGainFx> (ids); }
    // An entry's position in this list is its index: "First" is 0, "Group/Second" 1 and
    // "Group/Third" 2. The tests rely on there being three.
    void listIndexes (juce::StringArray& list) override { list.addArray ({ "First", "Group/Second", "Group/Third" }); }

    // A test sets undoContextValue before it changes the connection. Undoing that change must hand
    // the same value to restoreUndoContext, which collects what it gets so that the number of
    // calls is checked too.
    juce::var getUndoContext() const override { return undoContextValue; }
    void restoreUndoContext (const juce::var& v) override { restoredContexts.add (v); }
    void onContentChanged() override { ++numContentChanges; }

    // Gives "none" for a panel without content, so a comparison then fails with a readable text
    // and no null pointer is followed.
    juce::String contentName() const { return getContent() != nullptr ? getContent()->getName() : juce::String ("none"); }

    bool indexed = false;
    int numContentsMade = 0;
    int numContentChanges = 0;
    juce::var undoContextValue;
    juce::Array<juce::var> restoredContexts;
};

struct PanelConnection : public ::testing::Test
{
    // Adds the processors in the order in which the selector test expects them. The history is
    // cleared last, so that an undoable step found by a test comes from that test and not from
    // this setup.
    PanelConnection()
    {
        auto* effects = mc.getMainSynthChain()->getEffectChain()->getHandler();
        effects->add (sampler = new test::TestGainFx (&mc, "Sampler1"), nullptr);
        effects->add (other = new test::TestGainFx (&mc, "Other"), nullptr);
        tile = std::make_unique<FloatingTile> (&mc, nullptr, juce::var());
        um().clearUndoHistory();
    }

    // The controller's undo manager for control changes. The panels record their connections here,
    // so tests drive undo and redo through it and not through the panel.
    juce::UndoManager& um() { return *mc.getControlUndoManager(); }

    // Builds a panel and loads the layout the way a stored one is loaded. The tile serves as the
    // parent but is not given the panel as content, so the returned pointer owns it and the panel
    // ends with the test body, before the fixture's tile and controller.
    std::unique_ptr<WaveformPanel> makePanel (const juce::String& json, bool withIndex = false)
    {
        auto p = std::make_unique<WaveformPanel> (tile.get(), withIndex);
        p->setSize (300, 200);
        p->fromDynamicObject (juce::JSON::parse (json));
        return p;
    }

    int numUndoSteps()
    {
        um().beginNewTransaction();
        return um().getUndoDescriptions().size() + (um().canUndo() && um().getUndoDescriptions().isEmpty() ? 1 : 0);
    }

    // Declared first and so destroyed last: the tile and the processors were given its address.
    MainController mc;
    // The fixture does not delete these two; they are handed to the effect chain's handler. A test
    // that has one deleted must also clear its pointer here.
    test::TestGainFx* sampler = nullptr;
    test::TestGainFx* other = nullptr;
    std::unique_ptr<FloatingTile> tile;
};

TEST_F (PanelConnection, ALayoutConnectsAsOneUndoStepAndWritesTheSameValuesBack)
{
    auto panel = makePanel (R"({"Type":"Waveform","ProcessorId":"Sampler1","Index":2})");

    EXPECT_EQ (panel->getConnectedProcessor(), sampler);
    EXPECT_EQ (panel->getSelectedProcessor(), sampler);
    EXPECT_EQ (panel->getCurrentIndex(), 2);
    EXPECT_EQ (panel->contentName(), "Sampler1:2");
    EXPECT_EQ (panel->getDisplayTitle(), "Waveform: Sampler1");
    // The fixture emptied the history, so a step found here was recorded while the layout was
    // loaded.
    EXPECT_TRUE (um().canUndo()) << "the connection is an undoable step";

    const auto written = panel->toDynamicObject();
    EXPECT_EQ (written["ProcessorId"].toString(), "Sampler1");
    EXPECT_EQ ((int) written["Index"], 2);
    EXPECT_FALSE (written.hasProperty ("FollowWorkspace")) << "false is the default";

    // The content takes the whole panel: the connection bar is never shown.
    EXPECT_EQ (panel->getContent()->getBounds(), panel->getLocalBounds());
    EXPECT_FALSE (panel->getProcessorSelector().isVisible());
    EXPECT_FALSE (panel->getIndexSelector().isVisible());
    EXPECT_FALSE (panel->getWorkspaceButton().isVisible());

    // A custom title is shown as it is.
    panel->setTitleText ("Mine");
    // The title was built from type and processor before, so it is refreshed after the new text is
    // set. The custom text then replaces the whole of it, processor name included.
    panel->updateDisplayedTitle();
    EXPECT_EQ (panel->getDisplayTitle(), "Mine");
}

TEST_F (PanelConnection, LayoutsThatNameNothingLeaveThePanelUnconnectedAndWriteNoConnection)
{
    const juce::String longId = juce::String::repeatedString ("x", 10000);

    // The cases are a layout without an id, an unknown id, an id with path characters, a very long
    // id, and values of the wrong type. The elements are spelled out as juce::String because the
    // braced list needs one common type, and the concatenated element already has that one.
    for (const juce::String& json : { juce::String ("{\"Type\":\"Waveform\"}"),
                                     juce::String ("{\"ProcessorId\":\"NoSuchModule\",\"Index\":1}"),
                                     juce::String ("{\"ProcessorId\":\"Sampler1/..\",\"Index\":1}"),
                                     "{\"ProcessorId\":\"" + longId + "\",\"Index\":0}",
                                     juce::String ("{\"ProcessorId\":[1,2],\"Index\":\"two\"}") })
    {
        // Cut to 60 characters, or the case with the long id would put 10000 characters into a
        // failure message.
        SCOPED_TRACE (json.substring (0, 60));
        auto panel = makePanel (json);
        EXPECT_EQ (panel->getConnectedProcessor(), nullptr);
        EXPECT_EQ (panel->getContent(), nullptr);
        EXPECT_EQ (panel->getDisplayTitle(), "Waveform");

        // An id that matched no processor is not kept for later: the layout written back lacks it,
        // and lacks the index that came with it.
        const auto written = panel->toDynamicObject();
        EXPECT_FALSE (written.hasProperty ("ProcessorId"));
        EXPECT_FALSE (written.hasProperty ("Index"));
        EXPECT_FALSE (written.hasProperty ("FollowWorkspace"));
    }

    // Indexes outside every list: the panel connects without an index.
    for (const char* json : { R"({"ProcessorId":"Sampler1","Index":-5})", R"({"ProcessorId":"Sampler1","Index":1e9})",
                              R"({"ProcessorId":"Sampler1","Index":"NaN"})" })
    {
        SCOPED_TRACE (json);
        // Index mode is on, so the value is held against the list of three: -5 lies below it, 1e9
        // beyond it, and the text "NaN" is no number. Each ends as -1, the value for no index,
        // while the connection to the processor stands.
        auto panel = makePanel (json, true);
        EXPECT_EQ (panel->getConnectedProcessor(), sampler);
        EXPECT_EQ (panel->getCurrentIndex(), -1);
        EXPECT_EQ (panel->getContent(), nullptr) << "an index panel without an index shows nothing";
    }
}

TEST_F (PanelConnection, ConnectionChangesUndoAndRedoWithTheirContext)
{
    auto panel = makePanel (R"({"ProcessorId":"Sampler1","Index":0})");
    // JUCE gathers actions into one transaction until a new one begins. Without this line the undo
    // below could take back the layout's own connection together with the change to Other.
    um().beginNewTransaction();

    panel->undoContextValue = "before the change";
    panel->connectWithUndo (other, 1);
    EXPECT_EQ (panel->contentName(), "Other:1");
    EXPECT_EQ (panel->getDisplayTitle(), "Waveform: Other");

    ASSERT_TRUE (um().undo());
    EXPECT_EQ (panel->getConnectedProcessor(), sampler);
    EXPECT_EQ (panel->getCurrentIndex(), 0);
    EXPECT_EQ (panel->contentName(), "Sampler1:0");
    // Exactly one entry: the undo restored the context once, and loading the layout restored none.
    EXPECT_EQ (panel->restoredContexts, juce::Array<juce::var> ({ "before the change" }));

    ASSERT_TRUE (um().redo());
    EXPECT_EQ (panel->contentName(), "Other:1");

    // A change made while the undo manager undoes is performed, not recorded again.
    um().beginNewTransaction();
    // Its perform does nothing and its undo changes the connection, which puts a connectWithUndo
    // call inside a running undo. JUCE accepts no new action at that moment, so the panel has to
    // make the change directly.
    struct Nested : public juce::UndoableAction
    {
        Nested (WaveformPanel& p, Processor* target) : panel (p), processor (target) {}
        bool perform() override { return true; }
        bool undo() override { panel.connectWithUndo (processor, 2); return true; }
        WaveformPanel& panel;
        Processor* processor;
    };
    // The undo manager takes ownership of the action. The panel shows "Other:1" after the redo, so
    // "Sampler1:2" below can come only from the nested call.
    um().perform (new Nested (*panel, sampler));
    um().beginNewTransaction();
    const int before = um().getUndoDescriptions().size();
    ASSERT_TRUE (um().undo());
    EXPECT_EQ (panel->contentName(), "Sampler1:2");
    // The undo itself takes one step off the list, so the count may fall but must not grow.
    EXPECT_LE (um().getUndoDescriptions().size(), before) << "nothing recorded while undoing";

    // The first connection of an unconnected panel cannot be undone (no previous processor).
    auto fresh = makePanel ("{}");
    um().clearUndoHistory();
    // The history was just cleared, so this connection is the step the undo below meets, and not
    // one left by the panel above.
    fresh->connectWithUndo (sampler, 0);
    EXPECT_EQ (fresh->contentName(), "Sampler1:0");
    um().beginNewTransaction();
    um().undo();
    EXPECT_EQ (fresh->getConnectedProcessor(), sampler) << "the refused undo changed nothing";
}

TEST_F (PanelConnection, DeletingTheConnectedProcessorDisconnectsWithoutAnIndex)
{
    auto panel = makePanel (R"({"ProcessorId":"Other","Index":1})", true);
    ASSERT_EQ (panel->contentName(), "Other:1");

    // As the module tree removes one: out of the chain now, told and deleted on the message
    // thread by the module-list notifier.
    mc.getMainSynthChain()->getEffectChain()->getHandler()->remove (other, false);
    // Called after the processor has left the chain. From here the pointer must not be used,
    // because the deletion happens later, while messages are pumped.
    tree_services::processorRemoved (other);
    other = nullptr;
    // Pumps messages until no deletion is pending, for 5 seconds at most. It asserts, since the
    // checks below mean nothing before the processor is gone.
    ASSERT_TRUE (test::pumpUntil ([&] { return ModuleListNotifier::getNumPendingDeletions() == 0; }, 5000));

    EXPECT_EQ (panel->getConnectedProcessor(), nullptr);
    EXPECT_EQ (panel->getContent(), nullptr);
    EXPECT_EQ (panel->getCurrentIndex(), -1);
    EXPECT_EQ (panel->getDisplayTitle(), "Waveform");
    EXPECT_FALSE (panel->toDynamicObject().hasProperty ("ProcessorId"));

    um().beginNewTransaction();
    // The history may still hold the step that connected the deleted processor. Undoing it must
    // neither reach for that object nor connect the panel again.
    um().undo();
    EXPECT_EQ (panel->getConnectedProcessor(), nullptr) << "the processor is gone: its connection cannot come back";
}

TEST_F (PanelConnection, SelectorsListTheProcessorsAndIndexesAndConnect)
{
    auto panel = makePanel (R"({"ProcessorId":"Sampler1","Index":1})", true);
    auto& processors = panel->getProcessorSelector();
    auto& indexes = panel->getIndexSelector();

    // Joins each text with its item id, so one comparison covers the order, the names and the ids.
    // Ids start at 1 because a JUCE combo box uses 0 for no selection.
    juce::StringArray items;
    for (int i = 0; i < processors.getNumItems(); ++i)
        items.add (processors.getItemText (i) + "=" + juce::String (processors.getItemId (i)));

    EXPECT_EQ (items.joinIntoString (" "), "Disconnect=1 Sampler1=2 Other=3");
    EXPECT_EQ (processors.getText(), "Sampler1");
    // An item's id is its index plus 2, because id 1 stands for no index: index 0 is id 2, index 1
    // is id 3 and index 2 is id 4. That extra entry also makes four items out of three indexes.
    EXPECT_EQ (indexes.getSelectedId(), 3) << "index 1 is item id 3";
    EXPECT_EQ (indexes.getNumItems(), 4);

    // Another processor starts at index 0 of an index panel.
    processors.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (panel->contentName(), "Other:0");

    // Id 4 less 2 is index 2. The synchronous notification runs the selector's listeners before
    // the call returns, so the content can be checked on the next line.
    indexes.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (panel->contentName(), "Other:2");

    indexes.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (panel->getCurrentIndex(), -1);
    EXPECT_EQ (panel->getContent(), nullptr);

    processors.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (panel->getConnectedProcessor(), nullptr);
    EXPECT_EQ (panel->getDisplayTitle(), "Waveform");

    // A processor added later reaches the selector with the controller's list notification.
    auto* effects = mc.getMainSynthChain()->getEffectChain()->getHandler();
    auto* third = new test::TestGainFx (&mc, "Third");
    effects->add (third, nullptr);
    mc.getProcessorChangeHandler().sendProcessorChangeMessage (third, ProcessorChangeHandler::treeChanged, true);
    // The panel was disconnected just above, yet its selector still follows the module list:
    // Disconnect, Sampler1, Other and now Third.
    EXPECT_EQ (processors.getNumItems(), 4);
    EXPECT_EQ (processors.getItemText (3), "Third");
}

TEST_F (PanelConnection, WorkspaceFollowingTravelsWithTheLayout)
{
    auto panel = makePanel (R"({"ProcessorId":"Sampler1","FollowWorkspace":true})");
    EXPECT_TRUE (panel->getWorkspaceButton().getToggleState());
    // Following holds for the panel's own processor type alone, so another type is refused even
    // while the button is on.
    EXPECT_TRUE (panel->isFollowingWorkspace ("TestGainFx"));
    EXPECT_FALSE (panel->isFollowingWorkspace ("AnalyserEffect"));
    EXPECT_TRUE ((bool) panel->toDynamicObject()["FollowWorkspace"]);

    // Loads a second layout into the same panel, which shows that a stored false switches
    // following off and does not leave the old state.
    panel->fromDynamicObject (juce::JSON::parse (R"({"ProcessorId":"Sampler1","FollowWorkspace":false})"));
    EXPECT_FALSE (panel->isFollowingWorkspace ("TestGainFx"));
    EXPECT_EQ (panel->getWorkspaceButton().getTooltip(), "Enables updating the content when a workspace button is clicked in the patch browser");
}

TEST_F (PanelConnection, PropagationConnectsTheSiblingsOfTheSameTypeKeepingTheirIndexes)
{
    FloatingTile root (&mc, nullptr, juce::JSON::parse (R"({"Type":"HorizontalTile","Content":[{"Type":"Empty"},{"Type":"Empty"},{"Type":"Empty"}]})"));
    auto* container = dynamic_cast<FloatingTileContainer*> (root.getCurrentFloatingPanel());
    ASSERT_NE (container, nullptr);
    ASSERT_EQ (container->getNumTiles(), 3);

    // Each panel gets as its parent the tile that later receives it as content. The tiles are
    // given the raw pointers, so the test deletes none of them.
    auto* source = new WaveformPanel (container->getTile (0), true);
    auto* sibling = new WaveformPanel (container->getTile (1), true);

    // Differs from the other panels in its processor type alone, so its staying unconnected shows
    // that propagation selects by type.
    struct OtherType : public WaveformPanel
    {
        using WaveformPanel::WaveformPanel;
        juce::Identifier getProcessorTypeId() const override { return "Unrelated"; }
    };

    auto* unrelated = new OtherType (container->getTile (2), true);
    container->getTile (0)->setNewContent (source);
    container->getTile (1)->setNewContent (sibling);
    container->getTile (2)->setNewContent (unrelated);

    // The two panels start with different processors and different indexes. After propagation
    // "Other:2" can arise only if the processor came from the source and the index stayed the
    // sibling's own.
    sibling->connectWithUndo (sampler, 2);
    source->connectWithUndo (other, 1);
    source->propagateToSiblings ("TestGainFx");

    EXPECT_EQ (sibling->contentName(), "Other:2") << "keeps its own index";
    EXPECT_EQ (unrelated->getConnectedProcessor(), nullptr);

    // A sibling without an index gets index 0.
    auto* third = new WaveformPanel (container->getTile (2), true);
    // Takes the place of the unrelated panel in the third tile, whose pointer is not used from
    // here on. The new panel has never been connected, so it has no index to keep.
    container->getTile (2)->setNewContent (third);
    source->propagateToSiblings ("TestGainFx");
    EXPECT_EQ (third->contentName(), "Other:0");
}

} // namespace panel_connection_tests
