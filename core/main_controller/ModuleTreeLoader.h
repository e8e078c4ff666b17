#pragma once

#include "core/main_controller/Dispatchable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace quor
{

class MainController;
class Processor;

/** Replaces the running module tree of a controller with a new one, on the sample-loading
    thread while the audio is suspended: validate, silence, clear, restore, compile, prepare
    with the host values, resume. Also resets the engine state on its own (before every load
    and when the controller goes away).

    A tree without a "Processor" root is refused before anything is cleared: the running
    engine stays and the error is posted as an overlay message.

    Thread contract: loadModuleTreeSuspended from any thread (the work is handed to the
    kill-state handler); the load and reset jobs run on the sample-loading thread with the
    audio silent, or synchronously while the controller is being deleted. The hooks are set
    before the first load and called on the thread that runs the job.
*/
class ModuleTreeLoader
{
public:
    static constexpr const char* defaultRootId = "MainSynthChain";

    explicit ModuleTreeLoader (MainController& owner);

    /** Queues the load; false (and nothing changes) for a tree without a "Processor" root or
        a controller without a root chain. */
    bool loadModuleTreeSuspended (const juce::ValueTree& moduleTree);

    /** The checked entry point for a container file: an invalid tree is refused with the
        overlay message "No valid container: This preset is not a container file"; an
        "extended_snippet" tree, or a "Processor" tree whose "Type" is exactly "SynthChain", is
        loaded as by loadModuleTreeSuspended; any other tree is ignored without a message.
        True when a load was queued. */
    bool loadContainerTree (const juce::ValueTree& tree);

    /** Compiles every script processor of the tree again: the "Globals" keep their names with
        undefined values, file-based scripts are written back to their files first (each one
        that is not saved is said in the console, as an error), and the default preset is
        taken again afterwards. */
    Dispatchable::Status recompileAllScripts();

    /** After a load: every synth of the tree resets its effects (their tails end). */
    Dispatchable::Status refreshVoiceHandling();

    /** The load job itself (sample-loading thread, audio silent). */
    Dispatchable::Status rebuildFromModuleTree (const juce::ValueTree& moduleTree);

    /** Empties the root chain and returns the engine state to its defaults, with all dispatch
        of the controller suspended; ends with a tree-changed notification. */
    Dispatchable::Status resetMainController();

    /** The given tree when it is a "Processor" tree, else its "Processor" child, else invalid. */
    static juce::ValueTree findProcessorTree (const juce::ValueTree& moduleTree);

    /** Compiles the script processors of the new tree; a hook until script processors exist. */
    std::function<void (Processor& root)> compileAllScripts;

    /** Takes the new tree's "MidiAutomation" child (an empty tree when it has none) before
        the scripts compile; its targets may not exist yet. */
    std::function<void (const juce::ValueTree& midiAutomation)> storeMidiAutomation;

    /** Applies the stored MIDI automation and the root tree's macros (with their values)
        once every target, script controls included, exists. */
    std::function<void (Processor& root, const juce::ValueTree& processorTree)> applyAutomation;

    /** Part of the engine reset, before the root is emptied (the MPE connections). */
    std::function<void()> onEngineReset;

    /** Once the new tree stands, before the tree-changed notice (the default preset). */
    std::function<void()> onTreeLoaded;

    /** Told of every step's preload message ("Closing...", "Building modules...", ...). */
    std::function<void (const juce::String& message)> onLoadStep;

private:
    /** The reset without its notification (a load notifies once its tree stands). */
    void resetEngineState();
    void setStep (const juce::String& message);

    MainController& mc;
};

} // namespace quor
