/*
 * Binds the script names of a MIDI processor reference to its methods and answers subscript
 * access. A subscript is first resolved to an attribute index by getCachedIndex(), and that index
 * is then handed to getAssignedValue() for reading or to assign() for writing. Both pass it on to
 * the attribute helpers inherited from the base class.
 */
#include "scripting/api_objects/ScriptingMidiProcessor.h"

#include "core/processors/MidiProcessor.h"
#include "core/processors/MidiSequencePlayer.h"
#include "scripting/api_objects/ScriptingMidiPlayer.h"
#include "scripting/api_objects/ApiMethodWrapper.h"

namespace quor::ScriptingObjects
{

ScriptingMidiProcessor::ScriptingMidiProcessor (ProcessorWithScriptingContent* owner, MidiProcessor* processor)
    : ScriptModuleReferenceBase (owner, processor, "Invalid MidiProcessor")
{
    using S = ScriptingMidiProcessor;
    api_wrapper::add<&S::setAttribute> (*this, "setAttribute");
    api_wrapper::add<&S::getAttribute> (*this, "getAttribute");
    api_wrapper::add<&S::setBypassed> (*this, "setBypassed");
    api_wrapper::add<&S::isBypassed> (*this, "isBypassed");
    api_wrapper::add<&S::exportState> (*this, "exportState");
    api_wrapper::add<&S::restoreState> (*this, "restoreState");
    api_wrapper::add<&S::getId> (*this, "getId");
    api_wrapper::add<&S::restoreScriptControls> (*this, "restoreScriptControls");
    api_wrapper::add<&S::exportScriptControls> (*this, "exportScriptControls");
    api_wrapper::add<&S::getNumAttributes> (*this, "getNumAttributes");
    api_wrapper::add<&S::getAttributeId> (*this, "getAttributeId");
    api_wrapper::add<&S::getAttributeIndex> (*this, "getAttributeIndex");
    api_wrapper::add<&S::asMidiPlayer> (*this, "asMidiPlayer");
}

ScriptingMidiProcessor::~ScriptingMidiProcessor() = default;

// The cast yields null both for a missing module and for one of another type, so both end in the
// same report and an undefined result. Each successful call wraps the module in a new object, so
// settings such as tick timestamps made on one result do not carry over to the next.
juce::var ScriptingMidiProcessor::asMidiPlayer()
{
    // No validity check: a module that is gone is no MIDI player either.
    if (auto* player = dynamic_cast<MidiSequencePlayer*> (getModule()))
        return juce::var (new ScriptedMidiPlayer (getOwnerProcessor(), player));

    raiseScriptError ("The module is not a MIDI player");
    return {};
}

int ScriptingMidiProcessor::getCachedIndex (const juce::var& indexExpression) const
{
    if (! checkValid())
        return -1;

    return findAttributeForSubscript (indexExpression);
}

juce::var ScriptingMidiProcessor::getAssignedValue (int index) const
{
    // The index is passed on unfiltered, including the -1 that getCachedIndex() gives for a
    // missing module.
    return readAttributeSubscript (index);
}

void ScriptingMidiProcessor::assign (int index, juce::var newValue)
{
    writeAttributeSubscript (index, newValue);
}

} // namespace quor::ScriptingObjects
