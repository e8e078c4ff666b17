#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/data/DisplayBufferBase.h"
#include "nodeflow/nodes/NodeParameters.h"

#include <atomic>
#include <vector>

namespace nodeflow::dynamics
{

/** The "updown_comp" node: a compressor above a high threshold and an upward compressor
    (or, with ratios below 1, an expander) below a low threshold, with a soft knee, an
    optional 30 ms RMS detector, and its gain (limited to 0..1) as modulation output and
    display.

    All levels are linear amplitudes. The static curve of a level x, with thresholds L < H,
    ratios rL, rH and knee k = min(Knee, (H - L) / 2), h = k / 2:
    - |x - L| < h: x - (x - L - h)^2 (1 / rL - 1) / (2k);
    - x < L - h:   max(0, (x - L) / rL + L), blended back to x below 10^-4.1 so silence is
                   not raised;
    - |x - H| < h: min(1, (x - H + h)^2 (1 / rH - 1) / (2k) + x);
    - x > H + h:   min(1, (x - H) / rH + H);
    - else x.
    (The knee above H is limited to 1 like the segment after it: without the limit the
    default curve rose to 1.075 and then dropped to 1.)

    The envelope follows the level (RMS or peak of the frame's channels) with the attack
    and release coefficients exp(ln 0.01 / (ms fs / 1000)), and jumps up at once to a level
    below the low threshold. The gain is curve(e) / e (0 for a silent envelope).

    Thread contract: parameters arrive on any thread: thresholds, ratios and knee as
    smoothing targets (50 ms glides, taken over by the audio thread), the rest as atomics
    used at the next frame. prepare sizes the RMS window (message thread, host locked);
    processing and the modulation query run on the audio thread and never lock or allocate.
*/
struct updown_comp : public data::display_buffer_base<1>
{
    enum Parameters { LowThreshold = 0, LowRatio, HighThreshold, HighRatio, Knee, Attack, Release, RMS };

    static juce::Identifier getStaticId() { return "updown_comp"; }
    static const char* getDescription() { return "A compressor with adjustable knee, RMS detection and upwards compression"; }
    static constexpr bool isPolyphonic() { return false; }
    static constexpr bool isNormalisedModulation() { return false; }

    /** A value that glides to a target in a fixed number of steps (0: jumps). The target is
        requested from any thread; the audio thread takes it over in update(). */
    struct Smoothed
    {
        void request (float v) noexcept { requested.store (v); }

        /** Takes a new requested target over (audio thread). */
        void update() noexcept;

        /** One step towards the target; returns the current value. */
        float advance() noexcept;

        /** Current and target become the requested value. */
        void jump() noexcept;

        void setNumSteps (int n) noexcept;

        std::atomic<float> requested { 0.0f };
        float current = 0.0f, target = 0.0f, step = 0.0f, stepFactor = 0.0f;
        int numSteps = 0, stepsLeft = 0;
    };

    void prepare (PlaybackSpecs specs) override;
    void reset() noexcept;
    void process (ProcessBlockData& d) noexcept;
    void processFrame (MonoFrame& f) noexcept { processFrame (f.data(), 1); }
    void processFrame (StereoFrame& f) noexcept { processFrame (f.data(), 2); }
    int handleModulation (double& value) noexcept;
    void createParameters (ParameterDataList& list);

    void setLowThreshold (double dB);
    void setLowRatio (double r);
    void setHighThreshold (double dB);
    void setHighRatio (double r);
    void setKnee (double k);
    void setAttack (double ms);
    void setRelease (double ms);
    void setRMS (double v);

    /** The static curve of a level, one smoothing step per call (what the frame uses; the
        editor draws it over a range of levels). */
    float getCurveValue (float x) noexcept;

    /** The gain of one frame of n (1 or 2) samples, applied in place. */
    void processFrame (float* frame, int n) noexcept;

    int modChanged = 0;
    float modValue = 0.0f;
    double envelopeValue = 0.0;

private:
    void updateCoefficients() noexcept;
    void updateSmoothers() noexcept;

    Smoothed lowThreshold, lowRatio, highThreshold, highRatio, knee;

    std::atomic<double> attackMs { 0.0 }, releaseMs { 0.0 };
    std::atomic<double> attackCoef { 0.0 }, releaseCoef { 0.0 };
    std::atomic<double> lowThresholdGain { 0.0 };
    std::atomic<bool> rmsEnabled { false };
    double sampleRate = 0.0;

    std::vector<double> rmsWindow;
    int rmsPosition = 0;
    double rmsSum = 0.0;
    float rmsReciprocal = 0.0f;
};

} // namespace nodeflow::dynamics
