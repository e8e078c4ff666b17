/*
 * Shapes stereo audio with a selectable curve and blends the result with a delayed dry copy.
 * Setters store atomics and derive what depends on them: updateGainAndCompensation computes the
 * smoother targets, updateFilter the coefficients, and updateOversampling builds a new oversampler
 * and swaps it in under a spin lock. applyEffect cuts the block into pieces that fit the prepared
 * buffers, processChunk runs the signal path on them, and shape holds the same lock while it uses
 * the oversampler. Table events take a separate path, through TableUpdater to updateDisplayTable,
 * which redraws the curve with the same shapers.
 */
#include "modules/effects/ShapeFX.h"

#include "modules/AttributeState.h"

#include "modules/effects/TableText.h"

namespace quor
{

namespace
{
// The order must follow the Parameters enum, since the constructor adds the names one after
// another and the attributes are addressed by index.
const char* const shapeParameterIds[] = { "BiasLeft", "BiasRight", "HighPass", "LowPass", "Mode", "Oversampling", "Gain",
                                     "Reduce", "Autogain", "LimitInput", "Drive", "Mix", "BypassFilters" };

constexpr float shapeMinFrequency = 20.0f;
constexpr float shapePostHighPass = 30.0f;
constexpr int shapeMaxStages = 4;
constexpr int shapeSmoothingChunk = 256;
constexpr float settledTolerance = 1.0e-4f;

// Turns a factor into a number of doublings by rounding its base-2 logarithm: 2 gives 1, 6 gives 3
// (2.58 rounded, so 8x) and 1024 gives 10, limited to 4. The early exit keeps 0 and negative
// factors away from the logarithm.
int shapeStagesForFactor (int factor) noexcept
{
    return factor <= 1 ? 0 : juce::jlimit (0, shapeMaxStages, juce::roundToInt (std::log2 ((double) factor)));
}

// Infinities, NaN and subnormal numbers all become 0, so a division by zero in the level
// compensation ends as silence instead of spreading through the smoothers.
float shapeNormalOrZero (float v) noexcept
{
    return std::isnormal (v) ? v : 0.0f;
}

void shapeSanitise (float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        data[i] = effect_math::sanitise (data[i]);
}

} // namespace

ShapeFX::TableUpdater::TableUpdater (ShapeFX& p, Table& t) : parent (p), table (&t)
{
    table->addEventListener (this);
}

ShapeFX::TableUpdater::~TableUpdater()
{
    table->removeEventListener (this);
}

ShapeFX::ShapeFX (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id),
      LookupTableProcessor (mc, 1)
{
    using F = ShapeFunctions;
    shaperList.set (Linear, "Linear", std::make_unique<FuncShaper<F::Linear>>());
    shaperList.set (Atan, "Atan", std::make_unique<FuncShaper<F::Atan>>());
    shaperList.set (Tanh, "Tanh", std::make_unique<FuncShaper<F::Tanh>>());
    shaperList.set (Sin, "Sin", std::make_unique<FuncShaper<F::Sin>>());
    shaperList.set (Asinh, "Asinh", std::make_unique<FuncShaper<F::Asinh>>());
    auto ownSaturator = std::make_unique<InternalSaturator>();
    // The list owns the shaper; this plain pointer stays so that updateGainAndCompensation can set
    // the amount, and it must not outlive or be deleted apart from the list entry.
    saturator = ownSaturator.get();
    shaperList.set (Saturate, "Saturate", std::move (ownSaturator));
    shaperList.set (Square, "Square", std::make_unique<FuncShaper<F::Square>>());
    shaperList.set (SquareRoot, "SquareRoot", std::make_unique<FuncShaper<F::SquareRoot>>());
    shaperList.set (Curve, "Curve", std::make_unique<TableShaper> (getTable (0)));

    tableUpdater = std::make_unique<TableUpdater> (*this, *getTable (0));

    for (const char* name : shapeParameterIds)
        parameterNames.add (name);

    attachModulationChains();
    updateParameterSlots();

    updateGainAndCompensation();
    updateOversampling();
    updateGainAndCompensation();

    for (auto* ramp : { &wetLeft, &wetRight })
        ramp->setCurrentAndTargetValue (1.0f);

    for (auto* ramp : { &dryLeft, &dryRight })
        ramp->setCurrentAndTargetValue (0.0f);
}

ShapeFX::~ShapeFX()
{
    // The listener leaves the table before the other members go, because an event would run
    // updateDisplayTable on them.
    tableUpdater.reset();
}

float ShapeFX::getAttribute (int index) const
{
    switch (index)
    {
        case BiasLeft:      return biasLeft.get();
        case BiasRight:     return biasRight.get();
        case HighPass:      return highPass.get();
        case LowPass:       return lowPass.get();
        case Mode:          return (float) mode.load();
        // Returns the factor as it was set, not the one in effect: 6 reads back as 6 although
        // three stages (8x) are running.
        case Oversampling:  return (float) factor.load();
        case Gain:          return effect_math::gainToDecibels (gain.get());
        case Reduce:        return reduce.get();
        case Autogain:      return autogain.load() ? 1.0f : 0.0f;
        case LimitInput:    return limitInput.load() ? 1.0f : 0.0f;
        case Drive:         return drive.get();
        case Mix:           return mix.get();
        case BypassFilters: return bypassFilters.load() ? 1.0f : 0.0f;
        default:            return 0.0f;
    }
}

float ShapeFX::getDefaultValue (int index) const
{
    switch (index)
    {
        case HighPass:                   return shapeMinFrequency;
        case LowPass:                    return 20000.0f;
        case Mode:                       return (float) Linear;
        case Oversampling: case Autogain:
        case LimitInput: case Mix:       return 1.0f;
        default:                         return 0.0f;
    }
}

void ShapeFX::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    value = effect_math::limitHuge (value);
    const bool on = value > 0.5f;

    switch (index)
    {
        case BiasLeft:  biasLeft.set (value); break;
        case BiasRight: biasRight.set (value); break;
        // Before the first preparation updateFilter does nothing; the stored frequency takes
        // effect when prepareToPlay calls it again.
        case HighPass:  highPass.set (juce::jmax (value, shapeMinFrequency)); updateFilter(); break;
        case LowPass:   lowPass.set (juce::jmax (value, shapeMinFrequency)); updateFilter(); break;
        case Mode:
            // Only the 34 slots have shapers: another mode is ignored.
            if (! shapers::ShaperList::isValidMode ((int) value))
                return;

            // The mode must be stored first, since updateGainAndCompensation reads it to choose
            // the curve it measures. The cast drops a fraction, so 2.7 selects mode 2.
            mode = (int) value;
            updateGainAndCompensation();
            break;
        case Oversampling:
        {
            const int f = (int) juce::jlimit (0.0f, 1024.0f, value);

            // Building an oversampler allocates memory and swapping it in discards the filter
            // state of the old one, so setting the same factor again leaves everything in place.
            if (f != factor.load())
            {
                factor = f;
                updateOversampling();
            }

            break;
        }
        case Gain:          gain.set (effect_math::decibelsToGain (value)); updateGainAndCompensation(); break;
        case Reduce:        reduce.set (juce::jlimit (0.0f, 16.0f, value)); break;
        case Autogain:      autogain = on; updateGainAndCompensation(); break;
        case LimitInput:    limitInput = on; break;
        case Drive:         drive.set (value); break;
        case Mix:           mix.set (value); break; // the audio thread moves its ramps to it
        case BypassFilters: bypassFilters = on; break;
        default:            break;
    }
}

// Must run after a change of gain, mode or autogain, as its results depend on all three. It
// publishes the factor twice: autogainFactor for the display and autogainTarget for the audio
// thread.
void ShapeFX::updateGainAndCompensation()
{
    const float g = gain.get();
    const int m = mode.load();

    if (m == Saturate)
    {
        // A negative amount would put a pole into the curve at |x| = 1 / -k'.
        saturator->setAmount (juce::jlimit (0.0f, 0.999f, effect_math::gainToDecibels (g) * 0.99f / 60.0f));
    }

    float factorValue = 1.0f;

    if (autogain.load())
    {
        const auto& shaper = shaperList[m];
        float sum = 0.0f;

        // Measures the mean output level for inputs from 0 to the gain. The values i / 127 add up
        // to 64, which is why the sum is divided by 64: Linear with a gain of 2 sums to 128,
        // giving a factor of 0.5. A gain of 0 in that mode makes the sum 0 and the reciprocal
        // infinite, which is turned into 0.
        for (int i = 0; i < 128; ++i)
            sum += std::abs (shaper.getSingleValue ((float) i / 127.0f * g));

        factorValue = shapeNormalOrZero (1.0f / (sum / 64.0f));
    }

    autogainFactor = factorValue;
    gainTarget = shapeNormalOrZero (g);
    autogainTarget = factorValue;
}

void ShapeFX::updateFilter()
{
    const double sr = getSampleRate();

    if (sr <= 0.0)
        return;

    for (auto* f : { &lowPassLeft, &lowPassRight })
        f->setLowPass (sr, lowPass.get());

    for (auto* f : { &highPassLeft, &highPassRight })
        f->setHighPass (sr, highPass.get());
}

// Does the slow part, building and allocating, before it takes the lock, so the audio thread waits
// at most for the swap and the ramp reset.
void ShapeFX::updateOversampling()
{
    using OS = juce::dsp::Oversampling<float>;
    const int stages = shapeStagesForFactor (factor.load());
    auto next = std::make_unique<OS> (2, (size_t) stages, OS::filterHalfBandPolyphaseIIR, false);
    const int blockSize = getLargestBlockSize();

    // No block size is known while the constructor runs, so the buffers are only allocated once
    // prepareToPlay calls this again.
    if (blockSize > 0)
        next->initProcessing ((size_t) blockSize);

    oversamplingLatency = stages == 0 ? 0 : juce::roundToInt (next->getLatencyInSamples());

    {
        // shape uses both the oversampler and reduceRamp under this lock, so the two change
        // together between chunks.
        const juce::SpinLock::ScopedLockType sl (oversamplerLock);
        std::swap (oversampler, next);
        const double sr = getSampleRate();

        if (sr > 0.0)
        {
            // applyBitReduction advances the ramp once per oversampled sample, so its length grows
            // with the factor: at 48 kHz and 4x it takes 7680 steps for the same 40 ms.
            reduceRamp.reset ((int) std::floor ((double) (1 << stages) * sr * smoothingSeconds));
            reduceRamp.setCurrentAndTargetValue (autogainTarget.load());
        }
    }
    // The old oversampler goes here, outside the lock.
}

void ShapeFX::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The base class goes first, because updateOversampling and updateFilter below ask for the
    // sample rate and the largest block size.
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // The buffers only grow; a smaller block size keeps the larger memory. Both get the same
    // length, which lets applyEffect check dryBuffer alone.
    if (samplesPerBlock > dryBuffer.getNumSamples())
    {
        dryBuffer.setSize (2, samplesPerBlock, true, true, true);
        dryBuffer.clear();
        scratch.setSize (1, samplesPerBlock, true, true, true);
    }

    for (auto* s : { &inputGainSmoother, &autogainSmoother })
    {
        s->prepareToPlay (sampleRate);
        s->setSmoothingTime ((float) (smoothingSeconds * 1000.0));
    }

    const int rampSteps = (int) std::floor (smoothingSeconds * sampleRate);
    const float w = mix.get();

    for (auto [ramp, target] : { std::pair (&wetLeft, w), std::pair (&wetRight, w), std::pair (&dryLeft, 1.0f - w), std::pair (&dryRight, 1.0f - w) })
    {
        ramp->reset (rampSteps);
        // Sets the value at once instead of fading to it, so playback starts at the stored mix:
        // 0.25 gives 0.25 wet and 0.75 dry.
        ramp->setCurrentAndTargetValue (target);
    }

    dryDelayLeft.prepareToPlay (sampleRate);
    dryDelayRight.prepareToPlay (sampleRate);

    updateOversampling();
    updateFilter();

    // Clears what the filters still remember of earlier audio, which would otherwise sound at the
    // start of playback.
    for (auto* f : { &highPassLeft, &highPassRight, &lowPassLeft, &lowPassRight, &postLeft, &postRight })
        f->reset();

    postLeft.setHighPass (sampleRate, shapePostHighPass);
    postRight.setHighPass (sampleRate, shapePostHighPass);

    limiter.setSampleRate (sampleRate);
    limiter.setAttack (0.03);
    limiter.setRelease (100.0);
    limiter.setThresh (-0.5);
    limiter.reset();
}

int ShapeFX::getDryDelay() const noexcept
{
    return oversamplingLatency.load() + (limitInput.load() ? limiter.getHoldLength() : 0);
}

void ShapeFX::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    // Neither the dry and scratch buffers nor the oversampler may get more samples than they were
    // prepared for, so longer blocks are split: 1200 samples with a size of 512 run as 512, 512
    // and 176. A size of 0, before preparation, must return below, as the loop would never
    // advance.
    const int chunkSize = juce::jmin (getLargestBlockSize(), dryBuffer.getNumSamples());

    if (numChannels == 0 || numSamples <= 0 || chunkSize <= 0)
        return;

    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - offset);
        float* left = buffer.getWritePointer (0, startSample + offset);
        float* right = scratch.getWritePointer (0);

        // A one-channel view is shaped as dual mono; only its channel is written.
        if (numChannels > 1)
            right = buffer.getWritePointer (1, startSample + offset);
        else
            juce::FloatVectorOperations::copy (right, left, n);

        processChunk (left, right, n);
    }
}

void ShapeFX::processChunk (float* left, float* right, int numSamples)
{
    // This comes before the dry copy and the filters, since one NaN would stay in a recursive
    // filter's state and spoil all its later output.
    shapeSanitise (left, numSamples);
    shapeSanitise (right, numSamples);

    const float w = mix.get();
    wetLeft.setTargetValue (w);
    wetRight.setTargetValue (w);
    dryLeft.setTargetValue (1.0f - w);
    dryRight.setTargetValue (1.0f - w);

    float* dl = dryBuffer.getWritePointer (0);
    float* dr = dryBuffer.getWritePointer (1);
    // Copied ahead of the filters, gain and bias, so the dry part is the plain input. Its mix ramp
    // is applied here, before the delay line.
    juce::FloatVectorOperations::copy (dl, left, numSamples);
    juce::FloatVectorOperations::copy (dr, right, numSamples);
    dryLeft.applyGain (dl, numSamples);
    dryRight.applyGain (dr, numSamples);

    // Read once per chunk, so the input filters and the post filter agree even if the setter
    // switches in between.
    const bool filtersOn = ! bypassFilters.load();

    if (filtersOn)
    {
        highPassLeft.processSamples (left, numSamples);
        highPassRight.processSamples (right, numSamples);
        lowPassLeft.processSamples (left, numSamples);
        lowPassRight.processSamples (right, numSamples);
    }

    applySmoother (inputGainSmoother, gainTarget.load(), left, right, numSamples);

    // The bias comes after the input gain, which therefore does not scale it, and before the
    // limiter, which sees the shifted signal.
    if (const float b = biasLeft.get(); b != 0.0f)
        juce::FloatVectorOperations::add (left, b, numSamples);

    if (const float b = biasRight.get(); b != 0.0f)
        juce::FloatVectorOperations::add (right, b, numSamples);

    if (limitInput.load())
        applyLimiter (left, right, numSamples);

    shape (left, right, numSamples, mode.load());

    // The dry copy waits for the oversampler and the limiter's look-ahead; the lines run
    // on every block so a change of the delay fades in and out cleanly.
    if (const int d = getDryDelay(); d != currentDryDelay)
    {
        currentDryDelay = d;
        dryDelayLeft.setDelayTimeSamples (d);
        dryDelayRight.setDelayTimeSamples (d);
    }

    dryDelayLeft.processBlock (dl, numSamples);
    dryDelayRight.processBlock (dr, numSamples);

    if (filtersOn)
    {
        // Takes out the constant offset that a bias or an asymmetric curve leaves; with the
        // filters bypassed that offset remains in the output.
        postLeft.processSamples (left, numSamples);
        postRight.processSamples (right, numSamples);
    }

    // Runs after the post filter and only on the wet signal. While autogain is off the smoother
    // keeps its last value and moves on from there when it is switched back on.
    if (autogain.load())
        applySmoother (autogainSmoother, autogainTarget.load(), left, right, numSamples);

    wetLeft.applyGain (left, numSamples);
    wetRight.applyGain (right, numSamples);
    juce::FloatVectorOperations::add (left, dl, numSamples);
    juce::FloatVectorOperations::add (right, dr, numSamples);
}

void ShapeFX::applySmoother (Smoother& smoother, float target, float* left, float* right, int numSamples)
{
    // A single-precision one-pole stops short of its target (by up to about 4e-5 of it at
    // 96 kHz): once that close, it is set onto the target, and a settled block is one
    // multiplication.
    if (std::abs (smoother.getCurrentValue() - target) <= settledTolerance * std::abs (target))
    {
        smoother.resetToValue (target);
        juce::FloatVectorOperations::multiply (left, target, numSamples);
        juce::FloatVectorOperations::multiply (right, target, numSamples);
        return;
    }

    float values[shapeSmoothingChunk];

    // Works in pieces of 256 so the gain values fit a fixed array on the stack without allocating.
    // Both channels are multiplied by the same values, which advances the smoother once per
    // sample, not once per channel.
    for (int offset = 0; offset < numSamples; offset += shapeSmoothingChunk)
    {
        const int n = juce::jmin (shapeSmoothingChunk, numSamples - offset);
        juce::FloatVectorOperations::fill (values, target, n);
        smoother.smoothBuffer (values, n);
        juce::FloatVectorOperations::multiply (left + offset, values, n);
        juce::FloatVectorOperations::multiply (right + offset, values, n);
    }
}

void ShapeFX::applyLimiter (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        double l = left[i], r = right[i];
        // Takes both channels in one call and returns its results through the two double
        // variables, hence the local copies.
        limiter.process (l, r);
        left[i] = (float) l;
        right[i] = (float) r;
    }
}

void ShapeFX::shape (float* left, float* right, int numSamples, int m)
{
    auto& shaper = shaperList[m];
    // Held until the chunk is shaped and sampled down again, so updateOversampling cannot replace
    // the oversampler while its memory is in use.
    const juce::SpinLock::ScopedLockType sl (oversamplerLock);
    reduceRamp.setTargetValue (autogainTarget.load());

    // With no stages there is nothing to resample, so the shaper and the bit reduction work on the
    // channels directly.
    if (oversampler == nullptr || oversampler->getOversamplingFactor() == 1)
    {
        shaper.processBlock (left, right, numSamples);
        applyBitReduction (left, right, numSamples);
        return;
    }

    float* channels[] = { left, right };
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) numSamples);
    // The returned block lies in the oversampler's own memory and is longer by the factor: 512
    // samples at 4x become 2048. Shaping changes it in place, and processSamplesDown writes the
    // result back into left and right.
    auto up = oversampler->processSamplesUp (block);
    const int upSamples = (int) up.getNumSamples();
    shaper.processBlock (up.getChannelPointer (0), up.getChannelPointer (1), upSamples);
    applyBitReduction (up.getChannelPointer (0), up.getChannelPointer (1), upSamples);
    oversampler->processSamplesDown (block);
}

// Rounds to a grid of 2^(16 - bits) steps per unit at the level the signal has after autogain, by
// multiplying with the factor first and dividing by it last. With 12 bits removed q is 16 and half
// is 0.03125: a sample of 0.6 at a factor of 0.5 becomes 0.3, then 5 / 16 - 0.03125 = 0.28125, and
// leaves as 0.5625.
void ShapeFX::applyBitReduction (float* left, float* right, int numSamples)
{
    const float bits = reduce.get();

    if (bits == 0.0f)
        return;

    const float q = std::exp2 (16.0f - bits);
    const float half = 0.5f / q;

    for (int i = 0; i < numSamples; ++i)
    {
        // An autogain factor of 0 leaves nothing to divide by: the sample passes.
        const float f = reduceRamp.getNextValue();

        if (f == 0.0f)
            continue;

        left[i] = (std::ceil (f * left[i] * q) / q - half) / f;
        right[i] = (std::ceil (f * right[i] * q) / q - half) / f;
    }
}

void ShapeFX::updateDisplayTable()
{
    const float g = gain.get();

    // The inputs run from -g at index 0 through 0 at index 256 to just below g at index 511, as
    // the end point is not included.
    for (int i = 0; i < displaySize; ++i)
        curveTable[i] = ((float) i / (float) displaySize * 2.0f - 1.0f) * g;

    // The shaper works in place on two channels; scratchTable only serves as the second one and
    // its result is not used.
    shaperList[mode.load()].processBlock (curveTable, scratchTable, displaySize);
    normaliser = autogainFactor.load();
    markWaveformChanged();
}

void ShapeFX::getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue)
{
    // There is one curve. For another index only numValues is written, so a caller must check it
    // before it uses the pointer.
    if (tableIndex != 0)
    {
        numValues = 0;
        return;
    }

    *tableValues = curveTable;
    numValues = displaySize;
    normaliseValue = normaliser;
}

juce::ValueTree ShapeFX::saveToValueTree() const
{
    auto v = MasterEffectProcessor::saveToValueTree();
    // The table is not an attribute, so its data is stored as a property of its own; the cast is
    // needed because getTable is not const.
    v.setProperty ("Curve", const_cast<ShapeFX*> (this)->getTable (0)->exportData(), nullptr);

    attribute_state::save (*this, v, numParameters);

    return v;
}

void ShapeFX::loadFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::loadFromValueTree (v);
    // The table is restored before the attributes, because the level measured for the Curve mode
    // when they are set depends on its shape.
    restoreTableText (*getTable (0), v.getProperty ("Curve").toString(), getMainController(), getId(), "Curve");

    attribute_state::loadOrZero (*this, v, numParameters);
}

} // namespace quor
