/*
 * Plays one shared audio file in the voices of a synth, either at a speed that follows the note or
 * stretched to the host tempo at an independent pitch. A note start fixes the voice's pitch factor
 * and start position, and every block then reads the file under a try-lock and renders through the
 * voice's player. Changes of sync mode, sample rate or block size go through refreshSyncState,
 * which prepares the tempo syncer and the players under the audio and synth locks and then
 * registers for or leaves tempo reports. Parameters are atomics, so rendering reads them without a
 * lock.
 */
#include "modules/synths/AudioLooper.h"
#include "tools/text/ParserTextCheck.h"

#include "core/main_controller/MainController.h"
#include "core/main_controller/ScopedTypeLock.h"

#include <cmath>
#include <memory>

namespace quor
{

//==============================================================================
AudioLooperVoice::AudioLooperVoice (ModulatorSynth* owner) : ModulatorSynthVoice (owner)
{
    random.setSeedRandomly();
}

// Pitch factor and start position are taken once per note, so a change of RootNote, PitchTracking
// or SampleStartMod is heard from the next note on.
void AudioLooperVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, wheel);

    const auto* looper = static_cast<const AudioLooper*> (getOwnerSynth());
    const int semitones = looper->isPitchTracking() ? midiNoteNumber + getTransposeAmount() - looper->getRootNote() : 0;
    // Equal-tempered factor: note 76 with root 64 and no transposition gives 12 semitones and 2.0,
    // double speed. With pitch tracking off the transposition is left out too, and the factor is
    // 1.0.
    uptimeDelta = std::pow (2.0, semitones / 12.0);

    const int startMod = looper->getSampleStartMod();
    // nextInt excludes its upper bound, so the + 1 makes startMod itself a possible start: a range
    // of 100 gives 0 to 100.
    voiceUptime = startMod > 0 ? (double) random.nextInt (startMod + 1) : 0.0;
    player.startStretch();
}

void AudioLooperVoice::calculateBlock (int startSample, int numSamples)
{
    auto* looper = static_cast<AudioLooper*> (getOwnerSynth());
    auto& audio = looper->getAudioFileBuffer();

    // A load holding the write side makes this block silent rather than wait.
    ReadWriteSpinLock::ScopedTryReadLock sl (audio.getDataLock());

    if (! sl.ok())
    {
        // The block must be cleared, as the gain modulation below still runs on it. voiceUptime is
        // left alone here, so the file continues from the same position once the lock is free.
        voiceBuffer.clear (startSample, numSamples);
    }
    else
    {
        LoopSamplePlayer::RenderSpec spec;
        spec.pitchValues = looper->getPitchValuesForVoice();
        spec.loop = looper->isLoopEnabled();
        spec.reversed = looper->isReversed();

        // Asks the player rather than the SyncMode parameter: the mode is stored before the
        // engines are switched, and between the two the player must still be rendered in the way
        // it is set up for.
        if (player.hasTimeStretchEngine())
        {
            // Synced: the tempo sets the speed, the engine keeps the pitch (the note and
            // the pitch modulation transpose it).
            spec.increment = uptimeDelta;
            player.renderStretched (audio.getBuffer(), voiceUptime, voiceBuffer, startSample, numSamples, spec,
                                    looper->getTempoSyncer().getRatio (1.0));
        }
        else
        {
            // The ratio is processor rate over file rate, so dividing keeps the pitch when the
            // rates differ: a 48000 Hz file at 96000 Hz has ratio 2 and moves half a file sample
            // per output sample at factor 1.0.
            spec.increment = uptimeDelta / player.getResampleRatio();
            LoopSamplePlayer::render (audio.getBuffer(), voiceUptime, voiceBuffer, startSample, numSamples, spec);
        }
    }

    applyGainModulation (startSample, numSamples);
}

//==============================================================================
AudioLooper::Documentation::Documentation (const ProcessorDocumentation& synthDocumentation) : ProcessorDocumentation (synthDocumentation)
{
    addAttributes (SyncMode,
                   { { "SyncMode", "How the loop follows the host tempo: 1 plays free, 2...9 stretch the loop to 1, 2, 4, 8, 16, 32, 48 or 64 beats" },
                     { "LoopEnabled", "Whether the sample plays in a loop" },
                     { "PitchTracking", "Whether the sample follows the played note (RootNote plays it at its own pitch)" },
                     { "RootNote", "The note that plays the sample at its own pitch while PitchTracking is on" },
                     { "SampleStartMod", "The range in samples within which each voice starts at a random position" },
                     { "Reversed", "Whether the sample plays backwards" } });
}

ProcessorDocumentation* AudioLooper::createDocumentation()
{
    // The base documentation is needed only while the new object is built from it, and is freed on
    // return.
    const std::unique_ptr<ProcessorDocumentation> synth (ModulatorSynth::createDocumentation());
    return new Documentation (*synth);
}

AudioLooper::AudioLooper (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      AudioSampleProcessor (mc)
{
    getAudioFileBuffer().addListener (this);

    wireGainAndPitchChains();

    // The order must match the parameter indices from SyncMode on: saving and loading look up each
    // property name by its index, so a swapped pair would store values under the wrong names.
    for (auto* name : { "SyncMode", "LoopEnabled", "PitchTracking", "RootNote", "SampleStartMod", "Reversed" })
        parameterNames.add (name);

    updateParameterSlots();

    for (int i = 0; i < numVoices; ++i)
        addSynthVoice (new AudioLooperVoice (this));

    addSound (new AudioLooperSound());
}

AudioLooper::~AudioLooper()
{
    // Both registrations hold a pointer to this object, so they must end before it goes. The tempo
    // listener is removed whatever the sync mode is.
    getMainController()->removeTempoListener (this);
    getAudioFileBuffer().removeListener (this);
}

AudioLooperVoice* AudioLooper::getLooperVoice (int index) const
{
    // Gives null for a voice of another type, which is why the loops in the refresh test the
    // result.
    return dynamic_cast<AudioLooperVoice*> (ModulatorSynth::getVoice (index));
}

//==============================================================================
float AudioLooper::getAttribute (int index) const
{
    switch (index)
    {
        case SyncMode:       return (float) syncMode.load();
        case LoopEnabled:    return loopEnabled.load() ? 1.0f : 0.0f;
        case PitchTracking:  return pitchTracking.load() ? 1.0f : 0.0f;
        case RootNote:       return (float) rootNote.load();
        case SampleStartMod: return (float) sampleStartMod.load();
        case Reversed:       return reversed.load() ? 1.0f : 0.0f;
        // Indices below SyncMode belong to the base synth; an unknown one above the looper's own
        // range gives -1.
        default:             return index < SyncMode ? ModulatorSynth::getAttribute (index) : -1.0f;
    }
}

float AudioLooper::getDefaultValue (int index) const
{
    switch (index)
    {
        case SyncMode:       return 0.0f;
        case LoopEnabled:    return 1.0f;
        case PitchTracking:  return 0.0f;
        case RootNote:       return 64.0f;
        case SampleStartMod: return 0.0f;
        case Reversed:       return 0.0f;
        default:             return index < SyncMode ? ModulatorSynth::getDefaultValue (index) : -1.0f;
    }
}

void AudioLooper::setAttributeDirect (int index, float newValue)
{
    // Converting NaN or infinity to int is undefined, so such values leave the looper's parameters
    // as they were. Base parameters pass through to the base class unfiltered.
    if (index >= SyncMode && ! std::isfinite (newValue))
        return;

    switch (index)
    {
        case SyncMode:       setSyncMode ((int) newValue); break;
        case LoopEnabled:    loopEnabled.store (newValue > 0.5f); break;
        case PitchTracking:  pitchTracking.store (newValue > 0.5f); break;
        case RootNote:       rootNote.store (juce::jlimit (0, 127, (int) newValue)); break;
        // Limited while still a float, since a larger value would not fit an int; 2.0e9 also
        // leaves room for the + 1 in startNote. Values below 1, such as 0.9 or -5, turn the random
        // start off.
        case SampleStartMod: sampleStartMod.store (newValue < 1.0f ? 0 : (int) juce::jmin (newValue, 2.0e9f)); break;
        case Reversed:       reversed.store (newValue > 0.5f); break;
        default:             ModulatorSynth::setAttributeDirect (index, newValue); break;
    }
}

juce::ValueTree AudioLooper::saveToValueTree() const
{
    auto v = ModulatorSynth::saveToValueTree();

    for (int i = SyncMode; i < numAudioLooperParameters; ++i)
        v.setProperty (parameterNames[i], (double) getAttribute (i), nullptr);

    saveAudioFileState (v);
    return v;
}

void AudioLooper::loadFromValueTree (const juce::ValueTree& v)
{
    ModulatorSynth::loadFromValueTree (v);

    // An absent or non-finite attribute keeps its value (the "SyncMode" default, 0, would
    // switch a free-running looper to one synced beat).
    for (int i = SyncMode; i < numAudioLooperParameters; ++i)
        if (v.hasProperty (parameterNames[i]))
            setAttributeDirect (i, (float) parser_text::toDouble (v[parameterNames[i]]));

    if (v.hasProperty ("FileName"))
    {
        const auto r = restoreAudioFileState (v);

        // A failed restore does not end the load with an error: the attributes set above stay, and
        // the message appears in debug builds only.
        if (r.failed())
        {
            DBG ("AudioLooper " + getId() + ": " + r.getErrorMessage());
        }
    }
}

void AudioLooper::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The base class comes first, because the refresh below reads the processor's rate and block
    // size.
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    // The caller may hold the audio lock while a load holds the audio's write side and
    // waits for it: never wait here. That load refreshes with the new rate when it ends.
    ReadWriteSpinLock::ScopedTryReadLock sl (getAudioFileBuffer().getDataLock());

    if (sl.ok())
        refreshSyncState();
}

//==============================================================================
double AudioLooper::getSyncLengthForMode (int mode) noexcept
{
    // Lengths in beats. They double from mode 2 to mode 7, but mode 8 is 48 and not 64, so a power
    // of two can't replace the table. Any unlisted mode counts as one beat.
    switch (mode)
    {
        case 1: return 0.0;
        case 2: return 1.0;
        case 3: return 2.0;
        case 4: return 4.0;
        case 5: return 8.0;
        case 6: return 16.0;
        case 7: return 32.0;
        case 8: return 48.0;
        case 9: return 64.0;
        default: return 1.0;
    }
}

void AudioLooper::setSyncMode (int newSyncMode)
{
    // Waits for a running load, then keeps the audio in place during the refresh. The order is
    // audio data first, then the audio lock taken inside the refresh.
    ReadWriteSpinLock::ScopedReadLock sl (getAudioFileBuffer().getDataLock());

    syncMode.store (newSyncMode);

    // Free running keeps the last sync length. The syncer is still prepared with it, but
    // calculateBlock reads its ratio only while stretching.
    if (newSyncMode == 1)
        getMainController()->removeTempoListener (this);
    else
        syncLength.store (getSyncLengthForMode (newSyncMode));

    refreshSyncState();
}

namespace
{
// The looper whose refresh runs on this thread: registration reports the tempo on the
// registering thread at once, so a nested refresh of the same looper must return. Other
// threads never wait here (a preparation may hold the audio lock); the state itself is
// written under the audio lock.
thread_local const AudioLooper* refreshingOnThisThread = nullptr;
} // namespace

void AudioLooper::refreshSyncState()
{
    if (refreshingOnThisThread == this)
        return;

    // Putting the previous marker back keeps the guard of an outer looper whose refresh led to
    // this one.
    const auto* outer = refreshingOnThisThread;
    refreshingOnThisThread = this;
    refreshSyncStateInternal();
    refreshingOnThisThread = outer;
}

int AudioLooper::getWantedScratchSize (double ratio) const noexcept
{
    // Equal rates divide to exactly 1.0 and need no scratch buffer. A 44100 Hz file at 48000 Hz
    // with blocks of 512 needs 8 * 512 = 4096 floats.
    return ratio == 1.0 ? 0 : 8 * getLargestBlockSize();
}

// Works in three stages: allocate outside the long locked section, swap buffers and prepare the
// players under both locks, then free memory and change the tempo registration with the locks
// released.
void AudioLooper::refreshSyncStateInternal()
{
    auto& audio = getAudioFileBuffer();
    auto* mc = getMainController();

    // Allocated outside the locks for the setup seen now (read under the audio lock, which
    // guards the processor's rate and block size); checked again under them below, as a
    // preparation may change the setup in between.
    std::unique_ptr<float[]> replacement;
    int replacementSize = 0;
    {
        int wanted = 0;
        {
            LockHelpers::ScopedTypeLock audioLock (mc, LockHelpers::AudioLock);
            const double rate = audio.getSampleRate();
            const double processorRate = Processor::getSampleRate();

            if (rate > 0.0 && processorRate > 0.0)
                wanted = getWantedScratchSize (processorRate / rate);
        }

        if (wanted > 0 && wanted != scratchSize.load())
        {
            replacement.reset (new float[(size_t) wanted]());
            replacementSize = wanted;
        }
    }

    // Read once, so the engine switch and the registration act on the same answer even if another
    // thread stores a new mode in between.
    const bool synced = syncMode.load() != 1;
    bool switchEngines = false;

    {
        LockHelpers::ScopedTypeLock audioLock (mc, LockHelpers::AudioLock);
        const juce::ScopedLock voiceLock (getSynthLock());

        const double fileRate = audio.getSampleRate();
        const int length = audio.getBuffer().getNumSamples();
        const double processorRate = Processor::getSampleRate();

        // Without a loaded file there is nothing to prepare, yet the engine switch further down
        // still runs, so a mode set before loading takes effect.
        if (fileRate > 0.0 && length > 0)
        {
            tempoSyncer.prepare (fileRate, length, syncLength.load());

            if (processorRate > 0.0)
            {
                const double ratio = processorRate / fileRate;
                const int newSize = getWantedScratchSize (ratio);

                // An unchanged size keeps the buffer; the old one is freed after the locks.
                if (newSize != scratchSize.load())
                {
                    if (newSize == 0)
                        replacement.reset();
                    else if (replacementSize != newSize) // rare: the setup changed since
                        replacement.reset (new float[(size_t) newSize]());

                    // The players still point to the old buffer until setResampling below hands
                    // them the new one, so both steps must stay in one locked section. After the
                    // swap, replacement owns the old buffer.
                    std::swap (scratchBuffer, replacement);
                    scratchSize.store (newSize);
                }

                resampleRatio = ratio;

                for (int i = 0; i < getNumVoices(); ++i)
                {
                    if (auto* v = getLooperVoice (i))
                    {
                        // The voices share one scratch buffer, so its contents can't be relied on
                        // from one voice's render to the next.
                        v->getPlayer().setResampling (ratio, scratchBuffer.get(), scratchSize.load());
                        v->getPlayer().prepareStretchEngine (2, fileRate, getLargestBlockSize());
                    }
                }
            }
        }

        auto* first = getLooperVoice (0);
        // The first voice stands for the rest, as the loop below switches them together. A synth
        // without voices never switches and so never registers here.
        switchEngines = first != nullptr && first->getPlayer().hasTimeStretchEngine() != synced;

        // Engines first: the registration below reports the tempo at once.
        if (switchEngines)
        {
            for (int i = 0; i < getNumVoices(); ++i)
            {
                if (auto* v = getLooperVoice (i))
                {
                    v->getPlayer().enableTimeStretch (synced);

                    // The preparation above ran before the engine was switched, so it is repeated
                    // for the new state.
                    if (fileRate > 0.0)
                        v->getPlayer().prepareStretchEngine (2, fileRate, getLargestBlockSize());
                }
            }
        }
    }

    replacement.reset();

    // Unchanged engines mean an unchanged registration: going from mode 2 to mode 5 only prepares
    // the syncer with 8 beats instead of 1.
    if (! switchEngines)
        return;

    if (synced)
    {
        mc->addTempoListener (this);
        // Counts registrations made; a removal does not lower it.
        numTempoRegistrations.fetch_add (1);
    }
    else
    {
        mc->removeTempoListener (this);
    }
}

// Also called on the registering thread, when addTempoListener reports the current tempo.
// Stretched voices fetch the ratio per block, so a new tempo needs no restart of the note.
void AudioLooper::tempoChanged (double newTempo)
{
    // Audio thread: a tempo changes neither the ratio nor the scratch size, so the only
    // state to refresh is the tempo the voices follow.
    tempoSyncer.tempoChanged (newTempo);
}

} // namespace quor
