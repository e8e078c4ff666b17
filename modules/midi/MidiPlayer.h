#pragma once

#include "compression/pools/SharedPoolBase.h"
#include "core/main_controller/TempoListener.h"
#include "core/processors/MidiSequencePlayer.h"
#include "tools/events/EventIdHandler.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <array>
#include <atomic>
#include <memory>

namespace quor
{

/** "MidiPlayer" ("MIDI Player"): plays MIDI sequences into its synth's events, loops and
    changes speed, records what the synth receives, and keeps the sequences with their undo.
    Attributes, sequence indexes and threads are those of MidiSequencePlayer; new players
    loop (LoopEnabled 1) over the whole sequence (0 .. 1) at speed 1.

    Playback:
    - The current track of the current sequence becomes a sorted array of engine events in
      ticks once per sequence change, off the audio thread (note-offs before note-ons of the
      same tick). Each block sends the events whose tick falls into the block at the host
      tempo x "PlaybackSpeed" x the controller's global MIDI playback ratio. An event's sample
      is computed from the tick and sample where playback last started (or wrapped, sought or
      changed tempo), never summed block by block, so every block size gives the same samples.
    - Played note-ons get fresh event ids (stored as artificial events); a played note-off
      takes the id of the held note-on of its key (256 held notes at most: a note-on that
      finds no room, or a block already holding its 256 events, is not sent). A note-off
      without a held note-on is not sent; one that finds the block full comes at the start
      of the next block, never lost, so every note sent ends.
    - "LoopEnabled": the position wraps at "LoopEnd" to "LoopStart" (a play started outside the
      loop range starts at "LoopStart"); without it playback stops at the end. At a wrap, a
      stop, a seek and a sequence change every held note gets its note-off.
    - play, stop and record take effect at the next block, at their timestamp (limited to the
      block); playing while playing changes nothing.

    Recording (record states 0 idle, 1 preparing, 2 recording, 3 finishing):
    - record asks the dispatcher (LockFreeDispatcher, message thread) for prepareRecording:
      the current sequence's events, in samples at the player's rate and the host tempo,
      become the record buffer, with room for 3,080 events when fewer than 2,048 are
      allocated; then the audio thread appends what the synth receives (note-ons, note-offs,
      controllers, pitch bends, before the player adds its own), each first given to the
      event-record processors, until the buffer is full (the rest is counted as dropped).
    - stop (or play) with new events posts finishRecording with the position: it closes the
      recorded notes at the position (a note that began after it was held over the loop's
      wrap: it ends with the pass it began in) and writes the buffer into a copy of the
      sequence that then takes the sequence's place, as one undoable step; never on the
      audio thread, and never while a block runs (it waits for a later dispatch: the block
      may still record).

    Sequences are swapped under the write side of the sequence lock; the audio thread only
    tries the read side and skips a block it cannot enter (counted in getNumSkippedBlocks).

    Undo: the player's own undo manager (the default), or the control undo manager after
    setUseGlobalUndoManager (true), or none after setUseGlobalUndoManager (false). Each flush
    and each recording is one step; selecting sequences and tracks is not undoable.

    Module tree: the attributes (but "CurrentPosition") as properties, and a child "MidiFiles"
    with one "MidiFile" per sequence: "FileName" (the pool reference) for a sequence read from
    a file, else "Data" (the sequence as a standard MIDI file, Base64); each with its
    "TimeSignature". Restoring reads the data through the bounded MIDI reader.

    Thread contract: see MidiSequencePlayer. The audio thread owns the playback state (anchor,
    held notes, event index) and reads the playback array under the read side of the sequence
    lock; every value other threads set reaches it through an atomic. After each block it
    publishes its position to the player clock (getPlayerClock) for followers.
*/
class MidiPlayer : public MidiSequencePlayer,
                   public TempoListener
{
public:
    static inline const juce::Identifier typeId { "MidiPlayer" };

    enum RecordState
    {
        Idle = 0,
        Preparing,
        Recording,
        Finishing
    };

    static constexpr int recordBufferSize = 3080;
    static constexpr int recordBufferMinimum = 2048;
    static constexpr float minPlaybackSpeed = 0.01f;
    static constexpr float maxPlaybackSpeed = 16.0f;

    MidiPlayer (MainController* mc, const juce::String& id);
    ~MidiPlayer() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "MIDI Player"; }
    juce::String getDescription() const override { return "A player for MIDI sequences."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;

    /** Values that are not finite are ignored; speed and loop range are limited. */
    void setAttributeDirect (int index, float value) override;

    bool isProcessingWholeBuffer() const override { return true; }
    void processQuorEvent (QuorEvent&) override {}
    void preprocessBuffer (QuorEventBuffer& buffer, int numSamples) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    //==============================================================================
    // MidiSequencePlayer

    QuorMidiSequence::Ptr getCurrentSequence() const override;
    QuorMidiSequence::Ptr getSequenceWithIndex (int oneBasedIndex) const override;
    int getNumSequences() const override;
    void addSequence (QuorMidiSequence::Ptr newSequence, bool select) override;
    juce::Result loadMidiFile (const PoolReference& reference, bool select) override;
    void clearSequences (dispatch::DispatchType notify) override;
    bool resetCurrentSequence() override;
    bool flushEdit (int oneBasedIndex, const juce::Array<QuorEvent>& events, QuorMidiSequence::TimestampFormat format) override;
    bool setTimeSignature (int oneBasedIndex, const QuorMidiSequence::TimeSignature& signature) override;

    bool play (int timestamp) override;
    bool stop (int timestamp) override;
    bool record (int timestamp) override;
    int getPlayState() const override { return playState.load(); }
    double getPlaybackPosition() const override { return currentPosition.load(); }
    double getLastPlayedNoteTick() const override { return lastPlayedNoteTick.load(); }
    void setSyncToMasterClock (bool shouldSync) override;
    void endHeldNotesThrough (MidiProcessorChain& chain) override;

    juce::UndoManager* getUndoManager() const override { return undoManager.load(); }
    void setUseGlobalUndoManager (bool shouldUseGlobal) override;

    void addSequenceListener (SequenceListener* l) override;
    void removeSequenceListener (SequenceListener* l) override;
    void addPlaybackListener (PlaybackListener* l) override;
    void removePlaybackListener (PlaybackListener* l) override;
    void addEventRecordProcessor (EventRecordProcessor* p) override;
    void removeEventRecordProcessor (EventRecordProcessor* p) override;

    //==============================================================================
    // Recording

    int getRecordState() const noexcept { return recordState.load(); }

    /** Dispatcher's thread: fills the record buffer (see the class comment) and starts
        recording; copySequence false starts from an empty buffer. */
    void prepareRecording (bool copySequence);

    /** Dispatcher's thread: closes the recorded notes at the position (0..1 of the sequence)
        and, when recordings are flushed, writes the buffer into the sequence. */
    void finishRecording (double position);

    /** Whether finished recordings replace the sequence's track (on by default). */
    void setFlushRecordingsToSequence (bool shouldFlush) noexcept { flushRecordings.store (shouldFlush); }

    /** The events the last recording gathered (message thread, while no recording runs). */
    const juce::Array<QuorEvent>& getRecordBuffer() const noexcept { return recordBuffer; }

    /** The events the record buffer holds without growing (its allocation never shrinks). */
    int getRecordBufferCapacity() const noexcept { return recordCapacity; }

    //==============================================================================
    // Counters (any thread)

    /** Events not sent or not recorded because a list was full. */
    int getNumDroppedEvents() const noexcept { return numDroppedEvents.load(); }

    /** Blocks the audio thread skipped because a sequence swap held the lock. */
    int getNumSkippedBlocks() const noexcept { return numSkippedBlocks.load(); }

    //==============================================================================
    // TempoListener (the master clock's beats; the start and stop are read per block)
    void onGridChange (int, uint16_t, bool) override {}

private:
    /** What the audio thread plays: the current track as sorted events in ticks. */
    struct PlaybackData : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<PlaybackData>;
        juce::Array<QuorEvent> events;
        juce::Array<double> ticks; // the events' ticks, unrounded
        double lengthInTicks = 0.0;
    };

    struct EditAction;

    // Sequence list (write side: message or scripting thread)
    void replaceSequence (int zeroBasedIndex, QuorMidiSequence::Ptr replacement);
    void selectSequence (int zeroBasedIndex);
    void selectTrack (int oneBasedTrack);
    void rebuildPlaybackData();
    bool performEdit (int zeroBasedIndex, QuorMidiSequence::Ptr edited);
    void sendSequenceUpdate (bool cleared);
    void runOffAudioThread (void (*f) (MidiPlayer&, int), int value);
    bool isAudioThread() const;

    // Transport
    void setPlayState (int newState, int timestamp);
    void notifyPlaybackListeners (int timestamp, int newState);
    void deliverPendingNotification();
    void post (const Dispatchable::Function& f, bool fromBlock);
    void postFinishRecording (double position, bool fromBlock);
    static Dispatchable::Function makeFinishRecordingJob (double position);
    bool startPlaying (int timestamp, bool fromBlock);
    bool stopPlaying (int timestamp, bool fromBlock);
    bool startRecording (int timestamp, bool fromBlock);
    double getSamplesPerTickAtSpeedOne() const;
    double getRecordSamplesPerTick() const;

    // Audio thread
    void applyRequests (QuorEventBuffer& buffer, int numSamples);
    double computeSamplesPerTick() const;
    void followMasterClock();
    void recordIncomingEvents (const QuorEventBuffer& buffer);
    void emitEvents (QuorEventBuffer& buffer, int numSamples);
    void anchorAt (double tick, juce::int64 sample) noexcept;
    juce::int64 sampleOfTick (double tick) const noexcept;
    double tickAtSample (juce::int64 sample) const noexcept;
    int firstEventAtOrAfter (double tick) const noexcept;
    void sendEvent (QuorEventBuffer& buffer, QuorEvent e, double tick, int offset);
    void sendNoteOff (QuorEventBuffer& buffer, const QuorEvent& off);
    void sendOwedNoteOffs (QuorEventBuffer& buffer);
    void releaseHeldNotes (QuorEventBuffer& buffer, int offset);
    void stopPlayback (QuorEventBuffer& buffer, int offset);
    double getLoopStartTick() const noexcept;
    double getLoopEndTick() const noexcept;
    double getLoopEndTick (double lengthInTicks) const noexcept; // any thread: the attributes only

    // Sequences and their lock. The pointers change only under the write side.
    mutable ReadWriteSpinLock sequenceLock;
    juce::ReferenceCountedArray<QuorMidiSequence> sequences;
    std::atomic<int> currentSequenceIndex { -1 };
    PlaybackData::Ptr playbackData;
    int playbackGeneration = 0; // counts the swaps of playbackData
    juce::Array<SharedPoolBase<SharedFileReference<juce::MidiFile>>::ManagedPtr> heldFiles; // message/scripting thread
    juce::CriticalSection editLock; // serialises edits and the undo manager (never the audio thread)

    // Listeners: sequence listeners under listenerLock; playback listeners under their spin
    // lock (the audio thread only tries it); record processors change under the audio lock,
    // which the audio thread holds while it records.
    juce::CriticalSection listenerLock;
    juce::SpinLock playbackListenerLock;
    std::atomic<bool> pendingNotification { false };
    std::atomic<int> pendingNotificationTimestamp { 0 };
    juce::Array<juce::WeakReference<SequenceListener>> sequenceListeners;
    juce::Array<juce::WeakReference<PlaybackListener>> playbackListeners;
    juce::Array<juce::WeakReference<EventRecordProcessor>> recordProcessors;

    std::unique_ptr<juce::UndoManager> ownUndoManager;
    std::atomic<juce::UndoManager*> undoManager { nullptr };

    // Attributes and requests (any thread writes, the audio thread reads)
    std::atomic<float> loopEnabled { 1.0f }, loopStart { 0.0f }, loopEnd { 1.0f }, playbackSpeed { 1.0f };
    std::atomic<int> currentTrack { 1 };
    std::atomic<int> playState { Stop };
    std::atomic<int> recordState { Idle };
    std::atomic<bool> startRequested { false }, stopRequested { false };
    std::atomic<int> requestTimestamp { 0 };
    std::atomic<double> seekRequest { -1.0 };
    std::atomic<double> currentPosition { 0.0 };
    std::atomic<double> lastPlayedNoteTick { -1.0 };
    std::atomic<bool> flushRecordings { true };
    std::atomic<int> numDroppedEvents { 0 };
    std::atomic<int> numSkippedBlocks { 0 };
    std::atomic<int> numNewRecordedEvents { 0 };
    std::atomic<bool> blockInProgress { false }; // the audio thread, while its block reads the state and records

    // Audio thread only
    int playedGeneration = 0;
    bool running = false;
    bool clockWasPlaying = false;
    double anchorTick = 0.0;
    juce::int64 anchorSample = 0;
    juce::int64 blockStartSample = 0;
    double samplesPerTick = 1.0;
    int nextEventIndex = 0;
    UnorderedEventList heldNotes;
    UnorderedEventList owedNoteOffs; // note-offs of sent notes that found their block full
    PlayerClock::Block clockBlock; // this block's pieces, published to the clock at its end
    std::array<uint16_t, 16 * 128> recordNoteIds {};

    // The record buffer: the dispatcher's thread in states 0, 1 and 3, the audio thread in 2.
    juce::Array<QuorEvent> recordBuffer;
    int numPrefilledEvents = 0;
    int recordCapacity = 0; // what ensureStorageAllocated was last asked for
    double recordBpm = 120.0, recordSampleRate = 44100.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiPlayer)
    JUCE_DECLARE_NON_COPYABLE (MidiPlayer)
};

} // namespace quor
