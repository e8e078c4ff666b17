#pragma once

#include "scripting/api_objects/ScriptModuleReferenceBase.h"

namespace quor
{
class MidiProcessor;
}

namespace quor::ScriptingObjects
{

/** "MidiProcessor": a script's reference to one MIDI processor of the tree: attributes by
    index or by subscript id (p["Id"] reads and writes that attribute; an id the module does
    not have reads undefined and writes nothing), bypass, the whole state and, for script
    processors, the interface controls.

    asMidiPlayer: a new "MidiPlayer" object when the module is a MIDI player, else void
    (reported).

    Threads: the thread of the calling script.
*/
class ScriptingMidiProcessor : public ScriptModuleReferenceBase,
                               public AssignableObject
{
public:
    ScriptingMidiProcessor (ProcessorWithScriptingContent* owner, MidiProcessor* processor);
    ~ScriptingMidiProcessor() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("MidiProcessor"); return id; }

    juce::var asMidiPlayer();

    // AssignableObject
    juce::var getAssignedValue (int index) const override;
    void assign (int index, juce::var newValue) override;
    int getCachedIndex (const juce::var& indexExpression) const override;
};

} // namespace quor::ScriptingObjects
