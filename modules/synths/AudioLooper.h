#pragma once

#include "core/main_controller/TempoListener.h"
#include "core/processors/AudioSampleProcessor.h"
#include "core/processors/ModulatorSynth.h"
#include "modules/synths/LoopSamplePlayer.h"
#include "node_network/nodes/core/StretchTempoSyncer.h"

#include <atomic>
#include <memory>

namespace quor
{

/** The looper's one sound: it plays on every note, channel and velocity. */
class AudioLooperSound : public ModulatorSynthSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int) override { return true; }
};

/** A voice of the looper: plays the looper's audio through its own sample player, from
    a random start inside "SampleStartMod" samples. Audio thread only (see the base). */
class AudioLooperVoice : public ModulatorSynthVoice
{
public:
    explicit AudioLooperVoice (ModulatorSynth* owner);

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel) override;
    void calculateBlock (int startSample, int numSamples) override;

    LoopSamplePlayer& getPlayer() noexcept { return player; }
    const LoopSamplePlayer& getPlayer() const noexcept { return player; }

    /** The audio position the voice reads next (audio thread, or while it is silent). */
    double getPlaybackPosition() const noexcept { return voiceUptime; }

private:
    LoopSamplePlayer player;
    juce::Random random;
};

/** "AudioLooper": a sound generator that plays one audio file in a loop and can follow the
    host tempo (a loop length in beats chosen by "SyncMode").

    Attributes after the synth's four: 4 "SyncMode" (starts at 1, free running; reported
    default 0), 5 "LoopEnabled", 6 "PitchTracking", 7 "RootNote" (64), 8 "SampleStartMod"
    (samples; below 1 stores 0), 9 "Reversed". Switches read 1 or 0 and turn on above 0.5.

    Sync: setSyncMode applies a mode (1 free running, 2..9 a loop of 1, 2, 4, 8, 16, 32,
    48 or 64 beats, others 1 beat); refreshSyncState hands every voice the resampling ratio
    and scratch space and switches the voices' stretch engines and the tempo registration
    to match the mode. The engines are switched on before the looper registers for the
    tempo (registration reports the tempo at once), and a refresh never re-enters itself.

    Thread contract:
    - setSyncMode, refreshSyncState, prepareToPlay, the attribute setters and the state run
      on the message or loading thread. A refresh writes the looper and its voices under the
      audio lock and the voice lock; it waits for no other refresh (a preparation holding
      the audio lock would deadlock with a load waiting for it). The scratch buffer is
      replaced only when its size changes, allocated before the locks and the old one freed
      after them.
    - Lock order: the audio's data lock, then the audio lock, then the voice lock.
      prepareToPlay, called under the audio lock, only tries the data lock: when a load
      holds it, that load's own refresh picks up the new setup.
    - tempoChanged arrives on the audio thread: it only stores the tempo for the voices and
      never allocates, frees or blocks (a tempo changes neither the ratio nor the scratch
      size, so the refresh has nothing else to do there).
    - bufferWasLoaded runs on the loading thread with the audio's write lock held.
    - Voices read the audio under the read side of its data lock and render silence while a
      load holds the write side.
*/
class AudioLooper : public ModulatorSynth,
                    public AudioSampleProcessor,
                    public TempoListener,
                    public MultiChannelAudioBuffer::Listener
{
public:
    static inline const juce::Identifier typeId { "AudioLooper" };

    enum SpecialParameters
    {
        SyncMode = ModulatorSynth::numModulatorSynthParameters,
        LoopEnabled,
        PitchTracking,
        RootNote,
        SampleStartMod,
        Reversed,
        numAudioLooperParameters
    };

    /** The synth's documentation with the six looper attributes after the synth's own. */
    class Documentation : public ProcessorDocumentation
    {
    public:
        explicit Documentation (const ProcessorDocumentation& synthDocumentation);
    };

    AudioLooper (MainController* mc, const juce::String& id, int numVoices);
    ~AudioLooper() override;

    ProcessorDocumentation* createDocumentation() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Audio Loop Player"; }
    juce::String getDescription() const override { return "Plays a single audio sample."; }

    int getNumParameters() const override { return numAudioLooperParameters; }
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float newValue) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** Applies the mode (see the class comment). Message or loading thread. */
    void setSyncMode (int newSyncMode);

    /** Re-prepares the voices for the current mode, audio and processing setup. */
    void refreshSyncState();

    int getSyncMode() const noexcept { return syncMode.load(); }
    double getSyncLength() const noexcept { return syncLength.load(); }
    double getResampleRatio() const noexcept { return resampleRatio; }
    int getScratchSize() const noexcept { return scratchSize.load(); }
    const float* getScratchBuffer() const noexcept { return scratchBuffer.get(); }
    const nodeflow::core::stretch_tempo_syncer& getTempoSyncer() const noexcept { return tempoSyncer; }

    /** How often the looper registered for the tempo (each registration reports the
        tempo at once). */
    int getNumTempoRegistrations() const noexcept { return numTempoRegistrations.load(); }

    AudioLooperVoice* getLooperVoice (int index) const;

    //==============================================================================
    void tempoChanged (double newTempo) override;
    void bufferWasLoaded() override { refreshSyncState(); }
    void bufferWasModified() override { refreshSyncState(); }

    // read by the voices on the audio thread
    bool isLoopEnabled() const noexcept { return loopEnabled.load(); }
    bool isPitchTracking() const noexcept { return pitchTracking.load(); }
    bool isReversed() const noexcept { return reversed.load(); }
    int getRootNote() const noexcept { return rootNote.load(); }
    int getSampleStartMod() const noexcept { return sampleStartMod.load(); }
    bool isSynced() const noexcept { return syncMode.load() != 1; }

    /** The beats a mode's loop spans (the mode table); 0 for mode 1. */
    static double getSyncLengthForMode (int mode) noexcept;

private:
    void refreshSyncStateInternal();
    int getWantedScratchSize (double ratio) const noexcept;

    std::atomic<int> syncMode { 1 };
    std::atomic<double> syncLength { 1.0 };
    std::atomic<bool> loopEnabled { false };
    std::atomic<bool> pitchTracking { false };
    std::atomic<bool> reversed { false };
    std::atomic<int> rootNote { 64 };
    std::atomic<int> sampleStartMod { 0 };

    // Written under the audio lock and the voice lock (message or loading thread); the
    // voices read their copies in their players.
    double resampleRatio = 1.0;
    std::unique_ptr<float[]> scratchBuffer;
    std::atomic<int> scratchSize { 0 };

    nodeflow::core::stretch_tempo_syncer tempoSyncer;
    std::atomic<int> numTempoRegistrations { 0 };


    JUCE_DECLARE_NON_COPYABLE (AudioLooper)
};

} // namespace quor
