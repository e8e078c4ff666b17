/*
 * A group voice plays one note by driving voices that belong to the child synths. Starting a note
 * fixes the FM mode, picks the children that take part and puts their voices into unison slots;
 * rendering mixes those voices into the group voice's buffer and then applies its gain and
 * effects. A child synth can end or reuse a voice at any time, so each one is held together with
 * its start count and checked before it is touched. The note ends when no held voice is left, when
 * the gain envelopes finish or when a kill fade has run out.
 */
#include "core/processors/ModulatorSynthGroupVoice.h"

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthGroup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace quor
{

//==============================================================================
bool ModulatorSynthGroupVoice::Slot::add (ModulatorSynthVoice* v) noexcept
{
    if (size >= maxVoicesPerSlot)
        return false;

    // The start count must be read after the voice was started for this note, because
    // playsItsNote() later compares against it.
    starts[(size_t) size] = v->getNumStarts();
    voices[(size_t) size++] = v;
    return true;
}

void ModulatorSynthGroupVoice::Slot::removeAt (int index) noexcept
{
    // Later entries move down by one and keep their order. Loops that remove while walking forward
    // must therefore stay at the same index, and the others walk backwards. The index must be
    // below size.
    for (int i = index; i < size - 1; ++i)
    {
        voices[(size_t) i] = voices[(size_t) i + 1];
        starts[(size_t) i] = starts[(size_t) i + 1];
    }

    voices[(size_t) --size] = nullptr;
}

bool ModulatorSynthGroupVoice::Slot::playsItsNote (int index) const noexcept
{
    const auto* v = voices[(size_t) index];
    // The active flag alone is not enough: a voice stored with start count 5 that was taken for
    // another note is active again, but with a different count, and must then be left alone.
    return v->isVoiceActiveFlag() && v->getNumStarts() == starts[(size_t) index];
}

//==============================================================================
ModulatorSynthGroupVoice::UnisonFactors ModulatorSynthGroupVoice::computeUnisonFactors (int k, int n, double detune, float spread,
                                                                                        float detuneMod, float spreadMod) noexcept
{
    UnisonFactors f;

    // A single voice keeps the default factors, and the return also avoids a division by n - 1 = 0
    // below.
    if (n < 2)
        return f;

    // The level falls with the square root of the count, so the summed power of unrelated copies
    // stays about the same: 4 voices get 0.5 each.
    f.unisonGain = 1.0f / std::sqrt ((float) n);
    // p spreads the copies evenly from -1 to 1. For n = 3 the positions are -1, 0 and 1. The
    // modulo removes the offset of the group voice, so k = 7 gives 7 % 3 = 1 and lands in the
    // middle.
    const double p = (double) (k % n) / (double) (n - 1) * 2.0 - 1.0;
    // A detune beyond what a float factor holds (about 1536 semitones, from a preset or a
    // script) gave the unison voice an infinite pitch, at which the child voices read their
    // tables out of bounds: the factor stays at the largest float.
    f.detuneFactor = (float) juce::jmin ((double) std::numeric_limits<float>::max(), std::pow (2.0, p * detune * (double) detuneMod / 12.0));

    // The spread is in percent of full panning: the outermost copy with a spread of 0.5 and no
    // modulation change gets m = 50, a pan of 0.5.
    const double m = p * 100.0 * (double) spread * (double) spreadMod;

    if (m != 0.0)
    {
        const double pan = juce::jlimit (-1.0, 1.0, m / 100.0);
        // The pan is mapped to an angle from 0 to a quarter turn, and the factor of root 2 makes
        // the centre come out at 1. A pan of 0.5 gives about 0.54 on the left and 1.31 on the
        // right.
        const double angle = (pan + 1.0) * juce::MathConstants<double>::pi * 0.25;
        f.spreadGainLeft = (float) (std::cos (angle) * juce::MathConstants<double>::sqrt2);
        f.spreadGainRight = (float) (std::sin (angle) * juce::MathConstants<double>::sqrt2);
    }

    return f;
}

//==============================================================================
ModulatorSynthGroupVoice::ModulatorSynthGroupVoice (ModulatorSynthGroup* group) : ModulatorSynthVoice (group)
{
    random.setSeedRandomly();
    // Room for the largest number of children is reserved here, so that addChildSynth() need not
    // allocate while the audio lock is held.
    childSynths.ensureStorageAllocated (ModulatorSynthGroup::maxChildren);
}

ModulatorSynthGroup& ModulatorSynthGroupVoice::getGroup() const noexcept
{
    return *static_cast<ModulatorSynthGroup*> (getOwnerSynth());
}

bool ModulatorSynthGroupVoice::holdsModulatorVoice() const noexcept
{
    // This is the test of Slot::playsItsNote() for the one modulator voice, which is held outside
    // the slots.
    return modulatorVoice != nullptr && modulatorVoice->isVoiceActiveFlag() && modulatorVoice->getNumStarts() == modulatorVoiceStarts;
}

void ModulatorSynthGroupVoice::releaseModulatorVoice()
{
    // Only a voice that still plays this note is cleared, since otherwise another note would be
    // cut off. The pointer is dropped in both cases.
    if (holdsModulatorVoice())
        modulatorVoice->clearVoiceState();

    modulatorVoice = nullptr;
}

void ModulatorSynthGroupVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynthVoice::prepareToPlay (sampleRate, samplesPerBlock);

    // Called under the audio lock by the group's prepare.
    if (samplesPerBlock > 0 && (int) fmSignal.size() < samplesPerBlock)
    {
        fmSignal.assign ((size_t) samplesPerBlock, 1.0f);
        carrierPitch.assign ((size_t) samplesPerBlock, 1.0f);
    }
}

void ModulatorSynthGroupVoice::addChildSynth (ModulatorSynth* child)
{
    childSynths.add ({ child, false });
}

void ModulatorSynthGroupVoice::removeChildSynth (ModulatorSynth* child)
{
    // The child's voices are released first, while the child is still in the list.
    resetChildVoices (*child);

    for (int i = childSynths.size(); --i >= 0;)
        if (childSynths.getReference (i).synth == child)
            childSynths.remove (i);
}

void ModulatorSynthGroupVoice::resetChildVoices (ModulatorSynth& child)
{
    for (int s = 0; s < maxUnisonVoices; ++s)
    {
        auto& slot = unisonSlots[(size_t) s];

        // Walking backwards keeps the remaining indices valid, because removeAt() moves later
        // entries down.
        for (int i = slot.size; --i >= 0;)
        {
            if (slot.voices[(size_t) i]->getOwnerSynth() == &child)
            {
                if (slot.playsItsNote (i))
                    slot.voices[(size_t) i]->clearVoiceState();

                slot.removeAt (i);
            }
        }
    }

    if (modulatorVoice != nullptr && modulatorVoice->getOwnerSynth() == &child)
        releaseModulatorVoice();
}

int ModulatorSynthGroupVoice::getNumChildVoices() const noexcept
{
    // Entries whose voice has ended or moved on to another note are skipped. The renderers end the
    // group voice when this reaches 0. The modulator voice is not counted, so it cannot keep a
    // note alive alone.
    int n = 0;

    for (const auto& s : unisonSlots)
        for (int i = 0; i < s.size; ++i)
            n += s.playsItsNote (i) ? 1 : 0;

    return n;
}

void ModulatorSynthGroupVoice::killChildVoices() noexcept
{
    // The entries stay in their slots, because the killed voices still have to be rendered until
    // their fade is finished.
    for (auto& s : unisonSlots)
        for (int i = 0; i < s.size; ++i)
            if (s.playsItsNote (i))
                s.voices[(size_t) i]->killVoice();

    if (holdsModulatorVoice())
        modulatorVoice->killVoice();
}

// Start, stop and normal rendering all choose their children through this method, so they agree on
// who takes part. For an FM note that is only the carrier, as the modulator is handled separately.
template <class F>
void ModulatorSynthGroupVoice::forEachChildToDrive (F&& f)
{
    auto& g = getGroup();

    if (fmEnabledForVoice)
    {
        if (auto* c = g.getCarrier())
            f (c);

        return;
    }

    auto* modulator = g.getFmModulator();

    // While FM is not set up the modulator is null, so the second test lets each active child
    // through.
    for (const auto& e : childSynths)
        if (e.active && e.synth != modulator)
            f (e.synth);
}

//==============================================================================
// Start and stop

void ModulatorSynthGroupVoice::startNote (int note, float velocity, juce::SynthesiserSound* sound, int wheel)
{
    ModulatorSynthVoice::startNote (note, velocity, sound, wheel);
    // The group voice adds no pitch factor of its own here. applyPitch() multiplies this value
    // into each child voice.
    uptimeDelta = 1.0;

    auto& g = getGroup();
    // The FM mode is stored for the whole note, so stopping and rendering follow the same path as
    // the start.
    fmEnabledForVoice = g.isFmCorrectlySetup();

    auto* carrier = g.getCarrier();
    auto* modulator = g.getFmModulator();

    // FM uses the carrier and the modulator. Without FM, a valid carrier plays alone: with three
    // children and CarrierIndex 2, only the second one sounds. Only when there is no carrier do
    // all children play that are not bypassed.
    for (auto& e : childSynths)
    {
        if (fmEnabledForVoice)
            e.active = e.synth == carrier || e.synth == modulator;
        else if (carrier != nullptr)
            e.active = e.synth == carrier;
        else
            e.active = ! e.synth->isBypassed();
    }

    // The amount is copied so that the note keeps its unison layout if the attribute changes while
    // it plays. stopNote() has to compute the same indices as the start.
    unisonVoiceAmount = juce::jlimit (1, maxUnisonVoices, (int) g.getAttribute (ModulatorSynthGroup::UnisonoVoiceAmount));
    const int v = getVoiceIndex();
    modulatorVoice = nullptr;

    // The modulator is started first and only once, as all unison copies of the carrier share its
    // signal.
    if (fmEnabledForVoice && modulator != nullptr)
        startChildVoices (modulator, v);

    for (int i = 0; i < unisonVoiceAmount; ++i)
    {
        // Each group voice has its own run of indices: voice 2 with 3 unison voices uses 6, 7 and
        // 8.
        const int k = i + unisonVoiceAmount * v;

        if (k >= ModulatorSynth::maxVoices)
            break;

        forEachChildToDrive ([this, k] (ModulatorSynth* child) {
            // Starting a child can reset the whole group, this voice included. The check keeps the
            // remaining children from starting voices that no active group voice would hold.
            if (! isInactive())
                startChildVoices (child, k);
        });

        if (isInactive())
            return;
    }
}

void ModulatorSynthGroupVoice::startChildVoices (ModulatorSynth* child, int k)
{
    if (k >= ModulatorSynth::maxVoices)
        return;

    auto& g = getGroup();
    const bool isModulator = child == g.getFmModulator() && fmEnabledForVoice;
    const auto& event = getCurrentEvent();
    // At most 16 consecutive indices belong to one group voice, so the modulo gives each copy a
    // slot of its own: 15, 16 and 17 go to slots 15, 0 and 1.
    auto& slot = unisonSlots[(size_t) (k % maxUnisonVoices)];

    // The list was filled when the group collected the sounds for this note-on.
    for (int s = 0; s < child->soundsToBeStarted.size(); ++s)
    {
        auto* sound = child->soundsToBeStarted[s];

        // A full slot could not track the voice: it is not started.
        if (! isModulator && slot.size >= maxVoicesPerSlot)
            return;

        auto* cv = child->findFreeVoiceForSound (sound);

        // No free child voice: the whole group is reset and this note starts nothing more
        // (voices started after the reset would be held by a cleared group voice).
        if (cv == nullptr)
        {
            g.resetAllVoices();
            return;
        }

        cv->setStartUptime (g.getMainController()->getUptime());
        cv->setStartEvent (event);

        // Each copy gets a random offset of 0 to 440, so that unison voices of the same sound do
        // not run exactly in phase. A single voice starts without one.
        if (unisonVoiceAmount != 1)
            cv->addToStartOffset (random.nextInt (441));

        child->startSynthVoice (cv->getVoiceIndex(), event);
        child->startVoiceInternal (cv, sound, event);

        // A voice that ended during its own start is not recorded.
        if (cv->isInactive())
            continue;

        if (isModulator)
        {
            modulatorVoice = cv;
            // The count is read after the start, so it identifies this note and not the voice's
            // previous one.
            modulatorVoiceStarts = cv->getNumStarts();
        }
        else
        {
            // The result can be ignored because the room in the slot was checked before the voice
            // was started.
            slot.add (cv);
        }
    }
}

void ModulatorSynthGroupVoice::stopNote (float velocity, bool allowTailOff)
{
    if (isInactive())
        return;

    // A note-off only stops the modulation of the child voices. They keep rendering until
    // checkRelease() finds them finished, so release phases are heard.
    if (holdsModulatorVoice())
        modulatorVoice->getOwnerSynth()->stopVoiceModulation (modulatorVoice->getVoiceIndex());

    for (int i = 0; i < unisonVoiceAmount; ++i)
    {
        const int k = i + unisonVoiceAmount * getVoiceIndex();
        forEachChildToDrive ([this, k] (ModulatorSynth* child) { stopChildVoices (child, k); });
    }

    ModulatorSynthVoice::stopNote (velocity, allowTailOff);
}

void ModulatorSynthGroupVoice::stopChildVoices (ModulatorSynth* child, int k)
{
    if (k >= ModulatorSynth::maxVoices)
        return;

    // Each child voice's modulation is stopped by its own index in its own synth.
    const auto& slot = unisonSlots[(size_t) (k % maxUnisonVoices)];

    // A slot holds the voices of all children for one unison copy, hence the test for the owner.
    for (int i = 0; i < slot.size; ++i)
        if (slot.voices[(size_t) i]->getOwnerSynth() == child && slot.playsItsNote (i))
            child->stopVoiceModulation (slot.voices[(size_t) i]->getVoiceIndex());
}

//==============================================================================
// Render

void ModulatorSynthGroupVoice::calculateBlock (int startSample, int numSamples)
{
    auto& g = getGroup();
    auto* mc = g.getMainController();

    // The engine's block renders inside the audio lock (taken with a try-lock and recorded as
    // this thread's): the voice renders under that hold and never calls the lock again. A
    // render outside such a block only tries the lock, and a voice that does not get it stays
    // silent for the range rather than wait on the audio thread.
    std::optional<juce::ScopedTryLock> ownLock;

    if (! mc->getKillStateHandler().isLockHeldByCurrentThread (LockHelpers::AudioLock))
    {
        ownLock.emplace (mc->getAudioLockSection());

        if (! ownLock->isLocked())
        {
            voiceBuffer.clear (startSample, numSamples);
            return;
        }
    }

    // The child voices are added to this buffer, so it has to start from silence. It also means
    // that a renderer that returns early leaves silence behind.
    voiceBuffer.clear (startSample, numSamples);
    // Detune and spread modulation are read once, at the first sample, and hold for the whole
    // range.
    detuneModValue = g.getDetuneModValue (startSample);
    spreadModValue = g.getSpreadModValue (startSample);

    const float* pitchData = g.getPitchValuesForVoice();

    if (fmEnabledForVoice)
        renderFm (startSample, numSamples, pitchData);
    else
        renderNormal (startSample, numSamples, pitchData);

    // The renderers clear the voice when its last child voice has ended, and a cleared voice must
    // not run through gain and effects.
    if (isInactive())
        return;

    applyGainModulation (startSample, numSamples);
    // The view refers to the same samples without copying them, so the effects work directly on
    // the voice buffer.
    juce::AudioBuffer<float> view (voiceBuffer.getArrayOfWritePointers(), voiceBuffer.getNumChannels(), voiceBuffer.getNumSamples());
    g.getEffectChain()->processVoiceEffects (getVoiceIndex(), view, startSample, numSamples);
}

void ModulatorSynthGroupVoice::applyPitch (ModulatorSynth* child, ModulatorSynthVoice* cv, const float* pitchData, int start, int n, float detune)
{
    // The child's modulation must be calculated first, because the multiplication below changes
    // those values in place.
    child->calculateModulationValuesForVoice (cv, start, n);

    if (pitchData != nullptr && child->modChains.size() > 1)
    {
        auto* entry = child->modChains[1];
        float* target = child->pitchValuesOverwritten ? entry->getScratchBuffer() : entry->getWritePointer (0);

        // The group's pitch is multiplied onto the child's: 1.5 in the child and 2.0 in the group
        // give 3.0. A child without pitch values of its own takes over those of the group.
        if (target != nullptr)
            juce::FloatVectorOperations::multiply (target + start, pitchData + start, n);
        else
            child->overwritePitchValues (pitchData, start, n);
    }

    cv->multiplyUptimeDelta (getUptimeDelta() * (double) detune);
}

void ModulatorSynthGroupVoice::mixChildVoice (ModulatorSynthVoice* cv, int start, int n, float gainLeft, float gainRight, bool mono)
{
    const auto& b = cv->getVoiceBuffer();
    const float* l = b.getReadPointer (0, start);
    // For a child with one channel the index becomes 0, so the right side reads the same samples
    // as the left.
    const float* r = b.getReadPointer (juce::jmin (1, b.getNumChannels() - 1), start);
    float* outL = voiceBuffer.getWritePointer (0, start);
    float* outR = voiceBuffer.getWritePointer (1, start);

    if (mono)
    {
        for (int i = 0; i < n; ++i)
        {
            // Both channels are averaged before the gains are applied, so unison spread and
            // balance still place the voice in the stereo field.
            const float m = (l[i] + r[i]) * 0.5f;
            outL[i] += m * gainLeft;
            outR[i] += m * gainRight;
        }

        return;
    }

    juce::FloatVectorOperations::addWithMultiply (outL, l, gainLeft, n);
    juce::FloatVectorOperations::addWithMultiply (outR, r, gainRight, n);
}

void ModulatorSynthGroupVoice::renderChildVoices (ModulatorSynth* child, int k, int start, int n, const float* pitchData, bool asCarrier)
{
    // A soft-bypassed child renders nothing and its slot entries stay as they are.
    if (k >= ModulatorSynth::maxVoices || child->isSoftBypassed())
        return;

    auto& g = getGroup();
    const int numUnison = unisonVoiceAmount;

    factors = computeUnisonFactors (k, numUnison, (double) g.getAttribute (ModulatorSynthGroup::UnisonoDetune),
                                    g.getAttribute (ModulatorSynthGroup::UnisonoSpread), detuneModValue, spreadModValue);

    if (numUnison == 1)
        detuneModValue = spreadModValue = 1.0f;

    // Child gain, unison level, spread and balance become one factor per side: a gain of 0.8 with
    // 4 unison voices, centred, gives 0.8 * 0.5 = 0.4.
    const float gainLeft = child->getGain() * factors.unisonGain * factors.spreadGainLeft * child->getBalanceGain (0);
    const float gainRight = child->getGain() * factors.unisonGain * factors.spreadGainRight * child->getBalanceGain (1);
    const bool mono = g.getAttribute (ModulatorSynthGroup::ForceMono) > 0.5f;
    auto& slot = unisonSlots[(size_t) (k % maxUnisonVoices)];
    const float killFactor = child->getKillFadeFactor();

    // The index advances only in the body, because removing an entry moves the next one to the
    // same position.
    for (int i = 0; i < slot.size;)
    {
        auto* cv = slot.voices[(size_t) i];

        // A voice that ended elsewhere (and may play another note now) is no longer ours.
        if (! slot.playsItsNote (i))
        {
            slot.removeAt (i);
            continue;
        }

        // The voice belongs to another child and is rendered when that child has its turn for the
        // same slot.
        if (cv->getOwnerSynth() != child)
        {
            ++i;
            continue;
        }

        applyPitch (child, cv, pitchData, start, n, factors.detuneFactor);

        if (asCarrier)
        {
            // The carrier's pitch per sample: its own (or the group's) pitch times the FM signal.
            const float* own = child->getPitchValuesForVoice();
            float* p = carrierPitch.data() + start;

            if (pitchData != nullptr)
                juce::FloatVectorOperations::copy (p, pitchData + start, n);
            else if (own != nullptr)
                juce::FloatVectorOperations::copy (p, own + start, n);
            else
                juce::FloatVectorOperations::fill (p, 1.0f, n);

            // fmSignal is filled from index 0 for the current range, while carrierPitch is
            // addressed by the position in the block. That is why only p carries the start offset.
            juce::FloatVectorOperations::multiply (p, fmSignal.data(), n);
            // A loud modulator can push the factor to zero or below: a signal of -1.5 gives 1 -
            // 1.5 = -0.5. The lower limit keeps the pitch positive and the upper one keeps it
            // bounded.
            juce::FloatVectorOperations::clip (p, p, 1e-8f, 1000.0f, n);
            child->overwritePitchValues (carrierPitch.data(), start, n);
        }

        cv->setKillFadeFactor (killFactor);
        cv->calculateBlock (start, n);

        // The fade is applied to the child's own buffer, so it has to come before the mix.
        if (cv->isBeingKilled())
            cv->applyKillFade (start, n);

        mixChildVoice (cv, start, n, gainLeft, gainRight, mono);
        // The release check follows the mix, so the last block of an ending voice is still heard.
        cv->checkRelease();

        // A voice that ended leaves the slot; the next one moves into its place.
        if (cv->getCurrentlyPlayingSound() == nullptr || cv->isInactive())
            slot.removeAt (i);
        else
            ++i;
    }

    child->clearPendingRemoveVoices();
    child->getDisplayValues().outL = child->getGain();
    child->getDisplayValues().outR = child->getGain();
}

void ModulatorSynthGroupVoice::renderNormal (int start, int n, const float* pitchData)
{
    const int v = getVoiceIndex();

    for (int i = 0; i < unisonVoiceAmount; ++i)
    {
        const int k = i + unisonVoiceAmount * v;
        forEachChildToDrive ([&] (ModulatorSynth* child) { renderChildVoices (child, k, start, n, pitchData, false); });
    }

    // Without a child voice left the note is over, even if the group's own envelope still runs.
    if (getNumChildVoices() == 0)
        clearVoiceState();
}

void ModulatorSynthGroupVoice::renderFm (int start, int n, const float* pitchData)
{
    auto& g = getGroup();
    auto* modulator = g.getFmModulator();
    auto* carrier = g.getCarrier();

    // A block longer than prepared leaves the FM voice silent rather than overrun the signal.
    if (! g.isFmCorrectlySetup() || modulator == nullptr || carrier == nullptr || start + n > (int) fmSignal.size())
        return;

    // The modulator's synth may have ended the voice or given it to another note since the last
    // block, so the stale pointer is dropped first.
    if (modulatorVoice != nullptr && ! holdsModulatorVoice())
        modulatorVoice = nullptr;

    // The FM signal is rebuilt from the modulator's voice for each range. Without that voice the
    // carrier is not rendered, and the range stays silent.
    if (modulator->isSoftBypassed() || modulatorVoice == nullptr || modulatorVoice->getOwnerSynth() != modulator)
        return;

    // The detune factor is 1 because the one modulator voice serves all unison copies. Only the
    // carrier voices are detuned.
    applyPitch (modulator, modulatorVoice, pitchData, start, n, 1.0f);
    modulatorVoice->calculateBlock (start, n);

    if (modulatorVoice->isBeingKilled())
        modulatorVoice->applyKillFade (start, n);

    float* fm = fmSignal.data();
    juce::FloatVectorOperations::copyWithMultiply (fm, modulatorVoice->getVoiceBuffer().getReadPointer (0, start), modulator->getGain(), n);
    // The peak is taken before 1 is added, so the display shows the modulator's level and not the
    // pitch factor.
    const float peak = juce::FloatVectorOperations::findMaximum (fm, n);
    modulator->getDisplayValues().outL = modulator->getDisplayValues().outR = peak;
    // The signal becomes a pitch factor around 1: with a gain of 2, a sample of 0.25 gives 1.5 and
    // a sample of -0.25 gives 0.5. Silence gives 1 and leaves the carrier's pitch unchanged.
    juce::FloatVectorOperations::add (fm, 1.0f, n);

    modulatorVoice->checkRelease();

    if (modulatorVoice->isInactive())
        modulatorVoice = nullptr;

    modulator->clearPendingRemoveVoices();

    for (int i = 0; i < unisonVoiceAmount; ++i)
        renderChildVoices (carrier, i + unisonVoiceAmount * getVoiceIndex(), start, n, pitchData, true);

    if (getNumChildVoices() == 0)
        clearVoiceState();
}

//==============================================================================
// Release and reset

void ModulatorSynthGroupVoice::checkRelease()
{
    if (isInactive())
        return;

    // A kill fade below 0.001, which is -60 dB, counts as finished.
    if (isBeingKilled() && std::abs (getKillFadeLevel()) < 0.001f)
    {
        clearVoiceState();
        return;
    }

    auto* gain = getGroup().getGainChain();

    // The group's envelopes can end the note while child voices still sound. If the gain chain is
    // missing, bypassed or has no polyphonic envelopes, the note lasts until the last child voice
    // ends.
    if (gain != nullptr && ! gain->isBypassed() && gain->hasPolyphonicEnvelopes() && ! gain->isPlaying (getVoiceIndex()))
        clearVoiceState();
}

void ModulatorSynthGroupVoice::resetSlot (int slotIndex)
{
    auto& slot = unisonSlots[(size_t) slotIndex];

    while (slot.size > 0)
    {
        const int last = slot.size - 1;
        auto* cv = slot.voices[(size_t) last];
        // The answer must be taken before removeAt(), which wipes the entry that it is read from.
        const bool ours = slot.playsItsNote (last);
        slot.removeAt (last);

        if (! ours)
            continue;

        cv->clearVoiceState();
        cv->getOwnerSynth()->getDisplayValues().outL = 0.0f;
        cv->getOwnerSynth()->getDisplayValues().outR = 0.0f;
    }
}

void ModulatorSynthGroupVoice::clearVoiceState()
{
    // The flag is read first because the base class call resets it.
    const bool wasActive = isVoiceActiveFlag();
    ModulatorSynthVoice::clearVoiceState();

    // Entries of voices that ended elsewhere are emptied too: they would take room in the slots.
    const bool slotsEmpty = std::all_of (unisonSlots.begin(), unisonSlots.end(), [] (const Slot& s) { return s.size == 0; });

    // A voice that was idle and holds nothing has no slots to empty, so the work below is skipped.
    if (! wasActive && slotsEmpty && modulatorVoice == nullptr)
        return;

    for (int s = 0; s < maxUnisonVoices; ++s)
        resetSlot (s);

    // The modulator voice is not in any slot and needs its own release.
    releaseModulatorVoice();
}

} // namespace quor
