#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/audio/Smoother.h"
#include "tools/events/QuorEvent.h"

namespace nodeflow::core
{

/** "core.smoother": a one-pole low-pass over the first channel (the others pass), per voice,
    with "SmoothingTime" in milliseconds (0 passes the signal) and "DefaultValue", the
    value a reset or a note-on restarts the filter from.

    Threads: each voice's quor::Smoother guards its coefficients and state with its own spin
    lock, which parameter callbacks (any thread) and the audio thread take briefly; nothing
    allocates. NaN and infinite samples enter the filter as silence.
*/
template <int NV>
class smoother : public mothernode,
                 public polyphonic_base
{
public:
    static constexpr bool isPolyphonic() { return NV > 1; }
    static const char* getDescription() { return "Smoothes the input signal using a low pass filter"; }

    smoother() : polyphonic_base (juce::Identifier ("smoother")) {}

    void prepare (PlaybackSpecs specs)
    {
        smoothers.prepare (specs);

        smoothers.forEachCurrent ([&] (quor::Smoother& s) {
            s.prepareToPlay (specs.sampleRate);
            s.setSmoothingTime ((float) smoothingTime);
        });
    }

    void reset()
    {
        smoothers.forEachCurrent ([this] (quor::Smoother& s) { s.resetToValue (defaultValue); });
    }

    void handleEvent (quor::QuorEvent& e)
    {
        if (e.isNoteOn())
            reset();
    }

    void process (ProcessBlockData& d) noexcept
    {
        if (d.numChannels > 0 && d.data != nullptr)
            smoothers.get().smoothBuffer (d.data[0], d.numSamples);
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        frame[0] = smoothers.get().smooth (frame[0]);
    }

    void createParameters (ParameterDataList& list)
    {
        auto& value = addNodeParameter<&smoother::setDefaultValue> (list, *this, "DefaultValue", 0.0, 1.0, 0.0);
        value.index = 1;
        auto& time = addNodeParameter<&smoother::setSmoothingTime> (list, *this, "SmoothingTime", 0.0, 2000.0, 100.0, 0.1);
        time.setSkewForCentre (100.0);
        time.index = 0;
    }

    void setSmoothingTime (double ms)
    {
        if (! isUsableParameterValue (ms))
            return;

        smoothingTime = ms;
        smoothers.forEachCurrent ([ms] (quor::Smoother& s) { s.setSmoothingTime ((float) ms); });
    }

    /** Taken over at once while the filter is off (time 0), else at the next reset. */
    void setDefaultValue (double v)
    {
        if (! isUsableParameterValue (v))
            return;

        defaultValue = (float) v;

        if (smoothingTime <= 0.0)
            smoothers.forEachCurrent ([this] (quor::Smoother& s) { s.resetToValue (defaultValue); });
    }

    /** The filter of the voice the calling thread acts on (tests). */
    quor::Smoother& getSmoother() noexcept { return smoothers.get(); }

private:
    double smoothingTime = 100.0;
    float defaultValue = 0.0f;
    PerVoiceData<quor::Smoother, NV> smoothers;
};

} // namespace nodeflow::core
