#pragma once

#include <juce_core/juce_core.h>

#include "core/main_controller/SuspendHelpers.h"

namespace quor
{
class ApiClass;
class MainController;
class Processor;
class ProcessorWithScriptingContent;
}

namespace quor::ScriptingObjects
{

/** The path a script value names: a text as it is, a "File" object's full path, else "". */
juce::String getFilePathFromVar (const juce::var& value);

/** Adds the constant "ScriptParameters": for a script processor an object that maps each
    interface component's id to its index (in component order, as the content is now),
    for any other module an empty object. */
void addScriptParametersConstant (ApiClass& object, Processor* module);

/** Holds the audio off while a script rebuilds part of the tree: a suspension ticket while
    the kill-state handler runs and, on the scripting or loading thread, a wait (1000 ms at
    most) for silence that is added to the script's time-out. Released at the end of the
    scope, also when an error is thrown. */
class ScopedAudioSuspension
{
public:
    ScopedAudioSuspension (MainController& mc, ProcessorWithScriptingContent* scriptProcessor);
    ~ScopedAudioSuspension();

private:
    MainController& mc;
    SuspendHelpers::ScopedTicket ticket;
    bool silent = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedAudioSuspension)
};

} // namespace quor::ScriptingObjects
