#include "scripting/api_objects/ScriptingMidiPlayer.h"

#include "scripting/api_objects/ApiMethodWrapper.h"

namespace quor::ScriptingObjects
{

ScriptedMidiPlayer::ScriptedMidiPlayer (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0)
{
    setInstanceName ("Invalid MidiPlayer");

    struct Entry
    {
        const char* name;
        int numArguments;
    };

    static constexpr Entry methods[] = {
        { "getPlaybackPosition", 0 }, { "setPlaybackPosition", 1 }, { "getNoteRectangleList", 1 },
        { "connectToPanel", 1 }, { "setRepaintOnPositionChange", 1 }, { "getEventList", 0 },
        { "getEventListFromSequence", 1 }, { "flushMessageList", 1 }, { "flushMessageListToSequence", 2 },
        { "reset", 0 }, { "undo", 0 }, { "redo", 0 }, { "play", 1 }, { "convertEventListToNoteRectangles", 2 },
        { "stop", 1 }, { "record", 1 }, { "setFile", 3 }, { "saveAsMidiFile", 2 }, { "getMidiFileList", 0 },
        { "setTrack", 1 }, { "setSequence", 1 }, { "isEmpty", 0 }, { "create", 3 }, { "getNumTracks", 0 },
        { "getNumSequences", 0 }, { "getPlayState", 0 }, { "getTimeSignature", 0 }, { "setTimeSignature", 1 },
        { "getTimeSignatureFromSequence", 1 }, { "setTimeSignatureToSequence", 2 }, { "setSyncToMasterClock", 1 },
        { "setUseTimestampInTicks", 1 }, { "getTicksPerQuarter", 0 }, { "getLastPlayedNotePosition", 0 },
        { "setAutomationHandlerConsumesControllerEvents", 1 }, { "setSequenceCallback", 1 }, { "asMidiProcessor", 0 },
        { "setGlobalPlaybackRatio", 1 }, { "setPlaybackCallback", 2 }, { "setRecordEventCallback", 1 },
        { "setUseGlobalUndoManager", 1 }, { "connectToMetronome", 1 }, { "isSequenceEmpty", 1 }, { "clearAllSequences", 0 }
    };

    for (const auto& m : methods)
        api_wrapper::addUnavailable (*this, m.name, m.numArguments, "MIDI players are not available in this build");
}

ScriptedMidiPlayer::~ScriptedMidiPlayer() = default;

} // namespace quor::ScriptingObjects
