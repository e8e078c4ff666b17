#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor::ScriptingApi
{

/** "Threads": thread and lock-type constants (Audio 4, Scripting 1, Loading 2, UI 0,
    Unknown 5, Free 6), queries of the controller's kill-state handler and lock table, and
    killVoicesAndCall, which runs a function on the sample-loading thread while the audio is
    silent, with the script lock held.

    Lock types outside 0 to 4 have no holder: getLockerThread gives Free, isLocked and
    isLockedByCurrentThread false.

    Threads: any thread that runs script code; queries read atomics only.
*/
class Threads : public ApiClass,
                public ScriptingObject
{
public:
    explicit Threads (ProcessorWithScriptingContent* owner);
    ~Threads() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Threads"); return id; }

    int getCurrentThread() const;
    bool isAudioRunning() const;
    bool isCurrentlyExporting() const;
    bool isLockedByCurrentThread (int lockType) const;
    int getLockerThread (int lockType) const;
    bool isLocked (int lockType) const;
    bool killVoicesAndCall (juce::var function);
    juce::String toString (int thread) const;
    juce::String getCurrentThreadName() const;
};

} // namespace quor::ScriptingApi
