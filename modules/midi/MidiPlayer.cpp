/*
 * Plays and records MIDI sequences in step with the audio blocks. Edits clone a sequence and swap
 * the clone in under the sequence lock; rebuildPlaybackData then flattens the current one into
 * sorted arrays for the audio thread. Transport calls leave requests in atomics, which
 * preprocessBuffer applies at the start of a block before it records incoming events and sends its
 * own. A take goes from Idle through Preparing, Recording and Finishing: the first and last steps
 * are jobs for the message thread, and the audio thread writes to the record buffer only while the
 * state is Recording.
 */
#include "modules/midi/MidiPlayer.h"
#include "tools/text/ParserTextCheck.h"

#include "compression/pools/PoolCollection.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "core/processors/MidiProcessorChain.h"
#include "tools/text/BoundedBase64.h"

#include <cmath>

namespace quor
{

namespace
{
const juce::Identifier midiFilesId ("MidiFiles"), midiFileId ("MidiFile"), fileNameId ("FileName"), dataId ("Data");

// Absorbs floating-point noise in both directions of the clock arithmetic. A product of
// 480.0000001 samples would otherwise round up to 481, and a search for tick 480 could miss an
// event stored at exactly that tick.
constexpr double tickEpsilon = 1.0e-6;

/** Note-offs before note-ons at the same tick, otherwise by tick (the track's order kept). */
bool playsBefore (const QuorMidiSequence::TimedEvent& a, const QuorMidiSequence::TimedEvent& b) noexcept
{
    if (a.tick != b.tick)
        return a.tick < b.tick;

    // A key released and struck again at tick 960 must be released first. Equal events compare
    // false both ways, as the stable sort requires, so the track's own order decides between them.
    return a.event.isNoteOff() && ! b.event.isNoteOff();
}

// One number for each channel and key, from 0 to 2047: channel 2, note 60 gives 1 * 128 + 60 =
// 188. The masks keep the result in range for odd input too; channel 0 lands on the same slots as
// channel 16.
int keyIndex (const QuorEvent& e) noexcept { return ((e.getChannel() - 1) & 15) * 128 + (e.getNoteNumber() & 127); }
} // namespace

//==============================================================================
struct MidiPlayer::EditAction : public juce::UndoableAction
{
    EditAction (MidiPlayer& p, int i, QuorMidiSequence::Ptr b, QuorMidiSequence::Ptr a)
        : player (&p), index (i), before (std::move (b)), after (std::move (a)) {}

    bool perform() override { return swapTo (after); }
    bool undo() override { return swapTo (before); }

    // Undo and redo are the same operation with a different sequence. The player is held weakly
    // because a shared undo manager can outlive it; with the player gone or the index out of range
    // nothing changes and false is returned.
    bool swapTo (const QuorMidiSequence::Ptr& s)
    {
        auto* p = player.get();

        if (p == nullptr || ! juce::isPositiveAndBelow (index, p->getNumSequences()))
            return false;

        p->replaceSequence (index, s);
        return true;
    }

    juce::WeakReference<MidiPlayer> player;
    const int index;
    // Whole sequences held by reference, not differences, so an undo only swaps a pointer and
    // rebuilds the playback data.
    QuorMidiSequence::Ptr before, after;
};

//==============================================================================
MidiPlayer::MidiPlayer (MainController* mc, const juce::String& id)
    : MidiSequencePlayer (mc, id)
{
    // The names stand in the order of the attribute indices; saving and loading fetch
    // parameterNames by index, so a new name must go where its index says.
    for (auto* name : { "CurrentPosition", "CurrentSequence", "CurrentTrack", "LoopEnabled", "LoopStart", "LoopEnd", "PlaybackSpeed" })
        parameterNames.add (name);

    updateParameterSlots();

    ownUndoManager = std::make_unique<juce::UndoManager>();
    // Edits use this raw pointer, which refers to the player's own manager, to the controller's or
    // to nothing. ownUndoManager only owns the object, so both must change together.
    undoManager.store (ownUndoManager.get());

    // The dispatcher's jobs hold the player weakly: the weak-reference master is made here,
    // so that a job posted from the audio thread allocates nothing.
    const juce::WeakReference<Dispatchable> makeMaster (this);
    juce::ignoreUnused (makeMaster);
}

MidiPlayer::~MidiPlayer()
{
    // Comes first, while the members that queued jobs work on still exist.
    Dispatchable::BoundWork::revoke (*this);

    if (syncToMasterClock.load())
        if (auto* mc = getMainController())
            mc->removeMusicalUpdateListener (this);

    if (ownUndoManager != nullptr)
        ownUndoManager->clearUndoHistory();

    // Turns the weak references to the player null before its members go, so an EditAction left in
    // a shared history finds no player.
    masterReference.clear();
}

//==============================================================================
float MidiPlayer::getAttribute (int index) const
{
    switch (index)
    {
        case CurrentPosition: return (float) currentPosition.load();
        // The index is kept from zero with -1 for none, the attribute counts from one, so 0 means
        // that no sequence is selected.
        case CurrentSequence: return (float) (currentSequenceIndex.load() + 1);
        case CurrentTrack:    return (float) currentTrack.load();
        case LoopEnabled:     return loopEnabled.load();
        case LoopStart:       return loopStart.load();
        case LoopEnd:         return loopEnd.load();
        case PlaybackSpeed:   return playbackSpeed.load();
        default:              return 0.0f;
    }
}

float MidiPlayer::getDefaultValue (int index) const
{
    switch (index)
    {
        case CurrentPosition: return 0.0f;
        case LoopStart:       return 0.0f;
        case CurrentSequence:
        case CurrentTrack:
        case LoopEnabled:
        case LoopEnd:
        case PlaybackSpeed:   return 1.0f;
        default:              return 0.0f;
    }
}

void MidiPlayer::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    switch (index)
    {
        case CurrentPosition:
        {
            const auto p = (double) juce::jlimit (0.0f, 1.0f, value);
            currentPosition.store (p);
            // Two stores for two readers: a stopped player starts from currentPosition later, a
            // running one has to be moved and takes the request in its next block. A negative
            // request means there is none, so a seek to 0 is still a real one.
            seekRequest.store (p);
            break;
        }

        case CurrentSequence:
            // Limited before the cast, since a float beyond the int range has no defined
            // conversion. Selecting takes the write lock and allocates, so on the audio thread it
            // is handed on; the attribute's 3 becomes index 2.
            runOffAudioThread ([] (MidiPlayer& p, int v) { p.selectSequence (v - 1); }, (int) juce::jlimit (-1.0e6f, 1.0e6f, value));
            break;

        case CurrentTrack:
            runOffAudioThread ([] (MidiPlayer& p, int v) { p.selectTrack (v); }, (int) juce::jlimit (-1.0e6f, 1.0e6f, value));
            break;

        case LoopEnabled:   loopEnabled.store (value > 0.5f ? 1.0f : 0.0f); break;
        case LoopStart:     loopStart.store (juce::jlimit (0.0f, 1.0f, value)); break;
        case LoopEnd:       loopEnd.store (juce::jlimit (0.0f, 1.0f, value)); break;
        // computeSamplesPerTick divides by the speed, so the lower bound is what keeps that
        // division sound.
        case PlaybackSpeed: playbackSpeed.store (juce::jlimit (minPlaybackSpeed, maxPlaybackSpeed, value)); break;
        default:            break;
    }
}

void MidiPlayer::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MidiSequencePlayer::prepareToPlay (sampleRate, samplesPerBlock);
}

bool MidiPlayer::isAudioThread() const
{
    auto* mc = getMainController();
    return mc != nullptr && mc->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread;
}

// Runs the function at once unless the caller is the audio thread. It has to be a plain function
// pointer, so callers pass lambdas without captures and hand their one number over as the value.
void MidiPlayer::runOffAudioThread (void (*f) (MidiPlayer&, int), int value)
{
    auto* mc = getMainController();

    if (mc == nullptr || ! isAudioThread())
    {
        f (*this, value);
        return;
    }

    // A function pointer and an int fit into the function object without an allocation.
    mc->getLockFreeDispatcher().runOnMessageThread (this, [f, value] (Dispatchable* d)
    {
        f (*static_cast<MidiPlayer*> (d), value);
        return Dispatchable::OK;
    });
}

//==============================================================================
// Sequences

QuorMidiSequence::Ptr MidiPlayer::getCurrentSequence() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (sequenceLock);
    // An index of -1 is out of range and gives null. The returned reference keeps the sequence
    // alive after the lock is gone, even if another thread replaces it.
    return sequences[currentSequenceIndex.load()];
}

QuorMidiSequence::Ptr MidiPlayer::getSequenceWithIndex (int oneBasedIndex) const
{
    // Only -1 means the current sequence. 0 and numbers past the end give null, which callers rely
    // on as their range check.
    if (oneBasedIndex == -1)
        return getCurrentSequence();

    const ReadWriteSpinLock::ScopedReadLock sl (sequenceLock);
    return sequences[oneBasedIndex - 1];
}

int MidiPlayer::getNumSequences() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (sequenceLock);
    return sequences.size();
}

void MidiPlayer::addSequence (QuorMidiSequence::Ptr newSequence, bool select)
{
    if (newSequence == nullptr)
        return;

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (sequenceLock);
        sequences.add (newSequence);

        // The first sequence becomes current even when select is false, so a filled player has a
        // current sequence. Later unselected ones leave the playback untouched.
        if (! select && currentSequenceIndex.load() >= 0)
            return;

        currentSequenceIndex.store (sequences.size() - 1);
    }

    // Runs after the lock's scope has ended, because rebuildPlaybackData takes the same lock
    // itself, first for reading and then for writing.
    rebuildPlaybackData();
    sendSequenceUpdate (false);
}

void MidiPlayer::selectSequence (int zeroBasedIndex)
{
    {
        const ReadWriteSpinLock::ScopedWriteLock sl (sequenceLock);

        // Choosing the current sequence again does nothing, so held notes are not cut by a
        // needless rebuild.
        if (! juce::isPositiveAndBelow (zeroBasedIndex, sequences.size()) || zeroBasedIndex == currentSequenceIndex.load())
            return;

        currentSequenceIndex.store (zeroBasedIndex);
    }

    rebuildPlaybackData();
    sendSequenceUpdate (false);
}

void MidiPlayer::selectTrack (int oneBasedTrack)
{
    auto current = getCurrentSequence();

    if (current == nullptr || ! juce::isPositiveAndBelow (oneBasedTrack - 1, current->getNumTracks())
        || current->getCurrentTrackIndex() == oneBasedTrack - 1)
        return;

    // The current sequence may be in use by other threads or by an undo step, so the track is
    // changed on a clone. The clone goes straight to replaceSequence and leaves no undo step.
    auto changed = current->clone();
    changed->setCurrentTrackIndex (oneBasedTrack - 1);
    replaceSequence (currentSequenceIndex.load(), changed);
}

void MidiPlayer::replaceSequence (int zeroBasedIndex, QuorMidiSequence::Ptr replacement)
{
    QuorMidiSequence::Ptr old; // released after the lock

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (sequenceLock);

        if (! juce::isPositiveAndBelow (zeroBasedIndex, sequences.size()) || replacement == nullptr)
            return;

        old = sequences[zeroBasedIndex];
        sequences.set (zeroBasedIndex, replacement);
    }

    // Only the current sequence has playback data; replacing another one neither disturbs the
    // playback nor calls the listeners.
    if (zeroBasedIndex == currentSequenceIndex.load())
    {
        rebuildPlaybackData();
        sendSequenceUpdate (false);
    }
}

void MidiPlayer::rebuildPlaybackData()
{
    auto sequence = getCurrentSequence();
    PlaybackData::Ptr data;

    if (sequence != nullptr)
    {
        // Always a fresh object, as the audio thread may still be reading the old one. Events and
        // ticks are parallel arrays: entry i of one belongs to entry i of the other, and the ticks
        // must ascend for firstEventAtOrAfter to search them.
        data = new PlaybackData();
        auto timed = sequence->getTimedEvents();
        std::stable_sort (timed.begin(), timed.end(), playsBefore);
        data->events.ensureStorageAllocated (timed.size());
        data->ticks.ensureStorageAllocated (timed.size());

        for (const auto& t : timed)
        {
            data->events.add (t.event);
            data->ticks.add (t.tick);
        }

        data->lengthInTicks = (double) sequence->getLengthInTicks();
        currentTrack.store (sequence->getCurrentTrackIndex() + 1);
    }

    PlaybackData::Ptr old; // released after the lock, never on the audio thread

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (sequenceLock);
        old = playbackData;
        playbackData = data;
        // Raised under the same write lock as the pointer swap, so a block holding the read lock
        // sees the new data and the new number together and knows to drop its held notes.
        ++playbackGeneration;
    }
}

juce::Result MidiPlayer::loadMidiFile (const PoolReference& reference, bool select)
{
    auto* mc = getMainController();
    auto* pools = mc != nullptr ? mc->getResourcePools() : nullptr;

    if (pools == nullptr)
        return juce::Result::fail ("No MIDI file pool: " + reference.getReferenceString() + " wasn't loaded.");

    auto& pool = pools->getMidiFilePool();
    auto entry = pool.loadFromReference (reference, LoadStrong);

    // The pool keeps what it read, a file it refused too (as one without tracks): a file
    // mended since then is read again, not refused from that memory.
    if (entry.getData() != nullptr && entry.getData()->getContent().getNumTracks() == 0)
        entry = pool.loadFromReference (reference, ReloadStrong);

    auto* file = entry.getData();

    if (file == nullptr)
        return juce::Result::fail (reference.getReferenceString() + " " + reference.describeUnread());

    if (file->getContent().getNumTracks() == 0)
        return juce::Result::fail (reference.getReferenceString() + ": the MIDI file holds no tracks.");

    QuorMidiSequence::Ptr sequence (new QuorMidiSequence());
    sequence->loadFrom (file->getContent());
    // The reference marks the sequence as coming from a file: saveToValueTree then writes the name
    // instead of the bytes, and resetCurrentSequence can read the file again.
    sequence->setReferenceText (entry.getRef().getReferenceString());
    heldFiles.add (entry);
    addSequence (sequence, select);
    return juce::Result::ok();
}

void MidiPlayer::clearSequences (dispatch::DispatchType notify)
{
    // Has to come before the index becomes -1, because stopPlaying does nothing without a current
    // sequence and the held notes would get no stop request.
    stop (0);

    {
        const juce::ScopedLock sl (editLock);

        // The steps address sequences by index. Kept past this point, an undo could put an old
        // sequence into a slot that holds a different one by then.
        if (ownUndoManager != nullptr && undoManager.load() == ownUndoManager.get())
            ownUndoManager->clearUndoHistory();
    }

    // Takes the whole list over by a swap, so the sequences are released after the lock and not
    // while a block is trying to get it.
    juce::ReferenceCountedArray<QuorMidiSequence> old;

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (sequenceLock);
        old.swapWith (sequences);
        currentSequenceIndex.store (-1);
    }

    heldFiles.clear();
    // With no current sequence this publishes null playback data, on which the audio thread stops.
    rebuildPlaybackData();

    if (notify != dispatch::DispatchType::dontDispatch)
        sendSequenceUpdate (true);
}

bool MidiPlayer::resetCurrentSequence()
{
    auto current = getCurrentSequence();
    auto* mc = getMainController();
    auto* pools = mc != nullptr ? mc->getResourcePools() : nullptr;

    // A sequence stored as bytes has no file to go back to. In this and the later failure case the
    // current sequence stays as it is.
    if (current == nullptr || current->getReferenceText().isEmpty() || pools == nullptr)
        return false;

    const PoolReference ref (mc->getResourcePoolHost(), current->getReferenceText(), FileHandlerBase::MidiFiles);
    auto entry = pools->getMidiFilePool().loadFromReference (ref, ReloadStrong);

    if (entry.getData() == nullptr || entry.getData()->getContent().getNumTracks() == 0)
        return false;

    QuorMidiSequence::Ptr reloaded (new QuorMidiSequence());
    reloaded->loadFrom (entry.getData()->getContent());
    reloaded->setReferenceText (current->getReferenceText());
    // The chosen track survives the reload; edits made since loading do not, and no undo step is
    // recorded.
    reloaded->setCurrentTrackIndex (current->getCurrentTrackIndex());
    replaceSequence (currentSequenceIndex.load(), reloaded);
    return true;
}

bool MidiPlayer::flushEdit (int oneBasedIndex, const juce::Array<QuorEvent>& events, QuorMidiSequence::TimestampFormat format)
{
    const int index = oneBasedIndex == -1 ? currentSequenceIndex.load() : oneBasedIndex - 1;
    // Without a current sequence index is -1, so this asks for number 0 and gets null. It never
    // passes the special -1 on by accident.
    auto sequence = getSequenceWithIndex (index + 1);

    if (sequence == nullptr)
        return false;

    auto edited = sequence->clone();
    auto* mc = getMainController();
    QuorMidiSequence::loadFromEventList (edited, events, mc != nullptr ? mc->getBpm() : 120.0, getSampleRate(), format);
    return performEdit (index, edited);
}

bool MidiPlayer::performEdit (int zeroBasedIndex, QuorMidiSequence::Ptr edited)
{
    // Keeps setUseGlobalUndoManager from destroying the player's own manager between the load of
    // the pointer and its use.
    const juce::ScopedLock sl (editLock);
    auto before = getSequenceWithIndex (zeroBasedIndex + 1);

    if (before == nullptr)
        return false;

    if (auto* um = undoManager.load())
    {
        // Gives each edit a transaction of its own, so one undo takes back one edit. The manager
        // owns the action and performs it at once, which is what swaps the edited sequence in.
        um->beginNewTransaction();
        return um->perform (new EditAction (*this, zeroBasedIndex, before, edited));
    }

    replaceSequence (zeroBasedIndex, edited);
    return true;
}

bool MidiPlayer::setTimeSignature (int oneBasedIndex, const QuorMidiSequence::TimeSignature& signature)
{
    const int index = oneBasedIndex == -1 ? currentSequenceIndex.load() : oneBasedIndex - 1;
    auto sequence = getSequenceWithIndex (index + 1);

    if (sequence == nullptr)
        return false;

    auto changed = sequence->clone();
    changed->setTimeSignature (signature);
    // Bypasses performEdit: a change of time signature cannot be undone.
    replaceSequence (index, changed);
    return true;
}

void MidiPlayer::sendSequenceUpdate (bool cleared)
{
    auto* mc = getMainController();

    auto deliver = [cleared] (Dispatchable* d)
    {
        auto& p = *static_cast<MidiPlayer*> (d);
        juce::Array<juce::WeakReference<SequenceListener>> listeners;

        {
            const juce::ScopedLock sl (p.listenerLock);
            // Copied so that the callbacks run without the lock; a listener may then add or remove
            // itself. The references are weak, and a listener deleted in the meantime is skipped
            // below.
            listeners = p.sequenceListeners;
        }

        // Read when the job runs, not when it was posted. After two quick changes both calls can
        // report the later sequence.
        auto current = p.getCurrentSequence();

        for (auto& l : listeners)
        {
            if (auto* listener = l.get())
            {
                if (cleared)
                    listener->sequencesCleared();
                else
                    listener->sequenceLoaded (current);
            }
        }

        return Dispatchable::OK;
    };

    if (mc == nullptr)
        deliver (this);
    else
        mc->getLockFreeDispatcher().runOnMessageThread (this, deliver);
}

//==============================================================================
// Transport

double MidiPlayer::getSamplesPerTickAtSpeedOne() const
{
    auto* mc = getMainController();
    const auto rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const auto bpm = mc != nullptr && mc->getBpm() > 0.0 ? mc->getBpm() : 120.0;
    // At 48000 Hz and 120 bpm a quarter note lasts 24000 samples; if it had 960 ticks, a tick
    // would last 25 samples.
    return rate * 60.0 / (bpm * QuorMidiSequence::ticksPerQuarter);
}

double MidiPlayer::getRecordSamplesPerTick() const
{
    // Uses the rate and tempo noted by prepareRecording, so a tempo change during a take cannot
    // give its early and late events different scales.
    return recordSampleRate * 60.0 / (recordBpm * QuorMidiSequence::ticksPerQuarter);
}

void MidiPlayer::setPlayState (int newState, int timestamp)
{
    playState.store (newState);

    if (isAudioThread())
    {
        // Never waits: a listener list that is being changed right now hears it next block.
        const juce::SpinLock::ScopedTryLockType sl (playbackListenerLock);

        if (! sl.isLocked())
        {
            // The timestamp is stored before the flag, since the flag is what makes the audio
            // thread read it.
            pendingNotificationTimestamp.store (timestamp);
            pendingNotification.store (true);
            return;
        }

        notifyPlaybackListeners (timestamp, newState);
        return;
    }

    const juce::SpinLock::ScopedLockType sl (playbackListenerLock);
    notifyPlaybackListeners (timestamp, newState);
}

void MidiPlayer::notifyPlaybackListeners (int timestamp, int newState)
{
    for (auto& l : playbackListeners)
        if (auto* listener = l.get())
            listener->playbackChanged (timestamp, newState);
}

void MidiPlayer::deliverPendingNotification()
{
    if (! pendingNotification.load())
        return;

    const juce::SpinLock::ScopedTryLockType sl (playbackListenerLock);

    // The flag is taken only once the lock is held, so a failed try leaves the notification for a
    // later block. The state sent is the latest one: a start and a stop that were both missed
    // arrive as a single stop.
    if (sl.isLocked() && pendingNotification.exchange (false))
        notifyPlaybackListeners (pendingNotificationTimestamp.load(), playState.load());
}

void MidiPlayer::post (const Dispatchable::Function& f, bool fromBlock)
{
    // Needs a controller; both callers return before this point when there is none.
    auto& dispatcher = getMainController()->getLockFreeDispatcher();

    // Inside a block the sequence lock's read side is held: the work must not run now, even
    // when the block runs on the message thread (an offline render, a test).
    if (fromBlock)
        dispatcher.queueForMessageThread (this, f);
    else
        dispatcher.runOnMessageThread (this, f);
}

void MidiPlayer::postFinishRecording (double position, bool fromBlock)
{
    auto* mc = getMainController();

    if (recordState.load() == Preparing)
    {
        // prepareRecording has not run yet; it sees the play state and gives up.
        return;
    }

    if (recordState.load() != Recording)
        return;

    // A take without events ends here, so it neither changes the sequence nor adds an empty undo
    // step.
    if (numNewRecordedEvents.load() == 0 || mc == nullptr)
    {
        recordState.store (Idle);
        return;
    }

    // Set before the job is posted: finishRecording may run right away and only works in this
    // state. It also keeps later blocks from adding to the buffer.
    recordState.store (Finishing);
    post (makeFinishRecordingJob (position), fromBlock);
}

Dispatchable::Function MidiPlayer::makeFinishRecordingJob (double position)
{
    // The position travels with the job because currentPosition is back at 0 soon after a stop. A
    // job that comes too early is queued again with the same value.
    return [position] (Dispatchable* d)
    {
        static_cast<MidiPlayer*> (d)->finishRecording (position);
        return Dispatchable::OK;
    };
}

bool MidiPlayer::play (int timestamp) { return startPlaying (timestamp, false); }
bool MidiPlayer::stop (int timestamp) { return stopPlaying (timestamp, false); }
bool MidiPlayer::record (int timestamp) { return startRecording (timestamp, false); }

bool MidiPlayer::startPlaying (int timestamp, bool fromBlock)
{
    if (currentSequenceIndex.load() < 0)
        return false;

    const auto state = playState.load();

    if (state == Play)
        return true;

    if (state == Record)
    {
        // Going from recording to playing only ends the take. No start is requested, so the
        // playback runs on without a jump.
        postFinishRecording (currentPosition.load(), fromBlock);
        setPlayState (Play, timestamp);
        return true;
    }

    requestTimestamp.store (timestamp);
    startRequested.store (true);
    setPlayState (Play, timestamp);
    return true;
}

bool MidiPlayer::stopPlaying (int timestamp, bool fromBlock)
{
    if (currentSequenceIndex.load() < 0)
        return false;

    const auto state = playState.load();

    // The position has to be read before the stop is requested, because the block that applies the
    // stop sets it to 0.
    if (state == Record)
        postFinishRecording (currentPosition.load(), fromBlock);

    requestTimestamp.store (timestamp);
    // Cancels a start not yet applied. The stop is requested even in the Stop state, so a second
    // stop still rewinds; the listeners hear only a real change.
    startRequested.store (false);
    stopRequested.store (true);

    if (state != Stop)
        setPlayState (Stop, timestamp);

    return true;
}

bool MidiPlayer::startRecording (int timestamp, bool fromBlock)
{
    if (currentSequenceIndex.load() < 0)
        return false;

    const auto state = playState.load();

    if (state == Record)
        return true;

    auto* mc = getMainController();

    // A new take has to wait until the last one has left Preparing or Finishing, as both work on
    // the one record buffer.
    if (mc == nullptr || recordState.load() != Idle)
        return false;

    // This state and the play state below must both be set before the job is posted: it may run at
    // once and gives up if either is missing. Events arriving before it has run are not recorded.
    recordState.store (Preparing);
    numNewRecordedEvents.store (0);

    if (state == Stop)
    {
        requestTimestamp.store (timestamp);
        startRequested.store (true);
    }

    setPlayState (Record, timestamp);

    post ([] (Dispatchable* d)
    {
        static_cast<MidiPlayer*> (d)->prepareRecording (true);
        return Dispatchable::OK;
    }, fromBlock);

    return true;
}

void MidiPlayer::setSyncToMasterClock (bool shouldSync)
{
    // Leaves when nothing changes, so the listener is added and removed in strict turn. The
    // destructor relies on the same flag.
    if (syncToMasterClock.exchange (shouldSync) == shouldSync)
        return;

    if (auto* mc = getMainController())
    {
        if (shouldSync)
            mc->addMusicalUpdateListener (this);
        else
            mc->removeMusicalUpdateListener (this);
    }
}

void MidiPlayer::endHeldNotesThrough (MidiProcessorChain& chain)
{
    using Injection = MidiProcessorChain::Injection;

    // A held note's stored note-on gives the chain its note-off; an owed note-off has one.
    for (const auto& on : heldNotes)
    {
        Injection end;
        end.kind = Injection::Kind::noteOffForId;
        end.id = (uint16_t) on.getEventId();
        chain.queueInjection (end);
    }

    for (const auto& off : owedNoteOffs)
    {
        Injection end;
        end.kind = Injection::Kind::noteOff;
        end.event = off;
        end.event.setTimestamp (0);
        chain.queueInjection (end);
    }

    // Both lists must end up empty, or the next block would send a second note-off for the same
    // notes.
    heldNotes.clear();
    owedNoteOffs.clear();
}

//==============================================================================
// Recording

void MidiPlayer::prepareRecording (bool copySequence)
{
    if (recordState.load() != Preparing)
        return;

    // The player was stopped or switched to plain playing before this job ran. Idle makes it ready
    // for the next take.
    if (playState.load() != Record)
    {
        recordState.store (Idle);
        return;
    }

    auto* mc = getMainController();
    recordBpm = mc != nullptr && mc->getBpm() > 0.0 ? mc->getBpm() : 120.0;
    recordSampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;

    recordBuffer.clearQuick();

    if (auto sequence = getCurrentSequence(); sequence != nullptr && copySequence)
        recordBuffer.addArray (sequence->getEventList (recordSampleRate, recordBpm, QuorMidiSequence::TimestampFormat::samples));

    // Marks the border between copied and recorded events. finishRecording changes, pairs and
    // removes only events from this index on.
    numPrefilledEvents = recordBuffer.size();

    // Room for 3,080 events when fewer than 2,048 are allocated; a long sequence still gets
    // room for 2,048 new events after its own.
    const int wanted = recordCapacity < recordBufferMinimum ? recordBufferSize : 0;
    recordCapacity = juce::jmax (recordCapacity, wanted, numPrefilledEvents + recordBufferMinimum);
    // Reserved here so that adding an event on the audio thread never allocates. With no capacity
    // yet and 5,000 copied events the room is the largest of 0, 3,080 and 7,048.
    recordBuffer.ensureStorageAllocated (recordCapacity);

    recordNoteIds.fill (0);
    // Comes last: from this store on the audio thread may write to the buffer and use the tempo
    // and ids set above.
    recordState.store (Recording);
}

void MidiPlayer::finishRecording (double position)
{
    if (recordState.load() != Finishing)
        return;

    // The record buffer is the recording block's until that block ends: the audio thread's,
    // or the one around this very call (a record processor or a playback listener stopped
    // the player inside a block run on the message thread, which holds the sequence lock
    // that the edit below waits for). The work waits for a dispatch after the block.
    if (auto* mc = getMainController(); mc != nullptr && blockInProgress.load())
    {
        mc->getLockFreeDispatcher().queueForMessageThread (this, makeFinishRecordingJob (position));
        return;
    }

    auto sequence = getCurrentSequence();
    const auto lengthInTicks = sequence != nullptr ? (double) sequence->getLengthInTicks() : 0.0;
    const auto lengthInSamples = lengthInTicks * getRecordSamplesPerTick();
    // The last whole sample inside a length: 96000 gives 95999. An empty sequence gives 0, not -1.
    auto lastSampleBefore = [] (double samples) { return (int) juce::jlimit (0.0, (double) QuorEvent::maxStoredTimestamp, std::floor (samples) - 1.0); };
    const auto endTimestamp = lastSampleBefore (juce::jlimit (0.0, 1.0, position) * lengthInSamples);
    const auto loopEndTimestamp = lastSampleBefore (loopEnabled.load() > 0.5f ? getLoopEndTick (lengthInTicks) * getRecordSamplesPerTick() : lengthInSamples);
    const auto sequenceEndTimestamp = lastSampleBefore (lengthInSamples);

    // A note closed at the stop ends there; one that started after that point was held over
    // the loop's wrap and ends with the pass it started in (or the sequence, when it started
    // beyond the loop): closed before its note-on, the sequence would lose it.
    auto closingAfter = [&] (int onTimestamp)
    {
        // Say the sequence has 192000 samples, the loop ends at 96000 and the stop came at a
        // quarter, so endTimestamp is 47999. A note from 30000 closes at 47999, one from 90000 at
        // the loop's 95999, and one from 120000, beyond the loop, at 191999.
        if (endTimestamp > onTimestamp)
            return endTimestamp;

        return loopEndTimestamp > onTimestamp ? loopEndTimestamp : juce::jmax (onTimestamp + 1, sequenceEndTimestamp);
    };

    // The fix-ups run over the new events only: the copied ones are whole notes already
    // and carry no event ids.
    for (int i = numPrefilledEvents; i < recordBuffer.size(); ++i)
    {
        auto& e = recordBuffer.getReference (i);

        if (e.isNoteOn())
        {
            // Writes the transposition into the note itself, so 60 with 12 becomes 72. It is then
            // zeroed, or it would count twice.
            e.setNoteNumber (juce::jmin (127, e.getNoteNumber() + e.getTransposeAmount()));
            e.setTransposeAmount (0);
        }
    }

    // Taken before the loop because closing note-offs are appended inside it; those need no pass
    // of their own.
    const int numEvents = recordBuffer.size();

    for (int i = numPrefilledEvents; i < numEvents; ++i)
    {
        // A copy on purpose: adding a note-off below may move the buffer's storage, and a
        // reference would be left dangling.
        const auto on = recordBuffer[i];

        if (! on.isNoteOn())
            continue;

        int offIndex = -1;

        for (int j = numPrefilledEvents; j < numEvents && offIndex < 0; ++j)
            if (recordBuffer.getReference (j).isNoteOff() && recordBuffer.getReference (j).getEventId() == on.getEventId())
                offIndex = j;

        if (offIndex < 0)
        {
            // The note was still held when the take ended, so it gets a note-off with its own id.
            QuorEvent off (QuorEvent::Type::NoteOff, (uint8_t) on.getNoteNumber(), 1, (uint8_t) on.getChannel());
            off.setEventId (on.getEventId());
            off.setTimestamp (closingAfter (on.getTimestamp()));
            recordBuffer.add (off);
            continue;
        }

        auto& off = recordBuffer.getReference (offIndex);

        // A note-off of the note-on's id plays that note, whatever number it came with.
        off.setNoteNumber (on.getNoteNumber());

        // A note-off earlier than its note-on means the loop wrapped in between, for example on at
        // 90000 and off at 5000. It moves to the end of the pass the note began in.
        if (off.getTimestamp() < on.getTimestamp())
            off.setTimestamp (closingAfter (on.getTimestamp()));
    }

    // Drops note-offs whose note-on was not part of the take, such as a key already down when
    // recording began. Going backwards keeps the indices still to be visited valid after a
    // removal.
    for (int i = recordBuffer.size(); --i >= numPrefilledEvents;)
    {
        const auto e = recordBuffer[i];

        if (! e.isNoteOff())
            continue;

        bool hasNoteOn = false;

        for (int j = numPrefilledEvents; j < recordBuffer.size() && ! hasNoteOn; ++j)
            hasNoteOn = recordBuffer.getReference (j).isNoteOn() && recordBuffer.getReference (j).getEventId() == e.getEventId();

        if (! hasNoteOn)
            recordBuffer.remove (i);
    }

    // With flushing off the sequence stays as it was and the take remains only in the record
    // buffer. With it on the take is one edit, converted with the rate and tempo it was recorded
    // at.
    if (flushRecordings.load() && sequence != nullptr)
    {
        auto edited = sequence->clone();
        QuorMidiSequence::loadFromEventList (edited, recordBuffer, recordBpm, recordSampleRate, QuorMidiSequence::TimestampFormat::samples);
        performEdit (currentSequenceIndex.load(), edited);
    }

    // Comes last, since Idle allows a new take, and that clears the buffer.
    recordState.store (Idle);
}

//==============================================================================
// Undo and listeners

void MidiPlayer::setUseGlobalUndoManager (bool shouldUseGlobal)
{
    const juce::ScopedLock sl (editLock);
    auto* mc = getMainController();
    // The pointer moves away from the own manager before that is destroyed. Without the global
    // manager it becomes null, and performEdit then replaces sequences with no undo step.
    undoManager.store (shouldUseGlobal && mc != nullptr ? mc->getControlUndoManager() : nullptr);
    ownUndoManager.reset();
}

void MidiPlayer::addSequenceListener (SequenceListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    sequenceListeners.addIfNotAlreadyThere (l);
}

void MidiPlayer::removeSequenceListener (SequenceListener* l)
{
    const juce::ScopedLock sl (listenerLock);
    sequenceListeners.removeAllInstancesOf (l);
}

void MidiPlayer::addPlaybackListener (PlaybackListener* l)
{
    // This lock is also held while the listeners are called and cannot be taken twice by one
    // thread, so a listener must not add or remove listeners from within playbackChanged.
    const juce::SpinLock::ScopedLockType sl (playbackListenerLock);
    playbackListeners.addIfNotAlreadyThere (l);
}

void MidiPlayer::removePlaybackListener (PlaybackListener* l)
{
    const juce::SpinLock::ScopedLockType sl (playbackListenerLock);
    playbackListeners.removeAllInstancesOf (l);
}

void MidiPlayer::addEventRecordProcessor (EventRecordProcessor* p)
{
    // The recording block walks this list without a lock of its own, so changes must hold the
    // audio lock.
    const LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock);
    recordProcessors.addIfNotAlreadyThere (p);
}

void MidiPlayer::removeEventRecordProcessor (EventRecordProcessor* p)
{
    const LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock);
    recordProcessors.removeAllInstancesOf (p);
}

//==============================================================================
// Audio thread

void MidiPlayer::preprocessBuffer (QuorEventBuffer& buffer, int numSamples)
{
    if (numSamples <= 0)
        return;

    // Ahead of the lock attempt, so that note-offs left over from a full block go out even if this
    // block is skipped.
    sendOwedNoteOffs (buffer);

    const ReadWriteSpinLock::ScopedTryReadLock sl (sequenceLock);

    clockBlock = {};
    clockBlock.numSamples = numSamples;
    clockBlock.samplesPerTick = samplesPerTick;

    if (running)
        clockBlock.add (0, tickAtSample (blockStartSample), true, true);

    if (! sl.ok())
    {
        // Events due now come late (at the start of the next block), never lost.
        numSkippedBlocks.fetch_add (1);
        // Time moves on although nothing is played. The next block finds the missed events before
        // its start and sends them at offset 0, and the transport requests stay waiting in their
        // atomics.
        blockStartSample += numSamples;
        clock->publish (clockBlock);
        return;
    }

    // Set before the record state is read: a finishing that sees it clear knows no block
    // records into the buffer (the record state left "recording" before it looked).
    blockInProgress.store (true);
    deliverPendingNotification();
    followMasterClock();
    // Follows the master clock's check, so that a start or stop of the clock takes effect within
    // the same block.
    applyRequests (buffer, numSamples);

    // Recording comes before emitEvents, while the buffer holds none of this block's own note-ons;
    // the other way round the player would record itself. Note-offs it has already added match no
    // recorded note-on and are dropped by finishRecording.
    if (running && playState.load() == Record && recordState.load() == Recording)
        recordIncomingEvents (buffer);

    if (running)
        emitEvents (buffer, numSamples);

    clockBlock.samplesPerTick = samplesPerTick;
    clock->publish (clockBlock);
    blockStartSample += numSamples;

    // Skipped after a stop within the block, so the 0 stored by the stop stands.
    if (running && playbackData != nullptr && playbackData->lengthInTicks > 0.0)
        currentPosition.store (juce::jlimit (0.0, 1.0, tickAtSample (blockStartSample) / playbackData->lengthInTicks));

    blockInProgress.store (false);
}

void MidiPlayer::followMasterClock()
{
    auto* mc = getMainController();

    if (! syncToMasterClock.load() || mc == nullptr)
    {
        // Forgetting the clock's state means that a sync switched on while the clock runs counts
        // as a start.
        clockWasPlaying = false;
        return;
    }

    const bool playing = mc->getEngineClock().isPlaying();

    // Only a change of the clock acts. A player stopped by hand while the clock keeps running
    // therefore stays stopped.
    if (playing && ! clockWasPlaying)
    {
        if (isRecordPending())
        {
            setRecordPending (false);
            startRecording (0, true);
        }
        else
        {
            startPlaying (0, true);
        }
    }
    else if (! playing && clockWasPlaying)
    {
        stopPlaying (0, true);
    }

    clockWasPlaying = playing;
}

double MidiPlayer::computeSamplesPerTick() const
{
    auto* mc = getMainController();
    const auto ratio = mc != nullptr ? mc->getGlobalMidiPlaybackRatio() : 1.0;
    // A higher speed means fewer samples for a tick: 25 at speed 1 become 12.5 at speed 2.
    return getSamplesPerTickAtSpeedOne() / ((double) playbackSpeed.load() * ratio);
}

void MidiPlayer::applyRequests (QuorEventBuffer& buffer, int numSamples)
{
    const auto* data = playbackData.get();
    const auto length = data != nullptr ? data->lengthInTicks : 0.0;

    if (playbackGeneration != playedGeneration)
    {
        // Another sequence (or an edit of this one): its notes start afresh where we were.
        playedGeneration = playbackGeneration;
        releaseHeldNotes (buffer, 0);

        // The position is a fraction, so it carries over to a sequence of another length: 0.5 of
        // 3840 ticks is tick 1920.
        if (running)
            anchorAt (currentPosition.load() * length, blockStartSample);
    }

    if (const auto spt = computeSamplesPerTick(); spt != samplesPerTick)
    {
        // Computed with the old tempo before samplesPerTick changes. Afterwards the same sample
        // would map to another tick and the playback would jump.
        const auto tick = running ? tickAtSample (blockStartSample) : 0.0;
        samplesPerTick = spt;

        if (running)
            anchorAt (tick, blockStartSample);
    }

    const int offset = juce::jlimit (0, numSamples - 1, requestTimestamp.load());

    // Handled before the start: stopPlaying clears a pending start, so if both are set the play
    // came later, and the player restarts from 0. A seek still waiting at the stop is dropped.
    if (stopRequested.exchange (false))
    {
        releaseHeldNotes (buffer, offset);
        running = false;
        clockBlock.add (offset, 0.0, false);
        currentPosition.store (0.0);
        seekRequest.store (-1.0);
    }

    if (const auto seek = seekRequest.exchange (-1.0); seek >= 0.0)
    {
        releaseHeldNotes (buffer, 0);

        // A stopped player has nothing to move; the start below reads the new place from
        // currentPosition.
        if (running)
            anchorAt (seek * length, blockStartSample);
    }

    // The play state is checked as well, so a start that was overtaken by a stop is consumed
    // without effect.
    if (startRequested.exchange (false) && playState.load() != Stop)
    {
        if (data == nullptr || length <= 0.0)
        {
            // Nothing to play: the state set by startPlaying is taken back, so that the player
            // does not claim to play an empty sequence.
            setPlayState (Stop, offset);
            return;
        }

        auto startTick = currentPosition.load() * length;

        // A start outside the loop goes to the loop's beginning. The end is exclusive: with a loop
        // from 960 to 1920, a start at 1920 moves to 960.
        if (loopEnabled.load() > 0.5f && (startTick < getLoopStartTick() || startTick >= getLoopEndTick()))
            startTick = getLoopStartTick();

        anchorAt (startTick, blockStartSample + offset);
        running = true;
    }
}

double MidiPlayer::getLoopStartTick() const noexcept
{
    const auto length = playbackData != nullptr ? playbackData->lengthInTicks : 0.0;
    const auto start = (double) loopStart.load() * length;
    // Guarantees a start before the end, without which emitEvents would make no headway. LoopStart
    // at 1.0 gives a start equal to the length, and 0 is used instead.
    return start < getLoopEndTick() ? start : 0.0;
}

double MidiPlayer::getLoopEndTick() const noexcept
{
    return getLoopEndTick (playbackData != nullptr ? playbackData->lengthInTicks : 0.0);
}

double MidiPlayer::getLoopEndTick (double length) const noexcept
{
    // The length is a parameter so that finishRecording can ask on the message thread without
    // touching the playback data. For 3840 ticks, 0.25 and 0.5 give a loop from 960 to 1920.
    const auto start = (double) loopStart.load() * length;
    const auto end = (double) loopEnd.load() * length;

    // A loop of less than one tick is no loop: the whole sequence loops.
    return end - start >= 1.0 ? end : length;
}

void MidiPlayer::anchorAt (double tick, juce::int64 sample) noexcept
{
    // The two values fix one point on the line between ticks and samples; all conversions start
    // from it until the next jump. The event index has to move with them, or events would be
    // repeated or left out.
    anchorTick = tick;
    anchorSample = sample;
    nextEventIndex = firstEventAtOrAfter (tick);

    // A jump (start, seek, wrap, new tempo) begins a new piece of the published clock.
    if (sample >= blockStartSample)
        clockBlock.add ((int) (sample - blockStartSample), tick, true);
}

juce::int64 MidiPlayer::sampleOfTick (double tick) const noexcept
{
    // Rounded up, so no event plays before its time: from an anchor of 0 with 12.5 samples a tick,
    // tick 3 falls on sample 38 and tick 2 exactly on 25.
    return anchorSample + (juce::int64) std::ceil ((tick - anchorTick) * samplesPerTick - tickEpsilon);
}

double MidiPlayer::tickAtSample (juce::int64 sample) const noexcept
{
    // Divides by samplesPerTick, which applyRequests sets before the player first runs; callers
    // ask only while it is running.
    return anchorTick + (double) (sample - anchorSample) / samplesPerTick;
}

int MidiPlayer::firstEventAtOrAfter (double tick) const noexcept
{
    if (playbackData == nullptr)
        return 0;

    const auto& ticks = playbackData->ticks;
    int lo = 0, hi = ticks.size();

    // Halves the range until lo is the first event not before the tick. For ticks 0, 480, 480, 960
    // a search for 480 gives index 1; a tick past the last event gives the size, so nothing more
    // is sent.
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;

        if (ticks.getUnchecked (mid) < tick - tickEpsilon)
            lo = mid + 1;
        else
            hi = mid;
    }

    return lo;
}

void MidiPlayer::emitEvents (QuorEventBuffer& buffer, int numSamples)
{
    const auto* data = playbackData.get();

    if (data == nullptr || data->lengthInTicks <= 0.0)
    {
        stopPlayback (buffer, 0);
        return;
    }

    const auto blockEnd = blockStartSample + numSamples;
    const bool looping = loopEnabled.load() > 0.5f;

    // Each pass plays up to the end of the loop (or the sequence); a tiny loop at a high speed
    // wraps many times in one block, but never without bound.
    for (int pass = 0; running && pass < 1024; ++pass)
    {
        const auto segmentEnd = looping ? getLoopEndTick() : data->lengthInTicks;
        const auto endSample = sampleOfTick (segmentEnd);
        // A pass ends at the loop's end or the block's, whichever comes first. In a 512-sample
        // block with the loop ending at sample 300, the first pass sends up to 299 and the next
        // begins at 300.
        const auto limit = juce::jmin (endSample, blockEnd);

        while (nextEventIndex < data->events.size())
        {
            const auto tick = data->ticks.getUnchecked (nextEventIndex);

            // The end is exclusive, so a note-off lying exactly on it is not sent. The release of
            // the held notes below ends such a note.
            if (tick >= segmentEnd)
                break;

            const auto sample = sampleOfTick (tick);

            if (sample >= limit)
                break;

            // Events from a skipped block have samples before this block's start; their offset is
            // raised to 0 instead of going negative.
            sendEvent (buffer, data->events.getUnchecked (nextEventIndex), tick, (int) juce::jmax ((juce::int64) 0, sample - blockStartSample));
            ++nextEventIndex;
        }

        // The piece goes on into the next block. An end exactly on the block's edge is handled
        // there, at offset 0.
        if (endSample >= blockEnd)
            return;

        const auto offset = (int) juce::jmax ((juce::int64) 0, endSample - blockStartSample);
        releaseHeldNotes (buffer, offset);

        if (! looping)
        {
            stopPlayback (buffer, offset);
            return;
        }

        // The new pass is tied to the exact sample where the old one ended, so rounding to blocks
        // adds no drift. If that sample lies in a skipped block, the pass starts with this one.
        anchorAt (getLoopStartTick(), juce::jmax (endSample, blockStartSample));
    }
}

void MidiPlayer::sendEvent (QuorEventBuffer& buffer, QuorEvent e, double tick, int offset)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    auto& ids = mc->getEventIdHandler();
    e.setTimestamp (offset);
    e.setArtificial();

    if (e.getChannel() == 0)
        e.setChannel (1);

    if (e.isNoteOn())
    {
        // Held only once it is sent: every held note owes the synth exactly one note-off.
        if (heldNotes.isFull() || buffer.getNumUsed() >= QuorEventBuffer::bufferSize)
        {
            numDroppedEvents.fetch_add (1);
            return;
        }

        // A new id for each strike ties the note-on to its later note-off, even when the same key
        // is repeated or also played live.
        e.setEventId (ids.reserveEventId());
        heldNotes.insert (e);
        ids.storeArtificialEvent (e);
        lastPlayedNoteTick.store (tick);
    }
    else if (e.isNoteOff())
    {
        int id = 0;
        const auto key = keyIndex (e);

        // The sequence's note-off is matched to a held note by channel and key and takes over that
        // note's id, which the search hands out through the capture.
        heldNotes.removeFirstMatch ([&id, key] (const QuorEvent& held)
        {
            if (keyIndex (held) != key)
                return false;

            id = held.getEventId();
            return true;
        });

        // No such note is held: its note-on was dropped, lay before the start point or has been
        // released already. Sending the note-off could end somebody else's note.
        if (id == 0)
            return;

        e.setEventId (id);
        ids.popArtificialEvent ((uint16_t) id);
        sendNoteOff (buffer, e);
        return;
    }

    if (! buffer.addEvent (e))
        numDroppedEvents.fetch_add (1);
}

void MidiPlayer::sendNoteOff (QuorEventBuffer& buffer, const QuorEvent& off)
{
    // Never more owed than held (256): a note-on is sent only when the block has room, so
    // the owed list fills only in a block that is full, and empties at the next one.
    if (! buffer.addEvent (off) && ! owedNoteOffs.insert (off))
        numDroppedEvents.fetch_add (1);
}

void MidiPlayer::sendOwedNoteOffs (QuorEventBuffer& buffer)
{
    // From the back, so that removing an entry does not shift those still to come. When the block
    // is full the rest stays owed.
    for (int i = owedNoteOffs.size(); --i >= 0;)
    {
        auto off = owedNoteOffs[i];
        off.setTimestamp (0);

        if (! buffer.addEvent (off))
            return;

        owedNoteOffs.removeElementAt (i);
    }
}

void MidiPlayer::releaseHeldNotes (QuorEventBuffer& buffer, int offset)
{
    auto* mc = getMainController();

    // Sends a note-off for every held note, built from the note-on with the same id, and takes its
    // stored event back from the id handler. Needed wherever the playback jumps or ends, since the
    // sequence's own note-offs may then never be reached.
    for (int i = 0; i < heldNotes.size(); ++i)
    {
        const auto& on = heldNotes[i];
        QuorEvent off (QuorEvent::Type::NoteOff, (uint8_t) on.getNoteNumber(), 0, (uint8_t) on.getChannel());
        off.setEventId (on.getEventId());
        off.setTimestamp (offset);
        off.setArtificial();

        if (mc != nullptr)
            mc->getEventIdHandler().popArtificialEvent ((uint16_t) on.getEventId());

        sendNoteOff (buffer, off);
    }

    heldNotes.clear();
}

void MidiPlayer::stopPlayback (QuorEventBuffer& buffer, int offset)
{
    releaseHeldNotes (buffer, offset);
    running = false;
    clockBlock.add (offset, 0.0, false);
    currentPosition.store (0.0);

    if (playState.load() == Record)
        postFinishRecording (1.0, true);

    if (playState.load() != Stop)
        setPlayState (Stop, offset);
}

void MidiPlayer::recordIncomingEvents (const QuorEventBuffer& buffer)
{
    auto* mc = getMainController();
    const auto* data = playbackData.get();

    if (mc == nullptr || data == nullptr)
        return;

    auto& ids = mc->getEventIdHandler();
    const auto recordSamplesPerTick = getRecordSamplesPerTick();

    for (int i = 0; i < buffer.getNumUsed(); ++i)
    {
        // A copy, so that the ids and changes made for the recording do not reach the events that
        // go on to the synth.
        auto e = buffer.getEvent (i);
        const auto type = e.getType();

        if (e.isIgnored() || ! (type == QuorEvent::Type::NoteOn || type == QuorEvent::Type::NoteOff
                                || type == QuorEvent::Type::Controller || type == QuorEvent::Type::PitchBend))
            continue;

        // Notes without an id get one, so that the finishing step can pair them.
        if (e.isNoteOn())
        {
            if (e.getEventId() == 0)
                e.setEventId (ids.reserveEventId());

            // The latest id for each channel and key, from which a note-off without an id takes
            // its own. If there was none it keeps 0, matches no note-on and is removed when the
            // take is finished.
            recordNoteIds[(size_t) keyIndex (e)] = (uint16_t) e.getEventId();
        }
        else if (e.isNoteOff() && e.getEventId() == 0)
        {
            e.setEventId (recordNoteIds[(size_t) keyIndex (e)]);
        }

        for (auto& p : recordProcessors)
            if (auto* processor = p.get())
                processor->processRecordEvent (e);

        // Takes the time from the buffer's event and not from the copy, so a record processor can
        // change an event but not shift it.
        auto tick = tickAtSample (blockStartSample + buffer.getEvent (i).getTimestamp());
        // Keeps the event at least one tick before the end, inside the sequence.
        tick = juce::jlimit (0.0, juce::jmax (0.0, data->lengthInTicks - 1.0), tick);
        // Stored in samples at the recording tempo and speed 1, whatever speed was played: at 25
        // samples a tick, tick 960 is always 24000.
        e.setTimestamp ((int) std::round (tick * recordSamplesPerTick));

        if (recordBuffer.size() >= recordCapacity)
        {
            numDroppedEvents.fetch_add (1);
            continue;
        }

        recordBuffer.add (e);
        // Counts new events only, so postFinishRecording can tell an empty take from one that
        // merely copied the sequence.
        numNewRecordedEvents.fetch_add (1);
    }
}

//==============================================================================
// Module tree

juce::ValueTree MidiPlayer::saveToValueTree() const
{
    auto v = MidiSequencePlayer::saveToValueTree();

    // Begins after CurrentPosition: the place in the sequence is not saved.
    for (int i = CurrentSequence; i < numSpecialParameters; ++i)
        v.setProperty (parameterNames[i], (double) getAttribute (i), nullptr);

    juce::ValueTree files (midiFilesId);
    juce::ReferenceCountedArray<QuorMidiSequence> list;

    {
        const ReadWriteSpinLock::ScopedReadLock sl (sequenceLock);
        // Copies only the references under the lock. Writing the MIDI data takes long and would
        // make blocks skip if the lock were held.
        list = sequences;
    }

    for (auto* s : list)
    {
        juce::ValueTree file (midiFileId);

        if (s->getReferenceText().isNotEmpty())
        {
            file.setProperty (fileNameId, s->getReferenceText(), nullptr);
        }
        else
        {
            // A sequence without a file, for instance one made by recording, carries its whole
            // MIDI data in the tree.
            juce::MemoryOutputStream out;
            s->createMidiFile().writeTo (out, 1);
            file.setProperty (dataId, out.getMemoryBlock().toBase64Encoding(), nullptr);
        }

        file.setProperty ("CurrentTrack", s->getCurrentTrackIndex() + 1, nullptr);
        file.appendChild (s->getTimeSignature().exportAsValueTree(), nullptr);
        files.appendChild (file, nullptr);
    }

    v.appendChild (files, nullptr);
    return v;
}

void MidiPlayer::loadFromValueTree (const juce::ValueTree& v)
{
    MidiSequencePlayer::loadFromValueTree (v);
    // Loading replaces what the player held, and without a message, since the sequences loaded
    // below send their own.
    clearSequences (dispatch::DispatchType::dontDispatch);

    auto* mc = getMainController();

    for (const auto& file : v.getChildWithName (midiFilesId))
    {
        if (! file.hasType (midiFileId))
            continue;

        QuorMidiSequence::Ptr sequence;

        if (file.hasProperty (fileNameId))
        {
            const PoolReference ref (mc != nullptr ? mc->getResourcePoolHost() : nullptr, file[fileNameId].toString(), FileHandlerBase::MidiFiles);
            const auto r = loadMidiFile (ref, false);

            if (r.failed())
            {
                if (mc != nullptr)
                    mc->getConsoleHandler().writeToConsole (getId() + ": " + r.getErrorMessage(), 1);

                continue;
            }

            // loadMidiFile appended the sequence, so the count is also its one-based number.
            sequence = getSequenceWithIndex (getNumSequences());
        }
        else
        {
            juce::MemoryBlock bytes;
            juce::MidiFile midi;
            juce::String problem;
            // The size limit is given to the decoder, so an oversized string is refused there and
            // not after the bytes have been parsed.
            const auto decoded = BoundedBase64::decode (file[dataId].toString(), bytes, (size_t) QuorMidiSequence::maxFileBytes);

            if (decoded.failed() || ! QuorMidiSequence::readMidiData (bytes.getData(), bytes.getSize(), midi, problem))
            {
                if (mc != nullptr)
                    mc->getConsoleHandler().writeToConsole (getId() + ": a stored sequence was refused: "
                                                            + (decoded.failed() ? decoded.getErrorMessage() : problem), 1);
                // A refused sequence is reported and left out; the others still load.
                continue;
            }

            sequence = new QuorMidiSequence();
            sequence->loadFrom (midi);
            addSequence (sequence, false);
        }

        // The stored sequences are not shared yet: they take their signature and track here.
        if (sequence != nullptr)
        {
            auto changed = sequence->clone();
            auto signature = changed->getTimeSignature();
            signature.restoreFromValueTree (file.getChildWithName ("TimeSignature"));
            changed->setTimeSignature (signature);
            // Stored counting from one; a tree without the entry gets the first track, index 0.
            changed->setCurrentTrackIndex ((int) file.getProperty ("CurrentTrack", 1) - 1);
            replaceSequence (getNumSequences() - 1, changed);
        }
    }

    // Comes after the sequences, because selectSequence refuses an index that does not exist yet.
    // Missing attributes keep their present values.
    for (int i = CurrentSequence; i < numSpecialParameters; ++i)
        if (v.hasProperty (parameterNames[i]))
            setAttributeDirect (i, (float) parser_text::toDouble (v.getProperty (parameterNames[i])));
}

} // namespace quor
