/*
 * Builds the editor that shows a node's data slots, with an optional modulation drag handle below
 * them, and installs its creator on the host node. The constructor adds up the size and resized()
 * repeats the same arrangement, so a change to one layout has to be made in both.
 */
#include "node_network/editors/OpaqueDataEditor.h"

namespace nodeflow
{

OpaqueNodeDataHolder::Editor::Editor (OpaqueNodeDataHolder* holder, quor::PooledUIUpdater* updater, bool addDragger)
    : NodeflowExtraComponent<OpaqueNodeDataHolder> (holder, updater)
{
    // A null holder gives no data editors, and slots without an editor are skipped, so the layout
    // goes by the editors made and not by the slot count.
    for (int i = 0; holder != nullptr && i < holder->getNumSlots(); ++i)
        if (auto* e = data::ui::pimpl::createEditorForHolder (holder->getDataHolderAt (i), updater, false))
            addAndMakeVisible (dataEditors.add (e));

    int width = 0, height = 0;
    const int n = dataEditors.size();

    if (n % 2 == 0)
    {
        // Pairs side by side in two columns, each row as high as the taller of its pair.
        width = n > 0 ? 2 * columnWidth : 0;
        // Heights of 100, 60, 80 and 90 make rows of 100 and 90, 190 in all.
        for (int i = 0; i + 1 < n; i += 2)
            height += juce::jmax (dataEditors[i]->getHeight(), dataEditors[i + 1]->getHeight());
    }
    else
    {
        for (auto* e : dataEditors)
        {
            width = juce::jmax (width, e->getWidth());
            height += e->getHeight();
        }
    }

    if (addDragger)
    {
        dragger = std::make_unique<ModulationSourceBaseComponent> (updater);
        addAndMakeVisible (*dragger);
        width = juce::jmax (width, 256);
        height += draggerGap + draggerHeight;
    }

    // Nothing to poll: the data editors have their own timers.
    stop();
    // Comes last because it triggers resized(), which needs the editors and the dragger in place.
    setSize (width, height);
}

void OpaqueNodeDataHolder::Editor::resized()
{
    auto area = getLocalBounds();

    if (dragger != nullptr)
    {
        // The dragger is cut off the bottom first, so the data editors share what remains.
        dragger->setBounds (area.removeFromBottom (draggerHeight));
        area.removeFromBottom (draggerGap);
    }

    const int n = dataEditors.size();

    if (n % 2 == 1)
    {
        for (auto* e : dataEditors)
            e->setBounds (area.removeFromTop (e->getHeight()));
        return;
    }

    for (int i = 0; i + 1 < n; i += 2)
    {
        auto row = area.removeFromTop (juce::jmax (dataEditors[i]->getHeight(), dataEditors[i + 1]->getHeight()));
        // Each editor keeps its own height within the row, since the next resized() reads the
        // heights back to work out the rows.
        dataEditors[i]->setBounds (row.removeFromLeft (columnWidth).withHeight (dataEditors[i]->getHeight()));
        dataEditors[i + 1]->setBounds (row.removeFromLeft (columnWidth).withHeight (dataEditors[i + 1]->getHeight()));
    }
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
        // The host keeps the creator, which may run after the holder is gone; the weak reference
        // then gives null and not a dangling pointer.
        juce::WeakReference<OpaqueNodeDataHolder> holder (holderSlot.get());

        host.setExtraComponentCreator ([holder, addDragger] (void*, quor::PooledUIUpdater* updater) -> juce::Component* {
            return new OpaqueNodeDataHolder::Editor (holder.get(), updater, addDragger);
        });

        // Ownership stays with holderSlot; the caller gets a plain pointer.
        return holderSlot.get();
    }

    if (addDragger)
    {
        host.setExtraComponentCreator ([] (void*, quor::PooledUIUpdater* updater) -> juce::Component* {
            auto* c = new ModulationSourceBaseComponent (updater);
            // Replaces the height of 28 set by the constructor.
            c->setSize (256, 32);
            return c;
        });
    }

    return nullptr;
}

} // namespace nodeflow
