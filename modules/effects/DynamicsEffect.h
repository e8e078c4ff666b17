#pragma once

#include "core/processors/MasterEffectProcessor.h"
#include "dsp_library/dynamics/SimpleComp.h"
#include "dsp_library/dynamics/SimpleGate.h"
#include "dsp_library/dynamics/SimpleLimit.h"

#include <atomic>

namespace quor
{

/** A gate, a compressor and a look-ahead limiter in that order ("Dynamics"), each with its
    switch, threshold (dB) and times (ms), the compressor and limiter with an optional
    make-up gain, and each with a gain meter (1 = no reduction; it rises at once and falls
    by 0.9999 per sample).

    Attributes: 0 "GateEnabled", 1 "GateThreshold", 2 "GateAttack", 3 "GateRelease",
    4 "GateReduction" (meter), 5 "CompressorEnabled", 6 "CompressorThreshold",
    7 "CompressorRatio" (r for r : 1; 0 or below acts as 1 : 1), 8 "CompressorAttack",
    9 "CompressorRelease", 10 "CompressorReduction" (meter), 11 "CompressorMakeup",
    12 "LimiterEnabled", 13 "LimiterThreshold", 14 "LimiterAttack" (also the look-ahead),
    15 "LimiterRelease", 16 "LimiterReduction" (meter), 17 "LimiterMakeup". Switches are
    on above 0.5. Non-finite values are ignored.

    Switching the limiter cross-fades limited and unlimited signal over the next block
    (the fade buffer is sized in prepareToPlay). The limiter delays by its hold length while
    it runs; that is not reported as latency. A one-channel view is processed as dual mono
    and only its channel is written; non-finite samples enter every stage as silence.

    Threads: switches, make-up gains and meters are atomics (the interface reads meters and
    sets switches while the audio thread runs); the kit's settings are plain values written
    by the attribute thread, as the kit's coefficients are.
*/
class DynamicsEffect : public MasterEffectProcessor
{
public:
    static constexpr const char* typeId = "Dynamics";
    static constexpr double meterDecay = 0.9999;

    enum Parameters
    {
        GateEnabled = 0,
        GateThreshold,
        GateAttack,
        GateRelease,
        GateReduction,
        CompressorEnabled,
        CompressorThreshold,
        CompressorRatio,
        CompressorAttack,
        CompressorRelease,
        CompressorReduction,
        CompressorMakeup,
        LimiterEnabled,
        LimiterThreshold,
        LimiterAttack,
        LimiterRelease,
        LimiterReduction,
        LimiterMakeup,
        numParameters
    };

    DynamicsEffect (MainController* mc, const juce::String& id);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Dynamics"; }
    juce::String getDescription() const override { return "A general purpose dynamics processor based on chunkware's SimpleCompressor"; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    const chunkware_simple::SimpleLimit& getLimiter() const noexcept { return limiter; }
    float getCompressorMakeupGain() const noexcept { return compressorMakeupGain.load(); }

private:
    struct Stereo
    {
        float* left;
        float* right; // equal to left for a one-channel view
    };

    void runGate (Stereo s, int numSamples);
    void runCompressor (Stereo s, int numSamples);
    void runLimiter (Stereo s, int numSamples);
    void runLimiterCrossfade (Stereo s, int numSamples);
    void updateCompressorMakeup();
    void updateLimiterMakeup();
    static void applyGain (Stereo s, int numSamples, float gain) noexcept;

    chunkware_simple::SimpleGate gate;
    chunkware_simple::SimpleComp compressor;
    chunkware_simple::SimpleLimit limiter;

    std::atomic<bool> gateOn { false }, compressorOn { false }, limiterOn { false }, limiterPending { false };
    std::atomic<bool> compressorMakeupOn { false }, limiterMakeupOn { false };
    std::atomic<float> gateMeter { 0.0f }, compressorMeter { 0.0f }, limiterMeter { 0.0f };
    std::atomic<float> compressorMakeupGain { 1.0f }, limiterMakeupGain { 1.0f };

    juce::AudioBuffer<float> fadeBuffer;
};

} // namespace quor
