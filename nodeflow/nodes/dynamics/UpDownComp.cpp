/*
 * Turns the level of a frame into one gain for its channels. The setters turn parameter values
 * into atomics or smoothing requests. processFrame takes these requests over, measures the peak or
 * RMS level, follows it with an envelope and divides the curve value of the envelope by the
 * envelope itself. process runs this over the first two channels of a block and sends the last
 * gain to the display buffer. prepare has to run before the attack and release times take effect,
 * because their coefficients need a sample rate.
 */
#include "nodeflow/nodes/dynamics/UpDownComp.h"

#include <cmath>

namespace nodeflow::dynamics
{

namespace
{
/** 10^(dB / 20) of a threshold limited to its range (at most 0 dB), 0 at -100 dB and below. */
float thresholdGain (double dB) noexcept
{
    // -6 dB gives about 0.501; +6 dB is limited to 0 dB and gives 1.
    return dB > -100.0 ? (float) std::pow (10.0, 0.05 * juce::jmin (0.0, dB)) : 0.0f;
}

// Solves c^samples = 0.01, so after the given time 1% of the distance to a steady level is left.
// 50 ms at 44100 Hz are 2205 samples and give about 0.99791. A time of 0 gives 0, which makes the
// envelope take the level at once.
double followCoefficient (double ms, double sampleRate) noexcept
{
    const double samples = ms * sampleRate * 0.001;
    return samples > 0.0 ? std::exp (std::log (0.01) / samples) : 0.0;
}

constexpr float nearSilence = 7.943284e-5f; // 10^-4.1
} // namespace

//==============================================================================
void updown_comp::Smoothed::update() noexcept
{
    const float r = requested.load (std::memory_order_relaxed);

    // This runs once per frame, so an unchanged request must leave the glide alone; recomputing
    // the step here would start it afresh on each frame.
    if (r == target)
        return;

    target = r;

    if (numSteps == 0)
    {
        current = r;
        stepsLeft = 0;
        step = 0.0f;
        return;
    }

    // The glide starts from the current value, not from the old target, so a request in mid-glide
    // causes no jump. From 0.2 to 1.0 in 2400 steps the step is about 0.00033.
    step = (r - current) * stepFactor;
    stepsLeft = numSteps;
}

float updown_comp::Smoothed::advance() noexcept
{
    if (stepsLeft > 0)
    {
        // The last step lands on the target, so rounding never leaves it short.
        current = --stepsLeft == 0 ? target : current + step;
    }

    return current;
}

void updown_comp::Smoothed::jump() noexcept
{
    current = target = requested.load();
    step = 0.0f;
    stepsLeft = 0;
}

void updown_comp::Smoothed::setNumSteps (int n) noexcept
{
    // Applies from the next new target on: a glide already under way keeps its step and its
    // remaining count.
    numSteps = juce::jmax (0, n);
    stepFactor = numSteps > 0 ? 1.0f / (float) numSteps : 0.0f;
}

//==============================================================================
void updown_comp::prepare (PlaybackSpecs specs)
{
    display_buffer_base::prepare (specs);

    if (rb != nullptr && specs.numChannels > 0)
        rb->setRingBufferSize (specs.numChannels, rb->getLength());

    // An unusable rate is stored as 0: parameters then jump, the RMS window has one entry and the
    // coefficients stay as they are.
    sampleRate = specs.sampleRate > 0.0 ? specs.sampleRate : 0.0;
    const int steps = sampleRate > 0.0 ? juce::roundToInt (sampleRate * 0.05) : 0;

    for (auto* s : { &lowThreshold, &lowRatio, &highThreshold, &highRatio, &knee })
        s->setNumSteps (steps);

    // 48000 Hz gives 1440 entries. At least one is kept, because the length is used as a divisor
    // and as a modulus.
    const int length = juce::jmax (1, juce::roundToInt (sampleRate * 0.03));

    if ((int) rmsWindow.size() != length)
        rmsWindow.assign ((size_t) length, 0.0);

    rmsReciprocal = 1.0f / (float) length;
    // rmsSum has to equal the sum of the window's entries, so window, position and sum are cleared
    // together here and in reset.
    std::fill (rmsWindow.begin(), rmsWindow.end(), 0.0);
    rmsPosition = 0;
    rmsSum = 0.0;

    updateCoefficients();
}

void updown_comp::reset() noexcept
{
    std::fill (rmsWindow.begin(), rmsWindow.end(), 0.0);
    rmsPosition = 0;
    rmsSum = 0.0;
    envelopeValue = 0.0;

    // The jump makes the first frame after a reset use the requested parameters instead of gliding
    // from the old ones.
    for (auto* s : { &lowThreshold, &lowRatio, &highThreshold, &highRatio, &knee })
        s->jump();
}

void updown_comp::updateCoefficients() noexcept
{
    // Setters may run before prepare. The times are then only stored, and prepare computes the
    // coefficients from them.
    if (! (sampleRate > 0.0))
        return;

    attackCoef.store (followCoefficient (attackMs.load(), sampleRate));
    releaseCoef.store (followCoefficient (releaseMs.load(), sampleRate));
}

void updown_comp::updateSmoothers() noexcept
{
    for (auto* s : { &lowThreshold, &lowRatio, &highThreshold, &highRatio, &knee })
        s->update();
}

//==============================================================================
float updown_comp::getCurveValue (float x) noexcept
{
    // The five values move on by one step per call, whichever branch returns, so extra calls
    // shorten the glides.
    const float L = lowThreshold.advance();
    const float rL = lowRatio.advance();
    const float H = highThreshold.advance();
    const float rH = highRatio.advance();
    // Limiting the knee to half the threshold distance keeps the two knee zones apart: L = 0.1 and
    // H = 0.3 cut a knee of 0.15 to 0.1. If k is 0 or negative, neither knee branch is entered, so
    // the divisions by 2k never see a zero.
    const float k = juce::jmin (knee.advance(), (H - L) * 0.5f);
    const float h = k * 0.5f;

    if (std::abs (x - L) < h)
    {
        // Meets the segment below the knee: with L = 0.2, rL = 2 and k = 0.1, both approach 0.175
        // at x = 0.15. At the upper end d is 0 and the level passes unchanged.
        const float d = x - L - h;
        return x - d * d * (1.0f / rL - 1.0f) / (2.0f * k);
    }

    if (x < L - h)
    {
        // With L = 0.2 and a ratio of 2, a level of 0.1 is raised to 0.15; a ratio of 0.5 would
        // lower it to 0.
        const float y = juce::jmax (0.0f, (x - L) / rL + L);

        if (x < nearSilence)
        {
            // At half of nearSilence the result is the mean of x and y, and at 0 it is 0. Without
            // the blend, L = 0.2 and a ratio of 2 would lift silence to 0.1.
            const float a = x / nearSilence;
            return (1.0f - a) * x + a * y;
        }

        return y;
    }

    if (std::abs (x - H) < h)
    {
        const float d = x - H + h;
        return juce::jmin (1.0f, d * d * (1.0f / rH - 1.0f) / (2.0f * k) + x);
    }

    if (x > H + h)
        return juce::jmin (1.0f, (x - H) / rH + H);

    return x;
}

void updown_comp::processFrame (float* frame, int n) noexcept
{
    updateSmoothers();

    double x = 0.0;

    // Samples that are not finite are left out, since a NaN would stay in the running sum and the
    // envelope.
    for (int c = 0; c < n; ++c)
        if (std::isfinite (frame[c]))
            x = juce::jmax (x, (double) std::abs (frame[c]));

    if (rmsEnabled.load (std::memory_order_relaxed) && ! rmsWindow.empty())
    {
        const double squared = x * x;
        auto& oldest = rmsWindow[(size_t) rmsPosition];
        // The oldest square leaves as the new one enters. Rounding could push the sum slightly
        // below 0, and the square root would then be NaN.
        rmsSum = juce::jmax (0.0, rmsSum - oldest + squared);
        oldest = squared;
        rmsPosition = (rmsPosition + 1) % (int) rmsWindow.size();
        x = std::sqrt (rmsSum * rmsReciprocal);
    }

    double e = envelopeValue;

    // Uses the requested low threshold without its glide, unlike the curve. Otherwise the distance
    // shrinks by the coefficient: from 0.5 towards 1 with 0.9 gives 0.55.
    if (lowThresholdGain.load (std::memory_order_relaxed) > x && x > e)
        e = x;
    else
        e = x + (x > e ? attackCoef.load (std::memory_order_relaxed) : releaseCoef.load (std::memory_order_relaxed)) * (e - x);

    envelopeValue = e;

    // Called for a silent envelope too, so the parameter glides keep moving.
    const float y = getCurveValue ((float) e);
    // The limit of 24 is a linear factor, not decibels.
    const float g = e > 0.0 ? juce::jlimit (-24.0f, 24.0f, y / (float) e) : 0.0f;

    modChanged = 1;
    // Boosts show as 1 in the modulation value, while the audio below gets the full factor.
    modValue = juce::jlimit (0.0f, 1.0f, g);

    for (int c = 0; c < n; ++c)
        frame[c] = std::isfinite (frame[c]) ? frame[c] * g : 0.0f;
}

void updown_comp::process (ProcessBlockData& d) noexcept
{
    if (d.numChannels < 1)
        return;

    // A mono block is a mono signal: channel 1 is only read when the block has one.
    const int n = juce::jmin (d.numChannels, 2);
    // Samples are gathered per frame because both channels share one gain. Channels past the
    // second pass unchanged.
    float frame[2];

    for (int i = 0; i < d.numSamples; ++i)
    {
        for (int c = 0; c < n; ++c)
            frame[c] = d.data[c][i];

        processFrame (frame, n);

        for (int c = 0; c < n; ++c)
            d.data[c][i] = frame[c];
    }

    // The display gets the gain of the last frame for the whole block.
    updateBuffer (modValue, d.numSamples);
}

int updown_comp::handleModulation (double& value) noexcept
{
    return takeModulationValue (modChanged, modValue, value);
}

//==============================================================================
void updown_comp::createParameters (ParameterDataList& list)
{
    addNodeParameter<&updown_comp::setLowThreshold> (list, *this, LowThreshold, "LowThreshold", -100.0, 0.0, 0.0, -100.0, -18.0);
    addNodeParameter<&updown_comp::setLowRatio> (list, *this, LowRatio, "LowRatio", 0.2, 100.0, 0.0, 1.0, 1.0);
    addNodeParameter<&updown_comp::setHighThreshold> (list, *this, HighThreshold, "HighThreshold", -100.0, 0.0, 0.0, 0.0, -6.0);
    addNodeParameter<&updown_comp::setHighRatio> (list, *this, HighRatio, "HighRatio", 0.2, 100.0, 0.0, 1.0, 1.0);
    addNodeParameter<&updown_comp::setKnee> (list, *this, Knee, "Knee", 0.0, 0.3, 0.0, 0.15, 0.15);
    addNodeParameter<&updown_comp::setAttack> (list, *this, Attack, "Attack", 0.0, 1000.0, 0.0, 50.0, 50.0);
    addNodeParameter<&updown_comp::setRelease> (list, *this, Release, "Release", 0.0, 1000.0, 0.0, 50.0, 50.0);
    addNodeParameter<&updown_comp::setRMS> (list, *this, RMS, "RMS", 0.0, 1.0, 1.0, 1.0, std::nan (""), { "Off", "On" });
}

void updown_comp::setLowThreshold (double dB)
{
    // A NaN differs from itself, so as a target it would look new to update() on each frame.
    if (std::isnan (dB))
        return;

    const float g = thresholdGain (dB);
    // The same gain goes two ways: gliding into the curve, and at once into the envelope's jump
    // test.
    lowThreshold.request (g);
    lowThresholdGain.store (g);
}

void updown_comp::setHighThreshold (double dB)
{
    if (! std::isnan (dB))
        highThreshold.request (thresholdGain (dB));
}

void updown_comp::setLowRatio (double r)
{
    // The lower limit keeps 1 / rL at 5 or less in the curve.
    if (! std::isnan (r))
        lowRatio.request ((float) juce::jlimit (0.2, 100.0, r));
}

void updown_comp::setHighRatio (double r)
{
    if (! std::isnan (r))
        highRatio.request ((float) juce::jlimit (0.2, 100.0, r));
}

void updown_comp::setKnee (double k)
{
    if (! std::isnan (k))
        knee.request ((float) juce::jlimit (0.0, 0.5, k));
}

void updown_comp::setAttack (double ms)
{
    // An infinite time would give a coefficient of 1, which freezes the envelope.
    if (! std::isfinite (ms))
        return;

    attackMs.store (juce::jmax (0.0, ms));
    updateCoefficients();
}

void updown_comp::setRelease (double ms)
{
    if (! std::isfinite (ms))
        return;

    releaseMs.store (juce::jmax (0.0, ms));
    updateCoefficients();
}

void updown_comp::setRMS (double v)
{
    rmsEnabled.store (v > 0.5);
}

} // namespace nodeflow::dynamics
