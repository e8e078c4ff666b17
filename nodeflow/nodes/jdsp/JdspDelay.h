#pragma once

#include "nodeflow/nodes/jdsp/JuceWrapper.h"
#include "nodeflow/wrap/IllegalPoly.h"

namespace nodeflow::jdsp
{

/** The interpolation of each delay node and its texts. */
struct LinearDelay
{
    using Type = juce::dsp::DelayLineInterpolationTypes::Linear;
    static const char* getId() { return "jdelay"; }
    static const char* getDescription() { return "A linear interpolating delay line with low computational cost and a low-pass filtering effect."; }
};

struct ThiranDelay
{
    using Type = juce::dsp::DelayLineInterpolationTypes::Thiran;
    static const char* getId() { return "jdelay_thiran"; }
    static const char* getDescription() { return "A delay line using the thiran interpolation. Good performance, flat amplitude response but not suitable for fast modulation"; }
};

struct CubicDelay
{
    using Type = juce::dsp::DelayLineInterpolationTypes::Lagrange3rd;
    static const char* getId() { return "jdelay_cubic"; }
    static const char* getDescription() { return "A delay line using a 3rd order Lagrange interpolator. Flat amplitude response, modulatable but the highest CPU usage"; }
};

/** "jdelay", "jdelay_thiran", "jdelay_cubic": JUCE's fractional delay line per voice with
    "Limit" (the longest delay) and "DelayTime", both in milliseconds (at most 1000 ms for
    one voice, 30 ms for 256 voices).

    The lines are sized at preparation for the whole "Limit" range at the prepared rate, so
    a "Limit" change never allocates (nor reaches a line the audio thread is reading): the
    line then acts exactly as a JUCE line of max(4, n + 1) samples: its delay is held to
    max(3, n) samples and a changed limit clears it, as JUCE's own resize does. The
    millisecond values are kept per voice; every preparation converts them again for the
    new rate (values set before the first preparation take effect there, "Limit" first).

    Bad values: a time whose sample count is not a positive normal number (negative, NaN,
    infinite, or too large for a float) counts as 0 samples. Threads: as base::jwrapper; parameter callbacks
    on any thread change the lines' delays without a lock (JUCE's own contract).
*/
template <typename Interpolation, int NV>
class jdelay_base : public base::jwrapper<juce::dsp::DelayLine<float, typename Interpolation::Type>, NV>,
                    public polyphonic_base
{
public:
    using Line = juce::dsp::DelayLine<float, typename Interpolation::Type>;

    static constexpr bool isPolyphonic() { return NV > 1; }
    static const char* getDescription() { return Interpolation::getDescription(); }
    static constexpr double maxLimitMs = NV > 1 ? 30.0 : 1000.0;
    static constexpr int unpreparedLength = 1024;

    jdelay_base() : polyphonic_base (juce::Identifier (Interpolation::getId()))
    {
        for (auto& v : voices)
            v.maxDelay = unpreparedLength;
    }

    void prepare (PlaybackSpecs specs) override
    {
        // Only a rate the lines may be sized by (the wrapper refuses the others).
        sampleRate = ProcessorRate::isUsable (specs.sampleRate) ? specs.sampleRate : 0.0;
        voices.prepare (specs);
        base::jwrapper<Line, NV>::prepare (specs);

        if (sampleRate > 0.0)
            voices.forEachCurrent ([this] (Voice& v) { apply (v, voiceLine (v)); });
    }

    void createParameters (ParameterDataList& list)
    {
        auto& limit = addNodeParameter<&jdelay_base::setLimit> (list, *this, "Limit", 0.0, maxLimitMs, maxLimitMs);
        auto& time = addNodeParameter<&jdelay_base::setDelayTime> (list, *this, "DelayTime", 0.0, maxLimitMs, 0.0);

        if constexpr (NV == 1)
        {
            limit.setSkewForCentre (100.0);
            time.setSkewForCentre (100.0);
        }
    }

    void setLimit (double ms)
    {
        forEachVoice ([this, ms] (Voice& v, Line& l) {
            v.limitMs = ms;
            v.hasLimit = true;

            if (sampleRate > 0.0)
                apply (v, l);
        });
    }

    void setDelayTime (double ms)
    {
        forEachVoice ([this, ms] (Voice& v, Line& l) {
            v.delayMs = ms;

            if (sampleRate > 0.0)
                l.setDelay (juce::jmin (toSamples (v.delayMs), (float) v.maxDelay));
        });
    }

    /** The longest delay of the current voice's line, in samples. */
    int getMaximumDelay() noexcept { return voices.get().maxDelay; }
    float getDelay() noexcept { return this->objects.get().getDelay(); }

private:
    struct Voice
    {
        double limitMs = 0.0;
        bool hasLimit = false; // not set: the construction length
        double delayMs = 0.0;
        int maxDelay = 0;
    };

    /** ms at the current rate; a count that is not a positive normal float is 0. */
    float toSamples (double ms) const noexcept
    {
        const auto s = (float) (ms * 0.001 * sampleRate);
        return std::isnormal (s) && s > 0.0f ? s : 0.0f;
    }

    int capacity() const noexcept { return juce::roundToInt (maxLimitMs * 0.001 * sampleRate); }

    void prepareProcessor (Line& l) override
    {
        l.setMaximumDelayInSamples (juce::jmax (unpreparedLength, capacity()));
        l.prepare (this->lastSpec);
    }

    /** Limit, then delay, of one voice at the current rate. */
    void apply (Voice& v, Line& l)
    {
        const int n = ! v.hasLimit ? unpreparedLength : juce::roundToInt (juce::jmin (toSamples (v.limitMs), (float) capacity()));
        const int newMax = juce::jmax (3, n);

        if (newMax != v.maxDelay)
        {
            v.maxDelay = newMax;
            l.reset();
        }

        l.setDelay (juce::jmin (toSamples (v.delayMs), (float) v.maxDelay));
    }

    Line& voiceLine (Voice& v) noexcept
    {
        const auto index = (size_t) (&v - &*voices.begin());
        return *(this->objects.begin() + (std::ptrdiff_t) index);
    }

    template <typename F>
    void forEachVoice (F&& f)
    {
        voices.forEachCurrent ([&] (Voice& v) { f (v, voiceLine (v)); });
    }

    double sampleRate = 0.0;
    PerVoiceData<Voice, NV> voices;
};

template <int NV> using jdelay = jdelay_base<LinearDelay, NV>;
template <int NV> using jdelay_thiran = jdelay_base<ThiranDelay, NV>;
template <int NV> using jdelay_cubic = jdelay_base<CubicDelay, NV>;

} // namespace nodeflow::jdsp
