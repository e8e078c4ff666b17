/*
 * Creates the data objects a compiled node asks for, hands them over and finds them again by type
 * and index. The constructor lays all slots out in one flat list, type after type, and the
 * position in that list is the index the node receives. Lookups rebuild the same position from the
 * node's counts, so these must stay as they were at construction. The destructor takes the views
 * back from the node before it frees the objects.
 */
#include "nodeflow/network/nodes/OpaqueNodeDataHolder.h"

#include "nodeflow/network/core/NodeBase.h"
#include "tools/complex_data/FilterDataObject.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"

namespace nodeflow
{

namespace
{
using DataType = sigex::ExternalData::DataType;

// The caller takes ownership of the new object; a type outside the five cases gives null.
quor::ComplexDataUIBase* createDataObject (int dataType)
{
    switch ((DataType) dataType)
    {
        case DataType::Table:              return new quor::SampleLookupTable();
        case DataType::SliderPack:         return new quor::SliderPackData();
        case DataType::AudioFile:          return new quor::MultiChannelAudioBuffer();
        case DataType::FilterCoefficients: return new quor::FilterDataObject();
        case DataType::DisplayBuffer:      return new quor::SimpleRingBuffer();
        default:                           return nullptr;
    }
}
} // namespace

DynamicDataSlot::DynamicDataSlot (int type, int index)
    : dataType (type), indexInType (index), object (createDataObject (type))
{
    // As the processors size the display buffers they make: one channel of 512 samples.
    if (auto* ring = dynamic_cast<quor::SimpleRingBuffer*> (object.get()))
        ring->setRingBufferSize (1, 512);
}

void DynamicDataSlot::initialise (NodeBase*)
{
}

//==============================================================================
OpaqueNodeDataHolder::OpaqueNodeDataHolder (OpaqueNode& node, NodeBase* parentNode)
    : opaqueNode (node), parent (parentNode)
{
    for (int type = 0; type < sigex::ExternalData::numDataTypes; ++type)
        for (int i = 0; i < node.numDataObjects[type]; ++i)
            slots.add (new DynamicDataSlot (type, i));

    int k = 0;

    // k numbers the slots across all types: two tables and one audio file get 0, 1 and 2.
    for (auto* slot : slots)
    {
        slot->initialise (parentNode);
        auto* object = slot->getObject();
        const sigex::ExternalData view (object);

        auto& lock = object->getDataLock();
        // The lock is taken here just when it is enabled and no writer holds it yet; otherwise the
        // view is handed over without waiting for it.
        const bool takeLock = lock.isEnabled() && ! lock.writeAccessIsLocked();

        if (takeLock)
        {
            const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
            setExternalData (view, k++);
        }
        else
        {
            setExternalData (view, k++);
        }
    }
}

OpaqueNodeDataHolder::~OpaqueNodeDataHolder()
{
    // Weak references to this holder turn null first, before its data is taken apart.
    masterReference.clear();

    // The node forgets the views before their objects go.
    for (int k = 0; k < slots.size(); ++k)
        opaqueNode.setExternalData ({}, k);

    slots.clear();
    parent = nullptr;
}

int OpaqueNodeDataHolder::getNumDataObjects (int dataType) const
{
    // An unknown type counts as zero objects, so getObject turns it away before its loop could
    // read past the counts.
    return juce::isPositiveAndBelow (dataType, sigex::ExternalData::numDataTypes) ? opaqueNode.numDataObjects[dataType] : 0;
}

quor::ComplexDataUIBase* OpaqueNodeDataHolder::getObject (int dataType, int index) const
{
    if (! juce::isPositiveAndBelow (index, getNumDataObjects (dataType)))
        return nullptr;

    // With two tables and three slider packs, audio file 0 is at 0 + 2 + 3 = slot 5.
    int position = index;

    for (int t = 0; t < dataType; ++t)
        position += opaqueNode.numDataObjects[t];

    auto* slot = slots[position];
    return slot != nullptr ? slot->getObject() : nullptr;
}

quor::Table* OpaqueNodeDataHolder::getTable (int index)
{
    return dynamic_cast<quor::Table*> (getObject ((int) DataType::Table, index));
}

quor::SliderPackData* OpaqueNodeDataHolder::getSliderPack (int index)
{
    return dynamic_cast<quor::SliderPackData*> (getObject ((int) DataType::SliderPack, index));
}

quor::MultiChannelAudioBuffer* OpaqueNodeDataHolder::getAudioFile (int index)
{
    return dynamic_cast<quor::MultiChannelAudioBuffer*> (getObject ((int) DataType::AudioFile, index));
}

quor::FilterDataObject* OpaqueNodeDataHolder::getFilterData (int index)
{
    return dynamic_cast<quor::FilterDataObject*> (getObject ((int) DataType::FilterCoefficients, index));
}

quor::SimpleRingBuffer* OpaqueNodeDataHolder::getDisplayBuffer (int index)
{
    return dynamic_cast<quor::SimpleRingBuffer*> (getObject ((int) DataType::DisplayBuffer, index));
}

void OpaqueNodeDataHolder::setExternalData (const sigex::ExternalData& d, int index)
{
    data::base::setExternalData (d, index);
    opaqueNode.setExternalData (d, index);

    // The cast gives null for an empty view or another data type, so just display buffers go on.
    if (auto* ring = dynamic_cast<quor::SimpleRingBuffer*> (d.obj))
        ring->setupPropertyObject();
}

} // namespace nodeflow
