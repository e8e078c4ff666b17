/*
 * Lets a modulator repeat the output of another one that is reached through a global container.
 * The template holds what the kinds have in common: two flag attributes behind the family's own,
 * the connection retry and the state. Each kind then fetches its values from the container or the
 * source, falls back to a neutral value when it gets none, and otherwise applies the table first
 * and the inversion second. The kinds that render blocks copy under a read lock that they try to
 * take without waiting.
 */
#include "modules/modulators/GlobalModulators.h"

#include "core/processors/GlobalModulatorContainer.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ModulatorSynthGroup.h"

namespace quor
{

namespace
{
const juce::Identifier useTableName ("UseTable"), invertedName ("Inverted");
} // namespace

//==============================================================================
template <class FamilyBase, int firstFlagIndex, GlobalTableSwitch tableSwitch>
void GlobalModulatorKind<FamilyBase, firstFlagIndex, tableSwitch>::addFlagParameterNames()
{
    this->parameterNames.addArray ({ useTableName, invertedName });
    this->updateParameterSlots();
}

template <class FamilyBase, int firstFlagIndex, GlobalTableSwitch tableSwitch>
float GlobalModulatorKind<FamilyBase, firstFlagIndex, tableSwitch>::getAttribute (int index) const
{
    // With firstFlagIndex 0 this branch is not compiled and a negative index reads -1. For the
    // envelope kind the indices below the flags go to the family base.
    if constexpr (firstFlagIndex > 0)
    {
        if (index < firstFlagIndex)
            return FamilyBase::getAttribute (index);
    }

    if (index == firstFlagIndex)
        return isUsingTable() ? 1.0f : 0.0f;

    if (index == firstFlagIndex + 1)
        return isInverted() ? 1.0f : 0.0f;

    return -1.0f;
}

template <class FamilyBase, int firstFlagIndex, GlobalTableSwitch tableSwitch>
void GlobalModulatorKind<FamilyBase, firstFlagIndex, tableSwitch>::setAttributeDirect (int index, float value)
{
    if constexpr (firstFlagIndex > 0)
    {
        if (index < firstFlagIndex)
        {
            FamilyBase::setAttributeDirect (index, value);
            return;
        }
    }

    // A value of 0.3 turns the table on under AnyNonZero and off under AboveHalf; the inversion
    // uses the 0.5 threshold in both cases.
    if (index == firstFlagIndex)
        setUseTable (tableSwitch == GlobalTableSwitch::AnyNonZero ? value != 0.0f : value > 0.5f);
    else if (index == firstFlagIndex + 1)
        setInverted (value > 0.5f);
}

template <class FamilyBase, int firstFlagIndex, GlobalTableSwitch tableSwitch>
void GlobalModulatorKind<FamilyBase, firstFlagIndex, tableSwitch>::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    connectIfPending();
    FamilyBase::prepareToPlay (sampleRate, samplesPerBlock);
}

template <class FamilyBase, int firstFlagIndex, GlobalTableSwitch tableSwitch>
juce::ValueTree GlobalModulatorKind<FamilyBase, firstFlagIndex, tableSwitch>::saveToValueTree() const
{
    auto v = FamilyBase::saveToValueTree();
    saveGlobalState (v);
    return v;
}

template <class FamilyBase, int firstFlagIndex, GlobalTableSwitch tableSwitch>
void GlobalModulatorKind<FamilyBase, firstFlagIndex, tableSwitch>::loadFromValueTree (const juce::ValueTree& v)
{
    FamilyBase::loadFromValueTree (v);
    loadGlobalState (v);
}

// The member bodies are in this .cpp, so each combination in use is instantiated here and declared
// extern in the header. A new kind that has the extern line but none here fails to link.
template class GlobalModulatorKind<VoiceStartModulator, 0, GlobalTableSwitch::AnyNonZero>;
template class GlobalModulatorKind<VoiceStartModulator, 0, GlobalTableSwitch::AboveHalf>;
template class GlobalModulatorKind<TimeVariantModulator, 0, GlobalTableSwitch::AnyNonZero>;
template class GlobalModulatorKind<EnvelopeModulator, EnvelopeModulator::Retrigger + 1, GlobalTableSwitch::AboveHalf>;

//==============================================================================
GlobalVoiceStartModulator::GlobalVoiceStartModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : GlobalVoiceStartKind (mc, id, voices, m)
{
}

float GlobalVoiceStartModulator::calculateVoiceStartValue (const QuorEvent& e)
{
    auto* container = getConnectedContainer();
    auto* source = getOriginalModulator();

    // Returned ahead of table and inversion, so an unconnected modulator gives 1.0 even with
    // Inverted on.
    if (container == nullptr || source == nullptr)
        return 1.0f;

    float v = container->getVoiceStartValue (source, e.getNoteNumber());

    if (isUsingTable())
        v = lookUp (v);

    return invertIfNeeded (v);
}

//==============================================================================
GlobalStaticTimeVariantModulator::GlobalStaticTimeVariantModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : GlobalStaticTimeVariantKind (mc, id, voices, m)
{
}

float GlobalStaticTimeVariantModulator::calculateVoiceStartValue (const QuorEvent&)
{
    // The cast gives null for a missing source and for one of another family, so a single test
    // covers both.
    auto* source = dynamic_cast<TimeVariantModulator*> (getOriginalModulator());

    if (getConnectedContainer() == nullptr || source == nullptr)
        return 1.0f;

    float v = source->getLastConstantValue();

    if (isUsingTable())
        v = lookUp (v);

    return invertIfNeeded (v);
}

//==============================================================================
GlobalTimeVariantModulator::GlobalTimeVariantModulator (MainController* mc, const juce::String& id, Mode m)
    : GlobalTimeVariantKind (mc, id, m)
{
}

void GlobalTimeVariantModulator::calculateBlock (int startSample, int numSamples)
{
    auto* out = internalBuffer.getWritePointer (0, startSample);
    bool written = false;

    if (auto* container = getConnectedContainer())
    {
        // The lock is held until the copy is done because values points to data the container
        // keeps. When it cannot be taken at once, the block becomes 1.0 instead of making the
        // audio thread wait.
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

    // The flag keeps table and inversion away from the fallback, which stays 1.0 for the whole
    // block.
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

//==============================================================================
GlobalEnvelopeModulator::GlobalEnvelopeModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : GlobalEnvelopeKind (mc, id, voices, m)
{
    // Created here because a virtual call in a base constructor would not reach this class's
    // createSubclassedState.
    for (int i = 0; i < voices; ++i)
        states.add (createSubclassedState (i));

    monophonicState.reset (createSubclassedState (-1));
}

float GlobalEnvelopeModulator::getDefaultValue (int index) const
{
    return index < numParameters ? EnvelopeModulator::getDefaultValue (index) : -1.0f;
}

EnvelopeModulator* GlobalEnvelopeModulator::getSourceEnvelope() const noexcept
{
    // A non-null result also means that a container is connected; calculateBlock relies on this
    // when it uses the container without a test.
    return getConnectedContainer() != nullptr ? dynamic_cast<EnvelopeModulator*> (getOriginalModulator()) : nullptr;
}

int GlobalEnvelopeModulator::getSourceVoiceIndex (int voiceIndex) const noexcept
{
    auto* chain = getParentProcessor();
    auto* synth = dynamic_cast<ModulatorSynth*> (chain != nullptr ? chain->getParentProcessor() : nullptr);

    if (synth == nullptr || ! synth->isInGroup())
        return voiceIndex;

    const int unison = (int) synth->getGroup()->getAttribute (ModulatorSynthGroup::UnisonoVoiceAmount);
    // Integer division maps a run of unison voices to one source voice: with an amount of 4,
    // voices 0 to 3 read source voice 0 and voice 9 reads voice 2.
    return unison > 1 ? voiceIndex / unison : voiceIndex;
}

float GlobalEnvelopeModulator::startVoice (int voiceIndex)
{
    // With a source connected, isPlaying asks the source's voices, so no bit is set here.
    if (getSourceEnvelope() != nullptr)
        return 0.0f;

    if (juce::isPositiveAndBelow (voiceIndex, (int) playingVoices.size()))
        playingVoices.set ((size_t) voiceIndex);

    lastStartedVoice = voiceIndex;
    return getInitialValue();
}

void GlobalEnvelopeModulator::stopVoice (int voiceIndex)
{
    // Cleared with or without a source, since the voice may have started before the connection was
    // made.
    if (juce::isPositiveAndBelow (voiceIndex, (int) playingVoices.size()))
        playingVoices.reset ((size_t) voiceIndex);
}

bool GlobalEnvelopeModulator::isPlaying (int voiceIndex) const
{
    if (auto* source = getSourceEnvelope())
        return source->isPlaying (voiceIndex);

    // An index outside the 256 bits counts as not playing.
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

    // The fallback also covers a lock that was not free and a container without values for this
    // voice; it skips table and inversion.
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

} // namespace quor
