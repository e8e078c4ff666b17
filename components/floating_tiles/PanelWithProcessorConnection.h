#pragma once

#include "components/floating_tiles/FloatingTileContent.h"
#include "components/widgets/IndexComboBox.h"
#include "core/processors/Processor.h"
#include "core/processors/ProcessorTypeIterator.h"

#include <memory>

namespace quor
{

/** The base of panels that show one processor of the module tree: a bar with a module
    selector ("Disconnect", then the derived panel's module list) and, for panels with
    sub-indexes, an index selector ("Disconnect", then the derived panel's index names), and
    below it the content component the derived panel builds for the connected processor and
    index.

    Properties 7 "ProcessorId" (text, default empty), 8 "Index" (default -1) and
    9 "FollowWorkspace" (default false) follow the seven common ones. Restoring reads the
    common ones first (so the content sees the panel's colours), then looks the processor up
    by id under the main synth chain and connects it with the index.

    The panel listens to the connected processor's deletion and disconnects (drops its
    content) before the processor goes. Connections are not undoable here and workspace
    following is only stored.

    Message thread only.
*/
class PanelWithProcessorConnection : public juce::Component,
                                     public FloatingTileContent,
                                     public Processor::DeleteListener,
                                     private juce::ComboBox::Listener
{
public:
    enum SpecialPanelIds
    {
        ProcessorId = FloatingTileContent::numPropertyIds,
        Index,
        FollowWorkspace,
        numSpecialPanelIds
    };

    static constexpr int connectionBarHeight = 24;

    explicit PanelWithProcessorConnection (FloatingTile* parent);
    ~PanelWithProcessorConnection() override;

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    /** Connects (or, with null, disconnects) and rebuilds the content. */
    void setContentForProcessor (Processor* p, int newIndex);

    Processor* getConnectedProcessor() const noexcept { return currentProcessor.get(); }
    int getCurrentIndex() const noexcept { return currentIndex; }
    juce::Component* getContent() const noexcept { return content.get(); }
    bool followsWorkspace() const noexcept { return followWorkspace; }

    juce::ComboBox& getModuleSelector() noexcept { return moduleSelector; }
    juce::ComboBox& getIndexSelector() noexcept { return indexSelector; }

    void resized() override;

    void processorDeleted (Processor* deletedProcessor) override;
    void updateChildEditorList (bool) override {}

    //==============================================================================
    /** The processor type id this panel follows in a workspace ("unsupported" by default). */
    virtual juce::Identifier getProcessorTypeId() const { return "unsupported"; }

    /** A new content component for the connected processor and index, or null for none. */
    virtual juce::Component* createContentComponent (int index) = 0;

    /** Called after the content was rebuilt. */
    virtual void contentChanged() {}

    /** The ids of the processors this panel can show, in tree order. */
    virtual void fillModuleList (juce::StringArray& moduleList) = 0;

    /** The names of the indexes (empty by default). */
    virtual void fillIndexList (juce::StringArray&) {}

    /** Whether the panel shows one of several indexes of its processor. */
    virtual bool hasSubIndex() const { return false; }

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

private:
    void comboBoxChanged (juce::ComboBox* box) override;
    void refreshSelectors();

    juce::WeakReference<Processor> currentProcessor;
    int currentIndex = -1;
    bool followWorkspace = false;
    std::unique_ptr<juce::Component> content;
    juce::ComboBox moduleSelector;
    IndexComboBox indexSelector { "Index" };
};

} // namespace quor
