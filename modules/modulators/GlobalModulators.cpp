#include "modules/modulators/GlobalModulators.h"

#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ModulatorSynthGroup.h"

namespace quor
{

namespace
{
/** How a kind reads "UseTable": the voice-start and time-variant kinds switch it on for any
    value but 0, the others above 0.5. */
enum class TableSwitch
{
    AnyNonZero,
    AboveHalf
};

const juce::Identifier useTableName ("UseTable"), invertedName ("Inverted");

float readFlag (const GlobalModulator& g, int index, int firstIndex) noexcept
{
    if (index == firstIndex)
        return g.isUsingTable() ? 1.0f : 0.0f;

    if (index == firstIndex + 1)
        return g.isInverted() ? 1.0f : 0.0f;

    return -1.0f;
}

void writeFlag (GlobalModulator& g, int index, float value, int firstIndex, TableSwitch rule) noexcept
{
    if (index == firstIndex)
        g.setUseTable (rule == TableSwitch::AnyNonZero ? value != 0.0f : value > 0.5f);
    else if (index == firstIndex + 1)
        g.setInverted (value > 0.5f);
}
} // namespace

//==============================================================================
GlobalVoiceStartModulator::GlobalVoiceStartModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : VoiceStartModulator (mc, id, voices, m),
      GlobalModulator (mc, *this)
{
    parameterNames.addArray ({ useTableName, invertedName });
    updateParameterSlots();
}

float GlobalVoiceStartModulator::getAttribute (int index) const { return readFlag (*this, index, 0); }

void GlobalVoiceStartModulator::setAttributeDirect (int index, float value) { writeFlag (*this, index, value, 0, TableSwitch::AnyNonZero); }

void GlobalVoiceStartModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    connectIfPending();
    VoiceStartModulator::prepareToPlay (sampleRate, samplesPerBlock);
}

float GlobalVoiceStartModulator::calculateVoiceStartValue (const QuorEvent& e)
{
    auto* container = getConnectedContainer();
    auto* source = getOriginalModulator();

    if (container == nullptr || source == nullptr)
        return 1.0f;

    float v = container->getVoiceStartValue (source, e.getNoteNumber());

    if (isUsingTable())
        v = lookUp (v);

    return invertIfNeeded (v);
}

juce::ValueTree GlobalVoiceStartModulator::saveToValueTree() const
{
    auto v = VoiceStartModulator::saveToValueTree();
    saveGlobalState (v);
    return v;
}

void GlobalVoiceStartModulator::loadFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::loadFromValueTree (v);
    loadGlobalState (v);
}

//==============================================================================
GlobalStaticTimeVariantModulator::GlobalStaticTimeVariantModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : VoiceStartModulator (mc, id, voices, m),
      GlobalModulator (mc, *this)
{
    parameterNames.addArray ({ useTableName, invertedName });
    updateParameterSlots();
}

float GlobalStaticTimeVariantModulator::getAttribute (int index) const { return readFlag (*this, index, 0); }

void GlobalStaticTimeVariantModulator::setAttributeDirect (int index, float value) { writeFlag (*this, index, value, 0, TableSwitch::AboveHalf); }

void GlobalStaticTimeVariantModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    connectIfPending();
    VoiceStartModulator::prepareToPlay (sampleRate, samplesPerBlock);
}

float GlobalStaticTimeVariantModulator::calculateVoiceStartValue (const QuorEvent&)
{
    auto* source = dynamic_cast<TimeVariantModulator*> (getOriginalModulator());

    if (getConnectedContainer() == nullptr || source == nullptr)
        return 1.0f;

    float v = source->getLastConstantValue();

    if (isUsingTable())
        v = lookUp (v);

    return invertIfNeeded (v);
}

juce::ValueTree GlobalStaticTimeVariantModulator::saveToValueTree() const
{
    auto v = VoiceStartModulator::saveToValueTree();
    saveGlobalState (v);
    return v;
}

void GlobalStaticTimeVariantModulator::loadFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::loadFromValueTree (v);
    loadGlobalState (v);
}

//==============================================================================
GlobalTimeVariantModulator::GlobalTimeVariantModulator (MainController* mc, const juce::String& id, Mode m)
    : TimeVariantModulator (mc, id, m),
      GlobalModulator (mc, *this)
{
    parameterNames.addArray ({ useTableName, invertedName });
    updateParameterSlots();
}

float GlobalTimeVariantModulator::getAttribute (int index) const { return readFlag (*this, index, 0); }

void GlobalTimeVariantModulator::setAttributeDirect (int index, float value) { writeFlag (*this, index, value, 0, TableSwitch::AnyNonZero); }

void GlobalTimeVariantModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    connectIfPending();
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);
}

void GlobalTimeVariantModulator::calculateBlock (int startSample, int numSamples)
{
    auto* out = internalBuffer.getWritePointer (0, startSample);
    bool written = false;

    if (auto* container = getConnectedContainer())
    {
        const ReadWriteSpinLock::ScopedTryReadLock sl (container->getDataLock());

        if (sl.ok())
        {
            if (const auto* values = container->getTimeVariantValues (getOriginalModulator(), startSample, numSamples))
            {
                juce::FloatVectorOperations::copy (out, values, numSamples);
                written = true;
            }
        }
    }

    if (! written)
    {
        juce::FloatVectorOperations::fill (out, 1.0f, numSamples);
    }
    else
    {
        if (isUsingTable())
            lookUpBlock (out, numSamples);

        invertBlockIfNeeded (out, numSamples);
    }

    getDisplayValues().outL = out[0];
}

juce::ValueTree GlobalTimeVariantModulator::saveToValueTree() const
{
    auto v = TimeVariantModulator::saveToValueTree();
    saveGlobalState (v);
    return v;
}

void GlobalTimeVariantModulator::loadFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::loadFromValueTree (v);
    loadGlobalState (v);
}

//==============================================================================
GlobalEnvelopeModulator::GlobalEnvelopeModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : EnvelopeModulator (mc, id, voices, m),
      GlobalModulator (mc, *this)
{
    parameterNames.addArray ({ useTableName, invertedName });
    updateParameterSlots();

    for (int i = 0; i < voices; ++i)
        states.add (createSubclassedState (i));

    monophonicState.reset (createSubclassedState (-1));
}

float GlobalEnvelopeModulator::getAttribute (int index) const
{
    if (index < UseTableParameter)
        return EnvelopeModulator::getAttribute (index);

    return readFlag (*this, index, UseTableParameter);
}

float GlobalEnvelopeModulator::getDefaultValue (int index) const
{
    return index < numParameters ? EnvelopeModulator::getDefaultValue (index) : -1.0f;
}

void GlobalEnvelopeModulator::setAttributeDirect (int index, float value)
{
    if (index < UseTableParameter)
        EnvelopeModulator::setAttributeDirect (index, value);
    else
        writeFlag (*this, index, value, UseTableParameter, TableSwitch::AboveHalf);
}

void GlobalEnvelopeModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    connectIfPending();
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);
}

EnvelopeModulator* GlobalEnvelopeModulator::getSourceEnvelope() const noexcept
{
    return getConnectedContainer() != nullptr ? dynamic_cast<EnvelopeModulator*> (getOriginalModulator()) : nullptr;
}

int GlobalEnvelopeModulator::getSourceVoiceIndex (int voiceIndex) const noexcept
{
    auto* chain = getParentProcessor();
    auto* synth = dynamic_cast<ModulatorSynth*> (chain != nullptr ? chain->getParentProcessor() : nullptr);

    if (synth == nullptr || ! synth->isInGroup())
        return voiceIndex;

    const int unison = (int) synth->getGroup()->getAttribute (ModulatorSynthGroup::UnisonoVoiceAmount);
    return unison > 1 ? voiceIndex / unison : voiceIndex;
}

float GlobalEnvelopeModulator::startVoice (int voiceIndex)
{
    if (getSourceEnvelope() != nullptr)
        return 0.0f;

    if (juce::isPositiveAndBelow (voiceIndex, (int) playingVoices.size()))
        playingVoices.set ((size_t) voiceIndex);

    lastStartedVoice = voiceIndex;
    return getInitialValue();
}

void GlobalEnvelopeModulator::stopVoice (int voiceIndex)
{
    if (juce::isPositiveAndBelow (voiceIndex, (int) playingVoices.size()))
        playingVoices.reset ((size_t) voiceIndex);
}

bool GlobalEnvelopeModulator::isPlaying (int voiceIndex) const
{
    if (auto* source = getSourceEnvelope())
        return source->isPlaying (voiceIndex);

    return juce::isPositiveAndBelow (voiceIndex, (int) playingVoices.size()) && playingVoices[(size_t) voiceIndex];
}

void GlobalEnvelopeModulator::calculateBlock (int startSample, int numSamples)
{
    auto* out = internalBuffer.getWritePointer (0, startSample);
    bool written = false;

    if (getSourceEnvelope() != nullptr)
    {
        auto* container = getConnectedContainer();
        const ReadWriteSpinLock::ScopedTryReadLock sl (container->getDataLock());

        if (sl.ok())
        {
            const int voice = getSourceVoiceIndex (currentVoice);

            if (const auto* values = container->getEnvelopeValues (getOriginalModulator(), startSample, numSamples, voice))
            {
                juce::FloatVectorOperations::copy (out, values, numSamples);
                written = true;
            }
        }
    }

    if (! written)
    {
        juce::FloatVectorOperations::fill (out, getInitialValue(), numSamples);
    }
    else
    {
        if (isUsingTable())
            lookUpBlock (out, numSamples);

        invertBlockIfNeeded (out, numSamples);
    }

    getDisplayValues().outL = out[0];
}

juce::ValueTree GlobalEnvelopeModulator::saveToValueTree() const
{
    auto v = EnvelopeModulator::saveToValueTree();
    saveGlobalState (v);
    return v;
}

void GlobalEnvelopeModulator::loadFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::loadFromValueTree (v);
    loadGlobalState (v);
}

} // namespace quor
