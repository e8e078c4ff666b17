#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "node_network/core/NodeBase.h"

#include <atomic>

namespace nodeflow
{

/** One child of a container as the container's loops call it. For a child that only tests
    its bypass flag before handing a block or a frame of one or two channels to its compiled
    object (NodeBase::getForwardedObject), the call goes straight to the object's function
    table, so a loop that calls the child per sample or per chunk does not pay the node's
    virtual entry and its tests each time; the result is the same call with the same data.
    Any other child, a block while CPU profiling is on (the node's entry measures it) and
    frames of other widths go through the node's own entries.

    Thread contract: made with the container's child list and swapped with it (under the
    network holder's write lock while the network is live); read on the audio thread. The
    object and the flag belong to the child, which the container keeps alive.
*/
struct ChildCall
{
    ChildCall() noexcept = default;

    explicit ChildCall (NodeBase* child) noexcept : node (child), object (child->getForwardedObject (bypassFlag)) {}

    void process (ProcessBlockData& d) const noexcept { process (d, node->isCpuProfilingEnabled()); }

    /** process with the network's profiling switch read by the caller (once for a loop
        over the children of one network, which share it). */
    void process (ProcessBlockData& d, bool profiling) const noexcept
    {
        if (object != nullptr && ! profiling)
        {
            if (! bypassFlag->load (std::memory_order_relaxed))
                object->process (d);
        }
        else
        {
            node->process (d);
        }
    }

    /** A frame of N channels, in place. */
    template <int N>
    void processFrame (float* data) const noexcept
    {
        if constexpr (N == 1 || N == 2)
        {
            if (object != nullptr)
            {
                if (! bypassFlag->load (std::memory_order_relaxed))
                {
                    if constexpr (N == 1)
                        object->processMonoFrame (*reinterpret_cast<MonoFrame*> (data));
                    else
                        object->processStereoFrame (*reinterpret_cast<StereoFrame*> (data));
                }

                return;
            }
        }

        FrameView view { N, data };
        node->processFrame (view);
    }

    /** A frame of the view's width, in place. */
    void processFrame (FrameView& f) const noexcept
    {
        if (f.numChannels == 1)
            processFrame<1> (f.data);
        else if (f.numChannels == 2)
            processFrame<2> (f.data);
        else
            node->processFrame (f);
    }

    NodeBase* node = nullptr;
    const std::atomic<bool>* bypassFlag = nullptr;
    OpaqueNode* object = nullptr;
};

} // namespace nodeflow
