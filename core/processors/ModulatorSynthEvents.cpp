// Event handling and voice allocation of ModulatorSynth: timers, transport events, the
// event dispatch with pedals and fades, note-on with the retrigger rule and the uniform
// voice handler, the voice limit with its choice of voices to kill, and note-off by id.

#include "core/processors/ModulatorSynth.h"

#include "core/main_controller/MainController.h"
#include "core/processors/UniformVoiceHandler.h"

#include <cmath>

namespace quor
{

namespace
{
// Channel 0 becomes 1 here, so code that must tell "every channel" apart has to look at the raw
// channel first.
int clampChannel (int channel) noexcept { return juce::jlimit (1, 16, channel); }
// Keeps transposed notes in the MIDI range: note 120 moved up by 12 gives 132 and is played as
// 127.
int clampNote (int note) noexcept { return juce::jlimit (0, 127, note); }

// An AllNotesOff of channel 0 (the controller's all-notes-off request) ends the notes of
// every channel; JUCE reads channel 0 that way.
int allNotesOffChannel (const QuorEvent& e) noexcept { return e.getChannel() == 0 ? 0 : clampChannel (e.getChannel()); }

// Converts decibels to linear gain, so -6 gives about 0.5. Values of -100 and below count as full
// silence.
float gainFromDecibels (int decibels) noexcept
{
    return decibels > -100 ? std::pow (10.0f, (float) decibels * 0.05f) : 0.0f;
}

// Coarse counts semitones and fine counts cents: 12 and 0 give 2.0, 0 and 50 give about 1.029. No
// detune returns exactly 1.0 without calling pow.
double pitchFactorFromDetune (int coarse, int fine) noexcept
{
    if (coarse == 0 && fine == 0)
        return 1.0;

    return std::pow (2.0, ((double) coarse + (double) fine / 100.0) / 12.0);
}

// Compares whole events. The retrigger rule and the sibling search both use it, while fades and
// note-offs match on the event id alone.
bool sameEvent (const QuorEvent& a, const QuorEvent& b) noexcept
{
    return a == b;
}
} // namespace

//==============================================================================
// Timers

void ModulatorSynth::startSynthTimer (int index, double intervalSeconds, int offsetSamples)
{
    if (! juce::isPositiveAndBelow (index, numTimers))
        return;

    // Intervals under 4 ms and non-finite ones do not run. The next tick is set to 0.0, which
    // isTimerDue reads as "not armed".
    if (! std::isfinite (intervalSeconds) || intervalSeconds < 0.004)
    {
        timerNextTicks[(size_t) index].store (0.0);
        timerIntervals[(size_t) index].store (std::isfinite (intervalSeconds) ? intervalSeconds : 0.0);
        return;
    }

    // The interval is stored before the next tick, because a non-zero next tick is what makes
    // isTimerDue report the timer. By then addTimerEvents already finds a valid interval.
    timersActive.store (true);
    timerIntervals[(size_t) index].store (intervalSeconds);

    const double rate = getSampleRate();
    const double uptime = getMainController()->getUptime();
    // The first tick comes one full interval after the calling event's position in the block. At
    // 48000 Hz an offset of 480 samples adds 0.01 seconds.
    timerNextTicks[(size_t) index].store ((rate > 0.0 ? offsetSamples / rate : 0.0) + uptime + intervalSeconds);
}

void ModulatorSynth::stopSynthTimer (int index)
{
    if (! juce::isPositiveAndBelow (index, numTimers))
        return;

    // An interval of 0.0 marks the slot as free for getFreeTimerSlot and claimTimerSlot.
    timerIntervals[(size_t) index].store (0.0);
    timerNextTicks[(size_t) index].store (0.0);
}

double ModulatorSynth::getTimerInterval (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numTimers) ? timerIntervals[(size_t) index].load() : 0.0;
}

// Only looks and reserves nothing, so another thread may take the slot before the caller uses it.
// claimTimerSlot finds and takes a slot in one step.
int ModulatorSynth::getFreeTimerSlot() const noexcept
{
    for (int i = 0; i < numTimers; ++i)
        if (timerIntervals[(size_t) i].load() == 0.0)
            return i;

    return -1;
}

// Reserves a slot by writing its interval but does not arm it: no tick is due until
// startSynthTimer sets the next tick time.
int ModulatorSynth::claimTimerSlot (double intervalSeconds) noexcept
{
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // values.
    if (! (intervalSeconds > 0.0))
        return -1;

    for (int i = 0; i < numTimers; ++i)
    {
        // Set again on each pass, because a failed exchange overwrites it with the value found in
        // the slot.
        double expected = 0.0;

        if (timerIntervals[(size_t) i].compare_exchange_strong (expected, intervalSeconds))
            return i;
    }

    return -1;
}

// True when the next tick falls before the end of the coming block. A tick that is already overdue
// counts as due too.
bool ModulatorSynth::isTimerDue (int k, int numSamples) const noexcept
{
    const double next = timerNextTicks[(size_t) k].load();

    if (! timersActive.load() || next == 0.0 || getSampleRate() <= 0.0)
        return false;

    const double uptime = getMainController()->getUptime();
    return next < uptime || next < juce::jmax (uptime + numSamples / getSampleRate(), uptime);
}

// Writes one event for each tick inside the block, with the timer index as event data. At 48000 Hz
// a 5 ms interval is 240 samples, so a 512 sample block whose first tick is at 0 gets ticks near
// 0, 240 and 480, and the next tick is kept for a later block.
void ModulatorSynth::addTimerEvents (int k, int numSamples)
{
    const double rate = getSampleRate();
    const double uptime = getMainController()->getUptime();
    const double interval = timerIntervals[(size_t) k].load();
    double next = timerNextTicks[(size_t) k].load();
    // An overdue first tick is placed at the start of the block.
    int offset = (int) (juce::jmax (next - uptime, 0.0) * rate);

    while (interval > 0.0 && offset < numSamples)
    {
        QuorEvent e (QuorEvent::Type::TimerEvent, 0, 0, (uint8_t) k);
        e.setTimestamp (offset);
        e.setArtificial();

        // On a full buffer the loop ends before next advances, so the tick that did not fit stays
        // due for the next block.
        if (! eventBuffer.addEvent (e))
            break;

        next += interval;
        offset = (int) ((next - uptime) * rate);
    }

    timerNextTicks[(size_t) k].store (next);
}

void ModulatorSynth::addTransportEvents (int numSamples)
{
    auto* mc = getMainController();
    // Plain atomics: no identifier (the string pool's lock) and no var on the audio thread.
    const bool isPlaying = mc->isHostPlaying();
    const double rate = getSampleRate();
    // Stays at -1 unless a clock tick falls inside this block.
    int position = -1;

    const int speed = clockSpeed.load();

    if (isPlaying && speed != clockOff && rate > 0.0)
    {
        const double ppq = mc->getLastPpqPosition();
        const double bpm = mc->getBpm() > 0.0 ? mc->getBpm() : 120.0;
        // The speed is a power of two in ticks per quarter note: 0 gives one, 1 gives two, -1
        // gives one every two quarters.
        const double factor = std::pow (2.0, (double) speed);
        const int tick = (int) (factor * ppq);
        const int nextTick = (int) (((bpm / 60.0) * (numSamples / rate) + ppq) * factor);

        // The whole tick number differs between block start and block end only when a tick is
        // crossed. With speed 0, 120 bpm, 48000 Hz, 512 samples and ppq 3.99, the block ends near
        // 4.011, so tick is 3 and nextTick is 4. The distance is 0.5 * 0.01 * 48000, about 240
        // samples.
        if (tick != nextTick)
        {
            const double samplesToTick = (60.0 / bpm) * (nextTick / factor - ppq) * rate;

            if (numSamples > samplesToTick)
                position = (int) samplesToTick;

            lastClockTick = tick;
        }
    }

    // Start and stop are sent only when the playing state changes. They are added before the song
    // position, so a tick in the same block follows the start.
    if (isPlaying != wasPlaying)
    {
        eventBuffer.addEvent (QuorEvent (isPlaying ? QuorEvent::Type::MidiStart : QuorEvent::Type::MidiStop, 0, 0, 1));
        wasPlaying = isPlaying;
    }

    if (position >= 0)
    {
        // The sample position is split into two 7-bit halves, low half first: 300 becomes 44 and
        // 2, as 2 * 128 + 44 = 300.
        QuorEvent e (QuorEvent::Type::SongPosition, (uint8_t) (position & 0x7f), (uint8_t) ((position >> 7) & 0x7f), 1);
        e.setTimestamp (juce::jlimit (0, (int) QuorEvent::maxStoredTimestamp, position));
        eventBuffer.addEvent (e);
    }
}

//==============================================================================
// Event dispatch

bool ModulatorSynth::eventsAreHandled() const noexcept
{
    const auto& k = getMainController()->getKillStateHandler();
    return k.getCurrentState() == KillStateHandler::AudioRunning || k.isExportThread();
}

void ModulatorSynth::handleQuorEvent (const QuorEvent& e)
{
    // While events are not handled, an all-notes-off still gets through, so that timers stop and
    // sounding voices are released. Other events are dropped.
    if (! eventsAreHandled())
    {
        if (e.getType() == QuorEvent::Type::AllNotesOff)
        {
            preHandleEvent (e);
            releaseAllNotes (allNotesOffChannel (e), true);
        }

        return;
    }

    // Modulation and effect chains see the event before any voice is started or released by it.
    preHandleEvent (e);
    const int channel = clampChannel (e.getChannel());

    switch (e.getType())
    {
        case QuorEvent::Type::NoteOn:  handleNoteOnEvent (e); break;
        case QuorEvent::Type::NoteOff: handleNoteOff (e); break;

        case QuorEvent::Type::Controller:
        {
            // The usual MIDI switch threshold: 63 is up, 64 is down.
            const bool down = e.getControllerValue() >= 64;

            switch (e.getControllerNumber())
            {
                case 64: setSustainPedal (channel, down); break;
                case 66: setSostenutoPedal (channel, down); break;
                default: break; // the soft pedal (67) changes nothing in the voices
            }

            break;
        }

        // Uses the raw channel, not the clamped one above, which would turn a request for every
        // channel into channel 1.
        case QuorEvent::Type::AllNotesOff: releaseAllNotes (allNotesOffChannel (e), true); break;

        case QuorEvent::Type::VolumeFade:
        {
            const float target = gainFromDecibels (e.getGain());
            const double seconds = e.getFadeTime() / 1000.0;

            // One event can play several layered voices; they share its id, so the loop does not
            // stop at the first match.
            for (auto* v : activeVoices)
                if (v->getCurrentEvent().getEventId() == e.getEventId())
                    applyRampToVoice (*v, false, seconds, target);

            break;
        }

        case QuorEvent::Type::PitchFade:
        {
            const double target = pitchFactorFromDetune (e.getCoarseDetune(), e.getFineDetune());
            const double seconds = e.getFadeTime() / 1000.0;

            // Goes over the whole voice pool and picks voices by their own active flag, not
            // through activeVoices as the volume fade does.
            for (int i = voices.size(); --i >= 0;)
            {
                auto* v = getVoice (i);

                if (v->isVoiceActiveFlag() && v->getCurrentEvent().getEventId() == e.getEventId())
                    applyRampToVoice (*v, true, seconds, target);
            }

            break;
        }

        default: break;
    }
}

void ModulatorSynth::applyRampToVoice (ModulatorSynthVoice& v, bool isPitch, double seconds, double target)
{
    if (isPitch)
        v.setPitchFade (seconds, target);
    else
        v.setVolumeFade (seconds, (float) target);
}

// Takes a ready pitch ratio and a time in milliseconds, so 2.0 means an octave up. An id that no
// active voice carries changes nothing.
void ModulatorSynth::setPitchFadeForEvent (uint16_t eventId, int fadeMs, double targetFactor)
{
    for (auto* v : activeVoices)
        if (v->getCurrentEvent().getEventId() == eventId)
            v->setPitchFade (fadeMs / 1000.0, targetFactor);
}

// The target is a linear gain, not decibels as in the VolumeFade event.
void ModulatorSynth::setVolumeFadeForEvent (uint16_t eventId, int fadeMs, float targetGain)
{
    for (auto* v : activeVoices)
        if (v->getCurrentEvent().getEventId() == eventId)
            v->setVolumeFade (fadeMs / 1000.0, targetGain);
}

void ModulatorSynth::preHandleEvent (const QuorEvent& e)
{
    // An all-notes-off for a single channel also stops the timers, since they belong to the synth
    // and not to a channel.
    if (e.getType() == QuorEvent::Type::AllNotesOff)
        for (int k = 0; k < numTimers; ++k)
            stopSynthTimer (k);

    // Bypassed chains and chains without active modulators are skipped. The effect chain below is
    // tested for bypass only.
    for (auto* c : modChains)
        if (! c->getChain()->isBypassed() && c->getChain()->getHandler()->hasActiveMods)
            c->handleQuorEvent (e);

    if (! effectChain->isBypassed())
        effectChain->handleQuorEvent (e);
}

//==============================================================================
// Note-on

void ModulatorSynth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    // Builds an event from JUCE's arguments so that both ways in share one note-on path. This one
    // goes past preHandleEvent and the audio state check. The velocity is cut to a whole number:
    // 0.5 becomes 63.
    QuorEvent e (QuorEvent::Type::NoteOn, (uint8_t) clampNote (midiNoteNumber),
                 (uint8_t) juce::jlimit (0, 127, (int) (velocity * 127.0f)), (uint8_t) clampChannel (midiChannel));
    handleNoteOnEvent (e);
}

bool ModulatorSynth::soundCanBePlayed (ModulatorSynthSound* sound, int midiChannel, int midiNoteNumber, float velocity)
{
    return sound->appliesToChannel (midiChannel) && sound->appliesToNote (midiNoteNumber)
           && sound->appliesToVelocity ((int) (velocity * 127.0f));
}

// Fills soundsToBeStarted, which handleVoiceLimit may shorten and handleNoteOnEvent then walks. A
// sound collector, if set, replaces the scan of the sounds completely.
int ModulatorSynth::collectSoundsToBeStarted (const QuorEvent& e)
{
    soundsToBeStarted.clear();

    if (soundCollector != nullptr)
    {
        soundCollector->collectSounds (e, soundsToBeStarted);
        return soundsToBeStarted.size();
    }

    const int channel = clampChannel (e.getChannel());
    // The transpose amount counts for choosing sounds. The voice itself is started with the plain
    // note number, which is what getFreeVoice compares when it looks for a retrigger.
    const int note = clampNote (e.getNoteNumber() + e.getTransposeAmount());
    const float velocity = (float) e.getVelocity() / 127.0f;

    for (auto* s : sounds)
    {
        auto* sound = static_cast<ModulatorSynthSound*> (s);

        // A failed push means the list is full, so scanning further sounds would be pointless.
        if (soundCanBePlayed (sound, channel, note, velocity) && ! soundsToBeStarted.push (sound))
            break;
    }

    return soundsToBeStarted.size();
}

void ModulatorSynth::handleRetriggeredNote (ModulatorSynthVoice* voice)
{
    if (killRetriggeredNote.load())
        voice->killVoice();
}

// Picks a voice for the event and applies the retrigger rule on the way. Returns nullptr if no
// voice is inactive and the uniform handler names none; the caller then skips the sound.
ModulatorSynthVoice* ModulatorSynth::getFreeVoice (const QuorEvent& e)
{
    ModulatorSynthVoice* chosen = nullptr;
    auto* h = getUniformVoiceHandler();

    if (h != nullptr)
    {
        // A sibling synth may have started this event already; its voice index is then reused here
        // so that both stay aligned.
        const int index = h->getVoiceIndex (e);

        if (index >= 0)
            chosen = getVoice (index);
    }

    const int channel = clampChannel (e.getChannel());
    const bool anyChannel = false; // MPE is off in this engine

    // The loop runs to the end even after a voice is chosen, because each voice has to be checked
    // for a retrigger. Voices carrying this very event are spared, otherwise a second layer would
    // kill the first.
    for (auto* sv : voices)
    {
        auto* v = static_cast<ModulatorSynthVoice*> (sv);

        if (v->getCurrentlyPlayingNote() == e.getNoteNumber() && (anyChannel || v->isPlayingChannel (channel))
            && ! sameEvent (v->getCurrentEvent(), e))
            handleRetriggeredNote (v);

        if (chosen == nullptr && v->isInactive())
            chosen = v;
    }

    // The first synth to start an event takes an index whose slot is free, so that its
    // siblings can follow it there.
    if (h != nullptr && chosen != nullptr && h->getVoiceIndex (e) < 0 && ! h->isSlotFree (chosen->getVoiceIndex()))
        for (auto* sv : voices)
            if (auto* v = static_cast<ModulatorSynthVoice*> (sv); v->isInactive() && h->isSlotFree (v->getVoiceIndex()))
                return v;

    return chosen;
}

// Reports nullptr when no idle voice can play the sound; it never steals one.
ModulatorSynthVoice* ModulatorSynth::findFreeVoiceForSound (juce::SynthesiserSound* sound) const noexcept
{
    for (auto* v : voices)
        if (! v->isVoiceActive() && v->canPlaySound (sound))
            return static_cast<ModulatorSynthVoice*> (v);

    return nullptr;
}

void ModulatorSynth::handleNoteOnEvent (const QuorEvent& e)
{
    const int count = collectSoundsToBeStarted (e);

    if (count == 0)
        return;

    // Has to run before voices are picked: it makes room and may cut soundsToBeStarted, which is
    // why the loop below asks for the size again instead of using count.
    handleVoiceLimit (count);
    auto* handler = getUniformVoiceHandler();

    for (int i = 0; i < soundsToBeStarted.size(); ++i)
    {
        auto* sound = soundsToBeStarted[i];

        if (handler != nullptr && soundsToBeStarted.size() > 1)
            continue;

        auto* voice = getFreeVoice (e);

        if (voice == nullptr)
            continue;

        // The start time lets killLastVoice find the oldest voice. The event must be set before
        // the next pass, where getFreeVoice uses it to recognise layers of the same note.
        voice->setStartUptime (getMainController()->getUptime());
        voice->setStartEvent (e);
        startSynthVoice (voice->getVoiceIndex(), e);
        startVoiceInternal (voice, sound, e);
    }
}

void ModulatorSynth::startSynthVoice (int voiceIndex, const QuorEvent& e)
{
    // No voice lock: the audio thread renders inside the audio lock, and every other writer
    // of lastStartedVoice (reset, deletion) holds that lock too.
    lastStartedVoice = getVoice (voiceIndex);

    // The chains are prepared for this voice index before startVoiceInternal starts the voice
    // itself.
    for (auto* c : modChains)
        c->startVoice (voiceIndex);

    effectChain->startVoice (voiceIndex, e);
}

void ModulatorSynth::startVoiceInternal (ModulatorSynthVoice* voice, ModulatorSynthSound* sound, const QuorEvent& e)
{
    // A synth that needs an envelope starts no voice unless its gain chain is switched on and
    // holds a polyphonic envelope.
    if (needsEnvelope && (gainChain->isBypassed() || ! gainChain->hasPolyphonicEnvelopes()))
        return;

    // A reused voice may still be waiting for removal; left in that list, it could be dropped from
    // activeVoices while it plays the new note.
    pendingRemoveVoices.remove (voice);

    // A voice that cannot be tracked would play on unseen: it is not started.
    if (! activeVoices.push (voice))
        return;

    // Done only after the voice is tracked, so a voice that was refused above is not counted. The
    // stored event is what siblings look up in getFreeVoice.
    if (auto* h = getUniformVoiceHandler())
    {
        h->storeEvent (voice->getVoiceIndex(), e);
        h->incrementVoiceCount (voice->getVoiceIndex());
    }

    const int channel = clampChannel (e.getChannel());
    startVoice (voice, sound, channel, clampNote (e.getNoteNumber()), (float) juce::jmin (127, e.getVelocity()) / 127.0f);
    // Comes after startVoice, which sets this flag from JUCE's own pedal state; that state is not
    // updated here, so the synth's own record has to win.
    voice->setSustainPedalDown (sustainedChannels[(size_t) channel]);

    if (const auto globalFactor = getMainController()->getGlobalPitchFactor(); globalFactor != 1.0)
        voice->multiplyUptimeDelta (globalFactor);

    // Saved last, so the stored start value includes the global pitch factor.
    voice->saveStartUptimeDelta();
}

//==============================================================================
// Voice limit and stealing

bool ModulatorSynth::handleVoiceLimit (int numVoicesToStart)
{
    const int limit = effectiveVoiceLimit.load();
    // Voices waiting for removal are still listed in activeVoices, so they are added back as free.
    int free = limit + pendingRemoveVoices.size() - activeVoices.size();

    if (numVoicesToStart > limit)
    {
        numVoicesToStart = limit;
        soundsToBeStarted.truncate (juce::jmax (0, limit));
    }

    bool killed = false;

    // With a limit of 8, 8 active single-layer voices and one to start, free is 0 and the first
    // voice is cut at once. Now free is 1, so a second voice is faded out, and at 2 the loop ends.
    while (free <= numVoicesToStart)
    {
        const int k = killLastVoice (free != 0);

        if (k == 0)
            break;

        killed = true;
        // A kill may end several layers of one note, so free can grow by more than one.
        free += k;
    }

    return killed;
}

// The first pass considers released voices only, the second also held ones; in each the earliest
// start time loses. Returns how many voices were ended, or 0 if there was nothing to kill.
int ModulatorSynth::killLastVoice (bool allowTailOff)
{
    auto clearWithSiblings = [this] (ModulatorSynthVoice* v) {
        return killVoiceAndSiblings (v, false);
    };

    for (int pass = 0; pass < 2; ++pass)
    {
        ModulatorSynthVoice* oldest = nullptr;

        for (auto* v : activeVoices)
        {
            if (v->isInactive() || (pass == 0 && ! v->isReleased()))
                continue;

            // A voice already fading out is left alone while a fade is allowed. If room is needed
            // at once, it is cleared ahead of the oldest voice.
            if (v->isBeingKilled())
            {
                if (allowTailOff)
                    continue;

                return clearWithSiblings (v);
            }

            if (oldest == nullptr || v->getStartUptime() < oldest->getStartUptime())
                oldest = v;
        }

        if (oldest != nullptr)
            return killVoiceAndSiblings (oldest, allowTailOff);
    }

    // Reached when every remaining voice is already fading: one of them is cleared at once, so the
    // caller still gains room.
    for (auto* v : activeVoices)
        if (! v->isInactive() && v->isBeingKilled())
            return clearWithSiblings (v);

    return 0;
}

// Ends all layers of one note together, so no partial note keeps sounding. A note with three
// layers returns 3.
int ModulatorSynth::killVoiceAndSiblings (ModulatorSynthVoice* voice, bool allowTailOff)
{
    // Held as a copy, since clearing the voice would wipe the event that the siblings are compared
    // with.
    const auto event = voice->getCurrentEvent();
    ModulatorSynthVoice* siblings[maxVoices];
    int numSiblings = 0;

    // Collected first: clearing a voice changes nothing in activeVoices until the next
    // removal pass, but the event it carries is zeroed.
    for (auto* v : activeVoices)
        if (v != voice && ! v->isInactive() && sameEvent (v->getCurrentEvent(), event))
            siblings[numSiblings++] = v;

    auto kill = [allowTailOff] (ModulatorSynthVoice* v) {
        if (allowTailOff)
            v->killVoice();
        else
            v->clearVoiceState();
    };

    for (int i = 0; i < numSiblings; ++i)
        kill (siblings[i]);

    kill (voice);
    return numSiblings + 1;
}

ModulatorSynthVoice* ModulatorSynth::findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel, int midiNoteNumber) const
{
    // A voice that is already fading is the first choice, as it is ending anyway. Otherwise JUCE's
    // own rule decides.
    for (auto* v : activeVoices)
        if (v->isBeingKilled())
            return v;

    return static_cast<ModulatorSynthVoice*> (juce::Synthesiser::findVoiceToSteal (sound, midiChannel, midiNoteNumber));
}

//==============================================================================
// Pedals and all-notes-off. JUCE's own handlers take the synth's voice lock; these run on the
// audio thread, so they keep the pedal state themselves and never lock.

void ModulatorSynth::setSustainPedal (int channel, bool isDown) noexcept
{
    if (isDown)
    {
        // Remembered per channel so that startVoiceInternal can pass the pedal on to notes that
        // start while it is down.
        sustainedChannels.set ((size_t) channel);

        // Only voices whose key is still held are caught; notes already in release carry on
        // ending.
        for (auto* v : voices)
            if (v->isPlayingChannel (channel) && v->isKeyDown())
                v->setSustainPedalDown (true);

        return;
    }

    for (auto* v : voices)
    {
        if (! v->isPlayingChannel (channel))
            continue;

        // Cleared before the check, so what can still hold the voice is its key or the sostenuto
        // pedal.
        v->setSustainPedalDown (false);

        if (! (v->isKeyDown() || v->isSostenutoPedalDown()))
            v->stopNote (1.0f, true);
    }

    sustainedChannels.reset ((size_t) channel);
}

void ModulatorSynth::setSostenutoPedal (int channel, bool isDown) noexcept
{
    for (auto* v : voices)
    {
        if (! v->isPlayingChannel (channel))
            continue;

        // Pressing the pedal marks only the voices playing at this moment; later notes are not
        // held by it.
        if (isDown)
            v->setSostenutoPedalDown (true);
        else if (v->isSostenutoPedalDown())
            v->stopNote (1.0f, true);
    }
}

// Channel 0 or below means every channel. Voices are stopped whatever their keys and pedals say;
// allowTailOff chooses between a release and an immediate stop.
void ModulatorSynth::releaseAllNotes (int channel, bool allowTailOff) noexcept
{
    for (auto* v : voices)
        if (channel <= 0 || v->isPlayingChannel (channel))
            v->stopNote (1.0f, allowTailOff);

    // Clears the pedal record of all channels, even when only one was released.
    sustainedChannels.reset();
}

//==============================================================================
// Note-off and kills

void ModulatorSynth::handleNoteOff (const QuorEvent& e)
{
    const int channel = clampChannel (e.getChannel());
    const float velocity = (float) e.getVelocity() / 127.0f;

    for (int i = voices.size(); --i >= 0;)
    {
        auto* v = getVoice (i);

        // Matching by event id lets two strikes of the same key end separately. All layers of the
        // event match, so the loop keeps going.
        if (v->getCurrentEvent().getEventId() != e.getEventId() || ! v->isPlayingChannel (channel))
            continue;

        if (auto s = v->getCurrentlyPlayingSound(); s != nullptr && s->appliesToChannel (channel))
        {
            // Stored even when a pedal holds the note: setSustainPedal later finds the key up and
            // stops the voice then.
            v->setKeyDown (false);

            if (! (v->isSustainPedalDown() || v->isSostenutoPedalDown()))
                v->stopNote (velocity, true);
        }
    }
}

// Ends matching notes on channel 1 through killVoice, without asking whether a key or pedal still
// holds them.
void ModulatorSynth::killNote (int noteNumber)
{
    for (auto* sv : voices)
    {
        auto* v = static_cast<ModulatorSynthVoice*> (sv);

        if (v->isPlayingChannel (1) && v->getCurrentlyPlayingNote() == noteNumber)
            v->killVoice();
    }
}

} // namespace quor
