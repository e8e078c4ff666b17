/*
 * Stacks the editors of a hosted node's data slots, with an optional drag source at the bottom,
 * and tells the host node how to create that component. setOpaqueDataEditor makes the holder and
 * installs the creator; the Editor is built when the creator is called and derives its size from
 * the slot editors.
 */
#include "nodeflow/network/editors/OpaqueDataEditor.h"

namespace nodeflow
{

OpaqueNodeDataHolder::Editor::Editor (OpaqueNodeDataHolder* holder, quor::PooledUIUpdater* updater, bool addDragger)
    : NodeflowExtraComponent<OpaqueNodeDataHolder> (holder, updater)
{
    int width = addDragger ? 256 : 0, height = addDragger ? draggerHeight : 0;

    for (int i = 0; holder != nullptr && i < holder->getNumSlots(); ++i)
    {
        if (auto* e = data::ui::pimpl::createEditorForHolder (holder->getDataHolderAt (i), updater, false))
        {
            addAndMakeVisible (dataEditors.add (e));
            // Widths take the maximum and heights add up: without a drag source, 512 by 100 and
            // 256 by 80 give 512 by 180.
            width = juce::jmax (width, e->getWidth());
            height += e->getHeight();
        }
    }

    if (addDragger)
    {
        dragger = std::make_unique<ModulationSourceBaseComponent> (updater);
        addAndMakeVisible (*dragger);
    }

    setSize (width, height);
}

void OpaqueNodeDataHolder::Editor::resized()
{
    auto area = getLocalBounds();

    if (dragger != nullptr)
        dragger->setBounds (area.removeFromBottom (draggerHeight));

    for (auto* e : dataEditors)
        e->setBounds (area.removeFromTop (e->getHeight()).withWidth (e->getWidth()));
}

OpaqueNodeDataHolder* setOpaqueDataEditor (WrapperNode& host, OpaqueNode& node, std::unique_ptr<OpaqueNodeDataHolder>& holderSlot,
                                           bool addDragger)
{
    int total = 0;

    for (auto count : node.numDataObjects)
        total += count;

    if (total > 0)
    {
        holderSlot = std::make_unique<OpaqueNodeDataHolder> (node, &host);
        // The creator may outlive the holder, so it captures a weak reference. Once the holder is
        // gone, get() gives null and the Editor's loop adds no slots.
        juce::WeakReference<OpaqueNodeDataHolder> holder (holderSlot.get());

        host.setExtraComponentCreator ([holder, addDragger] (void*, quor::PooledUIUpdater* updater) -> juce::Component* {
            return new OpaqueNodeDataHolder::Editor (holder.get(), updater, addDragger);
        });

        return holderSlot.get();
    }

    if (addDragger)
    {
        host.setExtraComponentCreator ([] (void*, quor::PooledUIUpdater* updater) -> juce::Component* {
            auto* c = new ModulationSourceBaseComponent (updater);
            c->setSize (256, 32);
            return c;
        });
    }

    return nullptr;
}

} // namespace nodeflow
