#pragma once

#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{

/** What every script processor with an interface content answers alike to its content
    holder and its compile cycle (the script MIDI processor and the script modules that
    carry audio share them):

    - addScriptJob: a high- or low-priority task of the controller's script thread pool;
      refused (false) on the audio thread, which must never queue work that allocates;
    - getCallingThread: the kill-state handler's kind of the calling thread (thread-id
      comparisons only, so safe on the audio thread);
    - exportContentValues: the content's "Content" tree, invalid without components;
    - prepareContentForRebuild: the values to restore after the compile (restored ones win
      over the controls' current ones), the content's script objects dropped and creation
      opened;
    - registerContent: the content as the engine's "Content" global.

    Threads: as the hooks they serve (the compile job for the last three).
*/
struct ScriptContentHooks
{
    using TaskType = ScriptObjectOwner::TaskType;
    using TaskFunction = ScriptObjectOwner::TaskFunction;

    static bool addScriptJob (JavascriptProcessor& p, TaskType type, TaskFunction task);
    static ProcessorWithScriptingContent::CallingThread getCallingThread (const JavascriptProcessor& p);
    static juce::ValueTree exportContentValues (ProcessorWithScriptingContent& holder);
    static void prepareContentForRebuild (JavascriptProcessor& p, ProcessorWithScriptingContent& holder);
    static void registerContent (ProcessorWithScriptingContent& holder, QuorJavascriptEngine& engine);
};

} // namespace quor
