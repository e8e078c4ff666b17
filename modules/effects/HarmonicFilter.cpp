/*
 * Filters audio through peaks tuned to a note and its harmonics, with band gains crossfaded
 * between two slider packs. Attribute setters publish atomics and a band count generation, which
 * the audio side picks up in applyPendingBandCount and tuneForNote. For each chunk, processChunk
 * snapshots packs 0 and 1, refreshes the displayed mix if asked, hands the mixed gains to a bank
 * and filters the buffer. One module keeps a bank per voice, the other a single bank. A pending
 * band count must be applied before a bank is tuned, because applying it resets the bank's active
 * band count.
 */
#include "modules/effects/HarmonicFilter.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

namespace
{
// Keys of the stored state: after a change to one, states saved before it restore that entry as
// missing. SemitoneTranspose and CrossfadeValue differ from the attribute names below.
const juce::Identifier numFilterBandsId ("NumFilterBands"), qFactorId ("QFactor"), semitoneTransposeId ("SemitoneTranspose"),
    leftPackId ("LeftSliderPackData"), rightPackId ("RightSliderPackData"), crossfadeValueId ("CrossfadeValue");

// The order has to match the Parameters enum, which numbers the attributes from 0 to 3.
void addHarmonicParameterNames (juce::Array<juce::Identifier>& names)
{
    for (auto* name : { "NumFilterBands", "QFactor", "Crossfade", "SemiToneTranspose" })
        names.add (name);
}

/** A finite attribute as an int: limited in float before the conversion. */
int toInt (float v) noexcept
{
    return (int) effect_math::limitHuge (v);
}
} // namespace

//==============================================================================
BaseHarmonicFilter::BaseHarmonicFilter (MainController* mc) : SliderPackProcessor (mc, numPacks)
{
    for (int i = 0; i < numPacks; ++i)
    {
        auto* pack = getSliderPack (i);
        pack->setRange (minGainDb, maxGainDb, 0.1);
        pack->setDefaultValue (0.0);
        // numBands still has its initial value here, so each pack starts with one slider.
        pack->setNumSliders (getNumBands());
    }
}

BaseHarmonicFilter::~BaseHarmonicFilter() = default;

// Takes the attribute minus one: attribute 4 arrives as 3 and gives 1 << 3 = 8 bands. The limit of
// 5 keeps the largest count at 16, the capacity of a bank, and attribute 0 arrives as -1 and gives
// 0.
int BaseHarmonicFilter::getBandCountForSelector (int selector) noexcept
{
    return juce::isPositiveAndBelow (selector, 5) ? 1 << selector : 0;
}

double BaseHarmonicFilter::getNoteFrequency (const QuorEvent& noteOn, int transposeSemitones) noexcept
{
    // The sum wraps to a signed byte instead of saturating: 100 + 100 = 200 becomes -56.
    const auto t = (int) static_cast<int8_t> ((noteOn.getTransposeAmount() + transposeSemitones) & 0xff);
    // Note 57 with t = 12 gives an exponent of 0 and so 440 Hz.
    auto f = 440.0 * std::pow (2.0, (double) (noteOn.getNoteNumber() + t - 69) / 12.0);

    if (noteOn.getCoarseDetune() != 0 || noteOn.getFineDetune() != 0)
        f *= noteOn.getPitchFactor();

    return f;
}

float BaseHarmonicFilter::getHarmonicAttribute (int index) const
{
    switch (index)
    {
        // Reads back the selector as it was set, not the band count: 9 stays 9 although it gives 0
        // bands.
        case NumFilterBands:    return (float) selectorValue.load();
        case QFactor:           return (float) qFactor.load();
        case Crossfade:         return (float) crossfadeValue.load();
        case SemiToneTranspose: return (float) semitoneTranspose.load();
        default:                return 1.0f;
    }
}

void BaseHarmonicFilter::setHarmonicAttribute (int index, float value)
{
    // Handled ahead of the finite check because a non-finite selector still takes effect, as 0
    // bands.
    if (index == NumFilterBands)
    {
        // NaN and values beyond any selector give 0 bands, as every other wrong selector.
        const int v = std::isfinite (value) ? toInt (value) : 0;
        selectorValue.store (v);
        setNumFilterBands (v - 1);
        return;
    }

    if (! std::isfinite (value))
        return;

    switch (index)
    {
        // A bank receives Q in tuneForNote, so a note that is already sounding keeps the Q it
        // started with.
        case QFactor:
            if (value > 0.0f)
                qFactor.store ((double) effect_math::limitHuge (value));
            break;
        case Crossfade:
            // Stored without the 0 to 1 limit, so the attribute reads back as set; each mix limits
            // its own copy.
            crossfadeValue.store ((double) effect_math::limitHuge (value));
            setCrossfadeValue (crossfadeValue.load());
            break;
        case SemiToneTranspose:
            semitoneTranspose.store (toInt (value));
            break;
        default:
            break;
    }
}

void BaseHarmonicFilter::setNumFilterBands (int selector)
{
    const int count = getBandCountForSelector (selector);
    numBands.store (count);

    // Packs keep their size for 0 (they refuse counts below 1); the band count limits use.
    for (int i = 0; i < numPacks; ++i)
        getSliderPack (i)->setNumSliders (count);

    // Incremented after the count is stored, so a reader that sees the new generation also sees
    // the new count. Setting the same selector again counts as a change too and clears the filter
    // states.
    bandCountGeneration.fetch_add (1);
}

void BaseHarmonicFilter::setCrossfadeValue (double c)
{
    BandGainSource source;
    readGainPacks (source);
    writeMixedPack (source, c);
}

void BaseHarmonicFilter::readGainPacks (BandGainSource& source) const noexcept
{
    auto* self = const_cast<BaseHarmonicFilter*> (this);
    // The array size caps the copy at 16 values; numA and numB then tell how many entries are
    // valid.
    source.numA = self->getSliderPack (PackA)->copyValues (source.a.data(), (int) source.a.size());
    source.numB = self->getSliderPack (PackB)->copyValues (source.b.data(), (int) source.b.size());
}

void BaseHarmonicFilter::writeMixedPack (const BandGainSource& source, double c)
{
    auto* a = getSliderPack (PackA);
    auto* b = getSliderPack (PackB);
    auto* mixed = getSliderPack (MixedPack);
    const auto x = (float) juce::jlimit (0.0, 1.0, c);

    std::array<float, HarmonicPeakFilterBank::maxBands> shown {};
    const int numShown = mixed->copyValues (shown.data(), (int) shown.size());
    // Pack 0 decides how many values are mixed. With A = -6 dB, B = 12 dB and x = 0.25, the slider
    // shows 12 * 0.25 - 6 * 0.75 = -1.5 dB.
    const int n = juce::jmin (a->getNumSliders(), mixed->getNumSliders());
    bool changed = false;

    for (int i = 0; i < n; ++i)
    {
        // Packs longer than the bands (from a stored text) read the rest one by one.
        const bool cached = i < source.numA && i < numShown;
        const float va = cached ? source.a[(size_t) i] : a->getValue (i);
        const float vb = i < source.numB ? source.b[(size_t) i] : b->getValue (i);
        const float v = vb * x + va * (1.0f - x);

        // This can run for every audio chunk, so equal values are skipped and a steady crossfade
        // posts no event.
        if (v != (cached ? shown[(size_t) i] : mixed->getValue (i)))
        {
            mixed->setValue (i, v, juce::dontSendNotification);
            changed = true;
        }
    }

    // One deferred event for all values: audio-safe and one repaint per interface frame.
    if (changed)
        mixed->getUpdater().postContentChangeForAll();
}

void BaseHarmonicFilter::updateBandGains (HarmonicPeakFilterBank& bank, const BandGainSource& source, float c) const noexcept
{
    const float x = juce::jlimit (0.0f, 1.0f, c);
    // Each limit guards something different: the published count, the valid entries of the
    // snapshot and the bands in use after tuning. With a count of 0 the loop is skipped and the
    // bank keeps its last gains.
    const int n = juce::jmin (numBands.load(), source.numA, bank.getNumActiveBands());

    for (int i = 0; i < n; ++i)
    {
        // A band without a slider in pack 1 counts as 0 dB there.
        const float vb = i < source.numB ? source.b[(size_t) i] : 0.0f;
        // Mixed from packs 0 and 1, not read from pack 2, because each voice can have its own
        // crossfade while pack 2 shows a single one.
        const float gain = source.a[(size_t) i] * (1.0f - x) + vb * x;
        bank.setBandGain (i, juce::jlimit (minGainDb, maxGainDb, gain));
    }
}

void BaseHarmonicFilter::processChunk (HarmonicPeakFilterBank& bank, float c, bool isShown, juce::AudioBuffer<float>& buffer,
                                       int startSample, int numSamples)
{
    // One snapshot serves both the display and the filter, so an edit made during the chunk cannot
    // separate the two for these bands.
    BandGainSource source;
    readGainPacks (source);

    if (isShown)
        writeMixedPack (source, c);

    updateBandGains (bank, source, c);
    bank.processBlock (buffer, startSample, numSamples);
}

bool BaseHarmonicFilter::isChainActive (const BufferedModulatorChain& chain) noexcept
{
    const auto* c = chain.getChain();
    return ! c->isBypassed() && c->getHandler()->hasActiveMods;
}

float BaseHarmonicFilter::getCrossfadeFor (const BufferedModulatorChain& chain, int startSample) const noexcept
{
    // The crossfade is one value per chunk, taken at its first sample. An inactive chain falls
    // back to the attribute.
    return isChainActive (chain) ? chain.getConstantOrVoiceValue (startSample) : (float) crossfadeValue.load();
}

void BaseHarmonicFilter::applyPendingBandCount (HarmonicPeakFilterBank* banks, int numBanks) noexcept
{
    // Read before the count: if a setter gets in between, the newer count is applied now and once
    // more on the next call, but is never missed.
    const int generation = bandCountGeneration.load();

    // Leaving early matters because setNumBands clears the filter states, which would cut the
    // ringing on every call.
    if (generation == appliedBandCountGeneration)
        return;

    // One generation covers all banks, so a caller must pass its whole set; a bank left out would
    // miss the change. The applied value starts at 0 and the published one at 1, so the first call
    // always applies.
    appliedBandCountGeneration = generation;

    // The bank limits the count to at least 1, so a published 0 leaves one band running.
    for (int i = 0; i < numBanks; ++i)
        banks[i].setNumBands (numBands.load());
}

void BaseHarmonicFilter::tuneForNote (HarmonicPeakFilterBank& bank, const QuorEvent& noteOn) const noexcept
{
    // Q has to be set before the base frequency, since setBaseFrequency copies it into the bands
    // and computes their coefficients.
    bank.setQ (qFactor.load());
    bank.clearStates();
    // Also reduces the active bands for high notes: at 44100 Hz a 4000 Hz note gives 0.4 * 44100 /
    // 4000 = 4.41, so at most 4 bands run.
    bank.setBaseFrequency (getNoteFrequency (noteOn, semitoneTranspose.load()));
}

void BaseHarmonicFilter::saveHarmonicState (juce::ValueTree& v) const
{
    auto* self = const_cast<BaseHarmonicFilter*> (this);
    v.setProperty (numFilterBandsId, (double) getHarmonicAttribute (NumFilterBands), nullptr);
    v.setProperty (qFactorId, (double) getHarmonicAttribute (QFactor), nullptr);
    v.setProperty (semitoneTransposeId, (double) getHarmonicAttribute (SemiToneTranspose), nullptr);
    v.setProperty (leftPackId, self->getSliderPack (PackA)->toBase64String(), nullptr);
    v.setProperty (rightPackId, self->getSliderPack (PackB)->toBase64String(), nullptr);
    v.setProperty (crossfadeValueId, (double) getHarmonicAttribute (Crossfade), nullptr);
}

void BaseHarmonicFilter::restoreHarmonicState (const juce::ValueTree& v)
{
    // A missing number becomes 0, which selects 0 bands but leaves the current Q, as the Q setter
    // ignores 0.
    auto number = [&v] (const juce::Identifier& id) { return (float) parser_text::toDouble (v.getProperty (id, 0.0)); };

    // Comes before the pack texts because it resizes the packs; afterwards it would override the
    // size a text brought along.
    setHarmonicAttribute (NumFilterBands, number (numFilterBandsId));
    setHarmonicAttribute (QFactor, number (qFactorId));
    setHarmonicAttribute (SemiToneTranspose, number (semitoneTransposeId));

    const juce::Identifier packIds[] = { leftPackId, rightPackId };

    for (int i = 0; i < 2; ++i)
        if (const auto text = v.getProperty (packIds[i]).toString(); text.isNotEmpty())
            getSliderPack (i)->fromBase64String (text);

    // Comes last because its setter computes pack 2, which is not stored, from the two packs just
    // restored.
    setHarmonicAttribute (Crossfade, number (crossfadeValueId));
}

//==============================================================================
template <class EffectBase>
void HarmonicFilterModule<EffectBase>::addCrossfadeChain()
{
    addHarmonicParameterNames (this->parameterNames);
    // Must remain the first chain added, as both modules fetch it as chain 0.
    this->addModulationChain ("X-Fade Modulation", BufferedModulatorChain::Normal, Modulation::GainMode);
    this->attachModulationChains();
    this->editorStateIdentifiers.add ("XFadeChainShown");
}

template <class EffectBase>
juce::ValueTree HarmonicFilterModule<EffectBase>::saveToValueTree() const
{
    auto v = EffectBase::saveToValueTree();
    saveHarmonicState (v);
    return v;
}

template <class EffectBase>
void HarmonicFilterModule<EffectBase>::loadFromValueTree (const juce::ValueTree& v)
{
    EffectBase::loadFromValueTree (v);
    restoreHarmonicState (v);
}

// The member templates are defined in this source file, so another effect family needs its own
// instantiation here and an extern declaration in the header.
template class HarmonicFilterModule<VoiceEffectProcessor>;
template class HarmonicFilterModule<MonophonicEffectProcessor>;

//==============================================================================
HarmonicFilter::HarmonicFilter (MainController* mc, const juce::String& id, int numVoices)
    : HarmonicFilterModule (mc, id, numVoices),
      banks ((size_t) juce::jlimit (0, BufferedModulatorChain::maxVoices, numVoices) + 1)
{
    applyPendingBandCount (banks.data(), getNumBanks());
}

HarmonicFilter::~HarmonicFilter() = default;

HarmonicPeakFilterBank& HarmonicFilter::getBank (int voiceIndex) noexcept
{
    // With 4 voices there are 5 banks: voices 0 to 3 have their own, and any other index, negative
    // ones included, shares the last.
    return juce::isPositiveAndBelow (voiceIndex, getNumBanks() - 1) ? banks[(size_t) voiceIndex] : banks.back();
}

void HarmonicFilter::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // This just stores the rate; the band frequencies follow when the next note tunes the bank.
    for (auto& b : banks)
        b.setSampleRate (sampleRate);
}

void HarmonicFilter::renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! juce::isPositiveAndBelow (voiceIndex, getVoiceAmount()) || numSamples <= 0)
        return;

    applyPendingBandCount (banks.data(), getNumBanks());
    auto* chain = getModulationChain (0);

    // The chain's values must be ready before the base class splits the block, because applyEffect
    // reads one for each piece.
    if (isChainActive (*chain))
        chain->calculateModulationValuesForCurrentVoice (voiceIndex, startSample, numSamples);

    VoiceEffectProcessor::renderVoice (voiceIndex, buffer, startSample, numSamples); // the 64-sample pieces
}

void HarmonicFilter::applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const auto* chain = getModulationChain (0);
    const float c = getCrossfadeFor (*chain, startSample);
    // Pack 2 is written for the last started voice alone, so that sounding voices do not overwrite
    // each other's display.
    processChunk (getBank (voiceIndex), c, voiceIndex == chain->getChain()->getLastStartedVoice(), buffer, startSample, numSamples);
}

void HarmonicFilter::startVoice (int voiceIndex, const QuorEvent& e)
{
    VoiceEffectProcessor::startVoice (voiceIndex, e);
    getModulationChain (0)->startVoice (voiceIndex);
    // Applied before tuning: setNumBands makes the full count active, which would undo the
    // reduction tuneForNote makes for a high note.
    applyPendingBandCount (banks.data(), getNumBanks());
    tuneForNote (getBank (voiceIndex), e);
}

void HarmonicFilter::stopVoice (int voiceIndex)
{
    VoiceEffectProcessor::stopVoice (voiceIndex);
    getModulationChain (0)->stopVoice (voiceIndex);
}

void HarmonicFilter::resetVoice (int voiceIndex)
{
    // The bank keeps its states here; tuneForNote clears them when the voice index starts again.
    VoiceEffectProcessor::resetVoice (voiceIndex);
    getModulationChain (0)->resetVoice (voiceIndex);
}

//==============================================================================
HarmonicMonophonicFilter::HarmonicMonophonicFilter (MainController* mc, const juce::String& id)
    : HarmonicFilterModule (mc, id)
{
    applyPendingBandCount (&bank, 1);
}

HarmonicMonophonicFilter::~HarmonicMonophonicFilter() = default;

void HarmonicMonophonicFilter::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MonophonicEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    bank.setSampleRate (sampleRate);
}

void HarmonicMonophonicFilter::startMonophonicVoice (const QuorEvent& noteOn)
{
    // The monophonic filter uses voice 0 of the chain for each note.
    getModulationChain (0)->startVoice (0);
    applyPendingBandCount (&bank, 1);
    // Clears the states of the shared bank, so a new note ends the ringing of the one before.
    tuneForNote (bank, noteOn);
}

void HarmonicMonophonicFilter::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // Checked for each chunk, so a new band count takes effect without waiting for a note.
    applyPendingBandCount (&bank, 1);
    processChunk (bank, getCrossfadeFor (*getModulationChain (0), startSample), true, buffer, startSample, numSamples);
}

} // namespace quor
