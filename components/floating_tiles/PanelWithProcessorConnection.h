#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/look_and_feel/PathFactory.h"
#include "components/widgets/IndexComboBox.h"
#include "core/main_controller/ProcessorChangeHandler.h"
#include "core/processors/Processor.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "scripting_base/debug/DoubleClickSelection.h"

#include <memory>

namespace quor
{

/** The base of panels that show one processor of the module tree, or one indexed element of
    it: the content component the derived panel builds for the connected processor and index.

    Properties 7 "ProcessorId" (text, default empty), 8 "Index" (default -1) and
    9 "FollowWorkspace" (default false) follow the seven common ones. Restoring reads the
    common ones first (so the content sees the panel's colours), then looks the processor up
    by id under the main synth chain and connects it with the index.

    Every connection change is one undoable action of the main controller's control undo
    manager (`ProcessorConnection`); changes made while that manager undoes or redoes are
    performed at once and not recorded again. The panel listens to the connected processor's
    deletion and disconnects (through the same action) before the processor goes, and to the
    controller's processor-list changes, which refill the processor selector.

    The connection bar (processor selector, index selector, workspace button) is built but
    never shown: the content takes the whole panel; connections come from the layout JSON and
    from code. A watch-table double-click inside the panel selects no script component
    (DoubleClickSelectionBarrier).

    Message thread only.
*/
class PanelWithProcessorConnection : public juce::Component,
                                     public FloatingTileContent,
                                     public Processor::DeleteListener,
                                     public ProcessorChangeHandler::Listener,
                                     public DoubleClickSelectionBarrier,
                                     private juce::ComboBox::Listener,
                                     private juce::Button::Listener
{
public:
    enum SpecialPanelIds
    {
        ProcessorId = FloatingTileContent::numPropertyIds,
        Index,
        FollowWorkspace,
        numSpecialPanelIds
    };

    /** The key of a style-data property (default true) a panel may read when it paints. */
    static const juce::Identifier showConnectionBar;

    /** The panel's icon factory: the one shape "workspace". */
    struct Factory : public PathFactory
    {
        juce::Path createPath (const juce::String& id) override;
    };

    /** One connection change: the panel, the previous and the new processor and index, and
        the panel's undo context. Undo refuses (returns false) when the panel is gone or the
        previous state had no processor or one that no longer exists. */
    class ProcessorConnection : public juce::UndoableAction
    {
    public:
        ProcessorConnection (PanelWithProcessorConnection* panel, Processor* newProcessor, int newIndex, const juce::var& undoContext);

        bool perform() override;
        bool undo() override;

    private:
        juce::Component::SafePointer<PanelWithProcessorConnection> panel;
        juce::WeakReference<Processor> oldProcessor;
        juce::WeakReference<Processor> newProcessor;
        int oldIndex = -1;
        int newIndex = -1;
        juce::var undoContext;
    };

    explicit PanelWithProcessorConnection (FloatingTile* parent);
    ~PanelWithProcessorConnection() override;

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;
    bool wantsTitleBar() const override { return ! hideTitle; }

    //==============================================================================
    /** Connects the panel to a processor (null: none) and index as one undoable action;
        nothing while a connection change runs. */
    void connectWithUndo (Processor* p, int index);

    /** Moves the delete listener and sets the connected and the selected processor; the
        content is not rebuilt. */
    void setConnectedProcessor (Processor* p);

    /** Updates the selectors, recreates the content and updates the title. */
    void rebuildContent();

    void rebuildProcessorSelector();
    void rebuildIndexSelector();
    void updateDisplayedTitle();

    /** Connects the other panels of the type near this one (in the tile that holds this
        panel's container) to this panel's processor, each keeping its index (at least 0). */
    void propagateToSiblings (const juce::Identifier& typeId);

    Processor* getConnectedProcessor() const noexcept { return connectedProcessor.get(); }
    Processor* getSelectedProcessor() const noexcept { return selectedProcessor.get(); }
    int getCurrentIndex() const noexcept { return currentIndex; }
    juce::Component* getContent() const noexcept { return content.get(); }

    juce::ComboBox& getProcessorSelector() noexcept { return processorSelector; }
    IndexComboBox& getIndexSelector() noexcept { return indexSelector; }
    QuorShapeButton& getWorkspaceButton() noexcept { return workspaceButton; }

    void paint (juce::Graphics&) override {}
    void resized() override;

    void processorDeleted (Processor* deletedProcessor) override;
    void updateChildEditorList (bool) override {}
    void processorListChanged (Processor*, ProcessorChangeHandler::EventType) override { rebuildProcessorSelector(); }

    //==============================================================================
    /** Called first when either selector changes. */
    virtual void selectorChanged (juce::ComboBox*) {}

    /** The processor type id this panel connects to ("unsupported" by default). */
    virtual juce::Identifier getProcessorTypeId() const { return "unsupported"; }

    /** A value a connection's undo action keeps and hands back on undo. */
    virtual juce::var getUndoContext() const { return {}; }
    virtual void restoreUndoContext (const juce::var&) {}

    /** A new content component for the connected processor and index (the caller owns it),
        or null for none. */
    virtual juce::Component* createContentFor (int index) = 0;

    /** Called at the end of every content rebuild. */
    virtual void onContentChanged() {}

    /** The ids of the processors the processor selector offers, in tree order. */
    virtual void listConnectableProcessors (juce::StringArray& ids) = 0;

    /** The entries of the index selector ("/" makes sub-menus); none by default. */
    virtual void listIndexes (juce::StringArray&) {}

    /** Whether the panel needs an index besides the processor. */
    virtual bool usesIndex() const { return false; }

    /** True when the workspace button is on and the id is this panel's processor type. */
    virtual bool isFollowingWorkspace (const juce::Identifier& typeId) const;

    /** Appends the ids of the processors of type T under the main synth chain (itself
        included), in tree order (collected under the iterator lock). */
    template <typename T>
    void fillModuleListWithType (juce::StringArray& moduleList)
    {
        if (auto* root = getRootProcessor())
        {
            ProcessorTypeIterator<T> it (root);

            while (auto* p = it.getNext())
                moduleList.add (p->getId());
        }
    }

protected:
    /** The main synth chain of the tile's main controller, or null. */
    Processor* getRootProcessor() const;

    /** Hides the title bar (wantsTitleBar is its negation). */
    void setHideTitle (bool shouldHide) noexcept { hideTitle = shouldHide; }

private:
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button*) override {}
    void selectIndexItem (int index);

    Factory factory;
    QuorShapeButton workspaceButton { "workspace", this, factory };
    bool changing = false;
    bool hideTitle = false;
    GlobalQuorLookAndFeel selectorLookAndFeel;
    juce::ComboBox processorSelector;
    IndexComboBox indexSelector { "Index" };
    int currentIndex = -1;
    juce::WeakReference<Processor> connectedProcessor;
    juce::WeakReference<Processor> selectedProcessor;
    std::unique_ptr<juce::Component> content;
};

} // namespace quor
