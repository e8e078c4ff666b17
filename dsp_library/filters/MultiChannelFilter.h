#pragma once

#include "dsp_library/filters/FilterLimits.h"
#include "dsp_library/filters/FilterRenderData.h"
#include "dsp_library/filters/SimpleOnePoleSubType.h"
#include "tools/complex_data/FilterDataObject.h"

#include <type_traits>

namespace quor
{

/** One filter sub-type (StateVariableEqSubType, LinkwitzRiley, StateVariableFilterSubType,
    LadderSubType, PhaseAllpassSubType, StaticBiquadSubType, RingmodFilterSubType,
    SimpleOnePoleSubType or MoogFilterSubType) made into a filter for up to 16 channels with
    limited, smoothed frequency, Q and gain, a mode, and coefficients recomputed only when
    something changed.

    Smoothing: until the filter has processed something after a reset (a sample-rate,
    smoothing-time or channel-count change, or reset()), parameter changes act at once; after
    that they ramp linearly over floor(sampleRate / 64 * smoothingTime) coefficient updates
    (one update per render call, which callers make every 64 samples or fewer: 20 updates at
    44.1 kHz and the default 0.03 s). Without a known sample rate the ramp has no steps.

    Limits: frequency 20 ... 20000 Hz, Q 0.3 ... 9.999, gain (a linear factor) 18 at most.
    Parameters that are NaN or infinite are ignored (the last value stays), a sample rate
    that is not a positive number is ignored, and samples that are NaN or infinite enter
    every sub-type as silence. A buffer with more than 16 channels has its first 16 filtered.

    Threads: everything runs on the audio thread, except that the parameter setters may be
    called from the thread that owns the filter while the audio thread is not inside it
    (the filter banks serialise them with their own lock). Nothing allocates.
*/
template <class SubType>
class MultiChannelFilter
{
public:
    MultiChannelFilter() noexcept
    {
        subType.resetChannels (maxFilterChannels);
    }

    static juce::Identifier getFilterTypeId() { return SubType::getId(); }
    static juce::StringArray getModes() { return SubType::getModeNames(); }

    /** Stores the rate, restarts the smoothers at their targets and clears the state. */
    void setSampleRate (double newSampleRate) noexcept
    {
        if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0))
            return;

        sampleRate = newSampleRate;

        // Limited before the conversion: a long time at a high rate would overflow an int.
        const auto steps = (int) juce::jlimit (0.0, (double) maxSmoothingSteps, std::floor (sampleRate * 0.015625 * smoothingTime));

        for (auto* s : { &frequency, &q, &gain })
            s->reset (steps);

        restart();
    }

    /** Stores the time; with a known rate it acts like a new sample rate (state cleared). */
    void setSmoothingTime (double seconds) noexcept
    {
        if (! (std::isfinite (seconds) && seconds >= 0.0))
            return;

        smoothingTime = seconds;

        if (sampleRate > 0.0)
            setSampleRate (sampleRate);
    }

    /** 0 ... 16 channels; snaps the smoothers and clears the state. */
    void setNumChannels (int newNumChannels) noexcept
    {
        numChannels = numFilterChannels (newNumChannels);
        restart();
    }

    void setFrequency (double f) noexcept { setTarget (frequency, targetFrequency, f, FilterLimits::limitFrequency); }
    void setQ (double newQ) noexcept      { setTarget (q, targetQ, newQ, FilterLimits::limitQ); }
    void setGain (double g) noexcept      { setTarget (gain, targetGain, g, FilterLimits::limitGain); }

    /** The mode index; an index outside the sub-type's list is kept (the display falls
        back to a plain low-pass) and each sub-type treats it as its own text says. */
    void setType (int newMode) noexcept
    {
        if (newMode == mode)
            return;

        mode = newMode;
        subType.setMode (newMode);
        dirty = true;
    }

    /** Smoothers to their targets, state cleared; the coefficients stay as they are. */
    void reset() noexcept
    {
        snapSmoothers();
        processed = false;
        subType.resetChannels (numChannels);
    }

    /** One smoothing step without modulation (the frame path). */
    void update() noexcept
    {
        apply (FilterLimits::limitFrequency (frequency.getNextValue()), gain.getNextValue(), FilterLimits::limitQ (q.getNextValue()));
    }

    /** One smoothing step with the request's modulation (the block path). */
    void updateWithModulation (const FilterRenderData& r) noexcept
    {
        apply (FilterLimits::modulateFrequency (frequency.getNextValue(), r.bipolarDelta, r.freqModValue),
               gain.getNextValue() * r.gainModValue,
               FilterLimits::limitQ (q.getNextValue() * r.qModValue));
    }

    /** Filters the request's range of every channel (16 at most) in place; the
        coefficients change at most once, at the start of the block. */
    void render (FilterRenderData& r) noexcept
    {
        updateWithModulation (r);

        const int bufferChannels = numFilterChannels (r.buffer);

        if (bufferChannels != numChannels)
            setNumChannels (bufferChannels);

        processed = true;

        if (r.numSamples > 0 && r.startSample >= 0 && r.startSample + r.numSamples <= r.buffer.getNumSamples())
            subType.processBlock (r.buffer, r.startSample, r.numSamples);
    }

    /** Filters one frame (one sample of each channel) in place; the caller runs update()
        on its own schedule. */
    void processFrame (float* frame, int frameChannels) noexcept
    {
        processed = true;
        subType.processFrame (frame, frameChannels);
    }

    /** A biquad approximation of where the filter is heading (its targets), for displays. */
    FilterDataObject::CoefficientSet getApproximateCoefficients() const
    {
        FilterDataObject::CoefficientSet set;

        if constexpr (std::is_same_v<SubType, SimpleOnePoleSubType>)
        {
            // The one-pole's curve is no biquad: the ratio f / fs and the mode stand in the
            // first two places, for SimpleOnePoleSubType::getDisplayMagnitude.
            set.coefficients.coefficients[0] = (float) (targetFrequency / sampleRate);
            set.coefficients.coefficients[1] = (float) mode;
            set.numStages = 1;
            return set;
        }
        else
        {
            const auto kinds = SubType::getDisplayKinds();
            const int kind = juce::isPositiveAndBelow (mode, kinds.size()) ? kinds[mode] : 0;
            const double f = juce::jmin (targetFrequency, sampleRate * 0.499);
            const float g = (float) targetGain;

            set.numStages = kind == 8 ? 2 : 1;

            switch (kind)
            {
                case 1: case 8: set.coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, f, targetQ); break;
                case 2:  set.coefficients = juce::IIRCoefficients::makeHighPass (sampleRate, f, targetQ); break;
                case 3:  set.coefficients = juce::IIRCoefficients::makeBandPass (sampleRate, f, juce::MathConstants<double>::sqrt2 / 2.0); break;
                case 4:  set.coefficients = juce::IIRCoefficients::makePeakFilter (sampleRate, f, targetQ, g); break;
                case 5:  set.coefficients = juce::IIRCoefficients::makeLowShelf (sampleRate, f, targetQ, g); break;
                case 6:  set.coefficients = juce::IIRCoefficients::makeHighShelf (sampleRate, f, targetQ, g); break;
                case 7:  set.coefficients = juce::IIRCoefficients::makeAllPass (sampleRate, f, targetQ); break;
                default: set.coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, f); break;
            }

            return set;
        }
    }

    int getType() const noexcept { return mode; }
    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getSmoothingTime() const noexcept { return smoothingTime; }
    bool hasProcessed() const noexcept { return processed; }

    /** The values last set (limited), before smoothing. */
    double getFrequency() const noexcept { return targetFrequency; }
    double getQ() const noexcept { return targetQ; }
    double getGain() const noexcept { return targetGain; }

    /** The values the coefficients were last computed from. */
    double getAppliedFrequency() const noexcept { return appliedFrequency; }
    double getAppliedQ() const noexcept { return appliedQ; }
    double getAppliedGain() const noexcept { return appliedGain; }

    SubType& getSubType() noexcept { return subType; }
    const SubType& getSubType() const noexcept { return subType; }

    /** The longest ramp, in updates (about 10 minutes at 192 kHz on the block path). */
    static constexpr int maxSmoothingSteps = 1 << 24;

    /** Frames left before the frame path's next update; the frame path owns it. */
    int frameCountdown = 0;

private:
    using Smoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;

    void restart() noexcept
    {
        snapSmoothers();
        processed = false;
        subType.resetChannels (numChannels);
        dirty = true;
    }

    void snapSmoothers() noexcept
    {
        for (auto* s : { &frequency, &q, &gain })
            s->setCurrentAndTargetValue (s->getTargetValue());
    }

    template <typename Limit>
    void setTarget (Smoother& s, double& stored, double value, Limit limit) noexcept
    {
        if (! std::isfinite (value))
            return;

        stored = limit (value);

        if (processed)
            s.setTargetValue (stored);
        else
            s.setCurrentAndTargetValue (stored);
    }

    void apply (double f, double g, double newQ) noexcept
    {
        // A modulation value that is not finite leaves the applied value as it was.
        f = std::isfinite (f) ? f : appliedFrequency;
        g = std::isfinite (g) ? FilterLimits::limitGain (g) : appliedGain;
        newQ = std::isfinite (newQ) ? newQ : appliedQ;

        const bool changed = f != appliedFrequency || g != appliedGain || newQ != appliedQ;
        appliedFrequency = f;
        appliedGain = g;
        appliedQ = newQ;

        if (changed || dirty)
        {
            subType.computeCoefficients (sampleRate, f, newQ, g);
            dirty = false;
        }
    }

    SubType subType;
    bool dirty = true; // a new filter computes its coefficients at its first update
    bool processed = false;
    double smoothingTime = 0.03;
    double sampleRate = 44100.0;
    Smoother frequency { 1000.0 }, q { 1.0 }, gain { 1.0 };
    double appliedFrequency = 1000.0, appliedGain = 1.0, appliedQ = 1.0;
    double targetFrequency = 1000.0, targetQ = 1.0, targetGain = 1.0;
    int mode = -1;
    int numChannels = 2;
};

} // namespace quor
