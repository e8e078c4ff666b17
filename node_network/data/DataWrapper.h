#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "node_network/data/DynamicDataHolder.h"

#include <cstddef>

namespace nodeflow::wrap
{

/** A library node object together with the holder of its one complex data slot (slot
    index 0): the holder is made after the node and hands it the embedded object's view at
    once; initialise binds the holder to the hosting node, its tree and the network's data.
    Every other operation and static trait is the node's own, so OpaqueNode::create fills
    the same slots as for the bare node.

    Destruction first takes the view away from the node (the data object may go with the
    holder), then destroys the holder, then the node.

    Threads: as the node and the holder (dynamic_base): built, initialised and destroyed on
    the thread that edits the network while the audio thread cannot reach the node.
*/
template <typename T, typename HolderType>
struct data
{
    data() : holder (obj, 0) {}

    ~data()
    {
        obj.setExternalData ({}, 0);
    }

    /** Where the holder sits inside the wrapper: the node editors are handed its address. */
    static int getDataHolderOffset() noexcept
    {
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
        return (int) offsetof (data, holder);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    }

    HolderType& getDataHolder() noexcept { return holder; }
    T& getWrappedObject() noexcept { return obj; }

    // The node's traits.
    static constexpr bool isPolyphonic()
    {
        if constexpr (prototypes::detect::isPolyphonic<T>::value) return T::isPolyphonic();
        else return false;
    }

    static juce::String getDescription()
    {
        if constexpr (prototypes::detect::description<T>::value) return juce::String (T::getDescription());
        else return {};
    }

    static constexpr bool isNormalisedModulation()
    {
        if constexpr (prototypes::detect::isNormalisedModulation<T>::value) return T::isNormalisedModulation();
        else return false;
    }

    static constexpr bool isProcessingQuorEvent()
    {
        if constexpr (prototypes::detect::isProcessingQuorEvent<T>::value) return T::isProcessingQuorEvent();
        else return false;
    }

    // The node's operations (only those the node has are taken up by OpaqueNode::create).
    template <typename U = T, typename = std::enable_if_t<prototypes::detect::prepare<U>::value>>
    void prepare (PlaybackSpecs specs) { obj.prepare (specs); }

    template <typename U = T, typename = std::enable_if_t<prototypes::detect::reset<U>::value>>
    void reset() noexcept { obj.reset(); }

    template <typename U = T, typename = std::enable_if_t<prototypes::detect::process<U>::value>>
    void process (ProcessBlockData& d) noexcept { obj.process (d); }

    template <typename U = T, typename = std::enable_if_t<prototypes::detect::frame<U, MonoFrame>::value>>
    void processFrame (MonoFrame& f) noexcept { obj.processFrame (f); }

    template <typename U = T, typename = std::enable_if_t<prototypes::detect::frame<U, StereoFrame>::value>>
    void processFrame (StereoFrame& f) noexcept { obj.processFrame (f); }

    template <typename U = T, typename = std::enable_if_t<prototypes::detect::event<U>::value>>
    void handleEvent (quor::QuorEvent& e) noexcept { obj.handleEvent (e); }

    template <typename U = T, typename = std::enable_if_t<prototypes::detect::modulation<U>::value>>
    int handleModulation (double& v) noexcept { return (int) obj.handleModulation (v); }

    template <typename U = T, typename = std::enable_if_t<prototypes::detect::parameters<U>::value>>
    void createParameters (ParameterDataList& list) { obj.createParameters (list); }

    void setExternalData (const sigex::ExternalData& d, int index) { obj.setExternalData (d, index); }

    /** The node's own initialise first, then the holder binds to the hosting node. */
    void initialise (NodeBase* n)
    {
        if constexpr (prototypes::detect::initialise<T>::value)
            obj.initialise (n);

        holder.initialise (n);
    }

    T obj;
    HolderType holder;
};

} // namespace nodeflow::wrap
