#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/network/data/DynamicDataHolder.h"

#include <cstddef>
#include <type_traits>

namespace nodeflow::wrap
{

/** A node object T together with the holder of its one complex data slot (slot 0): the
    holder decides which data object the slot uses (the embedded one or one of the
    network's host) and hands its view to T through T's setExternalData.

    T derives from data::base. The wrapper forwards every operation T has to T and gives
    the opaque node T's flags and description, so hosting `data<T, H>` differs from
    hosting T only in the slot; `initialise` binds T first, then the holder (which then
    hands T the slot's current object).

    Thread contract: as T and the holder (DynamicDataHolder.h): the holder is built and
    bound on the thread that builds the network; the audio thread only calls T.
*/
template <typename T, typename DataHolder>
struct data
{
    static_assert (std::is_base_of_v<nodeflow::data::base, T>, "the wrapped node takes complex data");

    data() = default;

    static constexpr bool isPolyphonic()
    {
        if constexpr (prototypes::detect::isPolyphonic<T>::value) return T::isPolyphonic();
        else return false;
    }

    static constexpr bool isProcessingQuorEvent()
    {
        if constexpr (prototypes::detect::isProcessingQuorEvent<T>::value) return T::isProcessingQuorEvent();
        else return false;
    }

    static constexpr bool isNormalisedModulation()
    {
        if constexpr (prototypes::detect::isNormalisedModulation<T>::value) return T::isNormalisedModulation();
        else return false;
    }

    static juce::String getDescription()
    {
        if constexpr (prototypes::detect::description<T>::value) return juce::String (T::getDescription());
        else return {};
    }

    /** Where the holder sits inside the wrapper, for editors of the slot. */
    static int getDataHolderOffset()
    {
        // Both members sit at fixed offsets (no virtual bases); GCC and Clang compute it.
        _Pragma ("GCC diagnostic push")
        _Pragma ("GCC diagnostic ignored \"-Winvalid-offsetof\"")
        return (int) offsetof (data, holder);
        _Pragma ("GCC diagnostic pop")
    }

    void prepare (PlaybackSpecs specs)
    {
        if constexpr (prototypes::detect::prepare<T>::value)
            obj.prepare (specs);
    }

    void reset()
    {
        if constexpr (prototypes::detect::reset<T>::value)
            obj.reset();
    }

    void process (ProcessBlockData& d)
    {
        if constexpr (prototypes::detect::process<T>::value)
            obj.process (d);
    }

    void processFrame (MonoFrame& f)
    {
        if constexpr (prototypes::detect::frame<T, MonoFrame>::value)
            obj.processFrame (f);
    }

    void processFrame (StereoFrame& f)
    {
        if constexpr (prototypes::detect::frame<T, StereoFrame>::value)
            obj.processFrame (f);
    }

    void handleEvent (quor::QuorEvent& e)
    {
        if constexpr (prototypes::detect::event<T>::value)
            obj.handleEvent (e);
    }

    int handleModulation (double& value)
    {
        if constexpr (prototypes::detect::modulation<T>::value)
            return (int) obj.handleModulation (value);
        else
            return 0;
    }

    void initialise (NodeBase* n)
    {
        if constexpr (prototypes::detect::initialise<T>::value)
            obj.initialise (n);

        holder.initialise (n);
    }

    void setExternalData (const sigex::ExternalData& d, int index) { obj.setExternalData (d, index); }

    void createParameters (ParameterDataList& list)
    {
        if constexpr (prototypes::detect::parameters<T>::value)
            obj.createParameters (list);
    }

    T& getWrappedObject() noexcept { return obj; }
    DataHolder& getDataHolder() noexcept { return holder; }

    // The node first: the holder binds to it and goes before it.
    T obj;
    DataHolder holder { obj, 0 };
};

} // namespace nodeflow::wrap
