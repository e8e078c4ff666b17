#pragma once

#include <juce_core/juce_core.h>

namespace quor
{
class ApiClass;
class Processor;
}

namespace quor::ScriptingObjects
{

/** The path a script value names: a text as it is, a "File" object's full path, else "". */
juce::String getFilePathFromVar (const juce::var& value);

/** Adds the constant "ScriptParameters": for a script processor an object that maps each
    interface component's id to its index (in component order, as the content is now),
    for any other module an empty object. */
void addScriptParametersConstant (ApiClass& object, Processor* module);

} // namespace quor::ScriptingObjects
