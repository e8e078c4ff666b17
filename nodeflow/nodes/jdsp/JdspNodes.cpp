/*
 * Builds the filter display's curve for the Linkwitz-Riley node and runs the compressor from
 * preparation to modulation output. The compressor's setters store limited values and pass through
 * updateLaw, which derives the linear threshold, the inverses and the envelope times that the
 * audio loop reads. Processing leaves its final gain in lastGain, from which handleModulation then
 * reports the reduction.
 */
#include "nodeflow/nodes/jdsp/JdspNodes.h"

namespace nodeflow::jdsp
{

quor::FilterDataObject::CoefficientSet jlinkwitzriley::getApproximateCoefficients() const
{
    quor::FilterDataObject::CoefficientSet set;

    // Written as a negated comparison so that NaN is refused along with the 0 held before a valid
    // preparation.
    if (! (sampleRate > 0.0))
        return set;

    auto& filter = const_cast<jlinkwitzriley&> (*this).objects.get();
    const auto f = (double) filter.getCutoffFrequency();

    switch (filter.getType())
    {
        case juce::dsp::LinkwitzRileyFilterType::lowpass:  set.coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, f, 1.0); break;
        case juce::dsp::LinkwitzRileyFilterType::highpass: set.coefficients = juce::IIRCoefficients::makeHighPass (sampleRate, f, 1.0); break;
        case juce::dsp::LinkwitzRileyFilterType::allpass:  set.coefficients = juce::IIRCoefficients::makeAllPass (sampleRate, f, 1.0); break;
        default: return set;
    }

    set.numStages = 1;
    return set;
}

//==============================================================================
void jcompressor::prepare (PlaybackSpecs specs)
{
    valid = specs.sampleRate > 0.0 && std::isfinite (specs.sampleRate) && specs.numChannels > 0 && specs.blockSize > 0;
    // Zero channels after a refused preparation.
    numChannels = valid ? specs.numChannels : 0;

    if (valid)
    {
        envelope.prepare ({ specs.sampleRate, (juce::uint32) specs.blockSize, (juce::uint32) specs.numChannels });
        // The envelope turns its times into coefficients for its sample rate, so they are set
        // again once it knows the new one.
        updateLaw();
        envelope.reset();
    }

    jmod::prepare (specs);
}

void jcompressor::process (ProcessBlockData& d) noexcept
{
    if (! valid)
        return;

    // The law's values in locals: the stores into the block could alias the members.
    const auto t = threshold, tInverse = thresholdInverse, exponent = ratioInverse - 1.0f;
    // Starts from the previous gain, so an empty block leaves the reported reduction unchanged.
    auto gain = lastGain;

    // Channels run one after another, so the gain kept at the end is that of the last processed
    // channel.
    for (int c = 0; c < juce::jmin (d.numChannels, numChannels); ++c)
    {
        auto* x = d.data[c];
        quor::FloatSanitizers::sanitizeArray (x, d.numSamples);

        for (int i = 0; i < d.numSamples; ++i)
        {
            const auto env = envelope.processSample (c, x[i]);
            // At -12 dB and ratio 4, an envelope of -6 dB gives about 1.995^-0.75 = 0.596, or -4.5
            // dB.
            gain = env < t ? 1.0f : std::pow (env * tInverse, exponent);
            x[i] = gain * x[i];
        }
    }

    lastGain = gain;
}

int jcompressor::handleModulation (double& value) noexcept
{
    value = juce::jlimit (0.0, 1.0, 1.0 - (double) lastGain);
    updateBuffer (value, lastSpecs.blockSize);
    return 1;
}

void jcompressor::createParameters (ParameterDataList& list)
{
    addNodeParameter<&jcompressor::setThreshold> (list, *this, "Treshold", -100.0, 0.0, 0.0).setSkewForCentre (-12.0);
    addNodeParameter<&jcompressor::setRatio> (list, *this, "Ratio", 1.0, 32.0, 1.0).setSkewForCentre (8.0);
    addNodeParameter<&jcompressor::setAttack> (list, *this, "Attack", 0.0, 300.0, 1.0).setSkewForCentre (50.0);
    addNodeParameter<&jcompressor::setRelease> (list, *this, "Release", 0.0, 300.0, 100.0).setSkewForCentre (10.0);
}

void jcompressor::setThreshold (double dB)
{
    if (isUsableParameterValue (dB))
    {
        thresholddB = (float) juce::jmax (-190.0, dB); // a threshold of 0 would divide by zero
        updateLaw();
    }
}

void jcompressor::setRatio (double r)
{
    if (isUsableParameterValue (r))
    {
        // A ratio of at least 1 keeps the exponent between -1 and 0, so the gain never exceeds 1.
        ratio = (float) juce::jmax (1.0, r);
        updateLaw();
    }
}

void jcompressor::setAttack (double ms)
{
    if (isUsableParameterValue (ms))
    {
        attack = (float) juce::jmax (0.0, ms);
        updateLaw();
    }
}

void jcompressor::setRelease (double ms)
{
    if (isUsableParameterValue (ms))
    {
        release = (float) juce::jmax (0.0, ms);
        updateLaw();
    }
}

void jcompressor::updateLaw() noexcept
{
    // The derivation of juce::dsp::Compressor::update.
    threshold = juce::Decibels::decibelsToGain (thresholddB, -200.0f);
    // Finite because the lowest threshold, -190 dB, lies above the -200 dB at which decibelsToGain
    // returns 0.
    thresholdInverse = 1.0f / threshold;
    ratioInverse = 1.0f / ratio;
    envelope.setAttackTime (attack);
    envelope.setReleaseTime (release);
}

} // namespace nodeflow::jdsp
