/*
 * Runs a stereo block in place through a gate, a compressor and a limiter, passing over each stage
 * that is switched off. Attribute writes go to the stage objects or to atomic switches, which
 * applyEffect tests per block rather than per sample. Make-up gains are worked out when a setting
 * changes, so the audio path only multiplies by a stored factor. The three stages share one sample
 * loop, which also drives their meters. A change of the limiter switch leaves a pending flag that
 * the next processed block consumes. prepareToPlay has to come before audio, since it passes on
 * the sample rate and sizes the fade buffer.
 */
#include "modules/effects/DynamicsEffect.h"
#include "modules/AttributeState.h"

#include <initializer_list>

namespace quor
{

namespace
{
// The position is the attribute index: entry n names value n of the Parameters enum, so a new
// attribute has to go into both at the same place.
const char* const parameterIds[] = { "GateEnabled", "GateThreshold", "GateAttack", "GateRelease", "GateReduction",
                                     "CompressorEnabled", "CompressorThreshold", "CompressorRatio", "CompressorAttack",
                                     "CompressorRelease", "CompressorReduction", "CompressorMakeup", "LimiterEnabled",
                                     "LimiterThreshold", "LimiterAttack", "LimiterRelease", "LimiterReduction", "LimiterMakeup" };

// The stored keys, in their order (the meters are not stored).
const std::initializer_list<int> storedParameters = {
    DynamicsEffect::GateEnabled, DynamicsEffect::GateThreshold, DynamicsEffect::GateAttack, DynamicsEffect::GateRelease,
    DynamicsEffect::CompressorEnabled, DynamicsEffect::CompressorThreshold, DynamicsEffect::CompressorRatio,
    DynamicsEffect::CompressorAttack, DynamicsEffect::CompressorRelease, DynamicsEffect::LimiterEnabled,
    DynamicsEffect::LimiterThreshold, DynamicsEffect::LimiterAttack, DynamicsEffect::LimiterRelease,
    DynamicsEffect::CompressorMakeup, DynamicsEffect::LimiterMakeup
};

float makeupGain (double dB) noexcept
{
    return (float) chunkware_simple::thresholdToLinear (dB);
}
} // namespace

DynamicsEffect::DynamicsEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    for (const char* name : parameterIds)
        parameterNames.add (name);

    attachModulationChains();
    updateParameterSlots();
}

float DynamicsEffect::getAttribute (int index) const
{
    switch (index)
    {
        case GateEnabled:         return gateOn.load() ? 1.0f : 0.0f;
        case GateThreshold:       return (float) gate.getThresh();
        case GateAttack:          return (float) gate.getAttack();
        case GateRelease:         return (float) gate.getRelease();
        case GateReduction:       return gateMeter.load();
        case CompressorEnabled:   return compressorOn.load() ? 1.0f : 0.0f;
        case CompressorThreshold: return (float) compressor.getThresh();
        // The stage holds the inverse of the attribute: a ratio of 4 is set as 0.25 and read back
        // here as 1 / 0.25 = 4.
        case CompressorRatio:     return (float) (1.0 / compressor.getRatio());
        case CompressorAttack:    return (float) compressor.getAttack();
        case CompressorRelease:   return (float) compressor.getRelease();
        case CompressorReduction: return compressorMeter.load();
        case CompressorMakeup:    return compressorMakeupOn.load() ? 1.0f : 0.0f;
        case LimiterEnabled:      return limiterOn.load() ? 1.0f : 0.0f;
        case LimiterThreshold:    return (float) limiter.getThresh();
        case LimiterAttack:       return (float) limiter.getAttack();
        case LimiterRelease:      return (float) limiter.getRelease();
        case LimiterReduction:    return limiterMeter.load();
        case LimiterMakeup:       return limiterMakeupOn.load() ? 1.0f : 0.0f;
        default:                  return 0.0f;
    }
}

float DynamicsEffect::getDefaultValue (int index) const
{
    switch (index)
    {
        case GateThreshold:                                        return -100.0f;
        case GateAttack: case CompressorAttack: case LimiterAttack:    return 10.0f;
        case GateRelease: case CompressorRelease: case LimiterRelease: return 40.0f;
        case CompressorRatio:                                      return 1.0f;
        // Covers the switches and meters, and also the compressor and limiter thresholds, which
        // start at 0 dB while the gate starts at -100 dB.
        default:                                                   return 0.0f;
    }
}

// Gives back what the ratio takes off a signal at 0 dB. With a threshold of -20 dB and a ratio of
// 4 that is -(-20 * (1 - 1 / 4)) = 15 dB; a ratio of 1 gives 0 dB. The result goes into an atomic,
// so the audio thread need not combine threshold and ratio itself.
void DynamicsEffect::updateCompressorMakeup()
{
    const double r = 1.0 / compressor.getRatio();
    compressorMakeupGain = compressorMakeupOn.load() ? makeupGain (-(compressor.getThresh() * (1.0 - 1.0 / r))) : 1.0f;
}

void DynamicsEffect::updateLimiterMakeup()
{
    // The limiter has no ratio, so the whole threshold is given back: -6 dB yields a make-up of +6
    // dB.
    limiterMakeupGain = limiterMakeupOn.load() ? makeupGain (-limiter.getThresh()) : 1.0f;
}

void DynamicsEffect::setAttributeDirect (int index, float value)
{
    // A NaN compares false with 0.5 and would turn a switch off; as a threshold or time it would
    // end up in a stage's settings.
    if (! std::isfinite (value))
        return;

    const bool on = value > 0.5f;

    switch (index)
    {
        case GateEnabled:         gateOn = on; break;
        case GateThreshold:       gate.setThresh (value); break;
        case GateAttack:          gate.setAttack (value); break;
        case GateRelease:         gate.setRelease (value); break;
        case CompressorEnabled:   compressorOn = on; break;
        // Threshold, ratio and make-up switch all enter the make-up gain, so each of these three
        // cases recomputes it after storing its own value.
        case CompressorThreshold: compressor.setThresh (value); updateCompressorMakeup(); break;
        // A ratio of 0 or below would divide by zero: it acts as 1 : 1.
        case CompressorRatio:     compressor.setRatio (value > 0.0f ? 1.0 / value : 1.0); updateCompressorMakeup(); break;
        case CompressorAttack:    compressor.setAttack (value); break;
        case CompressorRelease:   compressor.setRelease (value); break;
        case CompressorMakeup:    compressorMakeupOn = on; updateCompressorMakeup(); break;
        // The comparison needs the switch's old state, so it stands before the store. The flag
        // also keeps the limiter running for one block after it is switched off, which gives the
        // fade a limited signal to start from.
        case LimiterEnabled:      limiterPending = on != limiterOn.load(); limiterOn = on; break;
        case LimiterThreshold:    limiter.setThresh (value); updateLimiterMakeup(); break;
        case LimiterAttack:       limiter.setAttack (value); break;
        case LimiterRelease:      limiter.setRelease (value); break;
        case LimiterMakeup:       limiterMakeupOn = on; updateLimiterMakeup(); break;
        // The three meters land here too: they can be read as attributes but not written.
        default:                  break;
    }
}

void DynamicsEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    gate.reset();
    compressor.reset();
    limiter.reset();
    gate.setSampleRate (sampleRate);
    compressor.setSampleRate (sampleRate);
    limiter.setSampleRate (sampleRate);
    // Old content is not kept, because each fade fills the buffer before reading it. A smaller
    // block size reuses the memory already allocated.
    fadeBuffer.setSize (2, juce::jmax (1, samplesPerBlock), false, true, true);
}

void DynamicsEffect::applyGain (Stereo s, int numSamples, float gain) noexcept
{
    juce::FloatVectorOperations::multiply (s.left, gain, numSamples);

    // In a one-channel view both pointers are the same, and a second multiply would apply the gain
    // twice: 2 would become 4.
    if (s.right != s.left)
        juce::FloatVectorOperations::multiply (s.right, gain, numSamples);
}

namespace
{
/** Runs one stage over the block in place: stageGain (l, r) processes one sample pair and
    answers the stage's gain, which drives the stage's meter. Inline, so the envelope and the
    meter stay in registers. */
template <typename StageGain>
inline void runStageLoop (float* left, float* right, int numSamples, std::atomic<float>& meterValue, StageGain&& stageGain) noexcept
{
    // The atomic is read once before the loop and written once after it; in between the meter is a
    // plain local.
    double meter = meterValue.load();

    for (int i = 0; i < numSamples; ++i)
    {
        // Both samples are read before either is written, so a one-channel view hands the same
        // input to both sides.
        double l = left[i], r = right[i];
        const double gain = stageGain (l, r);
        // From 1, with the stage's gain staying at 0.5, the meter takes about 6930 samples to fall
        // to 0.5.
        meter = gain > meter ? gain : meter * DynamicsEffect::meterDecay;
        left[i] = (float) l;
        right[i] = (float) r;
    }

    meterValue = (float) meter;
}
} // namespace

void DynamicsEffect::runGate (Stereo s, int numSamples)
{
    runStageLoop (s.left, s.right, numSamples, gateMeter, [this] (double& l, double& r) { return gate.process (l, r); });
}

void DynamicsEffect::runCompressor (Stereo s, int numSamples)
{
    runStageLoop (s.left, s.right, numSamples, compressorMeter, [this] (double& l, double& r)
    {
        // The louder channel drives the detector for both, so one gain applies to the pair and the
        // stereo image does not shift.
        const double key = juce::jmax (std::abs (chunkware_simple::finiteSample (l)), std::abs (chunkware_simple::finiteSample (r)));
        return compressor.process (l, r, key);
    });

    // Applied after the loop, so the meter shows the reduction alone, without the make-up.
    if (compressorMakeupOn.load())
        applyGain (s, numSamples, compressorMakeupGain.load());
}

void DynamicsEffect::runLimiter (Stereo s, int numSamples)
{
    runStageLoop (s.left, s.right, numSamples, limiterMeter, [this] (double& l, double& r) { return limiter.process (l, r); });

    if (limiterMakeupOn.load())
        applyGain (s, numSamples, limiterMakeupGain.load());
}

// Blends the dry and limited signals with weights that add up to 1 at each sample. Switching on
// with 4 samples gives d = 1 and step = -0.25: dry weights 1, 0.75, 0.5, 0.25 and limited weights
// 0, 0.25, 0.5, 0.75. Switching off swaps the two. numSamples must be above 0, which applyEffect
// checks, and must fit the fade buffer.
void DynamicsEffect::runLimiterCrossfade (Stereo s, int numSamples)
{
    const float d = limiterOn.load() ? 1.0f : 0.0f;
    const float step = (1.0f - 2.0f * d) / (float) numSamples;
    const int numChannels = s.right != s.left ? 2 : 1;
    float* channels[2] = { s.left, s.right };

    // The weighted dry signal has to be saved first, since runLimiter overwrites the block in
    // place.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            fadeBuffer.setSample (c, i, channels[c][i] * (d + (float) i * step));

    runLimiter (s, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] = channels[c][i] * ((1.0f - d) - (float) i * step) + fadeBuffer.getSample (c, i);

    limiterPending = false;
}

void DynamicsEffect::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (buffer.getNumChannels() < 1 || numSamples <= 0)
        return;

    // With one channel, right repeats left; the helpers compare the two pointers to recognise this
    // case.
    Stereo s { buffer.getWritePointer (0, startSample),
               buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : buffer.getWritePointer (0, startSample) };

    if (gateOn.load())
        runGate (s, numSamples);

    if (compressorOn.load())
        runCompressor (s, numSamples);

    // A limiter just switched off is still pending and must go on, or its fade-out would be lost.
    if (! limiterOn.load() && ! limiterPending.load())
        return;

    // A block larger than prepared (never in a prepared chain) switches without the fade.
    if (limiterPending.load() && numSamples <= fadeBuffer.getNumSamples())
        runLimiterCrossfade (s, numSamples);
    else if (limiterOn.load())
        runLimiter (s, numSamples);

    // Drops the request when the block was too long to fade; otherwise a later, shorter block
    // would fade for a switch that has already taken effect.
    if (limiterPending.load() && numSamples > fadeBuffer.getNumSamples())
        limiterPending = false;
}

juce::ValueTree DynamicsEffect::saveToValueTree() const
{
    auto v = MasterEffectProcessor::saveToValueTree();
    attribute_state::save (*this, v, storedParameters);
    return v;
}

void DynamicsEffect::loadFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::loadFromValueTree (v);
    attribute_state::loadOrZero (*this, v, storedParameters);
}

} // namespace quor
