#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/data/NodeDataBase.h"
#include "project/nodes/RingBufferDisplay.h"
#include "project/orvo_clip/ClipperEngine.h"

#include <utility>

namespace project
{

/** The product's compiled dual-stage clipper node (two channels), hosted through an
    opaque node: prepare, reset and process come from the clipper's signal processing,
    the 23 parameters are described by createParameters, and the four display slots are
    bound by setExternalData (0 input trace, 1 stage-1 trace, 2 output trace, 3 telemetry).

    Threads: the parameter callbacks may run on any thread (each stores one atomic value);
    setExternalData runs on the message thread under the host's node lock; prepare, reset
    and process as described by ClipperEngine.
*/
template <int NV>
struct orvo_clip_dsp : public nodeflow::data::base,
                       public orvo_clip::ClipperEngine
{
    static constexpr int NumChannels = 2;
    static constexpr int numDisplaySlots = orvo_clip::ClipperEngine::numDisplaySlots;

    using Biquad = orvo_clip::Biquad;
    using LimiterStage = orvo_clip::LimiterStage;

    ~orvo_clip_dsp() override
    {
        for (int slot = 0; slot < numDisplaySlots; ++slot)
            setDisplay (slot, nullptr);
    }

    void prepare (nodeflow::NodePrepareSpec specs) { orvo_clip::ClipperEngine::prepare (specs.sampleRate, specs.blockSize); }

    void process (nodeflow::NodeProcessData& data) noexcept
    {
        orvo_clip::ClipperEngine::process (data.data, data.numChannels, data.numSamples);
    }

    /** Appends the 23 parameter descriptions in index order, each calling back into this node. */
    void createParameters (nodeflow::ParameterDataList& list)
    {
        addParameters (list, std::make_index_sequence<orvo_clip::numParameters>());
    }

    void setExternalData (const sigex::ExternalData& data, int index) override
    {
        nodeflow::data::base::setExternalData (data, index);

        if (! juce::isPositiveAndBelow (index, numDisplaySlots))
            return;

        auto* ringBuffer = dynamic_cast<quor::SimpleRingBuffer*> (data.obj);
        auto& slot = displaySlots[index];

        if (ringBuffer != nullptr && ringBuffer == slot.get())
        {
            ringBuffer->setSampleRate (getSampleRate());
            return;
        }

        slot.bind (ringBuffer);
        setDisplay (index, ringBuffer != nullptr ? &slot : nullptr);
    }

    quor::SimpleRingBuffer* getDisplayBuffer (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, numDisplaySlots) ? displaySlots[index].get() : nullptr;
    }

    static void clipCurve (double x, double threshold, double knee, double character, int mode, double& f, double& A) noexcept
    {
        orvo_clip::clipCurve (x, threshold, knee, character, mode, f, A);
    }

    static double characterShape (double x, double threshold, double character, int mode) noexcept
    {
        return orvo_clip::characterShape (x, threshold, character, mode);
    }

    static double linkedGainRatio (double x, double threshold, double knee, double character, int mode) noexcept
    {
        return orvo_clip::linkedGainRatio (x, threshold, knee, character, mode);
    }

    static void lowpass90 (Biquad& filter, double sampleRate) noexcept { orvo_clip::lowpass90 (filter, sampleRate); }

    static std::array<double, orvo_clip::OversamplerBank::numFirTaps> designFractionalDelay (double delay, double band)
    {
        return orvo_clip::OversamplerBank::designFractionalDelay (delay, band);
    }

private:
    template <int Index>
    void setParameter (double value) noexcept
    {
        parameters().set (Index, value);
    }

    template <size_t... Index>
    void addParameters (nodeflow::ParameterDataList& list, std::index_sequence<Index...>)
    {
        (addParameter<(int) Index> (list), ...);
    }

    template <int Index>
    void addParameter (nodeflow::ParameterDataList& list)
    {
        const auto& info = orvo_clip::parameterInfos[(size_t) Index];
        nodeflow::ParameterDescription d (info.name);
        d.index = Index;
        d.min = info.minimum;
        d.max = info.maximum;
        d.interval = info.step;
        d.skew = 1.0f;
        d.defaultValue = info.defaultValue;
        d.inverted = false;
        d.callback.template bind<&orvo_clip_dsp::template setParameter<Index>> (*this);
        list.add (d);
    }

    RingBufferDisplay displaySlots[numDisplaySlots];
};

} // namespace project
