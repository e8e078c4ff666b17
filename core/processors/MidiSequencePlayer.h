#pragma once

#include "compression/pools/PoolReference.h"
#include "core/processors/MidiProcessor.h"
#include "core/processors/PlayerClock.h"
#include "tools/midi/QuorMidiSequence.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace quor
{

class MidiProcessorChain;

/** A MIDI processor that plays, records and edits MIDI sequences: everything the interface
    views of a player (the MIDI overlays) and the script "MidiPlayer" object use of it. The
    player module itself (quor::MidiPlayer, type id "MidiPlayer") lives in the modules area and
    implements this class; the views and the scripting layer sit beside or below that area and
    reach the player only through here. A processor is a MIDI player exactly when it is one of
    these.

    Sequence indexes are one-based (1 is the first sequence); -1 names the current sequence.
    Attributes (by index): 0 "CurrentPosition" (0..1 of the sequence), 1 "CurrentSequence"
    (one-based, 0 with none), 2 "CurrentTrack" (one-based), 3 "LoopEnabled", 4 "LoopStart" and
    5 "LoopEnd" (0..1 of the sequence), 6 "PlaybackSpeed" (0.01..16).

    Thread contract (each implementation keeps it):
    - Sequence reads (getCurrentSequence, getSequenceWithIndex, getNumSequences) from any
      thread but the audio thread; the sequences they hand out are never changed afterwards
      (an edit replaces the sequence with a changed copy).
    - Sequence changes (add, load, clear, flush, time signature, undo) on the message or the
      scripting thread; sequence listeners are told on the message thread.
    - play, stop and record from any thread, the audio thread included (script MIDI
      callbacks); they allocate nothing and take effect at the next audio block. Playback
      listeners are told on the thread that changed the play state.
    - Listener and record-processor lists change on any thread but the audio thread.
*/
class MidiSequencePlayer : public MidiProcessor
{
public:
    enum SpecialParameters
    {
        CurrentPosition = 0,
        CurrentSequence,
        CurrentTrack,
        LoopEnabled,
        LoopStart,
        LoopEnd,
        PlaybackSpeed,
        numSpecialParameters
    };

    enum PlayState
    {
        Stop = 0,
        Play,
        Record
    };

    /** Hears which sequence the player shows: a new current sequence (selected, loaded,
        edited or undone) and the removal of all sequences. Message thread. */
    class SequenceListener
    {
    public:
        virtual ~SequenceListener();

        /** The player's current sequence is now this one (possibly null). */
        virtual void sequenceLoaded (QuorMidiSequence::Ptr newSequence) = 0;
        virtual void sequencesCleared() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (SequenceListener)
    };

    /** Hears play-state changes, with the block timestamp of the change, on the thread that
        made it (the audio thread included: a listener must be real-time safe or defer). */
    class PlaybackListener
    {
    public:
        virtual ~PlaybackListener();
        virtual void playbackChanged (int timestamp, int newPlayState) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (PlaybackListener)
    };

    /** Sees (and may change) every event before the player records it, on the audio thread. */
    class EventRecordProcessor
    {
    public:
        virtual ~EventRecordProcessor();
        virtual void processRecordEvent (QuorEvent& e) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (EventRecordProcessor)
    };

    MidiSequencePlayer (MainController* mc, const juce::String& id) : MidiProcessor (mc, id) {}

    /** Detaches the clock: a follower still holding it reads nothing playing from then on. */
    ~MidiSequencePlayer() override;

    //==============================================================================
    // Sequences

    virtual QuorMidiSequence::Ptr getCurrentSequence() const = 0;

    /** The sequence at the one-based index, the current one for -1, else null. */
    virtual QuorMidiSequence::Ptr getSequenceWithIndex (int oneBasedIndex) const = 0;
    virtual int getNumSequences() const = 0;

    /** Appends the sequence (ignored when null); with select it becomes the current one. */
    virtual void addSequence (QuorMidiSequence::Ptr newSequence, bool select) = 0;

    /** Reads the MIDI file of the reference from the engine's MIDI-file pool and adds it as a
        sequence (see addSequence); a failure leaves the sequences as they were. */
    virtual juce::Result loadMidiFile (const PoolReference& reference, bool select) = 0;

    /** Removes every sequence (the player's own undo history first) and stops. */
    virtual void clearSequences (dispatch::DispatchType notify) = 0;

    /** Reads the current sequence again from the file it came from; false when it has none. */
    virtual bool resetCurrentSequence() = 0;

    /** Replaces the current track of the sequence at the index with the events (timestamps in
        the given format, samples at the player's rate and the host tempo), as one undoable
        step; false when there is no sequence there. */
    virtual bool flushEdit (int oneBasedIndex, const juce::Array<QuorEvent>& events, QuorMidiSequence::TimestampFormat format) = 0;

    /** Gives the sequence at the index the time signature; false when there is none. */
    virtual bool setTimeSignature (int oneBasedIndex, const QuorMidiSequence::TimeSignature& signature) = 0;

    //==============================================================================
    // Transport

    /** Each false without a current sequence. timestamp: the sample offset in the next block. */
    virtual bool play (int timestamp) = 0;
    virtual bool stop (int timestamp) = 0;
    virtual bool record (int timestamp) = 0;

    virtual int getPlayState() const = 0;

    /** Where playback is, 0..1 of the current sequence. */
    virtual double getPlaybackPosition() const = 0;

    /** The tick of the last note-on that playback sent, -1 before any. */
    virtual double getLastPlayedNoteTick() const = 0;

    /** Starts and stops with the engine's master clock (and registers for its beats). */
    virtual void setSyncToMasterClock (bool shouldSync) = 0;

    /** The MIDI chain that lets the player go (removes it, or is cleared) calls this with the
        audio thread kept out by the tree locks: the notes the player started and holds end in
        the chain's next block, so none goes on sounding without the player that would end it. */
    virtual void endHeldNotesThrough (MidiProcessorChain& chain) = 0;
    bool isSyncedToMasterClock() const noexcept { return syncToMasterClock.load(); }

    /** A record request that waits for the master clock to start. */
    void setRecordPending (bool shouldBePending) noexcept { recordPending.store (shouldBePending); }
    bool isRecordPending() const noexcept { return recordPending.load(); }

    /** Whether the MIDI automation consumes the controller events of the player's files. */
    void setConsumeControllerEvents (bool shouldConsume) noexcept { consumeControllers.store (shouldConsume); }
    bool isConsumingControllerEvents() const noexcept { return consumeControllers.load(); }

    /** The player's position of its last block, for followers (a metronome); see
        PlayerClock. The implementation publishes it on the audio thread. */
    PlayerClock::Ptr getPlayerClock() const noexcept { return clock; }

    //==============================================================================
    // Undo

    /** The player's own undo manager, the controller's control undo manager, or null. */
    virtual juce::UndoManager* getUndoManager() const = 0;

    /** true: the control undo manager; false: none. Either way the own one is deleted. */
    virtual void setUseGlobalUndoManager (bool shouldUseGlobal) = 0;

    //==============================================================================
    // Listeners (each added once; dead ones are skipped)

    virtual void addSequenceListener (SequenceListener* l) = 0;
    virtual void removeSequenceListener (SequenceListener* l) = 0;
    virtual void addPlaybackListener (PlaybackListener* l) = 0;
    virtual void removePlaybackListener (PlaybackListener* l) = 0;
    virtual void addEventRecordProcessor (EventRecordProcessor* p) = 0;
    virtual void removeEventRecordProcessor (EventRecordProcessor* p) = 0;

protected:
    std::atomic<bool> syncToMasterClock { false };
    const PlayerClock::Ptr clock { new PlayerClock() }; // made with the player, never replaced

private:
    std::atomic<bool> recordPending { false };
    std::atomic<bool> consumeControllers { false };
};

} // namespace quor
