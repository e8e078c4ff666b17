/*
 * Builds the task and handler objects and wraps each in a juce::var, whose reference count then
 * keeps the object alive until the last var that refers to it goes.
 */
#include "scripting/api_objects/ScriptTaskObjectFactories.h"

#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptBackgroundTask.h"
#include "scripting/api_objects/ScriptErrorHandler.h"
#include "scripting/api_objects/ScriptExpansionHandler.h"
#include "scripting/api_objects/ScriptThreadSafeStorage.h"
#include "scripting/api_objects/ScriptUserPresetHandler.h"
#include "scripting/api_objects/ScriptedMacroHandler.h"
#include "scripting/api_objects/ScriptedMidiAutomationHandler.h"

namespace quor::ScriptingObjects
{

juce::var createThreadSafeStorage (ProcessorWithScriptingContent* owner)
{
    return juce::var (new ScriptThreadSafeStorage (owner));
}

juce::var createBackgroundTask (ProcessorWithScriptingContent* owner, const juce::String& name)
{
    // The cast names the base through which juce::var reaches its reference-counted pointer, so
    // the conversion stays unambiguous whatever other bases the task class has.
    return juce::var (static_cast<ConstScriptingObject*> (new ScriptBackgroundTask (owner, name)));
}

// The handlers for errors, user presets, MIDI automation and macros also need the main controller,
// which is looked up from the owner at creation; the other objects get by with the owner.
juce::var createErrorHandler (ProcessorWithScriptingContent* owner)
{
    return juce::var (new ScriptErrorHandler (owner, api_owner::getMainController (owner)));
}

juce::var createUserPresetHandler (ProcessorWithScriptingContent* owner)
{
    return juce::var (new ScriptUserPresetHandler (owner, api_owner::getMainController (owner)));
}

juce::var createMidiAutomationHandler (ProcessorWithScriptingContent* owner)
{
    return juce::var (new ScriptedMidiAutomationHandler (owner, api_owner::getMainController (owner)));
}

juce::var createMacroHandler (ProcessorWithScriptingContent* owner)
{
    return juce::var (new ScriptedMacroHandler (owner, api_owner::getMainController (owner)));
}

juce::var createExpansionHandler (ProcessorWithScriptingContent* owner)
{
    return juce::var (new ScriptExpansionHandler (owner));
}

} // namespace quor::ScriptingObjects
