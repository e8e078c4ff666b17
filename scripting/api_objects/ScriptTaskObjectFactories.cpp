#include "scripting/api_objects/ScriptTaskObjectFactories.h"

#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptBackgroundTask.h"
#include "scripting/api_objects/ScriptErrorHandler.h"
#include "scripting/api_objects/ScriptThreadSafeStorage.h"

namespace quor::ScriptingObjects
{

juce::var createThreadSafeStorage (ProcessorWithScriptingContent* owner)
{
    return juce::var (new ScriptThreadSafeStorage (owner));
}

juce::var createBackgroundTask (ProcessorWithScriptingContent* owner, const juce::String& name)
{
    return juce::var (static_cast<ConstScriptingObject*> (new ScriptBackgroundTask (owner, name)));
}

juce::var createErrorHandler (ProcessorWithScriptingContent* owner)
{
    return juce::var (new ScriptErrorHandler (owner, api_owner::getMainController (owner)));
}

} // namespace quor::ScriptingObjects
