#pragma once

#include "nodeflow/core/Error.h"
#include "nodeflow/core/ParameterDescription.h"
#include "nodeflow/core/PlaybackSpecs.h"
#include "nodeflow/data/NodeDataBase.h"
#include "nodeflow/nodes/filters/ConvolutionEffectBase.h"

namespace nodeflow::filters
{

/** The "convolution" node: the convolution engine over the audio file of its data slot.

    Parameters: "Gate" (Off/On, on), "Predelay" (0..1000 ms), "Damping" (-100..0 dB),
    "HiCut" (20..20000 Hz), "Multithread" (Off/On, off). A new audio file reloads the
    impulse at once; Damping and HiCut reload on the message thread. Block processing
    only: preparing it for frames (block size 1) is an error.

    Threads: as quor::ConvolutionEffectBase; setExternalData runs while the host keeps
    the audio thread away (the data holder's contract).
*/
struct convolution : public data::base,
                     public quor::ConvolutionEffectBase
{
    static juce::Identifier getStaticId() { return "convolution"; }
    static const char* getDescription() { return "A convolution reverb node"; }

    convolution() = default;

    quor::MultiChannelAudioBuffer* getImpulseAudioFile() override;
    const quor::MultiChannelAudioBuffer* getImpulseAudioFile() const override;

    /** Throws Error IllegalFrameCall (5) for a block size of 1. */
    void prepare (PlaybackSpecs specs);
    void reset() noexcept { ConvolutionEffectBase::reset(); }
    void process (ProcessBlockData& d) noexcept { ConvolutionEffectBase::process (d.data, d.numChannels, d.numSamples); }

    /** Keeps the view; a view with samples refuses the multi-sample providers of its
        audio file and reloads the impulse now. An empty view keeps the old impulse. */
    void setExternalData (const sigex::ExternalData& d, int index) override;

    void createParameters (ParameterDataList& list);

    void setGate (double v) noexcept { setGateEnabled (v >= 0.5); }
    void setPredelayParameter (double v) { setPredelay (v); }
    void setDampingParameter (double v) { setDamping (v); }
    void setHighCutParameter (double v) { setHighCut (v); }
    void setMultithreadingParameter (double v) { setMultithreading (v >= 0.5); }
};

} // namespace nodeflow::filters
