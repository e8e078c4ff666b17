/*
 * Supplies what per-voice envelopes share: the render sequence for a voice, the tracking of held
 * keys, and two attributes with their saving and loading. A derived envelope fills the scratch
 * block, and render then folds it into the caller's values. Held keys are followed only in
 * monophonic mode.
 */
#include "core/processors/EnvelopeModulator.h"
#include "tools/text/ParserTextCheck.h"

#include "core/processors/ModulatorTreeKeys.h"

namespace quor
{

EnvelopeModulator::EnvelopeModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : Modulation (m), Modulator (mc, id, voices), VoiceModulation (voices, m), TimeModulation (m)
{
    initialiseMode (m);
    // The names must follow the order of the Parameters enum, whose values serve as attribute
    // indices.
    parameterNames.add ("Monophonic");
    parameterNames.add ("Retrigger");
    updateParameterSlots();
}

EnvelopeModulator::~EnvelopeModulator()
{
    masterReference.clear();
    states.clear();
    monophonicState.reset();
}

void EnvelopeModulator::render (int voiceIndex, float* values, float* scratch, int startSample, int numSamples)
{
    // Marks the voice for isDisplayVoice during this call; -1 afterwards means that no voice is
    // being rendered.
    currentVoice = voiceIndex;
    // The block is written at its offset, so the scratch must reach its end: start 64 with 128
    // samples needs 192.
    referToScratch (scratch, startSample + numSamples);
    calculateBlock (startSample, numSamples);
    pushPlotterValues (getCalculatedValues(), startSample, numSamples);
    applyTimeModulation (values, startSample, numSamples);
    currentVoice = -1;
}

void EnvelopeModulator::handleQuorEvent (const QuorEvent& e)
{
    const bool allOff = e.getType() == QuorEvent::Type::AllNotesOff;

    if (isMonophonic)
    {
        const int key = e.getNoteNumber();

        if (e.isNoteOn() && juce::isPositiveAndBelow (key, 128))
        {
            // The count changes only when a key's bit changes. Pressing 60 twice and then 64 gives
            // 2, and releasing 60 gives 1. A note-off for a key pressed before monophonic mode was
            // switched on finds no bit and changes nothing.
            if (! heldKeys[(size_t) key])
                ++numHeldKeys;

            heldKeys.set ((size_t) key);
        }
        else if (e.isNoteOff() && juce::isPositiveAndBelow (key, 128))
        {
            if (heldKeys[(size_t) key] && numHeldKeys > 0)
                --numHeldKeys;

            heldKeys.reset ((size_t) key);
        }
        else if (allOff)
        {
            heldKeys.reset();
            numHeldKeys = 0;
        }
    }

    if (allOff)
        allNotesOff();
}

float EnvelopeModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Monophonic: return isMonophonic ? 1.0f : 0.0f;
        case Retrigger: return shouldRetrigger ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

void EnvelopeModulator::setAttributeDirect (int index, float value)
{
    if (index == Monophonic)
    {
        // The flag must be set before the message goes out, because the dispatch is synchronous
        // and listeners read the new mode during it.
        isMonophonic = value > 0.5f;
        // Re-sending the unchanged bypass state moves the envelope between a chain's lists.
        if (auto* sender = getDispatcher().getSlotSender (dispatch::library::Processor::bypassSender))
            sender->sendChangeMessage (0, dispatch::DispatchType::sync);
    }
    else if (index == Retrigger)
    {
        shouldRetrigger = value > 0.5f;
    }
}

void EnvelopeModulator::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    Modulator::prepareToPlay (newSampleRate, samplesPerBlock);
    prepareToModulate (newSampleRate, samplesPerBlock);
    setIntensityRampLength (0);
}

// Restarts the voice only when the flag is false; the start value returned by startVoice is not
// used.
void EnvelopeModulator::resetVoiceState (bool flag, int voiceIndex)
{
    if (! flag)
        startVoice (voiceIndex);
}

juce::ValueTree EnvelopeModulator::saveToValueTree() const
{
    auto v = Modulator::saveToValueTree();

    if (! isModulatorChain())
    {
        v.setProperty ("Monophonic", isMonophonic ? 1.0 : 0.0, nullptr);
        v.setProperty ("Retrigger", shouldRetrigger ? 1.0 : 0.0, nullptr);
    }

    // Stands outside the check above, so chains store these values too.
    modulator_tree_keys::writeBipolarThenIntensity (v, *this);
    return v;
}

void EnvelopeModulator::loadFromValueTree (const juce::ValueTree& v)
{
    Modulator::loadFromValueTree (v);

    if (! isModulatorChain())
    {
        // Loading through the setter also notifies the bypass listeners, so a chain sorts the
        // envelope into the right list.
        setAttributeDirect (Monophonic, (float) parser_text::toDouble (v.getProperty ("Monophonic", 0.0)));
        setAttributeDirect (Retrigger, (float) parser_text::toDouble (v.getProperty ("Retrigger", 0.0)));
    }

    modulator_tree_keys::readBipolar (v, *this);
    modulator_tree_keys::readIntensity (v, *this);
}

} // namespace quor
