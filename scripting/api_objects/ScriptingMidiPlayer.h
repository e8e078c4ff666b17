#pragma once

#include "core/processors/MidiPlayerBaseType.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/events/PooledUIUpdater.h"
#include "tools/events/SuspendableTimer.h"

#include <memory>

namespace quor
{
class ScriptPanel;
}

namespace quor::ScriptingObjects
{

/** "MidiPlayer": a script's handle on one MIDI player module (or on none: then every method
    does nothing and returns its neutral result). Its 44 methods read and change the player's
    sequences, tracks, time signatures and transport, edit with undo, record, and follow the
    player through callbacks.

    Event lists are arrays of "MessageHolder" objects with timestamps in samples (at the
    player's sample rate and the host tempo) or, after setUseTimestampInTicks (true), in
    ticks (960 per quarter note). Sequence indexes are one-based; -1 is the current sequence.
    Track indexes (setTrack, saveAsMidiFile) are one-based as well.

    Misuse is passed to the object's error report (the debug log) with the method's neutral
    result: "Input is not an array", "Illegal item in message list: ...", "Can't find sequence
    with one based index ...", "Can't parse file name", "You need to pass in an inline
    function", "This callable object is not realtime safe!" (the function is still used),
    "Can't find metronome FX with ID ..." (no metronome effect, a PlayerClockFollower, has the id
    or is the referenced module; a found one is connected to the player and clicks on its
    quarter notes), "Invalid panel", "Undo is deactivated" and "You have to enable the master clock before using this
    method".

    Threads: the methods run on the thread of the calling script; the player takes its own
    locks. The sequence callback is posted to the script thread pool; the playback callback
    runs on the thread that changed the play state (synchronous) or is posted from the
    interface's pooled timer; the record callback runs on the thread that records (the audio
    thread). The repaint timer runs on the message thread.
*/
class ScriptedMidiPlayer : public ConstScriptingObject,
                           public MidiPlayerBaseType,
                           public SuspendableTimer
{
public:
    /** Tells the script function about play-state changes, at once on the reporting thread
        (synchronous) or, remembering the last change, from the pooled interface timer.

        Threads: playbackChanged on the reporting thread, timerCallback on the message thread;
        the argument slots are written and read without a lock (a change arriving while the
        timer posts may be delivered with the next change's values). */
    class PlaybackUpdater : public PooledUIUpdater::SimpleTimer,
                            public MidiSequencePlayer::PlaybackListener
    {
    public:
        PlaybackUpdater (ScriptedMidiPlayer& owner, const juce::var& function, bool synchronous);
        ~PlaybackUpdater() override;

        void playbackChanged (int timestamp, int newPlayState) override;
        void timerCallback() override;

        bool isSynchronous() const noexcept { return synchronous; }

    private:
        ScriptedMidiPlayer& parent;
        WeakCallbackHolder callback;
        juce::var args[2];
        const bool synchronous;
        std::atomic<bool> pending { false };
    };

    /** Lets a script function edit every event before the player records it: the event goes
        into a message holder, the function runs synchronously with it, and whatever it changed
        is recorded. Runs on the recording thread. */
    class ScriptEventRecordProcessor : public MidiSequencePlayer::EventRecordProcessor
    {
    public:
        ScriptEventRecordProcessor (ScriptedMidiPlayer& owner, const juce::var& function);
        ~ScriptEventRecordProcessor() override;

        void processRecordEvent (QuorEvent& e) override;

    private:
        ScriptedMidiPlayer& parent;
        juce::WeakReference<Processor> player;
        WeakCallbackHolder callback;
        juce::var holder; // a ScriptingMessageHolder
    };

    ScriptedMidiPlayer (ProcessorWithScriptingContent* owner, MidiSequencePlayer* player);
    ~ScriptedMidiPlayer() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("MidiPlayer"); return id; }
    bool targetWasDeleted() const override { return getPlayer() == nullptr; }
    bool targetExists() const override { return getPlayer() != nullptr; }

    // MidiPlayerBaseType
    void sequenceLoaded (QuorMidiSequence::Ptr newSequence) override;
    void sequencesCleared() override;

    // SuspendableTimer: repaints the connected panel.
    void timerCallback() override;

    //==============================================================================
    // Script methods

    double getPlaybackPosition();
    void setPlaybackPosition (float newPosition);
    juce::var getNoteRectangleList (juce::var targetBounds);
    void connectToPanel (juce::var panel);
    void setRepaintOnPositionChange (bool shouldRepaintPanel);
    juce::var getEventList();
    juce::var getEventListFromSequence (int sequenceIndexOneBased);
    void flushMessageList (juce::var messageList);
    void flushMessageListToSequence (juce::var messageList, int sequenceIndexOneBased);
    void reset();
    void undo();
    void redo();
    bool play (int timestamp);
    juce::var convertEventListToNoteRectangles (juce::var eventList, juce::var targetBounds);
    bool stop (int timestamp);
    bool record (int timestamp);
    bool setFile (juce::var fileName, bool clearExistingSequences, bool selectNewSequence);
    bool saveAsMidiFile (juce::var file, int trackIndex);
    juce::var getMidiFileList();
    void setTrack (int trackIndex);
    void setSequence (int sequenceIndex);
    bool isEmpty();
    void create (int nominator, int denominator, int barLength);
    int getNumTracks();
    int getNumSequences();
    int getPlayState();
    juce::var getTimeSignature();
    bool setTimeSignature (juce::var timeSignatureObject);
    juce::var getTimeSignatureFromSequence (int index);
    bool setTimeSignatureToSequence (int index, juce::var timeSignatureObject);
    void setSyncToMasterClock (bool shouldSyncToMasterClock);
    void setUseTimestampInTicks (bool shouldUseTicksAsTimestamps) { useTicks = shouldUseTicksAsTimestamps; }
    int getTicksPerQuarter() { return QuorMidiSequence::ticksPerQuarter; }
    juce::var getLastPlayedNotePosition();
    void setAutomationHandlerConsumesControllerEvents (bool shouldBeEnabled);
    void setSequenceCallback (juce::var updateFunction);
    juce::var asMidiProcessor();
    void setGlobalPlaybackRatio (double globalRatio);
    void setPlaybackCallback (juce::var playbackCallback, juce::var synchronous);
    void setRecordEventCallback (juce::var recordEventCallback);
    void setUseGlobalUndoManager (bool shouldUseGlobalUndoManager);
    void connectToMetronome (juce::var metronome);
    bool isSequenceEmpty (int indexOneBased);
    void clearAllSequences();

    /** Whether a playback updater exists, and whether it calls synchronously. */
    const PlaybackUpdater* getPlaybackUpdater() const noexcept { return playbackUpdater.get(); }

private:
    bool sequenceValid() const;
    void stepUndoHistory (bool forwards);
    QuorMidiSequence::TimestampFormat getFormat() const noexcept;
    juce::var eventListToVar (const juce::Array<QuorEvent>& events);

    /** The events of a script list; false (with the report) when it is not one. */
    bool readEventList (const juce::var& list, juce::Array<QuorEvent>& events);

    juce::var timeSignatureOf (const QuorMidiSequence::Ptr& sequence) const;
    bool applyTimeSignature (int index, const juce::var& object);
    void postSequenceCallback();

    juce::WeakReference<ScriptComponent> connectedPanel;
    bool repaintOnPositionChange = false;
    bool useTicks = false;
    std::unique_ptr<WeakCallbackHolder> sequenceCallback;
    std::unique_ptr<PlaybackUpdater> playbackUpdater;
    std::unique_ptr<ScriptEventRecordProcessor> recordProcessor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptedMidiPlayer)
};

} // namespace quor::ScriptingObjects
