/*
 * Computes, block by block, the modulation that one chain gives each voice, as a buffer or as a
 * single constant. startVoice stores a voice's constant; calculateMonophonicModulationValues fills
 * a buffer shared by the voices, and calculateModulationValuesForCurrentVoice then combines
 * constant, envelopes and monophonic values. There is one voice buffer for all voices, so a
 * voice's result must be read before the next voice is calculated. A null currentVoiceValues means
 * that currentConstantValue holds for the whole block. The constant checks run after the
 * calculation and can reduce a nearly flat block to one value.
 */
#include "core/processors/BufferedModulatorChain.h"

#include <algorithm>
#include <cmath>

namespace quor
{

namespace
{
// Rounds up to a 16-byte boundary: 0x1004 becomes 0x1010, while 0x1010 stays. The result moves by
// at most 15 bytes, less than the 16 spare floats that prepareToPlay adds per buffer.
float* alignTo16 (float* p) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t> (p);
    return reinterpret_cast<float*> ((address + 15u) & ~static_cast<std::uintptr_t> (15u));
}

void combineInto (Modulation::Mode mode, float* dest, const float* source, int numSamples) noexcept
{
    if (mode == Modulation::PanMode)
        juce::FloatVectorOperations::add (dest, source, numSamples);
    else
        juce::FloatVectorOperations::multiply (dest, source, numSamples);
}
} // namespace

BufferedModulatorChain::BufferedModulatorChain (Processor* owner, const juce::String& id, int numVoices, int t, Modulation::Mode mode)
    : chain (std::make_unique<ModulatorChain> (owner != nullptr ? owner->getMainController() : nullptr, id, numVoices, mode, owner)),
      type (t)
{
    if (type == VoiceStartOnly)
        chain->setIsVoiceStartChain (true);

    // The neutral value depends on the chain's mode, so the chain has to exist before the arrays,
    // which have no initial values of their own, are filled.
    const float neutral = getNeutralValue();
    constantVoiceValues.fill (neutral);
    voiceStartReferenceValues.fill (neutral);
    lastMonophonicConstant = neutral;
}

void BufferedModulatorChain::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    chain->prepareToPlay (sampleRate, samplesPerBlock);

    // For the other types the buffer pointers stay null, which the calculate methods take as
    // having no buffers.
    if (type != Normal || samplesPerBlock <= 0)
        return;

    // One extra aligned stretch per buffer keeps each start 16-byte aligned.
    const auto needed = (size_t) 3 * (size_t) (samplesPerBlock + 16);

    // 512 samples need 3 * 528 = 1584 floats. A later call with 256 needs only 816, so the block
    // and the larger blockSize stay, and the pointers below come out the same.
    if (needed > allocatedFloats)
    {
        block.allocate (needed, true);
        allocatedFloats = needed;
        blockSize = samplesPerBlock;
    }

    voiceValues = alignTo16 (block.get());
    monophonicValues = alignTo16 (voiceValues + blockSize);
    scratchBuffer = alignTo16 (monophonicValues + blockSize);
    // May still point into a block that was just freed, so it is dropped until the next
    // calculation.
    currentVoiceValues = nullptr;
}

bool BufferedModulatorChain::hasMonophonicValues() const noexcept
{
    const auto* h = chain->getHandler();
    return ! chain->isBypassed() && (h->hasActiveTimeVariantMods || h->hasActiveMonophonicEnvelopes);
}

bool BufferedModulatorChain::hasAnyVoiceModulation() const noexcept
{
    const auto* h = chain->getHandler();
    return h->hasActiveVoiceStartMods || h->hasActiveEnvelopes || h->hasActiveMonophonicEnvelopes;
}

// Returns and stores the voice's constant. The reference kept beside it is a different value: it
// also takes in the last flat monophonic value and the chain's monophonic start value, and
// checkVoiceValuesForConstant compares later blocks with it.
float BufferedModulatorChain::startVoice (int voiceIndex)
{
    if (! isValid (voiceIndex))
        return getNeutralValue();

    const auto mode = chain->getMode();
    const bool pan = mode == Modulation::PanMode;
    const bool useMono = usesMonophonicValues();

    float a = 1.0f;

    if (useMono)
        a = lastMonophonicConstant + (pan ? 1.0f : 0.0f);

    if ((! chain->isBypassed() || useMono) && hasAnyVoiceModulation())
    {
        const float e = chain->startVoice (voiceIndex);
        a = pan ? a + e : a * e;
    }

    Modulation::combineWithValue (mode, a, chain->getMonophonicStartValue());

    const float c = chain->getConstantVoiceValue (voiceIndex);
    setConstantVoiceValue (voiceIndex, c);
    voiceStartReferenceValues[(size_t) voiceIndex] = a;
    return c;
}

void BufferedModulatorChain::stopVoice (int voiceIndex)
{
    if (isValid (voiceIndex) && ! chain->isBypassed() && hasAnyVoiceModulation())
        chain->stopVoice (voiceIndex);
}

void BufferedModulatorChain::resetVoice (int voiceIndex)
{
    const auto* h = chain->getHandler();

    if (isValid (voiceIndex) && ! chain->isBypassed() && (h->hasActiveEnvelopes || h->hasActiveMonophonicEnvelopes))
    {
        chain->reset (voiceIndex);
        // With a reference of 0 only a flat block that reaches 0 can become a constant, until
        // startVoice or setVoiceStartReferenceValue stores another one.
        voiceStartReferenceValues[(size_t) voiceIndex] = 0.0f;
        lastMonophonicConstant = getNeutralValue();
    }
}

void BufferedModulatorChain::handleQuorEvent (const QuorEvent& e)
{
    if (! chain->isBypassed() && chain->getHandler()->hasActiveMods)
        chain->handleQuorEvent (e);
}

void BufferedModulatorChain::calculateMonophonicModulationValues (int startSample, int numSamples)
{
    if (chain->isVoiceStartChain() || monophonicValues == nullptr || ! hasMonophonicValues()
        || startSample < 0 || numSamples <= 0 || startSample + numSamples > blockSize)
        return;

    auto* h = chain->getHandler();
    juce::FloatVectorOperations::fill (monophonicValues + startSample, getNeutralValue(), numSamples);

    for (auto* m : h->activeTimeVariantList)
        static_cast<TimeVariantModulator*> (m)->render (monophonicValues, scratchBuffer, startSample, numSamples);

    for (auto* m : h->activeMonophonicEnvelopeList)
        static_cast<EnvelopeModulator*> (m)->render (0, monophonicValues, scratchBuffer, startSample, numSamples);

    currentMonophonicValue = monophonicValues[startSample];
}

void BufferedModulatorChain::applyMonophonicValues (int startSample, int numSamples) noexcept
{
    combineInto (chain->getMode(), voiceValues + startSample, monophonicValues + startSample, numSamples);
}

void BufferedModulatorChain::calculateModulationValuesForCurrentVoice (int voiceIndex, int startSample, int numSamples)
{
    // A voice-start chain keeps the constant that startVoice stored.
    if (chain->isVoiceStartChain() || ! isValid (voiceIndex))
        return;

    // Without buffers (or for a range outside them) the block is the voice's constant.
    if (voiceValues == nullptr || startSample < 0 || numSamples <= 0 || startSample + numSamples > blockSize)
    {
        setConstantVoiceValue (voiceIndex, chain->getConstantVoiceValue (voiceIndex));
        currentVoiceValues = nullptr;
        return;
    }

    chain->setCurrentVoice (voiceIndex);

    auto* h = chain->getHandler();
    const bool bypassed = chain->isBypassed();
    const bool useMono = usesMonophonicValues();
    float* values = voiceValues + startSample;

    if ((! bypassed || useMono) && (h->hasActiveEnvelopes || h->hasActiveVoiceStartMods))
    {
        const float c = chain->getConstantVoiceValue (voiceIndex);
        // Must be read before setConstantVoiceValue overwrites it below. Right after startVoice it
        // equals c if the chain's value hasn't changed, so a new voice doesn't glide.
        const float p = constantVoiceValues[(size_t) voiceIndex];

        if (std::abs (p - c) > 0.01f)
        {
            // A voice-start value that changed since the last block glides instead of jumping.
            const float delta = (c - p) / (float) numSamples;

            // From 0.2 to 0.6 over 4 samples this writes 0.2, 0.3, 0.4, 0.5; the target itself
            // belongs to the next block's first sample.
            for (int i = 0; i < numSamples; ++i)
                values[i] = p + delta * (float) i;
        }
        else
        {
            juce::FloatVectorOperations::fill (values, c, numSamples);
        }

        setConstantVoiceValue (voiceIndex, c);

        if (! bypassed && h->hasActiveEnvelopes)
        {
            for (auto* m : h->activeEnvelopeList)
            {
                static_cast<EnvelopeModulator*> (m)->render (voiceIndex, voiceValues, scratchBuffer, startSample, numSamples);

                // Runs before the next envelope is rendered, because all envelopes are given the
                // same scratch buffer.
                if (envelopeCallback)
                    envelopeCallback (voiceIndex, m, scratchBuffer, startSample, numSamples);
            }

            if (useMono)
                applyMonophonicValues (startSample, numSamples);

            currentVoiceValues = voiceValues;
        }
        else if (useMono)
        {
            applyMonophonicValues (startSample, numSamples);
            currentVoiceValues = voiceValues;
        }
        else
        {
            // With voice-start modulators alone, readers get the constant stored above.
            currentVoiceValues = nullptr;
        }
    }
    else
    {
        setConstantVoiceValue (voiceIndex, getNeutralValue());

        if (useMono)
        {
            // Referring saves the copy, but getWritePointer then gives access to the monophonic
            // buffer that later voices read. An owner that changes the values per voice needs
            // setReferMonophonicBuffer (false).
            if (referMonophonicBuffer)
            {
                currentVoiceValues = monophonicValues;
            }
            else
            {
                juce::FloatVectorOperations::copy (values, monophonicValues + startSample, numSamples);
                currentVoiceValues = voiceValues;
            }
        }
        else
        {
            currentVoiceValues = nullptr;
        }
    }

    if (voiceIndex == chain->getLastStartedVoice())
    {
        float x = currentVoiceValues != nullptr ? currentVoiceValues[startSample] : currentConstantValue;

        // Maps -1..1 to 0..1 for the display, so -0.5 is shown as 0.25.
        if (chain->getMode() == Modulation::PanMode)
            x = x * 0.5f + 0.5f;

        setDisplayValue (x);
    }

    if (currentVoiceValues != nullptr)
        chain->pushPlotterValues (currentVoiceValues, startSample, numSamples);

    // The early returns all come before setCurrentVoice (voiceIndex), so a call that sets the
    // voice also resets it here.
    chain->setCurrentVoice (-1);
}

void BufferedModulatorChain::calculateSingleVoiceBlock (int startSample, int numSamples)
{
    if (chain->isBypassed() || ! chain->getHandler()->hasActiveMods)
    {
        resetToNeutral();
        return;
    }

    // The monophonic pass comes first because voice 0 reads its buffer; the constant check comes
    // last because it may replace the finished buffer with one value.
    calculateMonophonicModulationValues (startSample, numSamples);
    calculateModulationValuesForCurrentVoice (0, startSample, numSamples);

    if (checkForConstantValues)
        checkVoiceValuesForConstant (0, startSample, numSamples);
}

const float* BufferedModulatorChain::getMonophonicModulationValues (int startSample) const noexcept
{
    if (monophonicValues == nullptr || ! hasMonophonicValues())
        return nullptr;

    return monophonicValues + startSample;
}

void BufferedModulatorChain::resetToNeutral() noexcept
{
    currentVoiceValues = nullptr;
    currentConstantValue = getNeutralValue();
}

void BufferedModulatorChain::setVoiceStartReferenceValue (int voiceIndex, float value) noexcept
{
    if (isValid (voiceIndex))
        voiceStartReferenceValues[(size_t) voiceIndex] = value;
}

void BufferedModulatorChain::setConstantVoiceValue (int voiceIndex, float value) noexcept
{
    if (! isValid (voiceIndex))
        return;

    // These two fields follow the latest call, whichever voice it was for; only the array keeps a
    // value per voice.
    currentConstantVoiceValue = value;
    constantVoiceValues[(size_t) voiceIndex] = value;
    currentConstantValue = value;
}

bool BufferedModulatorChain::isConstant (const float* values, int numSamples, float& reference) noexcept
{
    if (numSamples <= 0)
        return false;

    const auto range = juce::FloatVectorOperations::findMinAndMax (values, numSamples);

    // juce::Range excludes its end, so a block of nothing but 0.5 has the range 0.5..0.5, which
    // contains no value; the comparison with getEnd covers that case. A flat block at 0.5 with a
    // reference of 1.0 fails the test and leaves the reference unchanged.
    if (range.getLength() < 0.001f && (range.contains (reference) || reference == range.getEnd()))
    {
        reference = values[0];
        return true;
    }

    return false;
}

void BufferedModulatorChain::checkVoiceValuesForConstant (int voiceIndex, int startSample, int numSamples) noexcept
{
    if (currentVoiceValues == nullptr || ! isValid (voiceIndex))
        return;

    auto& reference = voiceStartReferenceValues[(size_t) voiceIndex];

    if (isConstant (currentVoiceValues + startSample, numSamples, reference))
    {
        currentConstantValue = reference;
        currentVoiceValues = nullptr;
    }
    else
    {
        currentConstantValue = 1.0f;
    }
}

void BufferedModulatorChain::flattenConstantMonophonicValues (int startSample, int numSamples) noexcept
{
    if (monophonicValues == nullptr || ! hasMonophonicValues())
        return;

    // A successful check also moves lastMonophonicConstant to the block's first sample, from which
    // the next startVoice builds its reference.
    if (isConstant (monophonicValues + startSample, numSamples, lastMonophonicConstant))
        juce::FloatVectorOperations::fill (monophonicValues + startSample, lastMonophonicConstant, numSamples);
}

} // namespace quor
