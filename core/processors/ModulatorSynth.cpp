/*
 * Renders a sound generator block by block: events are collected and filtered, split the block
 * into ranges in which modulation and voices are computed, and the finished block then passes the
 * master effects and is added to the output. Voices read gain and pitch values back from the
 * synth, so those values belong to the voice whose modulation was calculated last. The gain and
 * pitch chains do not exist after construction; wireGainAndPitchChains has to run before
 * rendering, because the render path uses the first two chain entries unchecked. Code here that
 * needs both locks takes the audio lock before the voice lock.
 */
#include "core/processors/ModulatorSynth.h"
#include "tools/text/ParserTextCheck.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/processors/TreeServices.h"
#include "core/processors/UniformVoiceHandler.h"

#include <cmath>

namespace quor
{

namespace
{
const juce::Identifier gainId ("Gain"), balanceId ("Balance"), voiceLimitId ("VoiceLimit"), killFadeTimeId ("KillFadeTime"),
    iconColourId ("IconColour"), routingMatrixId ("RoutingMatrix");

// Used by setKillFadeTime while no sample rate is set. prepareToPlay calls that setter again, so
// the factor then follows the real rate.
constexpr double fallbackSampleRate = 44100.0;

} // namespace

// Leaves gainChain and pitchChain null and merely collects the records from which
// wireGainAndPitchChains builds them. Records added between construction and that call become
// extra modulation chains.
ModulatorSynth::ModulatorSynth (MainController* mc, const juce::String& id, int numVoices)
    : Processor (mc, id, numVoices)
{
    setMinimumRenderingSubdivisionSize (32, false);

    // One is the neutral factor for both gain and pitch, and the same value the getters return for
    // an index out of range.
    for (auto& g : scriptGainValues)
        g.store (1.0f);

    for (auto& p : scriptPitchValues)
        p.store (1.0);
    setNoteStealingEnabled (true);

    midiProcessorChain = std::make_unique<MidiProcessorChain> (mc, "Midi Processor", this);
    midiProcessorChain->setEditorState (Processor::Visible, false);
    effectChain = std::make_unique<EffectProcessorChain> (this, "FX", numVoices);

    for (auto& b : balanceGains)
        b.store (1.0f);

    for (int i = 0; i < numTimers; ++i)
    {
        timerIntervals[(size_t) i].store (0.0);
        timerNextTicks[(size_t) i].store (0.0);
    }

    // The order matters: entry 0 is used as gain and entry 1 as pitch throughout the wiring and
    // rendering code, so these two records must stay first.
    chainRecords.add ({ "GainModulation", Modulation::GainMode });
    chainRecords.add ({ "PitchModulation", Modulation::PitchMode });

    effectChain->setParentProcessor (this);
    midiProcessorChain->setParentProcessor (this);

    setVoiceLimit (numVoices);

    getMatrix().init (this);

    // The positions must match the attribute indices, because saving and loading pair
    // parameterNames[i] with attribute i.
    for (auto* name : { &gainId, &balanceId, &voiceLimitId, &killFadeTimeId })
        parameterNames.add (*name);

    for (auto* state : { "OverviewFolded", "MidiProcessorShown", "GainModulationShown", "PitchModulationShown", "EffectChainShown" })
        editorStateIdentifiers.add (state);

    setBalance (0.0f);
}

// The voices go first, while the group can still be told about it and the chains still exist.
// gainChain and pitchChain refer to chains held by modChains, so they are nulled before its
// entries are cleared.
ModulatorSynth::~ModulatorSynth()
{
    deleteAllVoices();
    midiProcessorChain.reset();
    effectChain.reset();
    gainChain = nullptr;
    pitchChain = nullptr;
    modChains.clear();
    uniformVoiceHandler = nullptr;
    activeVoices.clearQuick();
    pendingRemoveVoices.clearQuick();
    soundsToBeStarted.clearQuick();
    soundCollector.reset();
}

//==============================================================================
ModulatorSynthVoice* ModulatorSynth::addSynthVoice (ModulatorSynthVoice* v)
{
    // The synthesiser takes ownership of the voice; the pointer is handed back for further set-up
    // and must not be deleted by the caller.
    addVoice (v);
    return v;
}

// Has to be called before wireGainAndPitchChains, which builds nothing more once chains exist. The
// third record becomes modChains[2], the first extra chain.
void ModulatorSynth::addModulationChainRecord (const juce::String& chainId, Modulation::Mode mode)
{
    chainRecords.add ({ chainId, mode });
}

// Builds one buffered chain per record, in record order. A second call returns at once, so
// pointers to the existing chains stay valid.
void ModulatorSynth::wireGainAndPitchChains()
{
    if (! modChains.isEmpty())
        return;

    for (const auto& r : chainRecords)
        modChains.add (new BufferedModulatorChain (this, r.id, getVoiceAmount(), BufferedModulatorChain::Normal, r.mode));

    gainChain = modChains[0]->getChain();
    pitchChain = modChains[1]->getChain();

    // The gain entry leaves monophonic values out of the voice values because postVoiceRendering
    // multiplies them into the summed voices; with both, they would be applied twice.
    // checkForConstantValues makes calculateModulationValuesForVoice test the voice's values for a
    // constant.
    modChains[0]->checkForConstantValues = true;
    modChains[0]->includeMonophonicValues = false;
    modChains[1]->checkForConstantValues = true;
    modChains[1]->setReferMonophonicBuffer (false);

    // Clears the bits of the four internal chains, so a disableChain or setGroup call made earlier
    // loses its effect on them. Disable chains after the wiring.
    for (int bit : { 1, 2, 0, 3 })
        disabledChains.clearBit (bit);

    // Also makes each chain the parent of its modulators.
    for (auto* c : modChains)
        c->getChain()->setParentProcessor (this);
}

// The unchecked cast relies on the synth holding nothing but ModulatorSynthVoice objects. An index
// out of range gives null, which callers have to test.
ModulatorSynthVoice* ModulatorSynth::getVoice (int index) const
{
    return static_cast<ModulatorSynthVoice*> (voices[index]);
}

// Compares with the root of the module tree. The answer decides whether transport events are added
// and whether output levels are measured here.
bool ModulatorSynth::isMainSynthChain() const
{
    auto* mc = getMainController();
    return mc != nullptr && tree_services::getRootProcessor (*mc) == this;
}

//==============================================================================
// Attributes

float ModulatorSynth::getAttribute (int index) const
{
    switch (index)
    {
        case Gain:         return gain.load();
        case Balance:      return balance.load();
        case VoiceLimit:   return (float) voiceLimit.load();
        case KillFadeTime: return killFadeTime.load();
        default:           return 0.0f;
    }
}

// Besides describing the parameters, these values replace non-finite input in setAttributeDirect
// and loadFromValueTree, so each must itself be finite.
float ModulatorSynth::getDefaultValue (int index) const
{
    switch (index)
    {
        case Gain:         return 1.0f;
        case Balance:      return 0.0f;
        case VoiceLimit:   return 64.0f;
        case KillFadeTime: return 20.0f;
        default:           return 0.0f;
    }
}

void ModulatorSynth::setAttributeDirect (int index, float newValue)
{
    // A value that is no finite number (a script's 0 / 0) takes the default, as a restored
    // tree's does: a NaN gain made every sample of the synth NaN.
    if (! std::isfinite (newValue))
        newValue = getDefaultValue (index);

    // Goes through the setters so that the values derived from an attribute follow it: the two
    // balance gains, the effective voice limit and the kill factor. A fractional voice limit is
    // cut, so 7.9 becomes 7.
    switch (index)
    {
        case Gain:         setGain (newValue); break;
        case Balance:      setBalance (newValue); break;
        case VoiceLimit:   setVoiceLimit ((int) newValue); break;
        case KillFadeTime: setKillFadeTime (newValue); break;
        default: break;
    }
}

// Equal-power panning for a balance of -1 to 1, clamped beyond that. The angle runs from 0 to a
// quarter circle, and the factor sqrt2 brings the centre to 1. For 0.5 the angle is 1.5 * pi / 4,
// which gives about 0.54 left and 1.31 right; the squares add up to 2 at each position.
std::array<float, 2> ModulatorSynth::getBalanceGains (float newBalance) noexcept
{
    const float p = newBalance * 100.0f;

    // The centre returns exactly 1, free of the rounding of the cosine and sine. A non-finite
    // balance is treated as centred.
    if (p == 0.0f || ! std::isfinite (p))
        return { 1.0f, 1.0f };

    constexpr float pi = 3.1415927f;
    constexpr float sqrt2 = 1.4142135f;
    const float c = juce::jlimit (-1.0f, 1.0f, p / 100.0f);
    return { std::cos ((c + 1.0f) * pi / 4.0f) * sqrt2, std::sin ((c + 1.0f) * pi / 4.0f) * sqrt2 };
}

void ModulatorSynth::setBalance (float newBalance) noexcept
{
    balance.store (newBalance);
    const auto g = getBalanceGains (newBalance);
    balanceGains[0].store (g[0]);
    balanceGains[1].store (g[1]);
}

void ModulatorSynth::setKillFadeTime (float milliseconds)
{
    // A time before prepare (no rate yet) or a negative one must not give a factor above 1.
    if (! std::isfinite (milliseconds) || milliseconds < 0.0f)
        milliseconds = 0.0f;

    killFadeTime.store (milliseconds);

    // The factor is a per-sample multiplier that brings a level down to 0.001 (-60 dB) after the
    // fade time. 20 ms at 44100 Hz are about 882 samples, which gives about 0.9922. A time shorter
    // than one sample gives 0, an immediate cut.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : fallbackSampleRate;
    const int samples = (int) (milliseconds * 0.001 * rate);
    const float factor = samples > 0 ? std::pow (0.001f, 1.0f / (float) samples) : 0.0f;
    killFadeFactor.store (factor);
}

// Keeps two limits: voiceLimit is what getAttribute reports and the tree stores,
// effectiveVoiceLimit is what getNumFreeVoices counts with. Values below 2 become 2, values above
// maxVoices are cut to it.
void ModulatorSynth::setVoiceLimit (int n)
{
    if (n < 2)
    {
        voiceLimit.store (2);
        effectiveVoiceLimit.store (2);
        return;
    }

    const int limit = juce::jmin (n, maxVoices);
    voiceLimit.store (limit);

    // Limits up to 8 are not scaled, and scaling does not go below 8. With a factor of 0.5, a
    // limit of 64 gives 32 voices, while 10 gives 5 and is raised to 8. The factor is read at the
    // time of this call.
    if (limit <= 8)
        effectiveVoiceLimit.store (limit);
    else
    {
        const auto* mc = getMainController();
        const double factor = mc != nullptr ? mc->getVoiceAmountFactor() : 1.0;
        effectiveVoiceLimit.store (juce::jmax (8, (int) ((double) limit * factor)));
    }
}

void ModulatorSynth::setIconColour (juce::uint32 argb)
{
    iconColour = argb;
    sendOtherChangeMessage (0, dispatch::DispatchType::async);
}

juce::Colour ModulatorSynth::getColour() const
{
    // Zero stands for "no colour of its own", so a fully transparent black cannot be chosen as an
    // icon colour.
    return juce::Colour (iconColour != 0 ? iconColour : getDefaultIconColour());
}

// An index outside the internal chains is ignored, so extra modulation chains cannot be disabled
// this way. Rendering tests the bits of the MIDI and effect chains; the gain and pitch chains are
// calculated whatever their bits say.
void ModulatorSynth::disableChain (int chainIndex, bool shouldBeDisabled)
{
    if (juce::isPositiveAndBelow (chainIndex, (int) numInternalChains))
        disabledChains.setBit (chainIndex, shouldBeDisabled);
}

bool ModulatorSynth::isChainDisabled (int chainIndex) const
{
    return disabledChains[chainIndex];
}

// Call this after wireGainAndPitchChains: the wiring clears the MIDI bit again and sets
// includeMonophonicValues of the gain entry to false. The set MIDI bit makes preprocessEvents pass
// over this synth's own MIDI chain.
void ModulatorSynth::setGroup (ModulatorSynth* newGroup)
{
    group = newGroup;
    disabledChains.setBit (MidiProcessor);
    effectChain->getFactoryType()->setConstrainer (new SynthGroupFXConstrainer());

    if (! modChains.isEmpty())
        modChains[0]->includeMonophonicValues = true;
}

// A negative index addresses voice 0, while one past the last voice finds no voice and is ignored.
// setVoicePitchValue does the same.
void ModulatorSynth::setVoiceGainValue (int voiceIndex, float value)
{
    if (auto* v = getVoice (juce::jmax (0, voiceIndex)))
        v->setVoiceGainValue (value);
}

void ModulatorSynth::setVoicePitchValue (int voiceIndex, double value)
{
    if (auto* v = getVoice (juce::jmax (0, voiceIndex)))
        v->setVoicePitchValue (value);
}

//==============================================================================
// Children

Processor* ModulatorSynth::getChildProcessor (int processorIndex)
{
    switch (processorIndex)
    {
        case MidiProcessor:   return midiProcessorChain.get();
        case GainModulation:  return gainChain;
        case PitchModulation: return pitchChain;
        case EffectChain:     return effectChain.get();
        default:
            // Extra modulation chains follow the internal ones. The first two entries of modChains
            // already have indices of their own, hence the offset of 2: index numInternalChains
            // gives modChains[2].
            if (processorIndex >= numInternalChains && processorIndex - numInternalChains < getNumExtraModulationChains())
                return modChains[processorIndex - numInternalChains + 2]->getChain();

            return nullptr;
    }
}

const Processor* ModulatorSynth::getChildProcessor (int processorIndex) const
{
    // The cast is harmless because the non-const version just looks the child up and changes
    // nothing.
    return const_cast<ModulatorSynth*> (this)->getChildProcessor (processorIndex);
}

ProcessorDocumentation* ModulatorSynth::createDocumentation()
{
    auto* d = new ProcessorDocumentation();

    const auto add = &ProcessorDocumentation::add;

    // The numbers are written by hand and repeat the attribute and child indices, so a change to
    // either order has to be made here too.
    add (d->attributes, 0, "Gain", "Gain", "The volume of the synth. It is stored as gain value from `0...1` so you need to use the conversion functions when using decibel ranges");
    add (d->attributes, 1, "Balance", "Balance", "The stereo balance of the synth. The range is `-100...100`");
    add (d->attributes, 2, "VoiceLimit", "VoiceLimit", "The number of voices that this synth can play.");
    add (d->attributes, 3, "KillFadeTime", "KillFadeTime", "If you play more than the number of available voices this determines the fade out time of the voice that is going to be killed in ms");
    add (d->childChains, 0, "MidiProcessor", "MIDI", "Every MIDI message that is received by the sound generator will be processed by this chain. If you ignore the message here, it won't be passed to child modules");
    add (d->childChains, 1, "GainModulation", "Gain", "The volume modulation of this sound generator. The modulation range 0...1 will be used as gain value");
    add (d->childChains, 2, "PitchModulation", "Pitch", "The pitch modulation of this sound generator. The modulation range 0...1 will be converted to pitch values according to the BiPolar parameter");
    add (d->childChains, 3, "EffectChain", "FX", "the effect chain of this module");
    return d;
}

//==============================================================================
// Module tree

juce::ValueTree ModulatorSynth::saveToValueTree() const
{
    auto v = Processor::saveToValueTree();
    v.addChild (getMatrix().exportAsValueTree(), -1, nullptr);

    for (int i = 0; i < numModulatorSynthParameters; ++i)
        v.setProperty (parameterNames[i], (double) getAttribute (i), nullptr);

    // The colour goes through a 64-bit integer, so opaque red is written as "ffff0000" and read
    // back by getHexValue64 without a sign getting in the way.
    v.setProperty (iconColourId, juce::String::toHexString ((juce::int64) iconColour), nullptr);
    return v;
}

void ModulatorSynth::loadFromValueTree (const juce::ValueTree& v)
{
    // A tree without a routing matrix leaves the current routing as it is.
    const auto matrixTree = v.getChildWithName (routingMatrixId);

    if (matrixTree.isValid())
        getMatrix().restoreFromValueTree (matrixTree);

    // An absent attribute keeps its current value (a tree without "Gain" must not go silent);
    // a value that is not a finite number takes the default.
    for (int i = 0; i < numModulatorSynthParameters; ++i)
    {
        if (! v.hasProperty (parameterNames[i]))
            continue;

        // The test is made on the double. A value such as 1e300 passes it but turns infinite as a
        // float; setAttributeDirect then puts in the default.
        const auto value = parser_text::toDouble (v[parameterNames[i]]);
        setAttributeDirect (i, std::isfinite (value) ? (float) value : getDefaultValue (i));
    }

    if (v.hasProperty (iconColourId))
        iconColour = (juce::uint32) v[iconColourId].toString().getHexValue64();

    Processor::loadFromValueTree (v);
}

//==============================================================================
// Prepare, reset, kill, bypass

void ModulatorSynth::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());

    // A rate of -1 marks a rate that is not known yet; nothing has been changed at this point.
    if (sampleRate == -1.0)
        return;

    const int numChannels = getMatrix().getNumSourceChannels();

    if (internalBuffer.getNumChannels() != numChannels)
        internalBuffer.setSize (numChannels, internalBuffer.getNumSamples());

    if (samplesPerBlock > 0)
    {
        // The buffers grow but do not shrink. After blocks of 512, a prepare for 256 keeps 512
        // samples, and renderNextBlock works on the length of the output block.
        for (auto& b : scratchBuffers)
            if (b.getNumSamples() < samplesPerBlock)
                b.setSize (1, samplesPerBlock, true, true, false);

        if (internalBuffer.getNumSamples() < samplesPerBlock)
            internalBuffer.setSize (internalBuffer.getNumChannels(), samplesPerBlock, true, true, false);

        internalBuffer.clear();
    }

    {
        // setSoftBypassFlag allocates voice buffers under the same lock, so the two cannot size a
        // voice's buffer at the same time.
        const juce::ScopedLock voiceLock (lock);

        for (auto* v : voices)
            static_cast<ModulatorSynthVoice*> (v)->prepareToPlay (sampleRate, samplesPerBlock);
    }

    if (samplesPerBlock > 0)
    {
        // Number of blocks between two display updates. At 48000 Hz with blocks of 480 there are
        // 100 blocks a second, so a divider rate of 25 would give 4. The minimum of 1 covers
        // blocks longer than the update interval.
        displayUpdateDivider.blocks = juce::jmax (1, juce::roundToInt (sampleRate / samplesPerBlock / displayUpdateDivider.rate));
        displayUpdateDivider.counter = 0;
    }

    // Notes are released here when the rate changes, so a prepare that just alters the block size
    // does not end them through this step.
    if (getSampleRate() != sampleRate)
    {
        const juce::ScopedLock voiceLock (lock);
        releaseAllNotes (0, false);
        juce::Synthesiser::setCurrentPlaybackSampleRate (sampleRate);
    }

    Processor::prepareToPlay (sampleRate, samplesPerBlock);
    midiProcessorChain->prepareToPlay (sampleRate, samplesPerBlock);

    for (auto* c : modChains)
        c->prepareToPlay (sampleRate, samplesPerBlock);

    effectChain->prepareToPlay (sampleRate, samplesPerBlock);
    // The kill factor depends on the sample rate, so it is derived again from the unchanged time
    // once the new rate is set.
    setKillFadeTime (killFadeTime.load());
    updateEnvelopeRequirement();
}

void ModulatorSynth::numSourceChannelsChanged()
{
    {
        const juce::ScopedLock sl (getMainController()->getAudioLockSection());
        const int n = getMatrix().getNumSourceChannels();

        // Before the first prepare the buffer has no samples and is left alone; prepareToPlay sets
        // the channel count itself. The content need not be kept, since renderNextBlock clears the
        // buffer first.
        if (internalBuffer.getNumSamples() > 0 && internalBuffer.getNumChannels() != n)
            internalBuffer.setSize (n, internalBuffer.getNumSamples());
    }

    // Runs after the block above has released the audio lock.
    numDestinationChannelsChanged();
}

// Gives the routable effects this synth's source channel count for both their inputs and outputs,
// because they work in place on the internal buffer, which has that many channels.
void ModulatorSynth::numDestinationChannelsChanged()
{
    const int n = getMatrix().getNumSourceChannels();

    for (int i = 0; i < effectChain->getHandler()->getNumProcessors(); ++i)
    {
        if (auto* r = dynamic_cast<RoutableProcessor*> (effectChain->getHandler()->getProcessor (i)))
        {
            r->getMatrix().setNumSourceChannels (n);
            r->getMatrix().setNumDestinationChannels (n);
        }
    }
}

void ModulatorSynth::resetVoiceState (bool flag, int voiceIndex)
{
    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock);

    // With the flag set, the modulation chains keep their state and just the effect chain is told.
    if (! flag)
    {
        for (auto* c : modChains)
        {
            c->resetVoice (voiceIndex);
            c->getChain()->resetVoiceState (false, voiceIndex);
        }
    }

    effectChain->resetVoiceState (flag, voiceIndex);
}

void ModulatorSynth::resetAllVoices()
{
    {
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock);

        {
            // The voice lock is taken inside the audio lock, as in prepareToPlay and
            // deleteAllVoices. Taking them the other way round in one place could deadlock.
            const juce::ScopedLock voiceLock (lock);

            for (auto* v : voices)
                static_cast<ModulatorSynthVoice*> (v)->clearVoiceState();
        }

        lastStartedVoice = nullptr;
        activeVoices.clear();
        pendingRemoveVoices.clear();
    }

    effectChain->resetMasterEffects();
}

// A synth in a group leaves the work to the group. The group's version must therefore not call
// this one on its children, or the two would call each other without end.
void ModulatorSynth::killAllVoices()
{
    if (group != nullptr)
        group->killAllVoices();
    else
        for (auto* v : activeVoices)
            v->killVoice();

    effectChain->killMasterEffects();
}

void ModulatorSynth::deleteAllVoices()
{
    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock);

    // A group's voices hold this child's voices while they play (a sampler makes its voices
    // anew for another number of microphones while a note sounds).
    if (group != nullptr)
        group->childVoicesWillBeDeleted (*this);

    // These lists hold plain references to voices, so they are emptied before clearVoices deletes
    // the voices.
    activeVoices.clearQuick();
    pendingRemoveVoices.clearQuick();
    lastStartedVoice = nullptr;

    const juce::ScopedLock voiceLock (lock);
    clearVoices();
}

// A soft-bypassed synth counts as silent even if voices are still listed. Otherwise an effect tail
// keeps it active after the last voice has ended.
bool ModulatorSynth::areVoicesActive() const
{
    if (softBypassed.load())
        return false;

    return ! activeVoices.isEmpty() || effectChain->isTailing();
}

int ModulatorSynth::getNumActiveVoices() const
{
    // Ended voices stay in activeVoices until clearPendingRemoveVoices runs, so they are
    // subtracted: 10 listed and 3 pending give 7.
    return activeVoices.size() - pendingRemoveVoices.size();
}

int ModulatorSynth::getNumFreeVoices() const noexcept
{
    // Pending voices count as free: a limit of 32 with 10 listed and 3 pending gives 25. The
    // result can be negative when the limit was lowered while more voices were sounding.
    return effectiveVoiceLimit.load() + pendingRemoveVoices.size() - activeVoices.size();
}

void ModulatorSynth::setBypassed (bool shouldBeBypassed, dispatch::DispatchType notify)
{
    if (isBypassed() == shouldBeBypassed)
        return;

    Processor::setBypassed (shouldBeBypassed, notify);
    setSoftBypass (shouldBeBypassed, true);
}

void ModulatorSynth::setSoftBypass (bool shouldBeBypassed, bool)
{
    if (shouldBeBypassed)
        effectChain->killMasterEffects();
    else
        effectChain->updateSoftBypassState();

    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // The audio side sees the change only once the engine went silent.
    mc->getKillStateHandler().runOnThreadWhenSilent (this, [shouldBeBypassed] (Dispatchable* d) {
        // May run after setSoftBypass has returned, which is why the new state is captured by
        // value and the synth comes in as the argument.
        if (auto* s = dynamic_cast<ModulatorSynth*> (d))
            s->setSoftBypassFlag (shouldBeBypassed);

        return Dispatchable::OK;
    }, KillStateHandler::SampleLoadingThread);
}

void ModulatorSynth::setSoftBypassFlag (bool shouldBeBypassed)
{
    // Under the voice lock, so that a prepare on another thread either sees the synth
    // bypassed and leaves the buffers to this call, or sizes them itself.
    const juce::ScopedLock voiceLock (lock);

    // The buffers are allocated before the flag is stored, so code that sees the synth as no
    // longer bypassed finds them ready.
    if (! shouldBeBypassed)
        for (auto* v : voices)
            static_cast<ModulatorSynthVoice*> (v)->allocateVoiceBuffer();

    softBypassed.store (shouldBeBypassed);
}

void ModulatorSynth::setUseUniformVoiceHandler (bool shouldUse, UniformVoiceHandler* handler)
{
    uniformVoiceHandler = shouldUse ? handler : nullptr;
}

UniformVoiceHandler* ModulatorSynth::getUniformVoiceHandler() const
{
    return uniformVoiceHandler.get();
}

//==============================================================================
// Block render

void ModulatorSynth::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, const QuorEventBuffer& parentEvents)
{
    // Limited to what prepareToPlay allocated. An unprepared synth has an empty internal buffer
    // and returns without touching the output.
    const int numSamples = juce::jmin (outputBuffer.getNumSamples(), internalBuffer.getNumSamples());

    if (numSamples <= 0)
        return;

    clearInternalBuffer();
    preprocessEvents (parentEvents, numSamples);

    int eventIndex = 0;
    int pos = 0;
    int remaining = numSamples;

    // Moves eventIndex past the event it returns, so the main loop and the loop for late events
    // share one position and no event is handled twice. Ignored events neither split the block nor
    // get handled.
    auto nextEvent = [&] (QuorEvent& e) {
        while (eventIndex < eventBuffer.getNumUsed())
        {
            e = eventBuffer.getEvent (eventIndex++);

            if (! e.isIgnored())
                return true;
        }

        return false;
    };

    auto renderRange = [this] (int s, int k) {
        preRenderModulation (s, k);
        renderActiveVoices (s, k);
        postVoiceRendering (s, k);
    };

    while (remaining > 0)
    {
        QuorEvent e;

        if (! nextEvent (e))
        {
            renderRange (pos, remaining);
            break;
        }

        // Splits the block at the events. With 512 samples and events at 0 and 128, the first
        // gives n = 0 and is handled at once, then 0 to 128 is rendered, the second is handled,
        // and 128 to 512 follows. A timestamp behind the position also gives n = 0; one of 600
        // renders the whole rest first.
        const int n = juce::jmin (juce::jmax (0, e.getTimestamp() - pos), remaining);

        if (n > 0)
            renderRange (pos, n);

        // Handled after the range before it was rendered, so that a note or controller change
        // takes effect from its own sample on.
        handleQuorEvent (e);
        pos += n;
        remaining -= n;
    }

    // Events at or after the end of the block still take effect in this block.
    QuorEvent late;

    while (nextEvent (late))
        handleQuorEvent (late);

    // A view without a copy, needed because the internal buffer can be longer than this block; the
    // effects must process just the samples rendered now.
    juce::AudioBuffer<float> view (internalBuffer.getArrayOfWritePointers(), internalBuffer.getNumChannels(), numSamples);
    effectChain->processMasterEffects (view, eventBuffer);

    const int numSource = getMatrix().getNumSourceChannels();
    const int numDest = getMatrix().getNumDestinationChannels();
    const float g = gain.load();

    // Adds to the output instead of replacing it, so several synths can mix into one buffer.
    // Source channels with an even index take the left balance gain, odd ones the right. A source
    // channel without a valid destination is left out.
    for (int j = 0; j < view.getNumChannels(); ++j)
    {
        const int dest = getMatrix().getConnectionForSourceChannel (j);

        if (j < numSource && dest >= 0 && dest < numDest && dest < outputBuffer.getNumChannels())
            outputBuffer.addFrom (dest, 0, view, j, 0, numSamples, g * balanceGains[(size_t) (j % 2)].load());
    }

    getMatrix().setGainValuesFromBuffers (view, outputBuffer, true);
    updateOutputLevels (numSamples);
}

void ModulatorSynth::preprocessEvents (const QuorEventBuffer& parentEvents, int numSamples)
{
    eventBuffer.copyFrom (parentEvents);
    filterIncomingEvents (eventBuffer);
    // Jumps to 1 with an event and falls by 0.02 per empty block, reaching 0 after about 50
    // blocks. Timer and transport events are added later, so they do not count as activity.
    midiActivity = ! eventBuffer.isEmpty() ? 1.0f : juce::jmax (0.0f, midiActivity - 0.02f);

    // Added after the filter, which therefore cannot remove timer events, and before the MIDI
    // chain, which gets to process them.
    for (int k = 0; k < numTimers; ++k)
        if (isTimerDue (k, numSamples))
            addTimerEvents (k, numSamples);

    if (isMainSynthChain())
        addTransportEvents (numSamples);

    if (! disabledChains[MidiProcessor])
        midiProcessorChain->renderNextEventBuffer (eventBuffer, numSamples);

    // Comes last so that timestamps set or changed by the MIDI chain are aligned too.
    eventBuffer.alignEventsToRaster (numSamples);
}

// Has to run before the voices of the same range; postVoiceRendering also reads the monophonic
// values calculated here.
void ModulatorSynth::preRenderModulation (int startSample, int numSamples)
{
    for (auto* c : modChains)
        c->calculateMonophonicModulationValues (startSample, numSamples);

    effectChain->preRenderVoiceEffects (startSample, numSamples);
}

void ModulatorSynth::clearPendingRemoveVoices()
{
    for (auto* v : pendingRemoveVoices)
    {
        activeVoices.remove (v);

        // If the voice started last has ended, the last one still in the list takes its place.
        // With an empty list the pointer is left as it is.
        if (v == lastStartedVoice && ! activeVoices.isEmpty())
            lastStartedVoice = activeVoices.getLast();
    }

    pendingRemoveVoices.clear();
}

void ModulatorSynth::renderActiveVoices (int startSample, int numSamples)
{
    // Removes voices that ended while events were handled between two ranges. The call after the
    // loop removes those that ended while rendering; taking them out inside the loop would change
    // the list being walked.
    clearPendingRemoveVoices();
    const float factor = killFadeFactor.load();

    for (auto* v : activeVoices)
    {
        v->setKillFadeFactor (factor);
        // Must come directly before the voice renders: the chains hold the values of one voice at
        // a time, and the next pass overwrites them.
        calculateModulationValuesForVoice (v, startSample, numSamples);
        v->renderNextBlock (internalBuffer, startSample, numSamples);
    }

    clearPendingRemoveVoices();
}

void ModulatorSynth::calculateModulationValuesForVoice (ModulatorSynthVoice* v, int startSample, int numSamples)
{
    const int voiceIndex = v->getVoiceIndex();

    for (auto* c : modChains)
    {
        c->calculateModulationValuesForCurrentVoice (voiceIndex, startSample, numSamples);

        if (c->checkForConstantValues)
            c->checkVoiceValuesForConstant (voiceIndex, startSample, numSamples);
    }

    const bool pitchRampRunning = v->isPitchFadeActive();
    // While a pitch ramp runs, the event's pitch factor is left out, because applyEventPitchRamp
    // puts it into the per-sample values and it would otherwise count twice. With a start delta of
    // 1, an event factor of 2 and a constant modulation of 0.5 the delta is 1, during a ramp 0.5.
    // The constant is valid here because the loop above has just calculated it.
    v->setUptimeDelta ((pitchRampRunning ? 1.0 : v->getEventPitchFactor()) * v->getStartUptimeDelta() * getConstantPitchModValue());

    // Reset for this voice; otherwise it would read the scratch values left by the voice before
    // it.
    pitchValuesOverwritten = false;

    if (pitchRampRunning)
    {
        auto* pitchEntry = modChains[1];
        float* values = pitchEntry->getWritePointer (0);

        if (values == nullptr)
        {
            values = pitchEntry->getScratchBuffer();

            if (values == nullptr)
                return;

            // Without per-sample pitch values the ramp needs a neutral base. It is 1 and not the
            // constant modulation value, which is already part of the uptime delta.
            juce::FloatVectorOperations::fill (values + startSample, 1.0f, numSamples);
            pitchValuesOverwritten = true;
        }

        v->applyEventPitchRamp (values + startSample, numSamples);
    }
}

void ModulatorSynth::postVoiceRendering (int startSample, int numSamples)
{
    auto* gainEntry = modChains[0];
    // Writes a constant monophonic value out as samples, so that the multiplication below has a
    // full range to read.
    gainEntry->flattenConstantMonophonicValues (startSample, numSamples);

    if (! gainChain->isBypassed() && gainChain->hasMonophonicModulation() && numSamples > 0)
    {
        if (const auto* mono = gainEntry->getMonophonicModulationValues (0))
            for (int c = 0; c < internalBuffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::multiply (internalBuffer.getWritePointer (c, startSample), mono + startSample, numSamples);
    }

    if (! disabledChains[EffectChain])
        effectChain->preRenderCallback (internalBuffer, startSample, numSamples);
}

void ModulatorSynth::updateOutputLevels (int numSamples)
{
    if (! isMainSynthChain() || internalBuffer.getNumChannels() < 2)
        return;

    const float g = gain.load();
    auto& d = getDisplayValues();
    // The internal buffer holds the signal after the master effects but before gain and balance,
    // so both are applied to the peak here.
    d.outL = internalBuffer.getMagnitude (0, 0, numSamples) * g * balanceGains[0].load();
    d.outR = internalBuffer.getMagnitude (1, 0, numSamples) * g * balanceGains[1].load();
}

//==============================================================================
// Modulation values of the voice being rendered

float ModulatorSynth::getConstantGainModValue() const noexcept
{
    // Without chains the neutral factor 1 is returned, so the getters can be called before the
    // wiring.
    return modChains.isEmpty() ? 1.0f : modChains[0]->getCurrentConstantValue();
}

const float* ModulatorSynth::getVoiceGainValues() const noexcept
{
    return modChains.isEmpty() ? nullptr : modChains[0]->getReadPointer (0);
}

float ModulatorSynth::getConstantPitchModValue() const noexcept
{
    return modChains.size() < 2 ? 1.0f : modChains[1]->getCurrentConstantValue();
}

const float* ModulatorSynth::getPitchValuesForVoice() const noexcept
{
    if (modChains.size() < 2)
        return nullptr;

    // The scratch buffer takes precedence once a ramp or overwritePitchValues has filled it for
    // the current voice.
    return pitchValuesOverwritten ? modChains[1]->getScratchBuffer() : modChains[1]->getReadPointer (0);
}

void ModulatorSynth::overwritePitchValues (const float* values, int startSample, int numSamples)
{
    if (modChains.size() < 2 || modChains[1]->getScratchBuffer() == nullptr)
        return;

    // Both pointers are offset by startSample, so values must point to the start of the block and
    // not of the range. The copy replaces the chain's values for this voice until the next voice
    // is calculated.
    juce::FloatVectorOperations::copy (modChains[1]->getScratchBuffer() + startSample, values + startSample, numSamples);
    pitchValuesOverwritten = true;
}

void ModulatorSynth::stopVoiceModulation (int voiceIndex)
{
    // Chains that are bypassed or have no voice modulation are passed over; the effect chain is
    // told in either case.
    for (auto* c : modChains)
        if (! c->getChain()->isBypassed() && c->getChain()->hasVoiceModulation())
            c->stopVoice (voiceIndex);

    effectChain->stopVoice (voiceIndex);
}

//==============================================================================
// Script voice values (the Synth object range-checks the index; this checks again)

void ModulatorSynth::setScriptGainValue (int voiceIndex, float gainValue)
{
    // A non-finite gain becomes 0 and silences the voice instead of spreading NaN; negative and
    // large finite gains are kept.
    if (juce::isPositiveAndBelow (voiceIndex, maxVoices))
        scriptGainValues[(size_t) voiceIndex].store (std::isfinite (gainValue) ? gainValue : 0.0f);
}

void ModulatorSynth::setScriptPitchValue (int voiceIndex, double pitchValue)
{
    // A pitch factor has to be above 0 for the voice to advance, so zero, negative and non-finite
    // values fall back to 1, the unchanged pitch.
    if (juce::isPositiveAndBelow (voiceIndex, maxVoices))
        scriptPitchValues[(size_t) voiceIndex].store (std::isfinite (pitchValue) && pitchValue > 0.0 ? pitchValue : 1.0);
}

float ModulatorSynth::getScriptGainValue (int voiceIndex) const noexcept
{
    return juce::isPositiveAndBelow (voiceIndex, maxVoices) ? scriptGainValues[(size_t) voiceIndex].load() : 1.0f;
}

double ModulatorSynth::getScriptPitchValue (int voiceIndex) const noexcept
{
    return juce::isPositiveAndBelow (voiceIndex, maxVoices) ? scriptPitchValues[(size_t) voiceIndex].load() : 1.0;
}

void ModulatorSynth::addDefaultEnvelope()
{
    if (gainChain == nullptr)
        return;

    int numEnvelopes = 0;

    {
        ProcessorTypeIterator<EnvelopeModulator> it (gainChain); // the chain itself counts

        while (it.getNext() != nullptr)
            ++numEnvelopes;
    }

    // The count includes the chain, so a chain without envelopes gives 1 and one that already has
    // an envelope gives at least 2. Calling this twice therefore adds no second envelope.
    if (numEnvelopes > 1)
        return;

    auto* factory = gainChain->getFactoryType();

    if (factory == nullptr)
        return;

    std::unique_ptr<Processor> envelope (factory->createProcessor (factory->getProcessorTypeIndex ("SimpleEnvelope"), "DefaultEnvelope"));

    // The factory makes nothing when no creator is registered for the type; the chain then stays
    // without an envelope.
    if (envelope == nullptr)
        return;

    // The handler takes over ownership, hence the release.
    gainChain->getHandler()->add (envelope.release(), nullptr);
    setEditorState (GainModulationShown, true);
}

} // namespace quor
