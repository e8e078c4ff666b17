/*
 * Turns the output of one modulation chain per macro into a single value per block and passes it
 * to the macro controls. The constructor builds the chains and silent voices; the voices exist so
 * that voice-based modulation has something to run on. In each block preRenderModulation lets the
 * base class render, picks a value per chain, stores it in an atomic for getMacroValue and calls
 * handToMacroControl, which forwards only changes.
 */
#include "modules/synths/MacroModulationSource.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/automation/MacroControlBroadcaster.h"
#include "core/processors/ModulationOnlyVoices.h"

namespace quor
{

namespace
{
constexpr int firstMacroRecord = 2; // after "GainModulation" and "PitchModulation"
} // namespace

juce::Colour MacroModulationSource::getMacroChainColour()
{
    const auto c = juce::Colour (0xff90ffb1).withSaturation (0.4f);
    return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * 0.9f));
}

MacroModulationSource::MacroModulationSource (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    // Names count from 1 and indices from 0: "Macro 1" is macro index 0 and sits in record 2.
    // Adding another record before these would shift that mapping.
    for (int i = 1; i <= numMacros; ++i)
        addModulationChainRecord ("Macro " + juce::String (i), Modulation::GainMode);

    wireGainAndPitchChains();

    for (int i = 0; i < numMacros; ++i)
    {
        auto* record = modChains[firstMacroRecord + i];
        record->checkForConstantValues = true;
        record->includeMonophonicValues = true;
        record->getChain()->setColour (getMacroChainColour());
        record->getChain()->getHandler()->addListener (this);
        macroValues[(size_t) i].store (0.0f);
    }

    // No macro value of 0 equals this start value, so even a first 0 is handed on.
    handedValues.fill (-1.0f);

    for (int i = 0; i < numVoices; ++i)
        addSynthVoice (new ModulationOnlyVoice (this));

    addSound (new AllNotesSound());

    for (int chain : { (int) GainModulation, (int) PitchModulation, (int) EffectChain })
        disableChain (chain, true);

    updateParameterSlots();
}

MacroModulationSource::~MacroModulationSource()
{
    // Undoes the constructor's registration, so that no handler keeps a pointer to a destroyed
    // listener.
    for (int i = 0; i < numMacros; ++i)
        if (auto* c = getMacroChain (i))
            c->getHandler()->removeListener (this);
}

ModulatorChain* MacroModulationSource::getMacroChain (int macroIndex) const noexcept
{
    return juce::isPositiveAndBelow (macroIndex, numMacros) ? modChains[firstMacroRecord + macroIndex]->getChain() : nullptr;
}

float MacroModulationSource::getMacroValue (int macroIndex) const noexcept
{
    return juce::isPositiveAndBelow (macroIndex, numMacros) ? macroValues[(size_t) macroIndex].load (std::memory_order_relaxed) : 0.0f;
}

void MacroModulationSource::preRenderModulation (int startSample, int numSamples)
{
    // The base class runs first because the chain values read below come from its rendering.
    ModulatorSynth::preRenderModulation (startSample, numSamples);

    // An empty block has no last sample: the index numSamples - 1 would be negative.
    if (numSamples <= 0)
        return;

    auto* lastVoice = getLastStartedVoice();
    const bool voicePlays = lastVoice != nullptr && ! lastVoice->isInactive();

    for (int i = 0; i < numMacros; ++i)
    {
        auto* record = modChains[firstMacroRecord + i];
        auto* chain = record->getChain();

        // Skipping leaves the stored value alone, so a bypassed or empty chain holds its last
        // macro value and does not fall to 0.
        if (chain->isBypassed() || ! chain->getHandler()->hasActiveMods)
            continue;

        float value;

        // Monophonic values take precedence and the block's last one is used, index 511 for 512
        // samples. Otherwise the last started voice decides, and with no voice playing the
        // previous value stays.
        if (const auto* mono = record->getMonophonicModulationValues (startSample))
            value = mono[numSamples - 1];
        else if (voicePlays)
            value = record->getConstantVoiceValue (lastVoice->getVoiceIndex());
        else
            continue;

        macroValues[(size_t) i].store (value, std::memory_order_relaxed);
        handToMacroControl (i, value);
    }
}

void MacroModulationSource::handToMacroControl (int macroIndex, float value) noexcept
{
    auto& last = handedValues[(size_t) macroIndex];

    // Without this check a steady value would set the macro control again in every block.
    if (value == last)
        return;

    auto* mc = getMainController();
    auto* macros = mc != nullptr ? mc->getMacroManager().getMacroChain() : nullptr;

    if (macros == nullptr)
        return;

    // The macro control takes 0...127; its connections set their attributes with
    // asynchronous notifications, which the audio thread may do.
    if (auto* data = macros->getMacroControlData (macroIndex))
    {
        data->setValue (value * 127.0f);
        // Recorded only after the hand-over: if the macro chain or its control is missing, the
        // same value is tried again in the next block.
        last = value;
    }
}

void MacroModulationSource::killAllVoices()
{
    // No fade: the voices carry no sound.
    for (int i = 0; i < getNumVoices(); ++i)
        if (auto* v = getVoice (i); v != nullptr && ! v->isInactive())
            v->clearVoiceState();
}

} // namespace quor
