#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/data/NodeDataBase.h"
#include "tools/complex_data/ComplexDataUIBase.h"

#include <juce_core/juce_core.h>

namespace nodeflow
{

class NodeBase;

/** One complex data object that a hosted compiled node asked for, owned by its data
    holder: a table, slider pack, audio file, filter or display buffer.

    This stands in for the node layer's dynamic data slots until they land: it owns a new
    object of its type (display buffers of one channel of 512 samples), where the real
    slots also bind to the node tree's "ComplexData" entries and external slots.
*/
class DynamicDataSlot
{
public:
    DynamicDataSlot (int dataType, int indexInType);

    /** Binds the slot to the node that hosts the data (nothing more in the stand-in). */
    void initialise (NodeBase* parentNode);

    quor::ComplexDataUIBase* getObject() const noexcept { return object.get(); }
    int getDataType() const noexcept { return dataType; }
    int getIndexInType() const noexcept { return indexInType; }

private:
    const int dataType;
    const int indexInType;
    juce::ReferenceCountedObjectPtr<quor::ComplexDataUIBase> object;
};

/** The complex data of one hosted compiled node (InterpretedNode and siblings): as many
    objects of each type as the opaque node's numDataObjects asks for, in the order
    tables, slider packs, audio files, filters, display buffers, each handed to the node
    at construction with its index across all types.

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

    /** Keeps the view, hands it to the node with the index and, for a display buffer,
        installs the property object its type code asks for. */
    void setExternalData (const sigex::ExternalData& data, int index) override;

    int getNumSlots() const noexcept { return slots.size(); }

private:
    quor::ComplexDataUIBase* getObject (int dataType, int index) const;

    OpaqueNode& opaqueNode;
    juce::WeakReference<NodeBase> parent;
    juce::OwnedArray<DynamicDataSlot> slots;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OpaqueNodeDataHolder)
    JUCE_DECLARE_NON_COPYABLE (OpaqueNodeDataHolder)
};

} // namespace nodeflow
