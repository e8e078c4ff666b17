#include "nodeflow/core/OpaqueNode.h"

#include <algorithm>
#include <vector>

namespace nodeflow
{

namespace opaquestorage
{
static void* alignUp (void* p) noexcept
{
    const auto address = reinterpret_cast<uintptr_t> (p);
    const auto mask = (uintptr_t) OpaqueNode::alignment - 1;
    return reinterpret_cast<void*> ((address + mask) & ~mask);
}
} // namespace opaquestorage

void OpaqueNode::ObjectStorage::setSize (int numBytes)
{
    jassert (numBytes >= 0);

    if (numBytes == allocatedSize)
        return;

    if (numBytes < maxInlineSize)
    {
        heapBlock.free();
        heapBlockSize = 0;
        object = opaquestorage::alignUp (inlineBuffer);
    }
    else
    {
        // The new block is in place before the old one goes.
        juce::HeapBlock<uint8_t> newBlock ((size_t) numBytes + alignment, true);
        std::swap (heapBlock, newBlock);
        heapBlockSize = numBytes + alignment;
        object = opaquestorage::alignUp (heapBlock.get());
    }

    allocatedSize = numBytes;
}

void OpaqueNode::ObjectStorage::reset() noexcept
{
    allocatedSize = 0;
    std::memset (inlineBuffer, 0, sizeof (inlineBuffer));
    object = nullptr;
    heapBlock.free();
    heapBlockSize = 0;
}

//==============================================================================
OpaqueNode::OpaqueNode() = default;

OpaqueNode::~OpaqueNode()
{
    destroyObject();
    parameters.clear();
    objectStorage.reset();
}

void OpaqueNode::allocateObjectMemory (int numBytes)
{
    objectStorage.setSize (numBytes);
}

void OpaqueNode::destroyObject()
{
    if (destructFunction == nullptr || getObjectPtr() == nullptr)
        return;

    destructFunction (getObjectPtr());
    objectStorage.reset();
    parameters.clear();
    destructFunction = nullptr;
    setSlotsToDoNothing();
}

void OpaqueNode::setSlotsToDoNothing() noexcept
{
    handleEventFunction = &prototypes::noopEvent;
    prepareFunction = &prototypes::noopPrepare;
    resetFunction = &prototypes::noop;
    processFunction = &prototypes::noopProcess;
    monoFrameFunction = &prototypes::noopMonoFrame;
    stereoFrameFunction = &prototypes::noopStereoFrame;
    initialiseFunction = &prototypes::noopInitialise;
    externalDataFunction = &prototypes::noopExternalData;
    runtimeTargetFunction = nullptr;
    modulationFunction = &prototypes::noModulation;
}

void OpaqueNode::setToFailedCreation()
{
    destroyObject();
    setSlotsToDoNothing();
    prepareFunction = &prototypes::initialisationErrorPrepare;
}

void OpaqueNode::prepare (PlaybackSpecs specs)
{
    if (prepareFunction == nullptr)
        return;

    prepareFunction (getObjectPtr(), &specs);
    resetFunction (getObjectPtr());
}

void OpaqueNode::initialise (NodeBase* hostNode)
{
    if (initialiseFunction != nullptr)
        initialiseFunction (getObjectPtr(), hostNode);
}

void OpaqueNode::setExternalData (const sigex::ExternalData& data, int index)
{
    if (externalDataFunction != nullptr)
        externalDataFunction (getObjectPtr(), data, index);
}

void OpaqueNode::connectToRuntimeTarget (bool add, const RuntimeTargetConnection& connection)
{
    if (runtimeTargetFunction != nullptr)
        runtimeTargetFunction (getObjectPtr(), add, connection);
}

void OpaqueNode::connectToDataHolder (sigex::ExternalDataHolder& holder)
{
    int index = 0;

    for (int type = 0; type < sigex::ExternalData::numDataTypes; ++type)
        for (int i = 0; i < holder.getNumDataObjects (type); ++i)
            setExternalData (holder.getData (type, i), index++);
}

void OpaqueNode::fillParameterList (const ParameterDataList& list)
{
    std::vector<ParameterDescription> sorted (list.begin(), list.end());
    std::stable_sort (sorted.begin(), sorted.end());

    numParameters = (int) sorted.size();
    parameters.clearQuick();
    parameters.ensureStorageAllocated (numParameters);

    for (const auto& p : sorted)
        parameters.add (p);
}

} // namespace nodeflow
