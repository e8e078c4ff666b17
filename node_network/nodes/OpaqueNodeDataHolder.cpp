/*
 * Gives a hosted node one data holder per slot it asks for and answers lookups by type and index.
 * The constructor builds the flat list in type order; every lookup turns its pair into a position
 * in that list, so the counts in the opaque node must stay as they were at construction. Data
 * travels the other way: a holder calls its slot target, which adds the flat index and ends in
 * setExternalData, where the view is kept and passed to the node.
 */
#include "node_network/nodes/OpaqueNodeDataHolder.h"

#include "node_network/core/NodeBase.h"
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
} // namespace

OpaqueNodeDataHolder::OpaqueNodeDataHolder (OpaqueNode& node, NodeBase* parentNode)
    : opaqueNode (node), parent (parentNode)
{
    // Each holder hands its embedded object to the node as it is made, then binds to the
    // node's tree and host.
    for (int type = 0; type < sigex::ExternalData::numDataTypes; ++type)
    {
        for (int i = 0; i < node.numDataObjects[type]; ++i)
        {
            // The target comes first because the holder is built on a reference to it. The list's
            // size before the push is the new slot's flat index: with two tables and one slider
            // pack, the pack has i = 0 but gets index 2.
            auto* target = targets.add (new SlotTarget (*this, (int) holders.size()));
            holders.push_back (data::createDataHolder (*target, type, i));
        }
    }

    for (auto& h : holders)
        h->initialise (parentNode);
}

OpaqueNodeDataHolder::~OpaqueNodeDataHolder()
{
    // Weak references to this object read null from here on, so none of them can reach it while
    // the slots are being emptied.
    masterReference.clear();

    // The node forgets the views before their objects go.
    for (int k = 0; k < (int) holders.size(); ++k)
        opaqueNode.setExternalData ({}, k);

    // Holders go before targets, since each was created with a reference to its target.
    holders.clear();
    targets.clear();
    parent = nullptr;
}

int OpaqueNodeDataHolder::getNumDataObjects (int dataType) const
{
    return juce::isPositiveAndBelow (dataType, sigex::ExternalData::numDataTypes) ? opaqueNode.numDataObjects[dataType] : 0;
}

data::pimpl::dynamic_base* OpaqueNodeDataHolder::getDataHolder (int dataType, int index) const
{
    if (! juce::isPositiveAndBelow (index, getNumDataObjects (dataType)))
        return nullptr;

    return getDataHolderAt (getAbsoluteIndex (dataType, index));
}

data::pimpl::dynamic_base* OpaqueNodeDataHolder::getDataHolderAt (int absoluteIndex) const
{
    return juce::isPositiveAndBelow (absoluteIndex, (int) holders.size()) ? holders[(size_t) absoluteIndex].get() : nullptr;
}

// With counts 2, 1, 3 for the first three types, type 2 and index 1 give 1 + 2 + 1 = 4.
int OpaqueNodeDataHolder::getAbsoluteIndex (int dataType, int index) const
{
    int position = index;

    for (int t = 0; t < juce::jmin (dataType, sigex::ExternalData::numDataTypes); ++t)
        position += opaqueNode.numDataObjects[t];

    return position;
}

quor::ComplexDataUIBase* OpaqueNodeDataHolder::getObject (int dataType, int index) const
{
    auto* holder = getDataHolder (dataType, index);
    return holder != nullptr ? holder->getCurrentlyUsedData() : nullptr;
}

quor::Table* OpaqueNodeDataHolder::getTable (int index)
{
    // Gives null for a missing slot and also when the object in use is of another class; the four
    // getters below work alike.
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
}

} // namespace nodeflow
