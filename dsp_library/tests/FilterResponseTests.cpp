/*
 * Compares the filters' measured responses with reference models and with known properties of the
 * filter shapes. Table cases go through settledResponse(), which returns a filter's output for one
 * input; the same input and parameters go to a Python model, and the two outputs are compared
 * sample by sample. The remaining tests need no model: they take impulse responses and check sums
 * and magnitudes at chosen frequencies. Each call builds its own filter, so cases share no state.
 */
#include "FilterTestSupport.h"

#include "dsp_library/filters/LadderSubType.h"
#include "dsp_library/filters/LinkwitzRiley.h"
#include "dsp_library/filters/MoogFilterSubType.h"
#include "dsp_library/filters/PhaseAllpassSubType.h"
#include "dsp_library/filters/RingmodFilterSubType.h"
#include "dsp_library/filters/SimpleOnePoleSubType.h"
#include "dsp_library/filters/StateVariableEqSubType.h"
#include "dsp_library/filters/StateVariableFilterSubType.h"
#include "dsp_library/filters/StaticBiquadSubType.h"

using namespace quor;
using namespace quor::filter_test;

namespace
{
using Runner = std::vector<float> (*) (int mode, double f, double q, double gain, const std::vector<float>& x);

/** The filter set up at fixed parameters, left to settle on silence (the equaliser's
    coefficients glide), reset (the ring modulator's phase starts at 0), then run on x. */
template <class T>
std::vector<float> settledResponse (int mode, double f, double q, double gain, const std::vector<float>& x)
{
    MultiChannelFilter<T> filter;
    filter.setSampleRate (sampleRate);
    filter.setType (mode);
    filter.setFrequency (f);
    filter.setQ (q);
    filter.setGain (gain);
    // 8192 samples in blocks of 64 give 128 parameter updates, well past the 20 or so that a 30 ms
    // ramp takes at 44.1 kHz.
    renderMono (filter, std::vector<float> (8192, 0.0f));
    filter.reset();
    return renderMono (filter, x);
}

// One row of the table: the same mode, frequency, Q and gain drive both the C++ filter and the
// model, so the model must number its modes as the sub-type does.
struct ResponseCase
{
    const char* label;
    const char* model;
    Runner run;
    int mode;
    double frequency, q, gain;
    double tolerance; // relative to the reference's peak
    // An impulse would show a ring modulator at one sample only, as it has no memory of its input.
    // Noise exercises the carrier over the whole length.
    bool noiseInput = false;
};

// The output is float, whose rounding alone is up to about 6e-8 of a value, so 1e-7 of the peak
// leaves little beyond that rounding.
constexpr double doubleTolerance = 1.0e-7;
constexpr double floatTolerance = 1.0e-5;

// Gain is a linear factor: 4.0 is about +12 dB and 0.25 about -12 dB. Rows that end at the
// tolerance keep noiseInput false.
const ResponseCase responseCases[] = {
    { "svf_eq LowPass", "svf_eq", settledResponse<StateVariableEqSubType>, 0, 1000.0, 0.7, 1.0, doubleTolerance },
    { "svf_eq HighPass", "svf_eq", settledResponse<StateVariableEqSubType>, 1, 2500.0, 2.0, 1.0, doubleTolerance },
    { "svf_eq LowShelf", "svf_eq", settledResponse<StateVariableEqSubType>, 2, 300.0, 0.7, 4.0, doubleTolerance },
    { "svf_eq HighShelf", "svf_eq", settledResponse<StateVariableEqSubType>, 3, 5000.0, 1.0, 0.25, doubleTolerance },
    { "svf_eq Peak", "svf_eq", settledResponse<StateVariableEqSubType>, 4, 1000.0, 3.0, 4.0, doubleTolerance },
    { "linkwitzriley LP", "linkwitzriley", settledResponse<LinkwitzRiley>, 0, 1000.0, 1.0, 1.0, doubleTolerance },
    { "linkwitzriley HP", "linkwitzriley", settledResponse<LinkwitzRiley>, 1, 3000.0, 1.0, 1.0, doubleTolerance },
    { "svf LP", "svf", settledResponse<StateVariableFilterSubType>, 0, 1000.0, 2.0, 1.0, floatTolerance },
    { "svf HP", "svf", settledResponse<StateVariableFilterSubType>, 1, 2000.0, 5.0, 1.0, floatTolerance },
    { "svf BP", "svf", settledResponse<StateVariableFilterSubType>, 2, 800.0, 1.0, 1.0, floatTolerance },
    { "svf Notch", "svf", settledResponse<StateVariableFilterSubType>, 3, 1500.0, 3.0, 1.0, floatTolerance },
    { "ladder", "ladder", settledResponse<LadderSubType>, 0, 1000.0, 3.0, 1.0, floatTolerance },
    { "moog", "moog", settledResponse<MoogFilterSubType>, 2, 1000.0, 4.0, 1.0, doubleTolerance },
    { "allpass", "allpass", settledResponse<PhaseAllpassSubType>, 0, 2000.0, 6.0, 1.0, floatTolerance },
    { "biquad LowPass", "biquad", settledResponse<StaticBiquadSubType>, 0, 1000.0, 3.0, 1.0, floatTolerance },
    { "biquad High Pass", "biquad", settledResponse<StaticBiquadSubType>, 1, 1000.0, 3.0, 1.0, floatTolerance },
    { "biquad Low Shelf", "biquad", settledResponse<StaticBiquadSubType>, 2, 400.0, 1.0, 4.0, floatTolerance },
    { "biquad High Shelf", "biquad", settledResponse<StaticBiquadSubType>, 3, 4000.0, 1.0, 0.5, floatTolerance },
    { "biquad Peak", "biquad", settledResponse<StaticBiquadSubType>, 4, 1000.0, 2.0, 3.0, floatTolerance },
    { "biquad Reso Low", "biquad", settledResponse<StaticBiquadSubType>, 5, 1000.0, 4.0, 1.0, floatTolerance },
    { "one_pole LP", "one_pole", settledResponse<SimpleOnePoleSubType>, 0, 500.0, 1.0, 1.0, floatTolerance },
    { "one_pole HP", "one_pole", settledResponse<SimpleOnePoleSubType>, 1, 500.0, 1.0, 1.0, floatTolerance },
    { "ring_mod", "ring_mod", settledResponse<RingmodFilterSubType>, 0, 440.0, 5.0, 1.0, floatTolerance, true },
};
} // namespace

TEST (FilterResponses, SettledResponsesMatchTheScipyModels)
{
    for (const auto& c : responseCases)
    {
        SCOPED_TRACE (c.label);
        const auto x = c.noiseInput ? noise (4096, 7) : impulse (4096);
        const auto y = c.run (c.mode, c.frequency, c.q, c.gain, x);

        juce::StringPairArray params;
        params.set ("fs", juce::String (sampleRate));
        // Ten decimal places, so that the model works from practically the same value as the
        // filter.
        params.set ("f", juce::String (c.frequency, 10));
        params.set ("q", juce::String (c.q, 10));
        params.set ("gain", juce::String (c.gain, 10));
        params.set ("mode", juce::String (c.mode));
        const auto reference = runModel (c.model, x, params);

        const double peak = peakOf (reference);
        // An empty reference has peak 0 and a difference of 0, so the check below would pass with
        // nothing compared. The ASSERT ends the whole test, later rows included.
        ASSERT_GT (peak, 0.01);
        // The limit scales with the response: a peak of 0.05 at 1e-5 allows a difference of 5e-7.
        EXPECT_LE (maxDifference (y, reference), c.tolerance * peak);
    }
}

TEST (FilterResponses, LinkwitzRileyBandsSumToAFlatAllPassAndMeetAtMinusSixDecibels)
{
    const auto lp = settledResponse<LinkwitzRiley> (LinkwitzRiley::LP, 1000.0, 1.0, 1.0, impulse (8192));
    const auto hp = settledResponse<LinkwitzRiley> (LinkwitzRiley::HP, 1000.0, 1.0, 1.0, impulse (8192));
    const auto ap = settledResponse<LinkwitzRiley> (LinkwitzRiley::AP, 1000.0, 1.0, 1.0, impulse (8192));

    // The bands are added sample by sample, so a phase or delay error between them shows here even
    // if both magnitudes are right.
    for (size_t i = 0; i < ap.size(); ++i)
        ASSERT_NEAR (ap[i], lp[i] + hp[i], 1.0e-6f) << i;

    // The points lie on both sides of the 1 kHz crossover and on it, where a polarity error would
    // leave a notch.
    for (double f : { 50.0, 300.0, 1000.0, 4000.0, 15000.0 })
        EXPECT_NEAR (magnitudeAt (ap, f), 1.0, 1.0e-6) << f;

    // -6.0206 dB is a factor of 0.5. Each band is two cascaded Butterworth stages, each 0.7071 at
    // the cutoff, and the two halves add in phase to 1.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (magnitudeAt (lp, 1000.0)), -6.0206, 1.0e-3);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (magnitudeAt (hp, 1000.0)), -6.0206, 1.0e-3);
}

TEST (FilterResponses, StateVariableAllpassHasAFlatMagnitude)
{
    for (double q : { 0.5, 1.0, 4.0 })
    {
        // The response has to die away within its length, since magnitudeAt() sums just the
        // samples it gets. Higher Q rings longer, hence 16384 samples.
        const auto h = settledResponse<StateVariableFilterSubType> (StateVariableFilterSubType::Allpass, 1200.0, q, 1.0, impulse (16384));

        for (double f : { 100.0, 1200.0, 5000.0, 18000.0 })
            EXPECT_NEAR (magnitudeAt (h, f), 1.0, 1.0e-4) << "q " << q << ", " << f << " Hz";
    }
}
