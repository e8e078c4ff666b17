/*
 * Filters either each voice on its own or the summed signal, and changes between the two as
 * voice-start modulators and envelopes become active in its modulation chains or leave them. The
 * outcome is kept in polyphonicModulation: when set, renderVoice and applyEffect run polyBank,
 * otherwise they only refill countdown and renderNextBlock runs monoBank on the sum. Both paths
 * take their modulation from readModulation. Setters write to monoBank in either mode but to
 * polyBank only in polyphonic mode, so chainChanged sends the settings again after a change.
 * Outside a container's effect chain the sum is filtered only after startVoice has set
 * monophonicActive.
 */
#include "modules/effects/PolyFilterEffect.h"

#include "core/main_controller/MainController.h"
#include "core/processors/BufferedModulatorChain.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthVoice.h"
#include "modules/effects/ChainValueText.h"
#include "tools/helpers/ValueToTextConverter.h"

namespace quor
{

namespace
{
const char* const parameterIds[] = { "Gain", "Frequency", "Q", "Mode", "Quality", "BipolarIntensity" };
} // namespace

PolyFilterEffect::PolyFilterEffect (MainController* mc, const juce::String& id, int numVoices)
    : WithNumericAttributeState (mc, id, numVoices),
      polyBank (numVoices)
{
    for (const char* name : parameterIds)
        parameterNames.add (name);

    // Chains are fetched by index, so the order of these four calls has to agree with
    // FrequencyChain, GainChain, BipolarFrequencyChain and ResonanceChain.
    addModulationChain ("Frequency Modulation", BufferedModulatorChain::Normal, Modulation::GainMode);
    addModulationChain ("Gain Modulation", BufferedModulatorChain::Normal, Modulation::GainMode);
    addModulationChain ("Bipolar Freq Modulation", BufferedModulatorChain::Normal, Modulation::PanMode);
    addModulationChain ("Q Modulation", BufferedModulatorChain::Normal, Modulation::GainMode);
    attachModulationChains();

    // Changes in any of the chains can alter the filtering mode, so this object listens to all of
    // them; the destructor has to undo it, or a handler could call a destroyed listener.
    for (int i = 0; i < numInternalChains; ++i)
        getModulationChain (i)->getChain()->getHandler()->addListener (this);

    for (const char* state : { "FrequencyChainShown", "GainChainShown", "BipolarFreqChainShown" })
        editorStateIdentifiers.add (state);

    const auto frequencyText = [] (const PolyFilterEffect& fx, float x)
    {
        // Maps 0 ... 1 to 20 Hz ... Frequency: with Frequency at 1020 Hz, 0.5 reads as 520 Hz.
        return frequencyToString ((fx.getAttribute (Frequency) - 20.0f) * x + 20.0f);
    };

    setChainValueText (*this, FrequencyChain, frequencyText);
    setChainValueText (*this, BipolarFrequencyChain, frequencyText);
    setChainValueText (*this, GainChain, [] (const PolyFilterEffect& fx, float x)
    {
        return juce::String ((x - 0.5f) * 2.0f * fx.getAttribute (Gain), 1) + " dB";
    });

    updateParameterSlots();

    // Both banks begin with the values getDefaultValue reports; the gain of 1.0 is the linear
    // factor for the default of 0 dB.
    for (auto* bank : { &monoBank, &polyBank })
    {
        bank->setMode (FilterBank::StateVariableLP);
        bank->setFrequency (20000.0);
        bank->setQ (1.0);
        bank->setGain (1.0f);
    }
}

PolyFilterEffect::~PolyFilterEffect()
{
    for (int i = 0; i < getNumModulationChains(); ++i)
        getModulationChain (i)->getChain()->getHandler()->removeListener (this);
}

float PolyFilterEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Gain:             return gain.get();
        case Frequency:        return frequency.get();
        case Q:                return q.get();
        case Mode:             return (float) mode.load();
        case Quality:          return (float) getRenderQuality();
        case BipolarIntensity: return bipolar.get();
        default:               return 1.0f;
    }
}

float PolyFilterEffect::getDefaultValue (int index) const
{
    switch (index)
    {
        case Gain:             return 0.0f;
        case Frequency:        return 20000.0f;
        case Q:                return 1.0f;
        case Mode:             return (float) FilterBank::StateVariableLP;
        case Quality:          return 256.0f;
        case BipolarIntensity: return 0.0f;
        default:               return 1.0f;
    }
}

void PolyFilterEffect::setAttributeDirect (int index, float value)
{
    // NaN and infinity leave the attribute as it was, so they reach neither the stored values nor
    // the filters.
    if (! std::isfinite (value))
        return;

    // While the sum is filtered, polyBank is left with older settings; chainChanged brings it up
    // to date when per-voice filtering begins.
    const bool poly = polyphonicModulation.load();

    switch (index)
    {
        case Gain:
        {
            gain.set (value);
            // The attribute is kept in dB, but the banks take a linear factor.
            const float factor = effect_math::decibelsToGain (value);
            monoBank.setGain (factor);

            if (poly)
                polyBank.setGain (factor);

            break;
        }
        case Frequency:
            frequency.set (value);
            monoBank.setFrequency (value);

            if (poly)
                polyBank.setFrequency (value);

            break;
        case Q:
            q.set (value);
            monoBank.setQ (value);

            if (poly)
                polyBank.setQ (value);

            break;
        case Mode:
        {
            // Limited before the cast, since converting a float outside the range of int is
            // undefined. The fraction is dropped, so 2.7 selects mode 2.
            const int m = (int) juce::jlimit (-1.0e6f, 1.0e6f, value);

            // Reported only when the mode changes, so setting the same mode again, as chainChanged
            // does, writes no second message. The number is stored even without a filter, and
            // getAttribute then returns it.
            if (m != mode.load() && ! FilterBank::hasFilterFor (m))
                getMainController()->getConsoleHandler().writeToConsole (getId() + ": filter mode " + juce::String (m)
                                                                         + " has no filter; the previous filter keeps running", 1);

            mode = m;
            monoBank.setMode (m);

            if (poly)
                polyBank.setMode (m);

            break;
        }
        case Quality:
            setRenderQuality ((int) juce::jlimit (-1.0e6f, 1.0e6f, value));
            break;
        case BipolarIntensity:
            bipolar.set (juce::jlimit (-1.0f, 1.0f, value));
            break;
        default:
            break;
    }
}

void PolyFilterEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // Written as a negation so that NaN is turned away together with zero and negative rates.
    if (! (sampleRate > 0.0))
        return;

    // The smoother moves once per rendered piece, not per sample, so the 50 ms are counted in
    // control steps: with a controlRate of 64, 48000 Hz gives 37.5, rounded down to 37.
    bipolarSmoother.reset ((int) std::floor (sampleRate / (double) controlRate * 0.05));
    bipolarSmoother.setCurrentAndTargetValue (bipolar.get());
    polyBank.setSampleRate (sampleRate);
    monoBank.setSampleRate (sampleRate);
}

namespace
{
/** True when the chain holds an active voice-start modulator or polyphonic envelope other
    than the one being removed (a removal is told before it happens). */
bool hasActivePolyMods (const ModulatorChain& chain, const Processor* leaving) noexcept
{
    // Modulators in a bypassed chain do not count, so they alone cannot turn on per-voice
    // filtering.
    if (chain.isBypassed())
        return false;

    const auto* h = chain.getHandler();

    for (const auto* list : { &h->activeVoiceStartList, &h->activeEnvelopeList })
        for (int i = 0; i < list->count; ++i)
            if (list->items[(size_t) i] != leaving)
                return true;

    return false;
}
} // namespace

void PolyFilterEffect::processorChanged (Chain::Handler::EventType t, Processor* p)
{
    // Whatever the event, all chains are counted afresh. p is passed on only for a deletion,
    // because after any other event it must count if it is active.
    chainChanged (t == Chain::Handler::ProcessorDeleted ? p : nullptr);
}

void PolyFilterEffect::chainChanged (const Processor* leaving)
{
    bool poly = false;

    for (int i = 0; i < getNumModulationChains(); ++i)
        poly = poly || hasActivePolyMods (*getModulationChain (i)->getChain(), leaving);

    // exchange returns the previous mode, so nothing more happens if the mode is the same. The new
    // flag has to be in place before the settings are sent, because setAttributeDirect reads it to
    // decide whether polyBank gets them.
    if (polyphonicModulation.exchange (poly) == poly)
        return;

    // Per-voice filtering starts (or stops) with the current settings.
    for (int index : { (int) Frequency, (int) Q, (int) Gain, (int) Mode })
        setAttributeDirect (index, getAttribute (index));
}

// Lets readModulation tell an idle bipolar chain, which must add no offset, from one that delivers
// a value.
bool PolyFilterEffect::isChainActive (int chainIndex) const noexcept
{
    const auto* chain = getModulationChain (chainIndex)->getChain();
    return ! chain->isBypassed() && chain->getHandler()->hasActiveMods;
}

float PolyFilterEffect::readChain (int chainIndex, int startSample) const noexcept
{
    // One value stands for the whole piece, so modulation moves in steps of at most controlRate
    // samples on the summed path.
    return getModulationChain (chainIndex)->getConstantOrVoiceValue (startSample);
}

// More than a plain read: each call moves bipolarSmoother one step, so an extra call for the same
// piece would shorten the glide.
PolyFilterEffect::ChunkModulation PolyFilterEffect::readModulation (int startSample, bool voicePath)
{
    ChunkModulation m;
    const float c0 = readChain (FrequencyChain, startSample);
    const float c1 = readChain (GainChain, startSample);
    m.frequencyFactor = c0;

    if (bipolarSmoother.getTargetValue() != bipolar.get())
        bipolarSmoother.setTargetValue (bipolar.get());

    // At zero intensity the chain is not read and the offset keeps its initial value. Otherwise
    // the two are multiplied: intensity 0.5 and a chain value of 0.4 give 0.2.
    if (const float s = bipolarSmoother.getNextValue(); s != 0.0f)
        m.bipolarOffset = s * (isChainActive (BipolarFrequencyChain) ? readChain (BipolarFrequencyChain, startSample) : 0.0f);

    if (voicePath && c1 == 1.0f)
        m.gainFactor = 1.0;
    else
        m.gainFactor = effect_math::decibelsToGain (gain.get() * (c1 - 1.0f));

    m.qFactor = readChain (ResonanceChain, startSample);
    // Used for the display values only; fillRequest hands the banks the separate factors instead.
    m.cutoff = FilterLimits::modulateFrequency (frequency.get(), m.bipolarOffset, m.frequencyFactor);
    return m;
}

void PolyFilterEffect::fillRequest (FilterRenderData& r, const ChunkModulation& m) noexcept
{
    r.freqModValue = m.frequencyFactor;
    r.bipolarDelta = m.bipolarOffset;
    r.gainModValue = m.gainFactor;
    r.qModValue = m.qFactor;
}

void PolyFilterEffect::renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! polyphonicModulation.load())
    {
        // Each voice block refills the counter, so renderNextBlock starts to run it down only when
        // no voice is rendered any more.
        countdown = monophonicTailBlocks; // the voice is filtered later, in the sum
        return;
    }

    if (! juce::isPositiveAndBelow (voiceIndex, getVoiceAmount()))
        return;

    // The chains' values for this voice must be ready before the base class renders the pieces,
    // since applyEffect reads them for each piece.
    for (int i = 0; i < getNumModulationChains(); ++i)
    {
        auto* chain = getModulationChain (i);
        chain->calculateModulationValuesForCurrentVoice (voiceIndex, startSample, numSamples);

        if (chain->checkForConstantValues)
            chain->checkVoiceValuesForConstant (voiceIndex, startSample, numSamples);
    }

    VoiceEffectProcessor::renderVoice (voiceIndex, buffer, startSample, numSamples); // the 64-sample pieces
}

void PolyFilterEffect::applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // The flag is atomic and can change after renderVoice has tested it, so each piece tests it
    // again and otherwise leaves the samples untouched.
    if (! polyphonicModulation.load())
    {
        countdown = monophonicTailBlocks;
        return;
    }

    const auto m = readModulation (startSample, true);
    FilterRenderData r (buffer);
    r.voiceIndex = voiceIndex;
    r.startSample = startSample;
    r.numSamples = numSamples;
    fillRequest (r, m);

    // Several voices pass through here in one block; only the one picked by
    // getApproximateCoefficients may set the display values, or the last voice rendered would win.
    if (voiceIndex == polyBank.displayVoice.load())
    {
        polyBank.displayFrequency = (float) m.cutoff;
        polyBank.displayGain = (float) m.gainFactor;
    }

    polyBank.renderPoly (r);
}

// The direct parent is the chain holding this effect, so the synth type is tested one level
// higher. Without a parent or grandparent the answer is false.
bool PolyFilterEffect::isInContainerEffectChain() const
{
    const auto* chain = getParentProcessor();
    return chain != nullptr && dynamic_cast<const ModulatorSynthChain*> (chain->getParentProcessor()) != nullptr;
}

void PolyFilterEffect::refreshDisplayOnly (int startSample)
{
    const float c0 = readChain (FrequencyChain, startSample);
    getModulationChain (FrequencyChain)->setDisplayValue (c0);

    if (bipolarSmoother.getTargetValue() != bipolar.get())
        bipolarSmoother.setTargetValue (bipolar.get());

    double offset = 0.0;

    if (const float s = bipolarSmoother.getNextValue(); s != 0.0f)
    {
        const float c2 = isChainActive (BipolarFrequencyChain) ? readChain (BipolarFrequencyChain, startSample) : 0.0f;
        getModulationChain (BipolarFrequencyChain)->setDisplayValue (c2);
        offset = s * c2;
    }

    if (monoBank.displayVoice.load() == -1)
    {
        monoBank.displayFrequency = (float) FilterLimits::modulateFrequency (frequency.get(), offset, c0);
        monoBank.displayGain = readChain (GainChain, startSample);
    }
}

void PolyFilterEffect::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // Outside a container there are two reasons to leave the sum alone: the voices have been
    // filtered already, and a second pass would filter them twice, or no voice has sounded since
    // the tail ran out. Inside a container's effect chain neither applies and the sum is always
    // filtered.
    if (! isInContainerEffectChain() && (polyphonicModulation.load() || ! monophonicActive))
    {
        refreshDisplayOnly (startSample);
        return;
    }

    for (int remaining = numSamples, pos = startSample; remaining > 0;)
    {
        int chunk;

        // gridPhase remembers how much of a control piece the previous block used, so pieces keep
        // to a fixed grid whatever the block size. With a controlRate of 64, a block of 100 gives
        // 64 and 36; the next block of 100 gives 28 to complete the piece, then 64 and 8, and
        // leaves gridPhase at 8.
        if (gridPhase != 0)
        {
            chunk = juce::jmin (controlRate - gridPhase, remaining);
            gridPhase = (gridPhase + chunk) % controlRate;
        }
        else if (remaining >= controlRate)
        {
            chunk = controlRate;
        }
        else
        {
            chunk = remaining;
            gridPhase = remaining;
        }

        getModulationChain (FrequencyChain)->setDisplayValue (readChain (FrequencyChain, pos));
        getModulationChain (BipolarFrequencyChain)->setDisplayValue (readChain (BipolarFrequencyChain, pos));

        const auto m = readModulation (pos, false);
        FilterRenderData r (buffer);
        r.startSample = pos;
        r.numSamples = chunk;
        fillRequest (r, m);

        if (monoBank.displayVoice.load() == -1)
        {
            monoBank.displayFrequency = (float) m.cutoff;
            monoBank.displayGain = (float) m.gainFactor;
        }

        monoBank.renderMono (r);
        pos += chunk;
        remaining -= chunk;
    }

    // Counts blocks, not samples. When it runs out, the summed path goes idle until the next
    // startVoice; holding it at 0 keeps it from sinking further in a container, where this code
    // runs on without voices.
    if (--countdown < 1)
    {
        countdown = 0;
        monophonicActive = false;
    }
}

void PolyFilterEffect::startVoice (int voiceIndex, const QuorEvent& e)
{
    VoiceEffectProcessor::startVoice (voiceIndex, e);

    for (int i = 0; i < getNumModulationChains(); ++i)
        getModulationChain (i)->startVoice (voiceIndex);

    // A voice index is used again for later notes, so the new note must not start with the filter
    // state of the previous one.
    polyBank.resetVoice (voiceIndex);

    // The summed filter is cleared only if it was idle, because a reset while other notes or their
    // tail still sound would break the signal. The counter is filled here too, or a
    // renderNextBlock before the first voice block would end the activity at once.
    if (! polyphonicModulation.load() && ! monophonicActive)
    {
        monoBank.reset();
        countdown = monophonicTailBlocks;
    }

    // Set in polyphonic mode as well, so that if the mode changes while notes sound, the summed
    // path takes over without waiting for a new note.
    monophonicActive = true;
}

void PolyFilterEffect::stopVoice (int voiceIndex)
{
    VoiceEffectProcessor::stopVoice (voiceIndex);

    for (int i = 0; i < getNumModulationChains(); ++i)
        getModulationChain (i)->stopVoice (voiceIndex);
}

void PolyFilterEffect::resetVoice (int voiceIndex)
{
    VoiceEffectProcessor::resetVoice (voiceIndex);

    for (int i = 0; i < getNumModulationChains(); ++i)
        getModulationChain (i)->resetVoice (voiceIndex);
}

FilterDataObject::CoefficientSet PolyFilterEffect::getApproximateCoefficients()
{
    // Walks up to the nearest enclosing ModulatorSynth and keeps it; the search is repeated only
    // while parentSynth is null.
    if (parentSynth == nullptr)
        for (auto* p = getParentProcessor(); p != nullptr; p = p->getParentProcessor())
            if (dynamic_cast<ModulatorSynth*> (p) != nullptr)
            {
                parentSynth = p;
                break;
            }

    if (auto* synth = dynamic_cast<ModulatorSynth*> (parentSynth.get()); synth != nullptr && polyphonicModulation.load())
    {
        if (auto* last = synth->getLastStartedVoice(); last != nullptr && synth->getNumActiveVoices() > 0)
        {
            // Choosing the voice here makes applyEffect publish that voice's values from its next
            // piece on, so the display follows the most recently started voice.
            polyBank.displayVoice = last->getVoiceIndex();
            return polyBank.getApproximateCoefficients();
        }
    }

    // Also the answer in polyphonic mode when no voice is active or no synth is found; monoBank
    // has the current settings in both modes.
    return monoBank.getApproximateCoefficients();
}

} // namespace quor
