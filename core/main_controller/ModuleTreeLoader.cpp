#include "ModuleTreeLoader.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Chain.h"
#include "core/processors/ModuleTree.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/GlobalModulator.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/Processor.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/processors/TreeServices.h"

namespace quor
{

namespace
{
const juce::Identifier midiAutomationId ("MidiAutomation");
const juce::String noProcessorRootError ("The module tree has no \"Processor\" root and was not loaded.");
const juce::String noContainerError ("No valid container: This preset is not a container file");

/** Every processor of the tree below (and including) p, collected under the iterator lock. */
template <class T>
juce::Array<T*> collectProcessors (MainController& mc, Processor* root)
{
    juce::Array<T*> found;
    const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::IteratorLock);

    std::function<void (Processor*)> visit = [&] (Processor* p) {
        if (p == nullptr)
            return;

        if (auto* t = dynamic_cast<T*> (p))
            found.add (t);

        for (int i = 0; i < p->getNumChildProcessors(); ++i)
            visit (p->getChildProcessor (i));
    };

    visit (root);
    return found;
}
}

ModuleTreeLoader::ModuleTreeLoader (MainController& owner) : mc (owner) {}

juce::ValueTree ModuleTreeLoader::findProcessorTree (const juce::ValueTree& moduleTree)
{
    if (moduleTree.hasType (module_tree::ids::Processor))
        return moduleTree;

    return moduleTree.getChildWithName (module_tree::ids::Processor);
}

bool ModuleTreeLoader::loadModuleTreeSuspended (const juce::ValueTree& moduleTree)
{
    // Checked before anything is cleared, so a bad tree leaves the running engine alone.
    if (! findProcessorTree (moduleTree).isValid())
    {
        mc.postOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, noProcessorRootError);
        return false;
    }

    auto* root = tree_services::getRootProcessor (mc);

    if (root == nullptr)
        return false;

    const auto tree = moduleTree.createCopy();

    mc.getKillStateHandler().runOnThreadWhenSilent (root, [this, tree] (Dispatchable*) {
        return rebuildFromModuleTree (tree);
    }, KillStateHandler::SampleLoadingThread);

    return true;
}

bool ModuleTreeLoader::loadContainerTree (const juce::ValueTree& tree)
{
    if (! tree.isValid())
    {
        mc.postOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, noContainerError);
        return false;
    }

    const bool isSnippet = tree.hasType ("extended_snippet");
    const bool isSynthChain = tree.hasType (module_tree::ids::Processor) && tree[module_tree::ids::Type].toString() == "SynthChain";

    if (! isSnippet && ! isSynthChain)
        return false;

    return loadModuleTreeSuspended (tree);
}

Dispatchable::Status ModuleTreeLoader::recompileAllScripts()
{
    if (auto* globals = mc.getGlobalVariableObject())
    {
        // Each value is dropped in place: the names, their order and their index stay.
        auto& properties = globals->getProperties();

        for (int i = 0; i < properties.size(); ++i)
            *properties.getVarPointerAt (i) = juce::var();
    }

    // A script file that could not be saved is said where the other save errors go.
    if (const auto r = mc.getScriptCompileBroadcaster().writeExternalScriptFiles(); r.failed())
        mc.getConsoleHandler().writeToConsole (r.getErrorMessage(), 1);

    if (compileAllScripts)
        if (auto* root = tree_services::getRootProcessor (mc))
            compileAllScripts (*root);

    if (onTreeLoaded)
        onTreeLoaded();

    return Dispatchable::OK;
}

Dispatchable::Status ModuleTreeLoader::refreshVoiceHandling()
{
    for (auto* synth : collectProcessors<ModulatorSynth> (mc, tree_services::getRootProcessor (mc)))
        if (auto* effects = synth->getEffectChain())
            effects->resetEffects();

    return Dispatchable::OK;
}

void ModuleTreeLoader::setStep (const juce::String& message)
{
    mc.getSampleManager().setPreloadMessage (message);

    if (onLoadStep)
        onLoadStep (message);
}

Dispatchable::Status ModuleTreeLoader::rebuildFromModuleTree (const juce::ValueTree& moduleTree)
{
    const auto processorTree = findProcessorTree (moduleTree);
    auto* root = tree_services::getRootProcessor (mc);

    if (! processorTree.isValid() || root == nullptr)
    {
        mc.postOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, noProcessorRootError);
        return Dispatchable::OK;
    }

    auto& samples = mc.getSampleManager();
    samples.setPreloadFlag();
    setStep ("Closing...");
    resetEngineState();

    root->setId (processorTree.getProperty (module_tree::ids::ID, defaultRootId).toString());

    mc.setBuildingModules (true);
    setStep ("Building modules...");
    root->loadFromValueTree (processorTree);
    mc.setBuildingModules (false);

    // A global modulator restored before its container was built connects now.
    ProcessorTypeIterator<GlobalModulator> globals (root);

    while (auto* g = globals.getNext())
        g->connectIfPending();

    setStep ("Compiling scripts...");

    if (storeMidiAutomation)
    {
        const auto midiAutomation = processorTree.getChildWithName (midiAutomationId);
        storeMidiAutomation (midiAutomation.isValid() ? midiAutomation : juce::ValueTree (midiAutomationId));
    }

    if (compileAllScripts)
        compileAllScripts (*root);

    if (mc.getHostSampleRate() > 0.0)
    {
        setStep ("Initialising audio...");
        mc.reprepareFromHost();
    }

    if (applyAutomation)
        applyAutomation (*root, processorTree);

    if (! mc.getKillStateHandler().isActive())
        samples.clearPreloadFlag();

    // The job runs at once here: the loader already is the sample-loading thread's job.
    refreshVoiceHandling();

    if (onTreeLoaded)
        onTreeLoaded();

    // Told once the new tree stands: a message-thread suspension of the dispatch root must not
    // walk the notification sources while this thread is still creating them.
    mc.getProcessorChangeHandler().sendProcessorChangeMessage (root, ProcessorChangeHandler::treeChanged);
    return Dispatchable::OK;
}

Dispatchable::Status ModuleTreeLoader::resetMainController()
{
    resetEngineState();
    mc.getProcessorChangeHandler().sendProcessorChangeMessage (tree_services::getRootProcessor (mc), ProcessorChangeHandler::treeChanged);
    return Dispatchable::OK;
}

void ModuleTreeLoader::resetEngineState()
{
    const dispatch::RootObject::ScopedGlobalSuspender suspender (mc.getRootDispatcher(), "reset main controller");

    mc.getControlUndoManager()->clearUndoHistory();
    mc.setChanged (false);

    if (onEngineReset)
        onEngineReset();

    // The audio is suspended: the clock's audio-side counters may be reset here too.
    mc.getEngineClock().reset();

    auto* root = tree_services::getRootProcessor (mc);

    if (auto* synthChain = dynamic_cast<ModulatorSynthChain*> (root))
        synthChain->reset();
    else if (auto* chain = dynamic_cast<Chain*> (root))
        if (auto* handler = chain->getHandler())
            handler->clear();

    if (auto* globals = mc.getGlobalVariableObject())
        globals->clear();

    for (int key = 0; key < 127; ++key)
        mc.setKeyColour (key, juce::Colours::transparentBlack);

    // The host's values: the internal ones already carry the oversampling factor.
    if (mc.getHostSampleRate() > 0.0)
        mc.reprepareFromHost();
}

} // namespace quor
