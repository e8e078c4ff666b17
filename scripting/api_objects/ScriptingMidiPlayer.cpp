/*
 * Wraps a MidiSequencePlayer for scripts, which read and edit its sequences, drive its transport
 * and hear about its changes. Methods fetch the player through getPlayer at each call and return a
 * neutral value when there is none. Events travel as arrays of ScriptingMessageHolder:
 * eventListToVar builds them, readEventList reads them back, and useTicks decides the unit of
 * their timestamps. A script's play, stop and record first pass scriptMayChangeTransport. Playback
 * and recording callbacks live in two helper objects that register with the player and have to
 * leave it before this object goes.
 */
#include "scripting/api_objects/ScriptingMidiPlayer.h"

#include "compression/pools/PoolCollection.h"
#include "core/main_controller/MainController.h"
#include "core/processors/PlayerClock.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptModuleReferenceBase.h"
#include "scripting/api_objects/ScriptReferenceUtilities.h"
#include "scripting/api_objects/ScriptingMessageHolder.h"
#include "scripting/api_objects/ScriptingMidiProcessor.h"
#include "scripting/content/ScriptPanel.h"
#include "tools/platform/SiblingFileWriter.h"

#include <cmath>
#include <optional>

namespace quor::ScriptingObjects
{

namespace
{
using Format = QuorMidiSequence::TimestampFormat;

// Gives about 20 repaints a second (1000 / 50).
constexpr int repaintIntervalMs = 50;

bool isCallable (const juce::var& f)
{
    // getObject yields null for numbers, strings and undefined, and the cast passes that null on,
    // so plain values count as not callable.
    return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
}

/** Runs f on the message thread: now when already there, else posted (and dropped when the
    object is gone by then). */
void onMessageThread (ScriptedMidiPlayer& object, std::function<void (ScriptedMidiPlayer&)> f)
{
    // On the message thread f has finished when this function returns. From any other thread it
    // returns before f has run, so callers must not rely on its effect.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        f (object);
        return;
    }

    juce::WeakReference<ScriptedMidiPlayer> ref (&object);
    juce::MessageManager::callAsync ([ref, f = std::move (f)]
    {
        if (auto* o = ref.get())
            f (*o);
    });
}

/** The area a note rectangle list is drawn into, or nothing after the script error that says
    why the bounds are no rectangle. */
std::optional<juce::Rectangle<float>> readTargetArea (const ScriptedMidiPlayer& object, const juce::var& targetBounds)
{
    juce::Result r = juce::Result::ok();
    const auto area = getRectangleFromVar (targetBounds, &r);

    // An empty optional, unlike an empty rectangle, lets callers tell unreadable bounds from a
    // real area of zero size.
    if (r.failed())
    {
        object.raiseScriptError (r.getErrorMessage());
        return std::nullopt;
    }

    return area;
}

/** Whether a transport change that script code asks for goes on to the player. A player that
    follows the master clock takes its transport from the host: play passes only while it
    records, stop only cancels a pending recording, and record from a stopped player only
    arms one. */
bool scriptMayChangeTransport (MidiSequencePlayer& p, MidiSequencePlayer::PlayState wanted)
{
    if (! p.isSyncedToMasterClock())
        return true;

    switch (wanted)
    {
        case MidiSequencePlayer::Play:
            // A synced player that is stopped or already playing refuses, and the script's play
            // returns false.
            return p.getPlayState() == MidiSequencePlayer::Record;

        case MidiSequencePlayer::Stop:
            // The pending flag is cleared as a side effect although the answer is no, so the
            // script's stop returns false even when it has just cancelled an armed recording.
            p.setRecordPending (false);
            return false;

        case MidiSequencePlayer::Record:
            // A player that is already running may switch to recording at once. A stopped one is
            // only armed below, and the script's record then returns false although the request
            // was noted.
            if (p.getPlayState() != MidiSequencePlayer::Stop)
                return true;

            p.setRecordPending (true);
            return false;
    }

    return false;
}
} // namespace

//==============================================================================
ScriptedMidiPlayer::PlaybackUpdater::PlaybackUpdater (ScriptedMidiPlayer& owner, const juce::var& function, bool isSynchronous)
    : SimpleTimer (api_owner::getMainController (owner.getOwnerProcessor()) != nullptr
                       ? api_owner::getMainController (owner.getOwnerProcessor())->getGlobalUIUpdater() : nullptr,
                   false),
      parent (owner),
      callback (owner.getOwner(), &owner, function, 2),
      synchronous (isSynchronous)
{
    args[0] = 0;
    args[1] = 0;
    callback.holdStrongReference();
    callback.setThisObjectFromPointer (&owner);
    callback.addDebugSource (&owner, "onPlaybackChange");

    // Registration comes after the arguments and the callback are set up, because a synchronous
    // updater can be called by the player as soon as it is a listener.
    if (auto* player = parent.getPlayer())
        player->addPlaybackListener (this);

    // Only the asynchronous variant needs the timer; in synchronous mode playbackChanged calls the
    // script itself and pending stays false.
    if (! synchronous)
        start();
}

ScriptedMidiPlayer::PlaybackUpdater::~PlaybackUpdater()
{
    // Both sources of calls are cut before the members go: first the timer, then the player if it
    // still exists, which would otherwise keep a pointer to a dead listener.
    detachFromUpdater();

    if (auto* player = parent.getPlayer())
        player->removePlaybackListener (this);
}

// A synchronous callback runs right here, on the thread that reports the change. Otherwise only
// the newest pair is kept: if (0, 1) and then (64, 0) arrive before the next timer tick, the
// script is called once, with 64 and 0.
void ScriptedMidiPlayer::PlaybackUpdater::playbackChanged (int timestamp, int newPlayState)
{
    args[0] = timestamp;
    args[1] = newPlayState;

    if (synchronous)
        callback.callSync (args, 2);
    else
        pending.store (true);
}

void ScriptedMidiPlayer::PlaybackUpdater::timerCallback()
{
    // exchange reads and clears the flag in one step. With a separate read and write, a change
    // arriving between the two would have its flag wiped and would not be reported.
    if (pending.exchange (false))
        callback.call (args, 2);
}

//==============================================================================
ScriptedMidiPlayer::ScriptEventRecordProcessor::ScriptEventRecordProcessor (ScriptedMidiPlayer& owner, const juce::var& function)
    : parent (owner),
      player (owner.getPlayer()),
      callback (owner.getOwner(), &owner, function, 1),
      holder (new ScriptingMessageHolder (owner.getOwnerProcessor()))
{
    callback.holdStrongReference();
    callback.setThisObjectFromPointer (&owner);

    if (auto* p = owner.getPlayer())
        p->addEventRecordProcessor (this);
}

ScriptedMidiPlayer::ScriptEventRecordProcessor::~ScriptEventRecordProcessor()
{
    // Once the player noted at construction is gone, there is no list left to be removed from.
    if (player.get() != nullptr)
        if (auto* p = parent.getPlayer())
            p->removeEventRecordProcessor (this);
}

// Lets the script inspect and alter one event while it is being recorded. The holder made in the
// constructor is reused for each event, so no script object is created per event; a script that
// wants to keep an event has to clone the holder, since the next event overwrites it.
void ScriptedMidiPlayer::ScriptEventRecordProcessor::processRecordEvent (QuorEvent& e)
{
    auto* message = dynamic_cast<ScriptingMessageHolder*> (holder.getObject());

    if (message == nullptr)
        return;

    message->setMessage (e);

    // When the script cannot be called now, the event goes back below just as it came in.
    if (callback.canCallNow())
        callback.callSync (&holder, 1);

    // Whatever the script changed in the holder, such as the note number or the ignore flag,
    // reaches the player through the reference.
    e = message->getMessageCopy();
}

//==============================================================================
ScriptedMidiPlayer::ScriptedMidiPlayer (ProcessorWithScriptingContent* owner, MidiSequencePlayer* player)
    : ConstScriptingObject (owner, 0),
      MidiPlayerBaseType (player)
{
    // A null player is accepted: the object is still built, and its methods answer as they do for
    // a deleted player.
    setInstanceName (player != nullptr ? player->getId() : juce::String ("Invalid MidiPlayer"));

    using S = ScriptedMidiPlayer;
    using namespace api_wrapper;
    add<&S::getPlaybackPosition> (*this, "getPlaybackPosition");
    add<&S::setPlaybackPosition> (*this, "setPlaybackPosition");
    add<&S::getNoteRectangleList> (*this, "getNoteRectangleList");
    add<&S::connectToPanel> (*this, "connectToPanel");
    add<&S::setRepaintOnPositionChange> (*this, "setRepaintOnPositionChange");
    add<&S::getEventList> (*this, "getEventList");
    add<&S::getEventListFromSequence> (*this, "getEventListFromSequence");
    add<&S::flushMessageList> (*this, "flushMessageList");
    add<&S::flushMessageListToSequence> (*this, "flushMessageListToSequence");
    add<&S::reset> (*this, "reset");
    add<&S::undo> (*this, "undo");
    add<&S::redo> (*this, "redo");
    add<&S::play> (*this, "play");
    add<&S::convertEventListToNoteRectangles> (*this, "convertEventListToNoteRectangles");
    add<&S::stop> (*this, "stop");
    add<&S::record> (*this, "record");
    add<&S::setFile> (*this, "setFile");
    add<&S::saveAsMidiFile> (*this, "saveAsMidiFile");
    add<&S::getMidiFileList> (*this, "getMidiFileList");
    add<&S::setTrack> (*this, "setTrack");
    add<&S::setSequence> (*this, "setSequence");
    add<&S::isEmpty> (*this, "isEmpty");
    add<&S::create> (*this, "create");
    add<&S::getNumTracks> (*this, "getNumTracks");
    add<&S::getNumSequences> (*this, "getNumSequences");
    add<&S::getPlayState> (*this, "getPlayState");
    add<&S::getTimeSignature> (*this, "getTimeSignature");
    add<&S::setTimeSignature> (*this, "setTimeSignature");
    add<&S::getTimeSignatureFromSequence> (*this, "getTimeSignatureFromSequence");
    add<&S::setTimeSignatureToSequence> (*this, "setTimeSignatureToSequence");
    add<&S::setSyncToMasterClock> (*this, "setSyncToMasterClock");
    add<&S::setUseTimestampInTicks> (*this, "setUseTimestampInTicks");
    add<&S::getTicksPerQuarter> (*this, "getTicksPerQuarter");
    add<&S::getLastPlayedNotePosition> (*this, "getLastPlayedNotePosition");
    add<&S::setAutomationHandlerConsumesControllerEvents> (*this, "setAutomationHandlerConsumesControllerEvents");
    add<&S::setSequenceCallback> (*this, "setSequenceCallback");
    add<&S::asMidiProcessor> (*this, "asMidiProcessor");
    add<&S::setGlobalPlaybackRatio> (*this, "setGlobalPlaybackRatio");
    add<&S::setPlaybackCallback> (*this, "setPlaybackCallback");
    add<&S::setRecordEventCallback> (*this, "setRecordEventCallback");
    add<&S::setUseGlobalUndoManager> (*this, "setUseGlobalUndoManager");
    add<&S::connectToMetronome> (*this, "connectToMetronome");
    add<&S::isSequenceEmpty> (*this, "isSequenceEmpty");
    add<&S::clearAllSequences> (*this, "clearAllSequences");
}

ScriptedMidiPlayer::~ScriptedMidiPlayer()
{
    // The updater and the record processor leave the player before this object goes.
    recordProcessor.reset();
    playbackUpdater.reset();
    cancelUpdates();
    // Weak references read null from here on, so calls still queued by onMessageThread find no
    // object and do nothing.
    masterReference.clear();
}

// True when both the player and a current sequence exist. Callers rely on this and use getPlayer()
// afterwards without another null check.
bool ScriptedMidiPlayer::sequenceValid() const
{
    auto* p = getPlayer();
    return p != nullptr && p->getCurrentSequence() != nullptr;
}

// Used both for reading and for writing event lists. A list read with one setting and flushed with
// the other has its timestamps taken in the wrong unit, so the setting must not change in between.
QuorMidiSequence::TimestampFormat ScriptedMidiPlayer::getFormat() const noexcept
{
    return useTicks ? Format::ticks : Format::samples;
}

void ScriptedMidiPlayer::sequenceLoaded (QuorMidiSequence::Ptr) { postSequenceCallback(); }
void ScriptedMidiPlayer::sequencesCleared() { postSequenceCallback(); }

// Loading and clearing both end here. The script receives this player object and not the sequence,
// so it has to query the new state itself.
void ScriptedMidiPlayer::postSequenceCallback()
{
    if (sequenceCallback != nullptr && sequenceCallback->canCallNow())
        sequenceCallback->call (juce::var (this));
}

// Runs on each tick while repainting is switched on, whether or not the position has moved. It
// does nothing without a connected panel, so panel and repaint setting can be given in either
// order.
void ScriptedMidiPlayer::timerCallback()
{
    if (auto* panel = dynamic_cast<ScriptPanel*> (connectedPanel.get()))
        panel->repaint();
}

//==============================================================================
double ScriptedMidiPlayer::getPlaybackPosition()
{
    auto* p = getPlayer();
    return p != nullptr ? p->getPlaybackPosition() : 0.0;
}

void ScriptedMidiPlayer::setPlaybackPosition (float newPosition)
{
    // Non-finite values are dropped here because jlimit only compares and would hand a NaN on
    // unchanged. Finite values are clamped, so 1.3 becomes 1.0.
    if (! sequenceValid() || ! std::isfinite (newPosition))
        return;

    getPlayer()->setAttribute (MidiSequencePlayer::CurrentPosition, juce::jlimit (0.0f, 1.0f, newPosition), dispatch::DispatchType::allQueues);
}

juce::var ScriptedMidiPlayer::getNoteRectangleList (juce::var targetBounds)
{
    juce::Array<juce::var> list;
    auto* p = getPlayer();
    auto sequence = p != nullptr ? p->getCurrentSequence() : nullptr;

    // Without a sequence the bounds are not even looked at, so bad bounds raise an error only when
    // there is something to draw.
    if (sequence == nullptr)
        return list;

    const auto area = readTargetArea (*this, targetBounds);

    if (! area)
        return list;

    for (const auto& rect : sequence->getRectangleList (*area))
        list.add (rectangleToVar (rect));

    return list;
}

void ScriptedMidiPlayer::connectToPanel (juce::var panel)
{
    // A value that is no object also ends up as null and raises the same error. A failed call
    // leaves the earlier panel connected.
    auto* p = dynamic_cast<ScriptPanel*> (panel.getObject());

    if (p == nullptr)
    {
        raiseScriptError ("Invalid panel");
        return;
    }

    connectedPanel = p;
}

void ScriptedMidiPlayer::setRepaintOnPositionChange (bool shouldRepaintPanel)
{
    // Repeating the current setting must not post further messages or restart the running timer.
    if (shouldRepaintPanel == repaintOnPositionChange)
        return;

    repaintOnPositionChange = shouldRepaintPanel;

    // The timer is touched on the message thread only. Called from another thread, the flag above
    // already shows the new setting while the timer change is still queued.
    onMessageThread (*this, [shouldRepaintPanel] (ScriptedMidiPlayer& o)
    {
        if (shouldRepaintPanel)
            o.SuspendableTimer::startTimer (repaintIntervalMs);
        else
            o.SuspendableTimer::stopTimer();
    });
}

// Each event gets a holder of its own with a copy inside, so a script can edit the list freely;
// the sequence changes only when the list comes back through a flush method.
juce::var ScriptedMidiPlayer::eventListToVar (const juce::Array<QuorEvent>& events)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated (events.size());

    for (const auto& e : events)
    {
        auto* holder = new ScriptingMessageHolder (getOwnerProcessor());
        holder->setMessage (e);
        list.add (juce::var (holder));
    }

    return list;
}

juce::var ScriptedMidiPlayer::getEventList()
{
    return getEventListFromSequence (-1);
}

// getEventList comes here with -1 in place of a one-based index. An index without a sequence gives
// an empty array and no error.
juce::var ScriptedMidiPlayer::getEventListFromSequence (int sequenceIndexOneBased)
{
    auto* p = getPlayer();
    auto sequence = p != nullptr ? p->getSequenceWithIndex (sequenceIndexOneBased) : nullptr;

    if (sequence == nullptr)
        return juce::Array<juce::var>();

    // Sample timestamps depend on sample rate and tempo, so both are passed along; 120 bpm stands
    // in when there is no main controller.
    auto* mc = p->getMainController();
    return eventListToVar (sequence->getEventList (p->getSampleRate(), mc != nullptr ? mc->getBpm() : 120.0, getFormat()));
}

// Copies the events out of an array of holders. It stops at the first item that is no holder and
// may by then have added earlier ones, so callers must discard the events when it returns false.
bool ScriptedMidiPlayer::readEventList (const juce::var& list, juce::Array<QuorEvent>& events)
{
    auto* items = list.getArray();

    if (items == nullptr)
    {
        raiseScriptError ("Input is not an array");
        return false;
    }

    for (const auto& item : *items)
    {
        auto* holder = dynamic_cast<ScriptingMessageHolder*> (item.getObject());

        if (holder == nullptr)
        {
            raiseScriptError ("Illegal item in message list: " + item.toString());
            return false;
        }

        events.add (holder->getMessageCopy());
    }

    return true;
}

void ScriptedMidiPlayer::flushMessageList (juce::var messageList)
{
    if (auto* p = getPlayer())
        flushMessageListToSequence (messageList, (int) p->getAttribute (MidiSequencePlayer::CurrentSequence));
}

void ScriptedMidiPlayer::flushMessageListToSequence (juce::var messageList, int sequenceIndexOneBased)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return;

    juce::Array<QuorEvent> events;

    // The whole list is read before the player is touched, so one illegal item anywhere in it
    // leaves the sequence as it was.
    if (! readEventList (messageList, events))
        return;

    if (p->getSequenceWithIndex (sequenceIndexOneBased) == nullptr)
    {
        raiseScriptError ("Can't find sequence with one based index " + juce::String (sequenceIndexOneBased));
        return;
    }

    p->flushEdit (sequenceIndexOneBased, events, getFormat());
}

void ScriptedMidiPlayer::reset()
{
    if (sequenceValid())
        getPlayer()->resetCurrentSequence();
}

void ScriptedMidiPlayer::undo() { stepUndoHistory (false); }
void ScriptedMidiPlayer::redo() { stepUndoHistory (true); }

void ScriptedMidiPlayer::stepUndoHistory (bool forwards)
{
    if (! sequenceValid())
        return;

    auto* um = getPlayer()->getUndoManager();

    // A null undo manager means that undo is switched off, which is reported; a missing sequence
    // above returns silently.
    if (um == nullptr)
        raiseScriptError ("Undo is deactivated");
    else if (forwards)
        um->redo();
    else
        um->undo();
}

// The order of the conditions matters: the filter has to agree before the player is asked. False
// can mean that there is no player, that the filter held the request back, or that the player
// itself declined; stop and record work the same way.
bool ScriptedMidiPlayer::play (int timestamp)
{
    auto* p = getPlayer();
    return p != nullptr && scriptMayChangeTransport (*p, MidiSequencePlayer::Play) && p->play (timestamp);
}

bool ScriptedMidiPlayer::stop (int timestamp)
{
    auto* p = getPlayer();
    return p != nullptr && scriptMayChangeTransport (*p, MidiSequencePlayer::Stop) && p->stop (timestamp);
}

bool ScriptedMidiPlayer::record (int timestamp)
{
    auto* p = getPlayer();
    return p != nullptr && scriptMayChangeTransport (*p, MidiSequencePlayer::Record) && p->record (timestamp);
}

// Draws a list that need not belong to any sequence: it pairs note-ons with note-offs, converts
// their timestamps to ticks and lets QuorMidiSequence lay out the rectangles. It also works
// without a player, using the fallback rate and tempo below.
juce::var ScriptedMidiPlayer::convertEventListToNoteRectangles (juce::var eventList, juce::var targetBounds)
{
    juce::Array<juce::var> list;
    juce::Array<QuorEvent> events;

    if (! readEventList (eventList, events))
        return list;

    const auto area = readTargetArea (*this, targetBounds);

    if (! area)
        return list;

    auto* p = getPlayer();
    auto sequence = p != nullptr ? p->getCurrentSequence() : nullptr;
    auto* mc = p != nullptr ? p->getMainController() : nullptr;
    const auto rate = p != nullptr && p->getSampleRate() > 0.0 ? p->getSampleRate() : 44100.0;
    const auto bpm = mc != nullptr && mc->getBpm() > 0.0 ? mc->getBpm() : 120.0;
    // Ticks per sample, or 1 when the timestamps are ticks already. At 120 bpm and 44100 Hz a
    // quarter lasts 22050 samples, and 22050 times this factor is exactly ticksPerQuarter.
    const auto ticksPerTimestamp = useTicks ? 1.0 : QuorMidiSequence::ticksPerQuarter * bpm / (60.0 * rate);

    // A note-on ends at the first later note-off of its event id (or, without an id, of its key).
    juce::Array<QuorMidiSequence::Note> notes;

    for (int i = 0; i < events.size(); ++i)
    {
        const auto& on = events.getReference (i);

        if (! on.isNoteOn())
            continue;

        // The search goes by position in the list and not by timestamp, so the list has to be in
        // time order. A note-on whose note-off is missing or stands before it adds no note and
        // gets no rectangle.
        for (int j = i + 1; j < events.size(); ++j)
        {
            const auto& off = events.getReference (j);
            const bool sameNote = on.getEventId() != 0 ? off.getEventId() == on.getEventId() : off.getNoteNumber() == on.getNoteNumber();

            if (off.isNoteOff() && sameNote)
            {
                notes.add ({ on.getTimestamp() * ticksPerTimestamp, off.getTimestamp() * ticksPerTimestamp, on.getNoteNumber() });
                break;
            }
        }
    }

    // This is the length of the player's current sequence even when the events come from
    // elsewhere, and 0 when there is none.
    const auto length = sequence != nullptr ? (double) sequence->getLengthInTicks() : 0.0;

    for (const auto& rect : QuorMidiSequence::getNoteRectangles (notes, length, *area))
        list.add (rectangleToVar (rect));

    return list;
}

bool ScriptedMidiPlayer::setFile (juce::var fileName, bool clearExistingSequences, bool selectNewSequence)
{
    auto* p = getPlayer();
    auto* mc = p != nullptr ? p->getMainController() : nullptr;

    if (mc == nullptr)
        return false;

    const auto path = getFilePathFromVar (fileName);

    if (path.isEmpty())
    {
        raiseScriptError ("Can't parse file name");
        return false;
    }

    // Clearing waits until the path has been read, so an unreadable name leaves the sequences
    // alone. It has to come before the load, or the new sequence would be cleared as well.
    if (clearExistingSequences)
        p->clearSequences (dispatch::DispatchType::async);

    const PoolReference ref (mc->getResourcePoolHost(), path, FileHandlerBase::MidiFiles);
    const auto r = p->loadMidiFile (ref, selectNewSequence);

    if (r.failed())
        raiseScriptError (r.getErrorMessage());

    return r.wasOk();
}

bool ScriptedMidiPlayer::saveAsMidiFile (juce::var file, int trackIndex)
{
    auto* p = getPlayer();
    auto sequence = p != nullptr ? p->getCurrentSequence() : nullptr;

    if (sequence == nullptr)
        return false;

    const auto path = getFilePathFromVar (file);
    auto* mc = p->getMainController();
    juce::File target;

    if (path.isNotEmpty() && mc != nullptr)
    {
        const PoolReference ref (mc->getResourcePoolHost(), path, FileHandlerBase::MidiFiles);

        // An embedded resource has no file on disk to write to, so it is passed over like an
        // invalid reference, and an absolute path is then taken as it stands. If neither gives a
        // file, target stays empty and the error below is raised.
        if (ref.getMode() != PoolReference::Invalid && ref.getMode() != PoolReference::EmbeddedResource)
            target = ref.getFile();
        else if (juce::File::isAbsolutePath (path))
            target = juce::File (path);
    }

    if (target == juce::File())
    {
        raiseScriptError ("Can't parse file name");
        return false;
    }

    auto copy = sequence->clone();
    // The track is chosen on a clone, so saving does not switch the track the player is on.
    // Scripts count tracks from 1 and the sequence from 0: track 1 becomes index 0.
    copy->setCurrentTrackIndex (trackIndex - 1);

    // A temporary sibling replaces the file only once it is complete; a failure says which
    // file and why in the console (a folder in its place, a read-only folder, a full disk).
    auto result = target.getParentDirectory().createDirectory();
    const juce::TemporaryFile sibling (target);

    // Skipped when the folder could not be created, so that result still carries this first error.
    // The temporary file object deletes any leftover of its file when it goes out of scope.
    if (result.wasOk())
        result = copy->writeTo (sibling.getFile());

    result = result.wasOk() ? SiblingFileWriter::putTemporaryInPlace (sibling)
                            : juce::Result::fail (SiblingFileWriter::describeFailure (target, result.getErrorMessage()));

    if (result.failed())
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "MidiPlayer.saveAsMidiFile: " + result.getErrorMessage());

    return result.wasOk();
}

juce::var ScriptedMidiPlayer::getMidiFileList()
{
    juce::Array<juce::var> list;
    auto* p = getPlayer();
    auto* mc = p != nullptr ? p->getMainController() : nullptr;
    auto* pools = mc != nullptr ? mc->getResourcePools() : nullptr;

    if (pools == nullptr)
        return list;

    auto& pool = pools->getMidiFilePool();
    juce::StringArray references;

    for (const auto& r : pool.getListOfAllReferences())
        references.addIfNotAlreadyThere (r.getReferenceString());

    // Files on disk are turned into reference strings before they are compared, so a file that is
    // already in the pool is recognised and listed once.
    for (const auto& f : pool.getFileHandler().getFileList (FileHandlerBase::MidiFiles))
        references.addIfNotAlreadyThere (PoolReference (mc->getResourcePoolHost(), f.getFullPathName(), FileHandlerBase::MidiFiles).getReferenceString());

    references.removeEmptyStrings();

    for (const auto& r : references)
        list.add (r);

    return list;
}

void ScriptedMidiPlayer::setTrack (int trackIndex)
{
    if (auto* p = getPlayer())
        p->setAttribute (MidiSequencePlayer::CurrentTrack, (float) trackIndex, dispatch::DispatchType::async);
}

void ScriptedMidiPlayer::setSequence (int sequenceIndex)
{
    if (auto* p = getPlayer())
        p->setAttribute (MidiSequencePlayer::CurrentSequence, (float) sequenceIndex, dispatch::DispatchType::async);
}

bool ScriptedMidiPlayer::isEmpty()
{
    // Tells whether there is a current sequence, not whether it holds any events; isSequenceEmpty
    // looks at those.
    return ! sequenceValid();
}

void ScriptedMidiPlayer::create (int nominator, int denominator, int barLength)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return;

    QuorMidiSequence::TimeSignature sig;
    sig.numBars = (double) barLength;
    sig.nominator = (double) nominator;
    sig.denominator = (double) denominator;
    sig.bpm = 120.0;
    sig.loopStart = 0.0;
    sig.loopEnd = 1.0;

    QuorMidiSequence::Ptr sequence (new QuorMidiSequence());
    sequence->setTimeSignature (sig);

    // The length in quarters is bars / denominator * 4 * nominator: two bars of 6/8 give 2 / 8 * 4
    // * 6 = 6. The check also keeps a zero denominator out of the division; the sequence is then
    // added without a length being set here.
    if (nominator > 0 && denominator > 0)
        sequence->setLengthInQuarters ((double) barLength / denominator * 4.0 * nominator);

    sequence->createEmptyTrack();
    p->addSequence (sequence, true);
}

int ScriptedMidiPlayer::getNumTracks()
{
    auto* p = getPlayer();
    auto sequence = p != nullptr ? p->getCurrentSequence() : nullptr;
    return sequence != nullptr ? sequence->getNumTracks() : 0;
}

int ScriptedMidiPlayer::getNumSequences()
{
    auto* p = getPlayer();
    return p != nullptr ? p->getNumSequences() : 0;
}

int ScriptedMidiPlayer::getPlayState()
{
    auto* p = getPlayer();
    return p != nullptr ? p->getPlayState() : 0;
}

juce::var ScriptedMidiPlayer::timeSignatureOf (const QuorMidiSequence::Ptr& sequence) const
{
    // A script sees undefined when the sequence does not exist, which it should test before
    // reading properties.
    return sequence != nullptr ? sequence->getTimeSignature().toVar() : juce::var();
}

juce::var ScriptedMidiPlayer::getTimeSignature()
{
    return getTimeSignatureFromSequence (-1);
}

juce::var ScriptedMidiPlayer::getTimeSignatureFromSequence (int index)
{
    auto* p = getPlayer();
    return timeSignatureOf (p != nullptr ? p->getSequenceWithIndex (index) : nullptr);
}

bool ScriptedMidiPlayer::applyTimeSignature (int index, const juce::var& object)
{
    auto* p = getPlayer();
    auto sequence = p != nullptr ? p->getSequenceWithIndex (index) : nullptr;
    auto* o = object.getDynamicObject();

    // A missing sequence and an argument that is no plain object both return false without a
    // script error, so the caller has to look at the result.
    if (sequence == nullptr || o == nullptr)
        return false;

    juce::ValueTree v ("TimeSignature");

    for (const auto& property : o->getProperties())
        v.setProperty (property.name, property.value, nullptr);

    // Starts from the sequence's present signature and lets it read the script's properties, which
    // were copied into a tree because restoreFromValueTree takes one. The result goes through the
    // player instead of being written to the sequence directly.
    auto signature = sequence->getTimeSignature();
    signature.restoreFromValueTree (v);
    return p->setTimeSignature (index, signature);
}

bool ScriptedMidiPlayer::setTimeSignature (juce::var timeSignatureObject)
{
    return applyTimeSignature (-1, timeSignatureObject);
}

bool ScriptedMidiPlayer::setTimeSignatureToSequence (int index, juce::var timeSignatureObject)
{
    return applyTimeSignature (index, timeSignatureObject);
}

void ScriptedMidiPlayer::setSyncToMasterClock (bool shouldSyncToMasterClock)
{
    auto* p = getPlayer();
    auto* mc = p != nullptr ? p->getMainController() : nullptr;

    if (mc == nullptr)
        return;

    // Only switching the sync on needs an active master clock; it can be switched off in any mode.
    if (shouldSyncToMasterClock && mc->getEngineClock().getSyncMode() == EngineClock::Inactive)
    {
        raiseScriptError ("You have to enable the master clock before using this method");
        return;
    }

    p->setSyncToMasterClock (shouldSyncToMasterClock);
    // Calls the player directly. The script-facing stop would be held back by
    // scriptMayChangeTransport as soon as the player is synced.
    p->stop (0);
}

// Returns the last note's position as a fraction of the sequence: a note 4 quarters into a
// sequence of 16 gives 0.25. The value -1 means stopped or without a player, while 0 is also the
// answer when the player runs but no position can be worked out.
juce::var ScriptedMidiPlayer::getLastPlayedNotePosition()
{
    auto* p = getPlayer();

    if (p == nullptr || p->getPlayState() == MidiSequencePlayer::Stop)
        return -1;

    auto sequence = p->getCurrentSequence();

    if (sequence == nullptr)
        return 0;

    const auto tick = p->getLastPlayedNoteTick();
    const auto length = sequence->getLengthInQuarters() * QuorMidiSequence::ticksPerQuarter;

    // A length of zero must not reach the division, and a negative tick would give a negative
    // fraction that could be mistaken for the stopped value.
    if (sequence->getCurrentTrackIndex() < 0 || tick < 0.0 || length <= 0.0)
        return 0.0;

    return tick / length;
}

void ScriptedMidiPlayer::setAutomationHandlerConsumesControllerEvents (bool shouldBeEnabled)
{
    if (auto* p = getPlayer())
        p->setConsumeControllerEvents (shouldBeEnabled);
}

void ScriptedMidiPlayer::setSequenceCallback (juce::var updateFunction)
{
    // An argument that cannot be called is ignored and the earlier callback stays, unlike in
    // setPlaybackCallback, where it removes the callback.
    if (! isCallable (updateFunction))
        return;

    sequenceCallback = std::make_unique<WeakCallbackHolder> (getOwner(), this, updateFunction, 1);
    sequenceCallback->holdStrongReference();
    sequenceCallback->addDebugSource (this, "onMidiSequenceUpdate");
    // Posts one call right away, so the script can set itself up for the present state without
    // waiting for the next load.
    postSequenceCallback();
}

juce::var ScriptedMidiPlayer::asMidiProcessor()
{
    auto* p = getPlayer();
    // Each call makes a new wrapper around the same player, so two results are different script
    // objects.
    return p != nullptr ? juce::var (new ScriptingMidiProcessor (getOwnerProcessor(), p)) : juce::var();
}

void ScriptedMidiPlayer::setGlobalPlaybackRatio (double globalRatio)
{
    auto* p = getPlayer();

    // The ratio is kept by the main controller and is not a setting of this player alone, so it
    // can be set without a player, through the owner's controller.
    if (auto* mc = p != nullptr ? p->getMainController() : api_owner::getMainController (getOwnerProcessor()))
        mc->setGlobalMidiPlaybackRatio (globalRatio);
}

void ScriptedMidiPlayer::setPlaybackCallback (juce::var playbackCallback, juce::var synchronous)
{
    // The old updater leaves the player before a new one registers. Since this happens first,
    // passing something that cannot be called simply removes the callback.
    playbackUpdater.reset();
    const auto type = dispatch::getDispatchTypeFromScriptArgument (synchronous, false);

    if (isCallable (playbackCallback))
        playbackUpdater = std::make_unique<PlaybackUpdater> (*this, playbackCallback, type == dispatch::DispatchType::sync);
}

void ScriptedMidiPlayer::setRecordEventCallback (juce::var recordEventCallback)
{
    auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (recordEventCallback.getObject());

    if (callable == nullptr)
    {
        raiseScriptError ("You need to pass in an inline function");
        return;
    }

    if (! callable->isRealtimeSafe())
        raiseScriptError ("This callable object is not realtime safe!");

    // Without this reset the new processor would be built and registered before the assignment
    // destroyed the old one, and both would be on the player's list for a moment.
    recordProcessor.reset();
    recordProcessor = std::make_unique<ScriptEventRecordProcessor> (*this, recordEventCallback);
}

void ScriptedMidiPlayer::setUseGlobalUndoManager (bool shouldUseGlobalUndoManager)
{
    if (auto* p = getPlayer())
        p->setUseGlobalUndoManager (shouldUseGlobalUndoManager);
}

void ScriptedMidiPlayer::connectToMetronome (juce::var metronome)
{
    // Accepts a module reference or a string with the module's ID. The name is carried along for
    // the error message and is replaced by the module's real ID once the module is found.
    PlayerClockFollower* follower = nullptr;
    auto name = metronome.toString();

    if (auto* reference = dynamic_cast<ScriptModuleReferenceBase*> (metronome.getObject()))
    {
        if (auto* module = reference->getModule())
        {
            name = module->getId();
            follower = dynamic_cast<PlayerClockFollower*> (module);
        }
    }
    else if (metronome.isString())
    {
        if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
            follower = dynamic_cast<PlayerClockFollower*> (findProcessorWithId (mc->getMainSynthChain(), name));
    }

    // An unknown ID, a module that cannot follow a player and an argument of another kind all end
    // here.
    if (follower == nullptr)
    {
        raiseScriptError ("Can't find metronome FX with ID " + name);
        return;
    }

    if (auto* p = getPlayer())
        follower->connectToPlayer (p);
}

bool ScriptedMidiPlayer::isSequenceEmpty (int indexOneBased)
{
    auto* p = getPlayer();
    auto sequence = p != nullptr ? p->getSequenceWithIndex (indexOneBased) : nullptr;
    // Rate and tempo affect only the timestamps, so fixed values are enough to see whether there
    // are events. A sequence that does not exist counts as empty.
    return sequence == nullptr || sequence->getEventList (44100.0, 120.0).isEmpty();
}

void ScriptedMidiPlayer::clearAllSequences()
{
    if (auto* p = getPlayer())
        p->clearSequences (dispatch::DispatchType::async);
}

} // namespace quor::ScriptingObjects
