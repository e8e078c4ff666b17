/*
 * Adds modules to a chain and takes them out again on behalf of a script, from whichever thread
 * the script is running on. Both directions are built as small tasks that return a status and go
 * through one helper, which either runs them on the spot or queues them for the loading thread.
 * Adding first looks for a module with the wanted id, and only then asks the chain's factory for a
 * new one. Connecting a receiver to a global modulator builds on that same path. Failed checks
 * throw a string before a task is started.
 */
#include "scripting/api_objects/ScriptModuleManager.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Chain.h"
#include "core/processors/GlobalModulator.h"
#include "core/processors/Modulator.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/TimeVariantModulator.h"
#include "core/processors/TreeServices.h"
#include "core/processors/VoiceStartModulator.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptReferenceUtilities.h"

namespace quor::ScriptingObjects
{

namespace
{
// Compares ids only, among the chain's direct children; the first match wins and its type is not
// looked at.
Processor* findInChain (Chain& chain, const juce::String& id)
{
    auto* handler = chain.getHandler();

    for (int i = 0; i < handler->getNumProcessors(); ++i)
        if (auto* p = handler->getProcessor (i); p != nullptr && p->getId() == id)
            return p;

    return nullptr;
}

// Walks up from p, so p counts as its own ancestor; a null p gives false.
bool isSelfOrAncestor (Processor* candidate, Processor* p)
{
    for (; p != nullptr; p = p->getParentProcessor())
        if (p == candidate)
            return true;

    return false;
}

/** Runs the task at once (scripting thread, or no running audio), else queues it for the
    loading thread in silence. True when it ran here. */
bool runOrQueue (Processor& module, const std::function<int (Processor*)>& task, const std::function<void (Processor*)>& announce)
{
    auto* mc = module.getMainController();
    auto& ksh = mc->getKillStateHandler();

    // Task and announce are captured by value because a queued job can run after the caller's
    // stack frame is gone.
    auto job = [task, announce] (Dispatchable* d)
    {
        auto* p = dynamic_cast<Processor*> (d);

        // Status 0 is what lets announce run: a removal that found no parent chain returns 1, and
        // its module is not announced.
        if (p != nullptr && task (p) == 0)
            announce (p);

        return Dispatchable::OK;
    };

    if (! ksh.isActive() || ksh.getCurrentThread() == KillStateHandler::ScriptingThread)
    {
        job (&module);
        return true;
    }

    return ksh.runOnThreadWhenSilent (&module, job, KillStateHandler::SampleLoadingThread);
}
} // namespace

ScriptModuleManager::ScriptModuleManager (Processor* ownerModule, const ScriptingObject& ref)
    : owner (ownerModule), reference (ref)
{
}

Processor* ScriptModuleManager::addModule (Chain* chain, const juce::String& typeName, const juce::String& id, int index)
{
    auto* ownerModule = owner.get();

    if (chain == nullptr || ownerModule == nullptr)
        throw juce::String ("Module with type " + typeName.substring (0, maxNameLength) + " could not be generated.");

    // This lookup comes before the thread check, so asking for an existing id also works on the
    // audio thread. Type and index are ignored in that case.
    if (auto* existing = findInChain (*chain, id))
        return existing;

    // Creating a module allocates and waits for silence: never on the audio thread.
    if (ownerModule->getMainController()->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread)
        throw juce::String ("Modules can't be added from the audio thread!");

    auto* factory = chain->getFactoryType();
    const bool validName = typeName.isNotEmpty() && typeName.length() <= maxNameLength && id.length() <= maxNameLength;
    // A missing factory or an overlong name ends up as -1 here, so the next condition stops before
    // it dereferences the factory.
    const int typeIndex = factory != nullptr && validName ? factory->getProcessorTypeIndex (juce::Identifier (typeName)) : -1;

    if (typeIndex < 0 || ! factory->allowType (juce::Identifier (typeName)))
        throw juce::String ("Module with type " + typeName.substring (0, maxNameLength) + " could not be generated.");

    // Stays in scope until the function returns, so it covers both the creation and the insertion
    // or queueing below.
    const ScopedAudioSuspension suspension (*ownerModule->getMainController(), reference.getOwnerProcessor());
    auto* created = factory->createProcessor (typeIndex, id);

    if (created == nullptr)
        throw juce::String ("Module with type " + typeName + " could not be generated.");

    // From here the insert task owns the module. It reports 0 even after deleting it, so the
    // announce function passed here must not touch its argument.
    runOrQueue (*created, makeInsertTask (chain, index), [] (Processor*) {});
    return created;
}

ScriptModuleManager::InsertTask ScriptModuleManager::makeInsertTask (Chain* chain, int index)
{
    // The chain is held weakly through its processor: a chain deleted before a queued
    // insertion runs leaves the module to be deleted.
    auto* chainProcessor = dynamic_cast<Processor*> (chain);
    juce::WeakReference<Processor> weakChain (chainProcessor);

    return [weakChain, index] (Processor* p) -> int
    {
        auto* target = dynamic_cast<Chain*> (weakChain.get());

        if (target == nullptr)
        {
            delete p;
            return 0;
        }

        auto* handler = target->getHandler();
        // With three modules, index 1 inserts before the second one, while -1 or 3 gives a null
        // sibling and appends.
        auto* sibling = juce::isPositiveAndBelow (index, handler->getNumProcessors()) ? handler->getProcessor (index) : nullptr;
        handler->add (p, sibling);
        return 0;
    };
}

Modulator* ScriptModuleManager::addGlobalModulatorReceiver (Chain* chain, Processor* source, const juce::String& id, bool isStatic)
{
    if (source == nullptr)
        throw juce::String ("Global Modulator does not exist");

    auto* container = dynamic_cast<GlobalModulatorContainer*> (source != nullptr ? source->findParentProcessor (true) : nullptr);

    if (container == nullptr)
        throw juce::String ("The modulator you passed in is not a global modulator. You must specify a modulator in a Global Modulator Container");

    juce::String type;

    if (dynamic_cast<VoiceStartModulator*> (source) != nullptr)
        type = "GlobalVoiceStartModulator";
    else if (dynamic_cast<TimeVariantModulator*> (source) != nullptr)
        type = isStatic ? "GlobalStaticTimeVariantModulator" : "GlobalTimeVariantModulator";
    else
        throw juce::String ("Not a global modulator");

    // An existing module with this id comes back whatever its type, so the cast can fail; an
    // existing global modulator is reused and connected to the new source.
    auto* receiver = dynamic_cast<GlobalModulator*> (addModule (chain, type, id, -1));

    if (receiver == nullptr)
        throw juce::String ("Global modulator can't be created");

    auto* containerProcessor = dynamic_cast<Processor*> (container);
    // The connection is addressed as container id, colon, source id, for example "Globals:LFO".
    receiver->connectToGlobalModulator (containerProcessor->getId() + ":" + source->getId());

    if (! receiver->isConnected())
        throw juce::String ("Can't connect to global modulator");

    return dynamic_cast<Modulator*> (receiver);
}

int ScriptModuleManager::removeFromParentChain (Processor* module)
{
    auto* chain = dynamic_cast<Chain*> (module->getParentProcessor());

    if (chain == nullptr)
        return 1;

    // Passing false keeps the module alive, since the caller still hands it to the announce step
    // afterwards.
    chain->getHandler()->remove (module, false);
    return 0;
}

bool ScriptModuleManager::removeModule (Processor* module)
{
    if (module == nullptr)
        return true;

    auto* mc = module->getMainController();

    if (mc->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread)
        throw juce::String ("Effects can't be removed from the audio thread!");

    // The walk starts at the calling script's own processor, so a module that contains the running
    // script is refused, while siblings and children pass.
    if (isSelfOrAncestor (module, api_owner::asProcessor (reference.getOwnerProcessor())))
        throw juce::String ("A script can't remove its own module or a module above it");

    // Only a module that the task took out of its chain is handed over for deletion.
    runOrQueue (*module, &ScriptModuleManager::removeFromParentChain, [] (Processor* p) { tree_services::processorRemoved (p); });
    return true;
}

} // namespace quor::ScriptingObjects
