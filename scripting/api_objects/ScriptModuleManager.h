#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quor
{
class Chain;
class Modulator;
class Processor;
class ScriptingObject;
}

namespace quor::ScriptingObjects
{

/** Adds modules to the chains of one module and removes modules, for the module
    references and the Synth object.

    New modules are created while the audio is suspended (a kill-state ticket and, on the
    scripting or loading thread, a wait for silence that is added to the calling script's
    time-out). The insertion runs at once on the scripting thread or while the audio is
    inactive; from any other thread it is queued to the sample-loading thread, which runs
    it in silence, so the module is not in the chain yet when addModule returns. Removal
    runs the same way; the module is handed over for deferred deletion only when the
    remove task succeeded.

    Errors are thrown script errors (juce::String): they end the running callback.

    Threads: the thread of the calling script; no lock of its own. Refused on the audio
    thread for removals.
*/
class ScriptModuleManager
{
public:
    /** owner: the module whose chains are edited; reference: the script object whose script
        processor gets the time-out extensions (kept by reference; the manager is its member). */
    ScriptModuleManager (Processor* owner, const ScriptingObject& reference);

    /** Status of a task: 0 done, 1 nothing to do. */
    using InsertTask = std::function<int (Processor*)>;
    using RemoveTask = std::function<int (Processor*)>;

    /** The module of the chain with that id (of any type), or a new one of the type inserted
        before the index (-1 or past the end append). Throws "Module with type <type> could
        not be generated." when the chain's factory cannot make it, and "Modules can't be
        added from the audio thread!" for a new module on the audio thread. */
    Processor* addModule (Chain* chain, const juce::String& typeName, const juce::String& id, int index);

    /** A receiver in the chain that follows the source, a modulator of a global modulator
        container; static picks the static receiver for a time-variant source. Throws. */
    Modulator* addGlobalModulatorReceiver (Chain* chain, Processor* source, const juce::String& id, bool isStatic);

    /** Takes the module out of its chain and hands it over for deletion; true (also for no
        module). Throws on the audio thread, and for the script's own module or a module
        above it. */
    bool removeModule (Processor* module);

    /** The insertion: in front of the chain's module at the index, else appended; without a
        chain the module is deleted. Always status 0. */
    static InsertTask makeInsertTask (Chain* chain, int index);

    /** Takes the module out of its parent chain without deleting it: 0, or 1 when the parent
        is not a chain (nothing removed). */
    static int removeFromParentChain (Processor* module);

    /** Longest type name or id a script may pass. */
    static constexpr int maxNameLength = 1024;

private:
    juce::WeakReference<Processor> owner;
    const ScriptingObject& reference;
};

} // namespace quor::ScriptingObjects
