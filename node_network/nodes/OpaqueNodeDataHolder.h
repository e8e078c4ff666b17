#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/data/NodeDataBase.h"
#include "node_network/data/DynamicDataHolder.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace nodeflow
{

class NodeBase;

/** The complex data of one hosted compiled node (InterpretedNode and siblings): one data
    holder (data::pimpl::dynamic_base) per slot the opaque node's numDataObjects asks for,
    in the order tables, slider packs, audio files, filters, display buffers. Each holder
    binds its slot to its embedded object or the network host's object that the node
    tree names, and hands it to the node with the slot's index across all types.

    As an ExternalDataHolder it answers for these objects: (type, index) is the object at
    the sum of the earlier types' counts plus the index; an index outside the type's
    count gives null.

    Thread contract: built and destroyed on the thread that edits the network while the
    audio cannot reach the node; each object's write lock is held while its view is
    handed to the node. Reading the objects (displays) follows each object's own lock.
*/
class OpaqueNodeDataHolder : public data::base,
                             public sigex::ExternalDataHolder
{
public:
    OpaqueNodeDataHolder (OpaqueNode& node, NodeBase* parentNode);
    ~OpaqueNodeDataHolder() override;

    int getNumDataObjects (int dataType) const override;

    quor::Table* getTable (int index) override;
    quor::SliderPackData* getSliderPack (int index) override;
    quor::MultiChannelAudioBuffer* getAudioFile (int index) override;
    quor::FilterDataObject* getFilterData (int index) override;
    quor::SimpleRingBuffer* getDisplayBuffer (int index) override;

    /** Keeps the view and hands it to the node with the index across all types (the
        holders then give a display buffer the property object the node asks for). */
    void setExternalData (const sigex::ExternalData& data, int index) override;

    int getNumSlots() const noexcept { return (int) holders.size(); }

    /** The holder of the slot (type, index within the type); null outside the counts. */
    data::pimpl::dynamic_base* getDataHolder (int dataType, int index) const;

    /** The holder at a position of the list (every type's slots in type order). */
    data::pimpl::dynamic_base* getDataHolderAt (int absoluteIndex) const;

    /** The position of the index-th object of a type in the list: the counts of the types
        before it plus the index (no range check). */
    int getAbsoluteIndex (int dataType, int index) const;

    /** The editor of all the node's data objects (DataEditors.h). */
    class Editor;

private:
    /** Turns a holder's index within its type into the index across all types. */
    struct SlotTarget : public data::base
    {
        SlotTarget (OpaqueNodeDataHolder& o, int index) : owner (o), absoluteIndex (index) {}
        void setExternalData (const sigex::ExternalData& d, int) override { owner.setExternalData (d, absoluteIndex); }

        OpaqueNodeDataHolder& owner;
        const int absoluteIndex;
    };

    quor::ComplexDataUIBase* getObject (int dataType, int index) const;

    OpaqueNode& opaqueNode;
    juce::WeakReference<NodeBase> parent;
    juce::OwnedArray<SlotTarget> targets;
    std::vector<std::unique_ptr<data::pimpl::dynamic_base>> holders;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OpaqueNodeDataHolder)
    JUCE_DECLARE_NON_COPYABLE (OpaqueNodeDataHolder)
};

class WrapperNode;

/** The data holder and editor of a hosted compiled node (the wrapper with a modulation
    output passes addDragger true, the plain bypassable one false):
    - with at least one data object: a new data holder for the opaque node and the host
      replaces the one in holderSlot, an editor creator making an OpaqueNodeDataHolder::Editor
      for it is installed on the host, and the holder is returned;
    - without data and with addDragger: the creator makes a 256 x 32 drag source of the
      modulation output; null is returned;
    - otherwise nothing is installed and null is returned.
    Runs on the thread that builds the network. Defined with the editors (OpaqueDataEditor). */
OpaqueNodeDataHolder* setOpaqueDataEditor (WrapperNode& host, OpaqueNode& node, std::unique_ptr<OpaqueNodeDataHolder>& holderSlot,
                                           bool addDragger);

} // namespace nodeflow
