#pragma once

#include <juce_core/juce_core.h>

namespace quor
{
class ProcessorWithScriptingContent;
}

namespace quor::ScriptingObjects
{

/** The Engine factories of the task and handler objects: each call makes a new object for
    the calling processor and returns it as an object value. Kept apart from the Engine so
    the Engine's file only names them. */
juce::var createThreadSafeStorage (ProcessorWithScriptingContent* owner);
juce::var createBackgroundTask (ProcessorWithScriptingContent* owner, const juce::String& name);
juce::var createErrorHandler (ProcessorWithScriptingContent* owner);
juce::var createUserPresetHandler (ProcessorWithScriptingContent* owner);
juce::var createMidiAutomationHandler (ProcessorWithScriptingContent* owner);
juce::var createMacroHandler (ProcessorWithScriptingContent* owner);
juce::var createExpansionHandler (ProcessorWithScriptingContent* owner);

} // namespace quor::ScriptingObjects
