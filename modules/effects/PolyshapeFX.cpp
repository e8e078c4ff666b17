/*
 * Voices are shaped in place, one at a time, and what a voice carries from block to block (drive
 * ramp, oversampler, DC filter) is picked by its index. renderVoice computes the chain values
 * first and then reaches applyEffect, which cuts the block into pieces small enough for stack
 * arrays. Setters store drive, bias, mode and oversampling, and processPiece reads them anew for
 * each piece. prepareToPlay has to run before anything is shaped, since applyEffect returns while
 * the prepared block size is 0. The curve display runs the same shapers over its own tables.
 */
#include "modules/effects/PolyshapeFX.h"
#include "tools/text/ParserTextCheck.h"

#include "modules/AttributeState.h"

#include "modules/effects/TableText.h"

namespace quor
{

namespace
{
const char* const polyParameterIds[] = { "Drive", "Mode", "Oversampling", "Bias" };
constexpr int polyPieceSize = 64;
constexpr int polyOversamplingStages = 2;
constexpr double polyRampSeconds = 0.05;
} // namespace

PolyshapeFX::TableUpdater::TableUpdater (PolyshapeFX& p)
{
    // The array holds a reference to each table, so both still exist when the destructor
    // unregisters the listener.
    for (int i = 0; i < 2; ++i)
    {
        tables.add (p.getTable (i));
        tables.getLast()->addEventListener (this);
    }
}

PolyshapeFX::TableUpdater::~TableUpdater()
{
    for (auto* t : tables)
        t->removeEventListener (this);
}

PolyshapeFX::PolyshapeFX (MainController* mc, const juce::String& id, int voices)
    : VoiceEffectProcessor (mc, id, voices),
      ProcessorWithStaticExternalData (mc, 2, 0),
      numVoices (juce::jlimit (0, maxVoices, voices))
{
    // The loop includes numVoices itself: 8 voices give 9 filters, and filterIndexFor sends index
    // 8 and above to the last one.
    for (int i = 0; i <= numVoices; ++i)
        dcFilters.push_back (std::make_unique<DcFilter>());

    auto* chain = addModulationChain ("Drive Modulation", BufferedModulatorChain::Normal, Modulation::GainMode);
    attachModulationChains();
    chain->checkForConstantValues = true;

    // Two stages double the rate twice, hence the factor 4. The half-band filters keep state
    // between blocks, so voices with their own index must not share an oversampler.
    for (int i = 0; i <= numVoices; ++i)
        oversamplers.push_back (std::make_unique<Oversampler> (2, (size_t) polyOversamplingStages, Oversampler::filterHalfBandPolyphaseIIR, false));

    using F = shapers::ShapeFunctions;
    using shapers::FuncShaper;
    shaperList.set (Linear, "Linear", std::make_unique<FuncShaper<F::Linear>>());
    shaperList.set (Atan, "Atan", std::make_unique<FuncShaper<F::Atan>>());
    shaperList.set (Sin, "Sin", std::make_unique<FuncShaper<F::Sin>>());
    shaperList.set (Asinh, "Asinh", std::make_unique<FuncShaper<F::Asinh>>());
    shaperList.set (TanCos, "TanCos", std::make_unique<FuncShaper<F::TanCos>>());
    shaperList.set (Chebichev1, "Chebichev1", std::make_unique<FuncShaper<F::Chebichev1>>());
    shaperList.set (Chebichev2, "Chebichev2", std::make_unique<FuncShaper<F::Chebichev2>>());
    shaperList.set (Chebichev3, "Chebichev3", std::make_unique<FuncShaper<F::Chebichev3>>());
    shaperList.set (Curve, "Curve", std::make_unique<PolytableShaper> (getTable (0)));
    shaperList.set (AsymetricalCurve, "Asymetrical Curve", std::make_unique<PolytableAsymetricalShaper> (getTable (1)));

    tableUpdater = std::make_unique<TableUpdater> (*this);

    for (const char* name : polyParameterIds)
        parameterNames.add (name);

    updateParameterSlots();

    // The ramps hold drive - 1, not drive, so 0 matches the initial drive of 1 and gives g = 1.
    for (auto& ramp : driveRamps)
        ramp.setCurrentAndTargetValue (0.0f);
}

PolyshapeFX::~PolyshapeFX()
{
    tableUpdater.reset();
}

float PolyshapeFX::getAttribute (int index) const
{
    switch (index)
    {
        case Drive:        return effect_math::gainToDecibels (drive.get());
        case Mode:         return (float) mode.load();
        case Oversampling: return oversampling.load() ? 1.0f : 0.0f;
        case Bias:         return bias.get();
        default:           return 0.0f;
    }
}

float PolyshapeFX::getDefaultValue (int index) const
{
    return index == Drive || index == Mode ? 1.0f : 0.0f;
}

void PolyshapeFX::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    value = effect_math::limitHuge (value);

    switch (index)
    {
        // Stored as a linear gain, so 0 dB becomes 1 and the audio code needs no conversion.
        case Drive:        drive.set (effect_math::decibelsToGain (value)); break;
        case Mode:
            // Only the 34 slots have shapers: another mode is ignored.
            if (shapers::ShaperList::isValidMode ((int) value))
                mode = (int) value;

            break;
        case Oversampling: oversampling = value > 0.5f; break;
        case Bias:         bias.set (value); break;
        default:           break;
    }
}

void PolyshapeFX::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // The ramp length is counted in samples: 0.05 s at 48000 Hz is 2400 steps.
    const int rampSteps = (int) std::floor (polyRampSeconds * sampleRate);

    for (auto& ramp : driveRamps)
    {
        ramp.reset (rampSteps);
        ramp.setCurrentAndTargetValue (ramp.getTargetValue());
    }

    preparedBlockSize = juce::jmax (0, samplesPerBlock);

    for (auto& os : oversamplers)
    {
        os->initProcessing ((size_t) juce::jmax (1, preparedBlockSize));
        os->reset();
    }

    // The spare filter (voice indices at or above the voice count) is prepared as well.
    for (auto& f : dcFilters)
    {
        f->setFrequency (dcFrequency);
        f->setSampleRate (sampleRate);
        f->setSmoothingTime (0.03);
        f->reset();
        f->setType (SimpleOnePoleSubType::HP);
        f->setNumChannels (2);
    }
}

void PolyshapeFX::renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    auto* chain = getModulationChain (0);
    // This has to come before the base class call, because processPiece reads the chain values at
    // the same buffer positions.
    chain->calculateModulationValuesForCurrentVoice (voiceIndex, startSample, numSamples);

    if (chain->checkForConstantValues)
        chain->checkVoiceValuesForConstant (voiceIndex, startSample, numSamples);

    VoiceEffectProcessor::renderVoice (voiceIndex, buffer, startSample, numSamples);
}

void PolyshapeFX::applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // driveRamps has exactly maxVoices entries, so this check guards its indexing. An index
    // between numVoices and 255 passes and uses the spare filter and oversampler.
    if (! juce::isPositiveAndBelow (voiceIndex, maxVoices) || buffer.getNumChannels() == 0 || preparedBlockSize <= 0)
        return;

    // A piece may exceed neither the stack arrays nor the block size the oversamplers were
    // initialised for. With 512 prepared, 150 samples run as 64, 64 and 22; with 32 prepared, each
    // piece has at most 32.
    const int piece = juce::jmin (polyPieceSize, preparedBlockSize);

    for (int offset = 0; offset < numSamples; offset += piece)
        processPiece (voiceIndex, buffer, startSample + offset, juce::jmin (piece, numSamples - offset));
}

void PolyshapeFX::processPiece (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // Mode and bias are read once, so the input stage, the shaper and the DC decision agree even
    // if a setter runs during the piece.
    const int m = mode.load();
    const float b = bias.get();
    auto& ramp = driveRamps[(size_t) voiceIndex];
    // Setting an unchanged target leaves a ramp as it is; a new target starts a full-length ramp
    // from the current value.
    ramp.setTargetValue (drive.get() - 1.0f);

    // g = 1 + modulation x (drive - 1)
    float g[polyPieceSize];
    const auto* chain = getModulationChain (0);
    const float* values = chain->getReadPointer (startSample);

    // A null pointer means one value serves the whole piece. The ramp still advances once per
    // sample. With drive 4 the settled ramp is 3, so a modulation of 0.5 gives g = 2.5.
    for (int i = 0; i < numSamples; ++i)
        g[i] = (values != nullptr ? values[i] : chain->getConstantOrVoiceValue (startSample)) * ramp.getNextValue() + 1.0f;

    float* left = buffer.getWritePointer (0, startSample);
    float monoRight[polyPieceSize];
    float* right = monoRight;

    // A one-channel view is shaped as dual mono; only its channel is written.
    if (buffer.getNumChannels() > 1)
        right = buffer.getWritePointer (1, startSample);
    else
        std::copy (left, left + numSamples, monoRight);

    // The two input formulas differ in level as well as in order: x = 0.5, bias 0.1 and g = 2 give
    // 1.1 for Sin but 0.6 x 3 = 1.8 for Linear.
    const bool driveOnly = m == Sin || m == TanCos;

    for (float* ch : { left, right })
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Cleaning happens before the oversampler and DC filter, whose feedback would carry a
            // NaN on into later blocks.
            const float x = effect_math::sanitise (ch[i]);
            ch[i] = driveOnly ? x * g[i] + b : (x + b) * (g[i] + 1.0f);
        }
    }

    // The setter accepts valid slots only, so m can index the list directly.
    auto& shaper = shaperList[m];

    if (oversampling.load())
    {
        // The block wraps the two pointers, so dual mono takes the same two-channel path. The
        // upsampled data lives inside the oversampler: 64 samples become 256, are shaped there,
        // and are then written back by processSamplesDown.
        float* channels[] = { left, right };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) numSamples);
        auto& os = *oversamplers[(size_t) filterIndexFor (voiceIndex)];
        auto up = os.processSamplesUp (block);
        shaper.processBlock (up.getChannelPointer (0), up.getChannelPointer (1), (int) up.getNumSamples());
        os.processSamplesDown (block);
    }
    else
    {
        shaper.processBlock (left, right, numSamples);
    }

    // The division follows the same per-sample g as the input stage, so level tracks modulation: g
    // = 10 divides by 1.3162.
    for (float* ch : { left, right })
        for (int i = 0; i < numSamples; ++i)
            ch[i] /= g[i] * compensation + 1.0f;

    // Bias and the asymmetrical curve can shift the mean of the signal; otherwise the filter is
    // skipped and its state stays as it was.
    if (b != 0.0f || m == AsymetricalCurve)
    {
        FilterRenderData r (buffer);
        r.voiceIndex = voiceIndex;
        r.startSample = startSample;
        r.numSamples = numSamples;
        dcFilters[(size_t) filterIndexFor (voiceIndex)]->render (r);
    }
}

void PolyshapeFX::startVoice (int voiceIndex, const QuorEvent& e)
{
    VoiceEffectProcessor::startVoice (voiceIndex, e);
    getModulationChain (0)->startVoice (voiceIndex);

    // The ramp jumps to the current drive, so a new note does not glide from the value its voice
    // last used.
    if (juce::isPositiveAndBelow (voiceIndex, maxVoices))
        driveRamps[(size_t) voiceIndex].setCurrentAndTargetValue (drive.get() - 1.0f);
}

void PolyshapeFX::stopVoice (int voiceIndex)
{
    VoiceEffectProcessor::stopVoice (voiceIndex);
    getModulationChain (0)->stopVoice (voiceIndex);
}

void PolyshapeFX::resetVoice (int voiceIndex)
{
    VoiceEffectProcessor::resetVoice (voiceIndex);
    getModulationChain (0)->resetVoice (voiceIndex);
}

void PolyshapeFX::getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue)
{
    // For other tables only the count is set; the pointer and normaliser stay untouched, so
    // callers must check the count first.
    if (tableIndex != 0)
    {
        numValues = 0;
        return;
    }

    const float a = 1.0f + (drive.get() - 1.0f) * getModulationChain (0)->getChain()->getDisplayValues().outL;
    displayedDrive = a;

    // The inputs run from -a up to just below +a: with a = 2 point 0 is -2, point 256 is 0 and
    // point 511 is about 1.99.
    for (int i = 0; i < displaySize; ++i)
        curveTable[i] = ((float) i / (float) displaySize * 2.0f - 1.0f) * a;

    const int m = mode.load();
    // The shaper works on two channels in place; the scratch table merely fills the second.
    shaperList[m].processBlock (curveTable, scratchTable, displaySize);

    *tableValues = curveTable;
    numValues = displaySize;
    normaliseValue = m == Atan ? 1.0f / std::atan (a) : (m == Asinh ? 1.0f / std::asinh (a) : 1.0f);
}

juce::ValueTree PolyshapeFX::saveToValueTree() const
{
    auto v = VoiceEffectProcessor::saveToValueTree();
    auto* self = const_cast<PolyshapeFX*> (this);
    v.setProperty ("Curve", self->getTable (0)->exportData(), nullptr);
    v.setProperty ("AsymetricalCurve", self->getTable (1)->exportData(), nullptr);

    attribute_state::save (*this, v, numParameters);

    return v;
}

void PolyshapeFX::loadFromValueTree (const juce::ValueTree& v)
{
    VoiceEffectProcessor::loadFromValueTree (v);
    restoreTableText (*getTable (0), v.getProperty ("Curve").toString(), getMainController(), getId(), "Curve");
    restoreTableText (*getTable (1), v.getProperty ("AsymetricalCurve").toString(), getMainController(), getId(), "AsymetricalCurve");

    // A missing attribute reads as 0, which means unity drive, mode slot 0 and no oversampling,
    // rather than the value held before.
    for (auto index : { Drive, Mode, Oversampling })
        setAttributeDirect (index, (float) parser_text::toDouble (v.getProperty (getAttributeId (index), 0.0)));

    // "Bias" is saved; a state from before that keeps the current value.
    if (v.hasProperty (getAttributeId (Bias)))
        setAttributeDirect (Bias, (float) parser_text::toDouble (v.getProperty (getAttributeId (Bias))));
}

} // namespace quor
