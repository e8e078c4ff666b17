#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor::ScriptingObjects
{

/** "MidiPlayer": the script object of a MIDI player module. No MIDI player module exists in
    this build, so the object refers to none; it registers every method name of the player
    object, and each call ends the callback with the located error "MidiPlayer.<method> is
    not available in this build: MIDI players are not available in this build".

    Threads: the thread of the calling script.
*/
class ScriptedMidiPlayer : public ConstScriptingObject
{
public:
    explicit ScriptedMidiPlayer (ProcessorWithScriptingContent* owner);
    ~ScriptedMidiPlayer() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("MidiPlayer"); return id; }
    bool targetWasDeleted() const override { return true; }
    bool targetExists() const override { return false; }
};

} // namespace quor::ScriptingObjects
