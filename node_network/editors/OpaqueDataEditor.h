#pragma once

#include "node_network/editors/DataEditors.h"
#include "node_network/nodes/OpaqueNodeDataHolder.h"
#include "node_network/nodes/WrapperNode.h"

namespace nodeflow
{

/** The editor of a hosted compiled node's data: one data editor per data object of the
    holder, in the holder's order (tables, slider packs, audio files, filters, display
    buffers). An odd number is stacked at the full width (the widest editor's); an even
    number stands in pairs, two 220-wide columns (440), each row as high as the taller of
    its pair. With a modulation output the 28-high drag source follows after a 10 gap. The
    editor's pooled timer is stopped. The data editors refer to their holders weakly; this editor refers to the holder
    weakly too and shows what was there when it was made.

    Thread contract: the message thread only. */
class OpaqueNodeDataHolder::Editor : public NodeflowExtraComponent<OpaqueNodeDataHolder>
{
public:
    static constexpr int draggerHeight = 28;
    static constexpr int draggerGap = 10;
    static constexpr int columnWidth = 220;

    Editor (OpaqueNodeDataHolder* holder, quor::PooledUIUpdater* updater, bool addDragger);

    void resized() override;

    int getNumDataEditors() const noexcept { return dataEditors.size(); }
    juce::Component* getDataEditor (int index) const noexcept { return dataEditors[index]; }
    ModulationSourceBaseComponent* getDragger() const noexcept { return dragger.get(); }

private:
    juce::OwnedArray<juce::Component> dataEditors;
    std::unique_ptr<ModulationSourceBaseComponent> dragger;
};

} // namespace nodeflow
