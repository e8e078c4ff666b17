/*
 * Sends one or two channels through six all-pass stages with feedback and blends the result with
 * the input. For each block applyEffect moves both frequency smoothers one step, gives the
 * resulting range to the left and right chains, and then sets the sweep position, once if the
 * modulation is constant and otherwise per sample. setRange has to precede setPosition, because
 * the coefficient is derived from dmin and dmax. Those two stay at 0 until prepareToPlay has
 * passed on a valid sample rate.
 */
#include "modules/effects/PhaseFX.h"

#include "modules/effects/ChainValueText.h"
#include "tools/helpers/ValueToTextConverter.h"

namespace quor
{

void PhaseFX::AllpassChain::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // dmin and dmax are relative to the sample rate, so the stored limits have to be converted
    // again.
    setRange (lower, upper);
}

void PhaseFX::AllpassChain::setRange (float a, float b) noexcept
{
    // Sorting makes position 0 the lower frequency whichever way round the two are given.
    lower = juce::jmin (a, b);
    upper = juce::jmax (a, b);

    if (sampleRate > 0.0)
    {
        // As a fraction of half the sample rate: 1200 Hz at 48000 Hz becomes 0.05.
        dmin = (float) (lower / (sampleRate / 2.0));
        dmax = (float) (upper / (sampleRate / 2.0));
    }
}

void PhaseFX::AllpassChain::setPosition (float p) noexcept
{
    // Halfway between 0.02 and 0.08, a is 0.05 and the coefficient 0.95 / 1.05, about 0.905.
    const float a = (dmax - dmin) * p + dmin;
    coefficient = (1.0f - a) / (1.0f + a);
}

float PhaseFX::AllpassChain::process (float x) noexcept
{
    // The feedback is the last stage's output from the previous sample, taken before the dry input
    // is added to it.
    float u = feedback * lastOutput + x;

    for (int s = 5; s >= 0; --s)
    {
        // One state per stage is enough for y[n] = u[n-1] - c u[n] + c y[n-1], which changes the
        // phase but not the level. The state must be updated before u is overwritten with y for
        // the next stage.
        const float y = states[(size_t) s] - coefficient * u;
        states[(size_t) s] = y * coefficient + u;
        u = y;
    }

    lastOutput = u;
    return u + x;
}

PhaseFX::PhaseFX (MainController* mc, const juce::String& id)
    : WithNumericAttributeState (mc, id)
{
    for (auto* name : { "Frequency1", "Frequency2", "Feedback", "Mix" })
        parameterNames.add (name);

    auto* chain = addModulationChain ("Phase Modulation", BufferedModulatorChain::Normal, Modulation::GainMode);
    attachModulationChains();
    chain->checkForConstantValues = true;
    editorStateIdentifiers.add ("PhaseModulationChainShown");

    setChainValueText (*this, 0, [] (const PhaseFX& fx, float x)
    {
        const float f1 = fx.getAttribute (Frequency1), f2 = fx.getAttribute (Frequency2);
        return frequencyToString ((f2 - f1) * x + f1);
    });

    // With zero steps a new target is taken over at once, until prepareToPlay sets a ramp length.
    smoother1.reset (0);
    smoother2.reset (0);
}

float PhaseFX::getAttribute (int index) const
{
    switch (index)
    {
        case Frequency1: return frequency1.get();
        case Frequency2: return frequency2.get();
        case Feedback:   return feedback.get();
        case Mix:        return mix.get();
        default:         return 1.0f;
    }
}

void PhaseFX::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    value = effect_math::limitHuge (value);

    switch (index)
    {
        case Frequency1: frequency1.set (juce::jmax (0.0f, value)); break;
        case Frequency2: frequency2.set (juce::jmax (0.0f, value)); break;
        case Feedback:   feedback.set (juce::jlimit (-1.0f, 1.0f, value)); break;
        case Mix:        mix.set (value); break;
        default: break;
    }
}

void PhaseFX::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // Preparing again at the same rate leaves running glides and the filter state alone.
    if (sampleRate > 0.0 && sampleRate != lastSampleRate && samplesPerBlock > 0)
    {
        lastSampleRate = sampleRate;
        // Counted in blocks because applyEffect takes one smoother step per block: 48000 Hz with
        // 512 samples gives 4.69, so 4 steps. Blocks longer than 50 ms give 0, and changes then
        // apply at once.
        const int steps = (int) std::floor (0.05 * sampleRate / samplesPerBlock);

        // reset() jumps to the target: keep the current value and ramp from there.
        const float current1 = smoother1.getCurrentValue(), current2 = smoother2.getCurrentValue();
        smoother1.reset (steps);
        smoother2.reset (steps);
        smoother1.setCurrentAndTargetValue (current1);
        smoother2.setCurrentAndTargetValue (current2);
        smoother1.setTargetValue (frequency1.get());
        smoother2.setTargetValue (frequency2.get());

        left.setSampleRate (sampleRate);
        right.setSampleRate (sampleRate);
    }
}

void PhaseFX::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0 || numSamples <= 0)
        return;

    if (smoother1.getTargetValue() != frequency1.get())
        smoother1.setTargetValue (frequency1.get());

    if (smoother2.getTargetValue() != frequency2.get())
        smoother2.setTargetValue (frequency2.get());

    const float f1 = smoother1.getNextValue();
    const float f2 = smoother2.getNextValue();
    // All-pass stages pass every frequency at full level, so the loop gain equals this factor;
    // 0.99 keeps it below 1 at full feedback, and the loop decays.
    const float g = 0.99f * feedback.get();
    const float m = mix.get();

    for (auto* c : { &left, &right })
    {
        c->setRange (f1, f2);
        c->feedback = g;
    }

    const auto* chain = getModulationChain (0);
    const float* values = chain->getReadPointer (startSample);
    float* l = buffer.getWritePointer (0, startSample);
    float* r = numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    auto blend = [m] (AllpassChain& c, float& sample)
    {
        const float x = effect_math::sanitise (sample);
        // process() already includes x, so the dry part stays whole at any mix. With x = 0.5, an
        // all-pass output of 0.2 and m = 0.5 this gives 0.25 + 0.5 * 0.7 = 0.6, which is x + m *
        // 0.2.
        sample = (1.0f - m) * x + m * c.process (x);
    };

    // No value array means the modulation is constant for this block, so one coefficient per
    // channel serves all samples.
    if (values == nullptr)
    {
        const float p = chain->getConstantOrVoiceValue (startSample);
        left.setPosition (p);
        right.setPosition (p);

        for (int i = 0; i < numSamples; ++i)
        {
            blend (left, l[i]);

            if (r != nullptr)
                blend (right, r[i]);
        }

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        left.setPosition (values[i]);
        blend (left, l[i]);

        if (r != nullptr)
        {
            right.setPosition (values[i]);
            blend (right, r[i]);
        }
    }
}

} // namespace quor
