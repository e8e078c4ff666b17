/*
 * Builds and takes down one controller with its module tree, and answers lookups of its root,
 * locks, host position and documentation helpers. Factories stored process-wide by the static
 * setters are read in the constructor, which makes the script side first, then the expansion
 * services, and the synth chain after both. The destructor ends script and loading work before it
 * deletes the tree, and only then drops the services. Clearing the tree tells listeners on the
 * calling thread, then hands the reset to the loading thread. Lock requests are checked against
 * the locks the caller already holds.
 */
#include "MainController.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"

#include "core/main_controller/PresetHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/settings/GlobalSettingManager.h"
#include "nodeflow/core/RuntimeTargetHolder.h"
#include "tools/containers/NameIndexedObject.h"
#include "tools/helpers/QuorDeviceSimulator.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"
#include "tools/platform/StackBacktrace.h"

namespace quor
{

MainController::PositionInfo MainController::makeDefaultPosition() noexcept
{
    juce::AudioPlayHead::CurrentPositionInfo info;
    info.resetToDefault();
    info.bpm = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.frameRate = EngineClock::defaultFrameRate;
    return info;
}

namespace
{
// A function-local static is built on first use, so a setter called while another translation
// unit's statics are still being initialised finds the atomic ready. Null means no factory was
// set.
std::atomic<MainController::ScriptServicesFactory>& scriptServicesFactory()
{
    static std::atomic<MainController::ScriptServicesFactory> factory { nullptr };
    return factory;
}
} // namespace

void MainController::setScriptServicesFactory (ScriptServicesFactory factory) noexcept
{
    scriptServicesFactory().store (factory);
}

namespace
{
std::atomic<MainController::ExpansionServicesFactory>& expansionServicesFactory()
{
    static std::atomic<MainController::ExpansionServicesFactory> factory { nullptr };
    return factory;
}
} // namespace

void MainController::setExpansionServicesFactory (ExpansionServicesFactory factory) noexcept
{
    expansionServicesFactory().store (factory);
}

// The initialiser for globalVariableObject here replaces the default one in the class, so no plain
// DynamicObject is made first. Members declared later, such as the kill-state handler, exist only
// once the body starts, which is why they are wired up there.
MainController::MainController()
    : sampleManager (std::make_unique<SampleManager> (*this)),
      // Indexed by name: a project may share tens of thousands of script globals.
      globalVariableObject (new NameIndexedObject())
{
    killStateHandler.setSampleLoadingThreadId (sampleManager->getLoadingThreadIdentity());
    lastPosition = makeDefaultPosition();
    // Preset state managers in their saving order: MIDI automation, MPE data, then modules.
    auto& midiAutomation = macroManager.getMidiControlAutomationHandler();
    userPresetHandler.registerStateManager (&midiAutomation);
    userPresetHandler.registerStateManager (&midiAutomation.getMPEData());
    userPresetHandler.registerStateManager (&moduleStateManager);
    undoTransactionTimer.startTimer (undoTransactionIntervalMs);

    // The two raw pointers refer to objects inside scriptServices and stay null without a factory.
    // While either factory runs there is no synth chain yet, so getRootProcessor returns null to
    // it.
    if (auto factory = scriptServicesFactory().load())
    {
        scriptServices = factory (*this);
        scriptComponentEditNotifier = &scriptServices->getEditNotifier();
        javascriptThreadPool = &scriptServices->getThreadPool();
    }

    if (auto factory = expansionServicesFactory().load())
        expansionServices = factory (*this);

    mainSynthChain = std::make_unique<ModulatorSynthChain> (this, "Master Chain", 256);
    macroManager.setMacroChain (mainSynthChain.get());
    installModuleTreeHooks();
    // Published last, when the tree, the macro chain and the loader hooks are all in place.
    PresetHandler::setCurrentMainController (this);
}

namespace
{
MainController::ProjectDocHolderMaker& projectDocHolderMaker()
{
    static MainController::ProjectDocHolderMaker maker;
    return maker;
}
} // namespace

void MainController::setProjectDocHolderMaker (ProjectDocHolderMaker maker)
{
    projectDocHolderMaker() = maker;
}

ProjectDocDatabaseHolder* MainController::getProjectDocHolder()
{
    if (projectDocHolder == nullptr)
    {
        const auto maker = projectDocHolderMaker();

        // Nothing is remembered on this path, so a request made after a maker is installed still
        // succeeds. Once made, the holder keeps the destroy function it was created with, even if
        // another maker is installed later.
        if (maker.create == nullptr || maker.destroy == nullptr)
            return nullptr;

        // The maker rebuilds the new holder's database once.
        projectDocHolder = decltype (projectDocHolder) (maker.create (*this), maker.destroy);
    }

    return projectDocHolder.get();
}

void MainController::setCurrentMarkdownPreview (MarkdownContentProcessor* preview) { currentMarkdownPreview = preview; }

MarkdownContentProcessor* MainController::getCurrentMarkdownPreview() const { return currentMarkdownPreview.get(); }

void MainController::setLastActiveEditor (juce::Component* editor) { lastActiveEditor = editor; }

juce::Component* MainController::getLastActiveEditor() const { return lastActiveEditor.getComponent(); }

RLottieManager* MainController::getRLottieManager()
{
    // Threads that arrive during the first call wait here until init has returned, so none gets a
    // half-initialised manager. If the body throws, the flag stays unset and the next call tries
    // again.
    std::call_once (rlottieManagerFlag, [this]
    {
        rlottieManager = std::make_unique<QuorRLottieManager> (this);
        rlottieManager->init();
    });

    return rlottieManager.get();
}

void MainController::installModuleTreeHooks()
{
    // The loader runs these on the loading thread with the audio silent.
    moduleTreeLoader.storeMidiAutomation = [this] (const juce::ValueTree& v) {
        macroManager.getMidiControlAutomationHandler().setUnloadedData (v);
    };

    moduleTreeLoader.applyAutomation = [this] (Processor& root, const juce::ValueTree& processorTree) {
        macroManager.getMidiControlAutomationHandler().applyUnloadedData();

        // A root that is not a MacroControlBroadcaster simply gets no macros; its MIDI automation
        // has been applied by then.
        if (auto* macros = dynamic_cast<MacroControlBroadcaster*> (&root))
            macros->loadMacrosFromValueTree (processorTree, true);
    };

    moduleTreeLoader.onEngineReset = [this] {
        macroManager.getMidiControlAutomationHandler().getMPEData().clearConnections();
    };

    moduleTreeLoader.onTreeLoaded = [this] { userPresetHandler.setDefaultPreset ({}); };

    // Modules a preset restored hand their values back to the slots that drive them.
    moduleStateManager.onModulesRestored = [this] { customAutomationSlots.updateAllFromConnections(); };
}

// The order of the steps matters: each one may still use what a later one removes. The remaining
// members are destroyed after this body, in reverse order of declaration.
MainController::~MainController()
{
    PresetHandler::releaseCurrentMainController (this);

    // The documentation holder reads the controller's folders while it goes.
    projectDocHolder.reset();

    if (scriptServices != nullptr)
        scriptServices->cancelAllJobs();

    // The script look-and-feel object takes the script pool's render lock when it goes.
    setCurrentScriptLookAndFeel (nullptr);

    // The loading thread's jobs (preset restores, map loads) walk the module tree: the thread
    // stops, its running job ended, before the tree goes. What is queued then never runs.
    sampleManager->stopLoadingThread (5000);

    // Set before the chain goes: processors it deletes then die at once instead of being
    // handed to a message that could run after the controller is gone.
    setBeingDeleted();
    // The pointer is already null while the chain's destructor runs, so a processor that asks for
    // the main synth chain as it goes gets null, not a half-destroyed object.
    mainSynthChain.reset();

    undoTransactionTimer.stopTimer();
    notifyControlledObjectsOfDeletion();
    setBeingDeleted();
    // Queued functions are destroyed here, while the members they may refer to still exist.
    // Clearing the master reference next makes weak references to this controller read null before
    // more of it goes.
    lockFreeDispatcher.clearQueue();
    masterReference.clear();
    sampleManager.reset();
    expansionServices.reset();
    // Both pointers refer into scriptServices, so they are cleared before it is reset. The globals
    // are released in between because that step needs the services alive.
    javascriptThreadPool = nullptr;
    scriptComponentEditNotifier = nullptr;

    if (scriptServices != nullptr && globalVariableObject != nullptr)
        scriptServices->releaseGlobals (*globalVariableObject);

    scriptServices.reset();
}

void MainController::setCurrentScriptLookAndFeel (juce::ReferenceCountedObject* object)
{
    // Declared outside the locked scope on purpose of lifetime: after the swap it holds the old
    // object, whose destructor may then run arbitrary code. Under the lock, a destructor calling
    // the getter would spin forever, as a juce::SpinLock is not re-entrant.
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> previous (object);

    {
        const juce::SpinLock::ScopedLockType sl (scriptLookAndFeelLock);
        std::swap (previous, currentScriptLookAndFeel);
    }

    // The previous object is released here, outside the lock.
}

juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> MainController::getCurrentScriptLookAndFeel() const
{
    // The copy raises the reference count under the lock, so a concurrent swap cannot drop the
    // last reference between reading the pointer and counting it.
    const juce::SpinLock::ScopedLockType sl (scriptLookAndFeelLock);
    return currentScriptLookAndFeel;
}

void MainController::addControlledObject (ControlledObject* o)
{
    registeredObjects.add (o);
}

void MainController::removeControlledObject (ControlledObject* o)
{
    // Walks from the end because removing an entry moves the later ones down.
    for (int i = registeredObjects.size(); --i >= 0;)
        if (registeredObjects.getReference (i).get() == o)
            registeredObjects.remove (i);

    if (registeredObjects.size() < 4)
        registeredObjects.minimiseStorageOverheads();
}

void MainController::notifyControlledObjectsOfDeletion()
{
    // The list is moved out first, so a callback that adds or removes objects changes the emptied
    // registry and not the array being walked. The weak entries also skip an object that an
    // earlier callback deleted.
    auto objects = std::move (registeredObjects);
    registeredObjects.clear();

    for (auto& o : objects)
    {
        if (auto* object = o.get())
        {
            object->registered = false;
            object->mainControllerIsDeleted();
        }
    }
}

bool MainController::isInNonRealtimeState() const
{
    // The deletion test must stay first: it ends the expression before sampleManager is
    // dereferenced, which the destructor has reset by its later steps.
    if (isBeingDeleted() || sampleManager->isNonRealtime() || ! killStateHandler.isActive())
        return true;

    if (killStateHandler.isMessageThread())
        return false;

    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        return false;

    return ! killStateHandler.isAudioRunning();
}

Processor* MainController::getRootProcessor() const noexcept
{
    // The override is held weakly, so when that processor is deleted the main synth chain becomes
    // the root again.
    if (auto* r = rootOverride.get())
        return r;

    return mainSynthChain.get();
}

void MainController::setRootProcessor (Processor* root) noexcept
{
    // The jobs of the loading thread read the root: a root replaced after the audio started
    // is replaced once that thread is stopped (as the destructor stops it before the tree goes).
    rootOverride = root;
}

juce::AudioPlayHead* MainController::getEnginePlayHead() const
{
    return audioProcessor != nullptr ? audioProcessor->getPlayHead() : nullptr;
}

bool MainController::runWhenSilentOnLoadingThread (Dispatchable* target, const Dispatchable::Function& f)
{
    return killStateHandler.runOnThreadWhenSilent (target, f, KillStateHandler::SampleLoadingThread);
}

//==============================================================================
void MainController::clearModuleTree()
{
    auto* root = getRootProcessor();

    if (root == nullptr)
        return;

    // Weak references, because the iterator is gone before the listeners are told and a processor
    // may be deleted before its turn in the loop below.
    juce::Array<juce::WeakReference<Processor>> processors;

    {
        ProcessorTypeIterator<Processor> it (root);

        while (auto* p = it.getNext())
            processors.add (p);
    }

    processorChangeHandler.sendProcessorChangeMessage (root, ProcessorChangeHandler::treeCleared,
                                                       juce::MessageManager::existsAndIsCurrentThread());

    for (auto& w : processors)
    {
        if (auto* p = w.get())
        {
            if (auto* holder = dynamic_cast<RuntimeTargetHolder*> (p))
                holder->disconnectRuntimeTargets (this);

            if (p->hasPendingChangeMessage())
                p->clearPendingChangeMessageUpwards();
        }
    }

    // The destructor stops the loading thread, so a job queued for it during deletion might never
    // run; the reset is done directly instead.
    if (isBeingDeleted())
    {
        moduleTreeLoader.resetMainController();
        return;
    }

    runWhenSilentOnLoadingThread (&engineTarget, [this] (Dispatchable*) { return moduleTreeLoader.resetMainController(); });
}

double MainController::getVoiceAmountFactor() const
{
    const auto device = QuorDeviceSimulator::getDeviceType();

    if (device == QuorDeviceSimulator::iPadAUv3 || device == QuorDeviceSimulator::iPhoneAUv3)
        return 0.25;

    // The cast succeeds only for a subclass that is also a GlobalSettingManager. During this
    // class's constructor and destructor the object counts as a plain MainController, so the
    // result there is 1.0 unless the device test above applied. With a multiplier of 4 the factor
    // is 0.25, so a limit of 256 voices allows 64.
    if (auto* settings = dynamic_cast<const GlobalSettingManager*> (this))
        return GlobalSettingManager::getVoiceAmountFactorFor (settings->voiceAmountMultiplier);

    return 1.0;
}

void MainController::refreshVoiceLimits()
{
    auto* root = getRootProcessor();

    if (root == nullptr)
        return;

    ProcessorTypeIterator<ModulatorSynth> it (root);

    // The limit itself keeps its value; setting it again makes the synth work out its usable
    // voices with the new factor.
    while (auto* synth = it.getNext())
        synth->setVoiceLimit (synth->getVoiceLimit());
}

juce::CriticalSection& MainController::getAudioLockSection() noexcept
{
    // The message thread's stack while it takes the audio lock is kept for the log: when the
    // audio thread then finds the lock held, its report carries this trace (built here, never
    // on the audio thread).
    if (debugLogger.isLogging() && juce::MessageManager::existsAndIsCurrentThread() && audioLock.tryEnter())
    {
        debugLogger.setStackTrace (getStackBacktrace());
        audioLock.exit();
    }

    return audioLock;
}

juce::CriticalSection& MainController::getLockForType (int lockType)
{
    LockHelpers::CallerState caller;
    caller.isMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    caller.holdsMessageManagerLock = juce::MessageManager::existsAndIsLockedByCurrentThread();

    // Collects which lock types this thread holds, as the order check needs them all. The check
    // only decides whether the requested lock may be taken now; it takes none.
    for (int t = LockHelpers::ScriptLock; t < LockHelpers::numLockTypes; ++t)
        caller.holds[(size_t) t] = killStateHandler.isLockHeldByCurrentThread (t);

    if (auto violation = LockHelpers::findLockOrderViolation (lockType, caller))
        throw *violation;

    return getLockUnchecked (lockType);
}

juce::CriticalSection& MainController::getLockUnchecked (int lockType) noexcept
{
    switch (lockType)
    {
        case LockHelpers::ScriptLock:   return scriptLock;
        case LockHelpers::SampleLock:   return sampleManager->getSampleLock();
        case LockHelpers::IteratorLock: return iteratorLock;
        case LockHelpers::AudioLock:    return audioLock;
        default: break;
    }

    static juce::CriticalSection dummy;
    return dummy;
}

namespace
{
// Built once, since making an Identifier looks its text up in the string pool, while comparing two
// of them only compares pointers.
const juce::Identifier isPlayingId ("isPlaying");
const juce::Identifier ppqPositionId ("ppqPosition");
} // namespace

juce::var MainController::getHostTransportValue (const juce::Identifier& id) const
{
    if (id == isPlayingId)
        return isHostPlaying();

    if (id == ppqPositionId)
        return getLastPpqPosition();

    return {};
}

juce::AudioPlayHead::CurrentPositionInfo MainController::getLastPosition() const noexcept
{
    // The returned copy is complete before the lock is released, so its fields belong to one
    // stored position.
    const juce::SpinLock::ScopedLockType sl (positionLock);
    return lastPosition;
}

} // namespace quor
