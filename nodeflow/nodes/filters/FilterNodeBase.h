#pragma once

#include "dsp_library/filters/LadderSubType.h"
#include "dsp_library/filters/LinkwitzRiley.h"
#include "dsp_library/filters/MoogFilterSubType.h"
#include "dsp_library/filters/MultiChannelFilter.h"
#include "dsp_library/filters/PhaseAllpassSubType.h"
#include "dsp_library/filters/RingmodFilterSubType.h"
#include "dsp_library/filters/SimpleOnePoleSubType.h"
#include "dsp_library/filters/StateVariableEqSubType.h"
#include "dsp_library/filters/StateVariableFilterSubType.h"
#include "dsp_library/filters/StaticBiquadSubType.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/core/PlaybackSpecs.h"
#include "nodeflow/data/FilterDataSlot.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/wrap/IllegalPoly.h"

namespace nodeflow::filters
{

/** The filter nodes ("filters" family): one quor::MultiChannelFilter per voice (NV = 1 for
    monophonic networks, 256 for polyphonic ones) over one filter sub-type, with the six
    parameters "Frequency", "Q", "Gain" (dB), "Smoothing" (s), "Mode" and "Enabled", and the
    response of voice 0's filter offered to a connected quor::FilterDataObject.

    Voices: a call works on the filters PerVoiceData selects for the calling thread: every
    voice outside a voice's rendering (no handler yet, or the handler's all-voices thread),
    else the rendering voice only. Processing runs the current voice's filter (voice 0 when
    none renders). One smoothing step is taken per block, or per 64 frames on the frame path.

    Bad input: parameter values that are NaN, infinite or beyond ±1e9 are ignored (the last
    target stays); blocks of more than 16 channels have their first 16 filtered, NaN and
    infinite samples enter the filter as silence, and no block size or channel count
    allocates.

    Threads: processing on the audio thread; parameter callbacks on any thread, writing the
    filters' targets without a lock (the filters ramp the change from their next update);
    setExternalData on the message thread while the host keeps the audio thread away. The
    display notification only tries the data object's lock.
*/
template <class FilterType, int NV>
class FilterNodeBase : public data::filterT,
                       public polyphonic_base
{
public:
    static constexpr int NumVoices = NV;
    static constexpr int framesPerUpdate = 64;

    static constexpr bool isPolyphonic() { return NV > 1; }
    static const char* getDescription() { return "A filter node"; }
    static juce::Identifier getStaticId() { return FilterType::getFilterTypeId(); }

    FilterNodeBase() : polyphonic_base (getStaticId()) {}

    void prepare (PlaybackSpecs specs)
    {
        sampleRate = specs.sampleRate;
        filter.prepare (specs);

        filter.forEachCurrent ([&] (FilterType& f) {
            f.setNumChannels (specs.numChannels);
            f.setSampleRate (specs.sampleRate);
        });

        if (auto* fd = getFilterData(); fd != nullptr && sampleRate > 0.0)
            fd->setSampleRate (sampleRate);
    }

    void reset() noexcept
    {
        filter.forEachCurrent ([] (FilterType& f) { f.reset(); });
    }

    void process (ProcessBlockData& d) noexcept
    {
        if (! enabled || d.data == nullptr)
            return;

        // At most 16 channels reach the buffer: its channel list stays inside the buffer's
        // own storage, and the filter keeps state for 16.
        juce::AudioBuffer<float> buffer (d.data, juce::jmin (d.numChannels, quor::maxFilterChannels), juce::jmax (0, d.numSamples));
        quor::FilterRenderRecord r (buffer);
        r.numSamples = buffer.getNumSamples();
        filter.get().render (r);
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        if (! enabled)
            return;

        auto& f = filter.get();

        if (--f.frameCountdown <= 0)
        {
            f.frameCountdown = framesPerUpdate;
            f.update();
        }

        f.processFrame (frame.data(), (int) C);
    }

    void setExternalData (const sigex::ExternalData& d, int index) override
    {
        data::filterT::setExternalData (d, index);

        if (auto* fd = getFilterData(); fd != nullptr && sampleRate > 0.0)
            fd->setSampleRate (sampleRate);
    }

    bool providesCoefficients() const override { return true; }

    /** Voice 0's response while enabled, whatever the voice count; an all-zero set when
        disabled. Message thread. */
    quor::FilterDataObject::CoefficientSet getApproximateCoefficients() const override
    {
        if (! enabled)
            return {};

        return filter.begin()->getApproximateCoefficients();
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&FilterNodeBase::setFrequency> (list, *this, "Frequency", 20.0, 20000.0, 1000.0).setSkewForCentre (1000.0);
        addNodeParameter<&FilterNodeBase::setQ> (list, *this, "Q", 0.3, 9.9, 1.0).setSkewForCentre (1.0);
        addNodeParameter<&FilterNodeBase::setGain> (list, *this, "Gain", -18.0, 18.0, 0.0).setSkewForCentre (0.0);
        addNodeParameter<&FilterNodeBase::setSmoothing> (list, *this, "Smoothing", 0.0, 1.0, 0.01).setSkewForCentre (0.1);
        addNodeParameter<&FilterNodeBase::setMode> (list, *this, "Mode", 0.0, 1.0, 0.0).setValueNames (FilterType::getModes());
        addNodeParameter<&FilterNodeBase::setEnabled> (list, *this, "Enabled", 0.0, 1.0, 1.0, 1.0).setValueNames ({ "Off", "On" });
    }

    void setFrequency (double hz)
    {
        if (! isUsableParameterValue (hz))
            return;

        filter.forEachCurrent ([hz] (FilterType& f) { f.setFrequency (hz); });
        sendFilterUpdate();
    }

    void setQ (double q)
    {
        if (! isUsableParameterValue (q))
            return;

        filter.forEachCurrent ([q] (FilterType& f) { f.setQ (q); });
        sendFilterUpdate();
    }

    /** Decibels; -100 and below give the factor 0 (the filter limits the factor to 18). */
    void setGain (double dB)
    {
        if (! isUsableParameterValue (dB))
            return;

        const auto factor = juce::Decibels::decibelsToGain (dB, -100.0);

        if (! std::isfinite (factor))
            return;

        filter.forEachCurrent ([factor] (FilterType& f) { f.setGain (factor); });
        sendFilterUpdate();
    }

    /** Seconds; with a known rate the addressed filters restart (state cleared). */
    void setSmoothing (double seconds)
    {
        if (! isUsableParameterValue (seconds))
            return;

        filter.forEachCurrent ([seconds] (FilterType& f) { f.setSmoothingTime (seconds); });
    }

    /** The mode index is the value truncated toward zero. */
    void setMode (double value)
    {
        if (! isUsableParameterValue (value))
            return;

        const auto m = (int) value;

        filter.forEachCurrent ([m] (FilterType& f) {
            if (f.getType() != m)
                f.setType (m);
        });

        sendFilterUpdate();
    }

    void setEnabled (double value)
    {
        enabled = value != 0.0;
        sendFilterUpdate();
    }

    bool isEnabled() const noexcept { return enabled; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** The filters (tests and editors). */
    PerVoiceData<FilterType, NV>& getFilters() noexcept { return filter; }

private:
    PerVoiceData<FilterType, NV> filter;
    double sampleRate = -1.0;
    bool enabled = true;
};

template <int NV> using one_pole      = FilterNodeBase<quor::MultiChannelFilter<quor::SimpleOnePoleSubType>, NV>;
template <int NV> using svf           = FilterNodeBase<quor::MultiChannelFilter<quor::StateVariableFilterSubType>, NV>;
template <int NV> using svf_eq        = FilterNodeBase<quor::MultiChannelFilter<quor::StateVariableEqSubType>, NV>;
template <int NV> using biquad        = FilterNodeBase<quor::MultiChannelFilter<quor::StaticBiquadSubType>, NV>;
template <int NV> using ladder        = FilterNodeBase<quor::MultiChannelFilter<quor::LadderSubType>, NV>;
template <int NV> using ring_mod      = FilterNodeBase<quor::MultiChannelFilter<quor::RingmodFilterSubType>, NV>;
template <int NV> using moog          = FilterNodeBase<quor::MultiChannelFilter<quor::MoogFilterSubType>, NV>;
template <int NV> using allpass       = FilterNodeBase<quor::MultiChannelFilter<quor::PhaseAllpassSubType>, NV>;
template <int NV> using linkwitzriley = FilterNodeBase<quor::MultiChannelFilter<quor::LinkwitzRiley>, NV>;

} // namespace nodeflow::filters
