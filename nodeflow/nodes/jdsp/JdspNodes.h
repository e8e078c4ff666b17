#pragma once

#include "nodeflow/data/DisplayBufferBase.h"
#include "nodeflow/data/FilterDataSlot.h"
#include "nodeflow/nodes/jdsp/JuceWrapper.h"
#include "nodeflow/wrap/IllegalPoly.h"

/** The "jdsp" family's wrappers of JUCE's chorus, Linkwitz-Riley filter, compressor and
    panner (the delay lines are in JdspDelay.h). Common rules in base::jwrapper; parameter
    values that are NaN, infinite or beyond ±1e9 are ignored, the others are limited to
    what JUCE's setters accept.
*/
namespace nodeflow::jdsp
{

namespace base
{
/** A modulation output and one display buffer for a JUCE-dsp node: keeps the last
    preparation, sizes the connected ring buffer to its channel count and writes each
    modulation value into it. Threads: as display_buffer_base. */
struct jmod : public data::display_buffer_base<1>
{
    void prepare (PlaybackSpecs specs) override
    {
        lastSpecs = specs;
        display_buffer_base::prepare (specs);

        if (rb != nullptr && specs.numChannels > 0)
            rb->setRingBufferSize (specs.numChannels, rb->getLength());
    }

    PlaybackSpecs lastSpecs;
};
} // namespace base

//==============================================================================
/** JUCE's chorus (one voice: a polyphonic network gets the illegal_poly stand-in). */
class jchorus : public base::jwrapper<juce::dsp::Chorus<float>, 1>
{
public:
    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&jchorus::setCentreDelay> (list, *this, "CentreDelay", 0.0, 100.0, 7.0);
        addNodeParameter<&jchorus::setDepth> (list, *this, "Depth", 0.0, 1.0, 0.25);
        addNodeParameter<&jchorus::setFeedback> (list, *this, "Feedback", -1.0, 1.0, 0.0);
        addNodeParameter<&jchorus::setRate> (list, *this, "Rate", 0.0, 100.0, 1.0).setSkewForCentre (10.0);
        addNodeParameter<&jchorus::setMix> (list, *this, "Mix", 0.0, 1.0, 0.5);
    }

    /** Milliseconds, at most 99.9 (JUCE raises values below 1 to 1). */
    void setCentreDelay (double ms) { set (ms, 0.0, 99.9, &juce::dsp::Chorus<float>::setCentreDelay); }
    void setDepth (double v)        { set (v, 0.0, 1.0, &juce::dsp::Chorus<float>::setDepth); }
    void setFeedback (double v)     { set (v, -1.0, 1.0, &juce::dsp::Chorus<float>::setFeedback); }
    void setRate (double hz)        { set (hz, 0.0, 99.999, &juce::dsp::Chorus<float>::setRate); }
    void setMix (double v)          { set (v, 0.0, 1.0, &juce::dsp::Chorus<float>::setMix); }

private:
    void set (double v, double min, double max, void (juce::dsp::Chorus<float>::*setter) (float))
    {
        if (isUsableParameterValue (v))
            objects.forEachCurrent ([&] (juce::dsp::Chorus<float>& c) { (c.*setter) ((float) juce::jlimit (min, max, v)); });
    }
};

//==============================================================================
/** JUCE's panner; only two-channel blocks and frames are panned (the others pass). */
template <int NV>
class jpanner : public base::jwrapper<juce::dsp::Panner<float>, NV, false>,
                public polyphonic_base
{
public:
    static constexpr bool isPolyphonic() { return NV > 1; }

    jpanner() : polyphonic_base (juce::Identifier ("jpanner")) {}

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&jpanner::setPan> (list, *this, "Pan", -1.0, 1.0, 0.0);
        addNodeParameter<&jpanner::setRule> (list, *this, "Rule", 0.0, 1.0, 1.0)
            .setValueNames ({ "Linear", "Balanced", "Sine3dB", "Sine4.5dB", "Sine6dB", "Sqrt3dB", "Sqrt4p5dB" });
    }

    void setPan (double v)
    {
        if (isUsableParameterValue (v))
            this->objects.forEachCurrent ([v] (juce::dsp::Panner<float>& p) { p.setPan ((float) juce::jlimit (-1.0, 1.0, v)); });
    }

    /** The value truncated to a rule index (0 .. 6). */
    void setRule (double v)
    {
        if (! isUsableParameterValue (v))
            return;

        const auto rule = (juce::dsp::PannerRule) juce::jlimit (0, 6, (int) v);
        this->objects.forEachCurrent ([rule] (juce::dsp::Panner<float>& p) { p.setRule (rule); });
    }
};

//==============================================================================
/** JUCE's Linkwitz-Riley filter with its curve for a filter display (one voice in every
    network). A cutoff at or below 20 Hz, at or above 20 kHz or not finite keeps the
    previous one; the display is told either way. */
class jlinkwitzriley : public base::jwrapper<juce::dsp::LinkwitzRileyFilter<float>, 1>,
                       public data::filter_base
{
public:
    void prepare (PlaybackSpecs specs) override
    {
        jwrapper::prepare (specs);
        sampleRate = valid ? specs.sampleRate : 0.0;

        if (auto* fd = getFilterData(); fd != nullptr && sampleRate > 0.0)
            fd->setSampleRate (sampleRate);
    }

    void setExternalData (const sigex::ExternalData& d, int index) override
    {
        filter_base::setExternalData (d, index);

        if (auto* fd = getFilterData(); fd != nullptr && sampleRate > 0.0)
            fd->setSampleRate (sampleRate);
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&jlinkwitzriley::setFrequency> (list, *this, "Frequency", 20.0, 20000.0, 2000.0).setSkewForCentre (1000.0);
        addNodeParameter<&jlinkwitzriley::setType> (list, *this, "Type", 0.0, 1.0, 0.0).setValueNames ({ "LP", "HP", "AP" });
    }

    void setFrequency (double f)
    {
        if (std::isfinite (f) && f > 20.0 && f < 20000.0)
            objects.get().setCutoffFrequency ((float) f);

        sendFilterUpdate();
    }

    void setType (double v)
    {
        if (isUsableParameterValue (v))
            objects.get().setType ((juce::dsp::LinkwitzRileyFilterType) juce::jlimit (0, 2, (int) v));

        sendFilterUpdate();
    }

    bool providesCoefficients() const override { return true; }

    /** One stage of JUCE's low-pass, high-pass or all-pass at the cutoff with Q 1; nothing
        before a preparation. Message thread. */
    quor::FilterDataObject::CoefficientSet getApproximateCoefficients() const override;

    double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate = 0.0;
};

//==============================================================================
/** JUCE's compressor law, sample by sample: a peak ballistics filter per channel with
    "Attack" and "Release" (ms), gain 1 below the threshold ("Treshold", dB) and
    (env / threshold)^(1 / ratio - 1) above it. The modulation output is the gain reduction
    of the last sample, 1 - gain (0 .. 1), reported after every call and written into the
    display buffer for the prepared block size. One voice (a polyphonic network gets the
    illegal_poly stand-in). */
class jcompressor : public base::jmod
{
public:
    static constexpr bool isNormalisedModulation() { return true; }

    jcompressor() { updateLaw(); }

    void prepare (PlaybackSpecs specs) override;
    void reset() { envelope.reset(); }
    void process (ProcessBlockData& d) noexcept;

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        if (! valid)
            return;

        for (int c = 0; c < juce::jmin ((int) C, numChannels); ++c)
            frame[(size_t) c] = compress (c, frame[(size_t) c]);
    }

    int handleModulation (double& value) noexcept;

    void createParameters (ParameterDataList& list);

    void setThreshold (double dB);
    void setRatio (double r);
    void setAttack (double ms);
    void setRelease (double ms);

    float getLastGain() const noexcept { return lastGain; }

private:
    float compress (int channel, float x) noexcept
    {
        x = std::isfinite (x) ? x : 0.0f;
        const auto env = envelope.processSample (channel, x);
        const auto gain = env < threshold ? 1.0f : std::pow (env * thresholdInverse, ratioInverse - 1.0f); // as process
        lastGain = gain;
        return gain * x;
    }

    void updateLaw() noexcept;

    juce::dsp::BallisticsFilter<float> envelope;
    float thresholddB = 0.0f, ratio = 1.0f, attack = 1.0f, release = 100.0f;
    float threshold = 1.0f, thresholdInverse = 1.0f, ratioInverse = 1.0f;
    float lastGain = 1.0f;
    int numChannels = 0;
    bool valid = false;
};

} // namespace nodeflow::jdsp
