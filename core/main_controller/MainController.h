#pragma once

#include "core/main_controller/AutoSaver.h"
#include "core/main_controller/BlockEventCarry.h"
#include "core/main_controller/BufferPreviewListener.h"
#include "core/main_controller/PreviewVoice.h"
#include "core/main_controller/CodeHandler.h"
#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/CustomKeyboardState.h"
#include "core/main_controller/CustomFontHandler.h"
#include "core/main_controller/DebugLogger.h"
#include "core/main_controller/ExpansionServices.h"
#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/GlobalScriptCompileBroadcaster.h"
#include "core/main_controller/ProductFonts.h"
#include "core/main_controller/Dispatchable.h"
#include "core/main_controller/KillStateHandler.h"
#include "core/main_controller/LockFreeDispatcher.h"
#include "core/main_controller/MidiInputFlags.h"
#include "core/main_controller/ModuleListNotifier.h"
#include "core/main_controller/ModuleTreeLoader.h"
#include "core/main_controller/OverlayMessageBroadcaster.h"
#include "core/main_controller/PluginBypassHandler.h"
#include "core/main_controller/ProcessorChangeHandler.h"
#include "core/main_controller/RLottieManager.h"
#include "core/main_controller/SampleManager.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "core/main_controller/SuspendHelpers.h"
#include "core/main_controller/TempoListener.h"
#include "core/settings/SettingsData.h"
#include "core/main_controller/automation/CustomAutomationSlots.h"
#include "core/main_controller/automation/MacroManager.h"
#include "core/main_controller/presets/ModuleStateManager.h"
#include "core/main_controller/presets/UserPresetHandler.h"
#include "dsp_library/neural/NeuralNetwork.h"
#include "nodeflow/routing/GlobalRoutingManager.h"
#include "tools/clock/EngineClock.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/dispatch/RootObject.h"
#include "tools/dispatch/library/ProcessorNotifications.h"
#include "tools/events/EventIdHandler.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/events/LockfreeQueue.h"
#include "tools/events/PooledUIUpdater.h"
#include "tools/events/QuorEventBuffer.h"
#include "tools/events/SuspendableTimer.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

namespace nodeflow { class OpaqueNode; }

namespace quor
{

class ModulatorSynthChain;
class JavascriptThreadPool;
class PoolCollection;
class PoolHost;
class ScriptComponentEditNotifier;
class Processor;
class MarkdownContentProcessor;
class ProjectDocDatabaseHolder;

/** The engine object of one plug-in instance: its locks and kill state, clock and tempo,
    notification root and interface updater, sample-loading thread, undo manager and the
    engine block that the host's audio callback runs.

    Several instances live in one host process: nothing here is process-wide.

    It owns the root synth chain of the module tree ("Master Chain", 256 voices): built last
    in the constructor and deleted first in the destructor. The engine block prepares and
    renders it; the kill-state handler asks it for active voices and resets it. The class is
    concrete so that tests (and areas built before the front end) can construct one as it is.

    Thread contract:
    - Construction and destruction on the message thread.
    - prepareToPlay on the message thread or the loading thread (it takes the iterator lock,
      then the audio lock); processBlockChunked on the host's audio thread, which only
      tries the audio lock and never waits.
    - Atomic members (internal rate/size, uptime, tempo, host playing, CPU usage, flags) may
      be read from any thread.
*/
class MainController : public OverlayMessageBroadcaster
{
public:
    // The handlers keep their own headers; these names are how callers reach them.
    using KillStateHandler = quor::KillStateHandler;
    using LockFreeDispatcher = quor::LockFreeDispatcher;
    using SampleManager = quor::SampleManager;
    using CodeHandler = quor::CodeHandler;
    using ProcessorChangeHandler = quor::ProcessorChangeHandler;
    using ModuleListNotifier = quor::ModuleListNotifier;
    using PluginBypassHandler = quor::PluginBypassHandler;
    using UserPresetHandler = quor::UserPresetHandler;

    static constexpr int defaultMaximumBlockSize = 512;
    static constexpr int undoTransactionIntervalMs = 500;

    MainController();
    ~MainController() override;

    //==============================================================================
    // The module tree

    /** The root synth chain of the module tree; null only during construction and
        destruction. */
    ModulatorSynthChain* getMainSynthChain() noexcept { return mainSynthChain.get(); }
    const ModulatorSynthChain* getMainSynthChain() const noexcept { return mainSynthChain.get(); }

    /** The root of the module tree: the processor set by setRootProcessor, else the main
        synth chain. */
    Processor* getRootProcessor() const noexcept;

    /** Makes another processor the root of the module tree (tests and the fuzzer use a tree
        of their own); null returns to the main synth chain. Message thread, before rendering. */
    void setRootProcessor (Processor* root) noexcept;

    /** The processor this controller belongs to (set by prepareToPlay's caller); may be null. */
    void setAudioProcessor (juce::AudioProcessor* p) noexcept { audioProcessor = p; }
    juce::AudioProcessor* getAudioProcessor() const noexcept { return audioProcessor; }

    /** The host's play head for the engine block; by default that of the audio processor. */
    virtual juce::AudioPlayHead* getEnginePlayHead() const;

    //==============================================================================
    // Services that processors and pools use

    dispatch::RootObject& getRootDispatcher() noexcept { return dispatchRoot; }
    dispatch::library::ProcessorHandler& getProcessorHandler() noexcept { return processorHandler; }
    PooledUIUpdater* getGlobalUIUpdater() noexcept { return &globalUIUpdater; }
    LockFreeDispatcher& getLockFreeDispatcher() noexcept { return lockFreeDispatcher; }
    ProcessorChangeHandler& getProcessorChangeHandler() noexcept { return processorChangeHandler; }
    ModuleListNotifier& getModuleListNotifier() noexcept { return moduleListNotifier; }
    PluginBypassHandler& getPluginBypassHandler() noexcept { return pluginBypassHandler; }
    ModuleTreeLoader& getModuleTreeLoader() noexcept { return moduleTreeLoader; }

    /** Given to every complex data object that processors create; one transaction per 500 ms. */
    juce::UndoManager* getControlUndoManager() noexcept { return &controlUndoManager; }

    KillStateHandler& getKillStateHandler() noexcept { return killStateHandler; }
    const KillStateHandler& getKillStateHandler() const noexcept { return killStateHandler; }

    SampleManager& getSampleManager() noexcept { return *sampleManager; }

    /** The cache of audio that the multi-sample providers of audio-file slots share: created
        empty with the controller; providers fill it on the thread that sets a slot. */
    MultiChannelAudioBuffer::XYZPool::Ptr getXYZPool() const noexcept { return xyzPool; }

    CodeHandler& getConsoleHandler() noexcept { return codeHandler; }
    CustomKeyboardState& getKeyboardState() noexcept { return keyboardState; }

    /** Raised by every engine block whose MIDI buffer (the host's input with the on-screen
        keyboard's notes merged in) holds a message; each interface reader has its own flag. */
    MidiInputFlags& getMidiInputFlags() noexcept { return midiInputFlags; }
    AutoSaver& getAutoSaver() noexcept { return autoSaver; }

    FrontendHandler& getFrontendHandler() noexcept { return frontendHandler; }
    GlobalScriptCompileBroadcaster& getScriptCompileBroadcaster() noexcept { return scriptCompileBroadcaster; }

    /** What the script side adds to every controller: the "Javascript Thread" pool, the
        interface designer's edit notifier and the compile step of a module-tree load. The
        processor tree knows no script types, so the scripting library makes them: it sets
        the factory once at start-up (quor::registerScriptingTypes), before the first
        controller is built, and each controller made afterwards calls it in its constructor.
        A controller made without a factory has no script side (the engine's own tests). */
    class ScriptServices
    {
    public:
        virtual ~ScriptServices() = default;

        virtual JavascriptThreadPool& getThreadPool() = 0;
        virtual ScriptComponentEditNotifier& getEditNotifier() = 0;

        /** The first step of the controller's destruction: the pool stops its work. */
        virtual void cancelAllJobs() = 0;

        /** Drops the scripts' globals as a script drops a value, level by level: a global
            may nest a million deep, more than the stack of the thread that deletes the
            controller. Called once the processors are gone, before the services go. */
        virtual void releaseGlobals (juce::DynamicObject& globals) = 0;
    };

    using ScriptServicesFactory = std::unique_ptr<ScriptServices> (*) (MainController&);

    /** Start-up, before controllers are built; a later call replaces the factory. */
    static void setScriptServicesFactory (ScriptServicesFactory factory) noexcept;

    /** The expansion handler of this controller (see ExpansionServices): made by the factory
        that the script side sets at start-up, before the first controller is built; null for
        a controller made without one (the engine's own tests). */
    using ExpansionServicesFactory = std::unique_ptr<ExpansionServices> (*) (MainController&);
    static void setExpansionServicesFactory (ExpansionServicesFactory factory) noexcept;
    ExpansionServices* getExpansionServices() const noexcept { return expansionServices.get(); }

    /** Whether this controller has its script side (see ScriptServices). */
    bool hasScriptServices() const noexcept { return scriptServices != nullptr; }

    /** The "Javascript Thread" that compiles scripts and runs queued script callbacks;
        started with the controller, stopped (its jobs cancelled) first in its destructor. */
    JavascriptThreadPool& getJavascriptThreadPool() noexcept { jassert (javascriptThreadPool != nullptr); return *javascriptThreadPool; }

    /** The interface designer's selection of script components (message thread). */
    ScriptComponentEditNotifier& getScriptComponentEditNotifier() noexcept { jassert (scriptComponentEditNotifier != nullptr); return *scriptComponentEditNotifier; }
    CustomFontHandler& getFontHandler() noexcept { return fontHandler; }
    DebugLogger& getDebugLogger() noexcept { return debugLogger; }

    /** The macro chain, the macro flags and the MIDI controller automation (with MPE data). */
    MacroManager& getMacroManager() noexcept { return macroManager; }

    /** The custom automation slots (stands for the user-preset handler's slot list). */
    CustomAutomationSlots& getCustomAutomationSlots() noexcept { return customAutomationSlots; }

    /** The global routing manager's slot: null until GlobalRoutingManager::getOrCreate
        makes the manager (message, scripting or loading thread). */
    nodeflow::routing::GlobalRoutingManager* getGlobalRoutingManager() const noexcept { return globalRoutingManager.get(); }
    void setGlobalRoutingManager (nodeflow::routing::GlobalRoutingManager::Ptr m) { globalRoutingManager = std::move (m); }

    /** The Lottie manager of this controller, made and initialised on the first request
        (any thread but the audio thread); animations made from script data use it. */
    RLottieManager* getRLottieManager();

    /** Documentation and editing services (message thread only).

        The project's documentation holder is made on the first request by the maker the
        documentation panels install (the holder's class lives above this layer), rebuilt once
        then and owned here; later calls return it unchanged. Null while no maker is installed. */
    ProjectDocDatabaseHolder* getProjectDocHolder();

    /** Makes and deletes the project's documentation holder for a controller. */
    struct ProjectDocHolderMaker
    {
        ProjectDocDatabaseHolder* (*create) (MainController&) = nullptr;
        void (*destroy) (ProjectDocDatabaseHolder*) = nullptr;
    };

    /** Installs the maker for every controller (message thread; the same maker again changes nothing). */
    static void setProjectDocHolderMaker (ProjectDocHolderMaker maker);

    /** The documentation preview the interface's documentation panel made last (a weak
        reference: a deleted preview reads as null). Editor panels couple to it. */
    void setCurrentMarkdownPreview (MarkdownContentProcessor* preview);
    MarkdownContentProcessor* getCurrentMarkdownPreview() const;

    /** The code editor component that had the keyboard focus last (a safe pointer); a pool
        table's double click inserts its reference there. */
    void setLastActiveEditor (juce::Component* editor);
    juce::Component* getLastActiveEditor() const;

    /** The settings data object of this controller, set by the settings manager that made it
        (GlobalSettingManager::initialiseSettings) and read by the settings windows the
        documentation tools open. Not owned: the settings manager outlives the controller. */
    void setSettingsData (QuorSettings::Data* data) noexcept { settingsData = data; }
    QuorSettings::Data* getSettingsData() const noexcept { return settingsData; }

    /** The named neural networks that scripts and neural nodes share (any thread but the
        audio thread; the holder guards its list). */
    NeuralNetwork::Holder& getNeuralNetworks() noexcept { return neuralNetworks; }

    /** Offers the node every run-time source of the controller (the routing manager's
        cables and the neural networks) to connect to (add) or to let go of (before the node goes). Message thread,
        while the audio thread cannot reach the node. */
    void connectToRuntimeTargets (nodeflow::OpaqueNode& node, bool add);

    /** The scripts' shared "Globals" object: every script processor of this controller sees
        the same one. An engine reset removes its properties; recompiling every script keeps
        the names with undefined values. Message, loading or scripting thread. */
    juce::DynamicObject* getGlobalVariableObject() const noexcept { return globalVariableObject.get(); }

    /** User presets: loads, saves and the registry of preset state managers. */
    UserPresetHandler& getUserPresetHandler() noexcept { return userPresetHandler; }

    /** The "Modules" state of user presets (registered with the preset handler). */
    ModuleStateManager& getModuleStateManager() noexcept { return moduleStateManager; }

    /** The engine's global look-and-feel: the one every attribute-bound widget takes when it
        is attached. Core never makes one; the widget area hands in its global look-and-feel
        on first use. Null until then. Message thread. */
    juce::LookAndFeel* getGlobalLookAndFeel() const noexcept { return globalLookAndFeel.get(); }

    /** Replaces the global look-and-feel (components still using the old one fall back to
        the default when it goes). Message thread. */
    void setGlobalLookAndFeel (std::unique_ptr<juce::LookAndFeel> newLookAndFeel) { globalLookAndFeel = std::move (newLookAndFeel); }

    /** The interface script's global look-and-feel object (a reference-counted script object
        whose type core does not know), or null. The script sets it when it creates one; the
        look-and-feels that draw through it read it at every draw request. Any thread: the
        reference is swapped and copied under a spin lock (a copy keeps the object alive). */
    void setCurrentScriptLookAndFeel (juce::ReferenceCountedObject* object);
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> getCurrentScriptLookAndFeel() const;

    /** The project's resource pools and the host their references resolve with, as the front
        end (or a test) that owns them hands them in; null when there are none. Set before
        scripts run; the owner outlives the controller's scripts. */
    void setResourcePools (PoolCollection* pools, PoolHost* host) noexcept { resourcePools = pools; resourcePoolHost = host; }
    PoolCollection* getResourcePools() const noexcept { return resourcePools; }
    PoolHost* getResourcePoolHost() const noexcept { return resourcePoolHost; }

    /** Forwards to the keyboard state's colour of one key. */
    void setKeyColour (int noteNumber, juce::Colour colour) { keyboardState.setColourForSingleKey (noteNumber, colour); }

    //==============================================================================
    // Registry of controlled objects (the thread that builds or destroys the tree)

    void addControlledObject (ControlledObject* o);

    /** Removes every entry of o. */
    void removeControlledObject (ControlledObject* o);

    /** Tells every live registered object that the controller goes away, then empties the
        registry (the objects then no longer unregister themselves). */
    void notifyControlledObjectsOfDeletion();

    int getNumControlledObjects() const noexcept { return registeredObjects.size(); }

    /** True when the engine need not keep real time: being deleted, rendering offline,
        inactive or suspended (from a thread other than the message thread). */
    bool isInNonRealtimeState() const;

    /** The target of engine-wide deferred jobs (prepare, oversampler, preview copies); it
        lives as long as the controller. Stands for the root chain until that exists. */
    Dispatchable& getEngineTarget() noexcept { return engineTarget; }

    /** Hands the job to the kill-state handler for the loading thread (see runOnThreadWhenSilent). */
    bool runWhenSilentOnLoadingThread (Dispatchable* target, const Dispatchable::Function& f);

    //==============================================================================
    // The module tree and the voices

    /** Empties the module tree: the tree's processors (collected under the iterator lock)
        drop their run-time target connections and their pending change messages, listeners
        hear "tree cleared", and the engine reset (the root emptied, the engine's state back
        to its defaults) runs on the loading thread with the audio silent; at once on the
        calling thread while the controller is being deleted. Message thread. */
    void clearModuleTree();

    /** The share of each synth's voice limit that it may use: 0.25 on the "iPadAUv3" and
        "iPhoneAUv3" devices; else from the global settings' voice amount multiplier (2 gives
        0.5, 4 gives 0.25, 8 gives 0.125, any other value 1.0); 1.0 without global settings. */
    double getVoiceAmountFactor() const;

    /** Every synth of the tree (collected under the iterator lock) applies its "VoiceLimit"
        again with the current voice amount factor; after a change of the setting. */
    void refreshVoiceLimits();

    //==============================================================================
    // Locks (see LockHelpers::ScopedTypeLock)

    /** The section of a lock type; throws LockHelpers::BadLockException when taking it now
        would break the lock order. */
    juce::CriticalSection& getLockForType (int lockType);

    /** The section of a lock type without any check (a process-wide dummy for unknown types). */
    juce::CriticalSection& getLockUnchecked (int lockType) noexcept;

    /** The "AudioLock" section, for callers that hold it with a plain ScopedLock. While the
        log is on, the message thread's stack back trace is stored in the log each time it
        asks for the section and finds it free, for a priority inversion the audio thread
        reports later. Never waits. */
    juce::CriticalSection& getAudioLockSection() noexcept;

    /** The "ScriptLock" section (owned here until the script thread pool exists). */
    juce::CriticalSection& getScriptLock() noexcept { return scriptLock; }

    //==============================================================================
    // State flags

    /** Set by the front end at the start of its destruction; deferred work then runs at once. */
    /** Whether the engine's interface timers are suspended (the front end does so while no
        editor is open); the controller's own timer stops while they are and resumes with its
        interval. Message thread. */
    void setTimersSuspended (bool shouldBeSuspended) { undoTransactionTimer.setSuspended (shouldBeSuspended); }
    bool areTimersSuspended() const noexcept { return undoTransactionTimer.isSuspended(); }
    bool isOwnTimerRunning() const noexcept { return undoTransactionTimer.isTimerRunning(); }

    /** Raised by changes that the user may want to save (interface edits, the disk mode),
        cleared when the engine is reset. Any thread. */
    void setChanged (bool hasChanged = true) noexcept { changed.store (hasChanged); }
    bool isChanged() const noexcept { return changed.load(); }

    bool isBeingDeleted() const noexcept { return beingDeleted.load(); }
    void setBeingDeleted() noexcept { beingDeleted.store (true); }

    /** True while a module tree is restored (scripts defer compilation, the chain skips
        "MidiAutomation"). */
    bool isBuildingModules() const noexcept { return buildingModules.load(); }
    void setBuildingModules (bool isBuilding) noexcept { buildingModules.store (isBuilding); }

    /** While clear, compiling all scripts of the tree does nothing. */
    bool isScriptCompilationEnabled() const noexcept { return scriptCompilationEnabled.load(); }
    void setScriptCompilationEnabled (bool shouldCompile) noexcept { scriptCompilationEnabled.store (shouldCompile); }

    /** Master effects ramp their bypass changes only while this is set (true by default). */
    bool shouldUseSoftBypassRamps() const noexcept { return softBypassRamps.load(); }
    void setSoftBypassRampsEnabled (bool shouldRamp) noexcept { softBypassRamps.store (shouldRamp); }

    /** Clears the soft-bypass ramps flag for its lifetime and restores the previous value. */
    class ScopedSoftBypassDisabler
    {
    public:
        explicit ScopedSoftBypassDisabler (MainController& m) : mc (m), previous (m.shouldUseSoftBypassRamps()) { mc.setSoftBypassRampsEnabled (false); }
        ~ScopedSoftBypassDisabler() { mc.setSoftBypassRampsEnabled (previous); }

    private:
        MainController& mc;
        const bool previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedSoftBypassDisabler)
    };

    /** While one exists, the control callbacks of script processors run at once on the thread
        that asks for them (the audio thread excepted) instead of on the script thread: a
        module-tree load or a host state restore made from a host's thread is then in effect,
        in order, when it returns. Nests. */
    class ScopedInPlaceScriptCallbacks
    {
    public:
        explicit ScopedInPlaceScriptCallbacks (MainController& m) : mc (m) { ++mc.inPlaceScriptCallbacks; }
        ~ScopedInPlaceScriptCallbacks() { --mc.inPlaceScriptCallbacks; }

    private:
        MainController& mc;
        JUCE_DECLARE_NON_COPYABLE (ScopedInPlaceScriptCallbacks)
    };

    bool areScriptCallbacksInPlace() const noexcept { return inPlaceScriptCallbacks.load() > 0; }

    //==============================================================================
    // Clock and transport (any thread reads)

    /** Seconds of audio processed. */
    double getUptime() const noexcept { return uptime.load(); }

    /** The engine tempo in beats per minute (120 until the host or an override says otherwise). */
    double getBpm() const noexcept { return currentTempo.load(); }
    bool isHostPlaying() const noexcept { return hostPlaying.load(); }

    /** The quarter-note position of the last engine block; lock-free, for the audio thread. */
    double getLastPpqPosition() const noexcept { return lastPpqPosition.load(); }

    /** The host transport as scripts ask for it: "isPlaying" (bool) and "ppqPosition"
        (double, quarter notes, of the last engine block); void otherwise. Not for the audio
        thread, which reads isHostPlaying and getLastPpqPosition. */
    juce::var getHostTransportValue (const juce::Identifier& id) const;

    /** Where the engine block reads the tempo override (a value above 0 overrides or stands
        in for the host tempo, see chooseTempo). prepareToPlay points it at the settings'
        globalBPM when this controller is also the settings manager; null means none. The
        value must outlive the controller's audio. */
    void setTempoOverrideSource (const std::atomic<double>* source) noexcept { tempoOverrideSource.store (source); }

    EngineClock& getEngineClock() noexcept { return clock; }

    /** Whether the calling thread is the one rendering the current engine block (a
        synchronous script callback, for example). */
    bool isInsideEngineBlock() const noexcept;

    /** Called from inside the engine block after a clock state request (a script starting or
        stopping the internal clock): runs the clock over the current block at once, so the
        change happens in this block rather than the next, and tells the tempo and
        musical-position listeners. Returns false, doing nothing, on any other thread or when
        the clock follows the host in this block. Audio thread only; never allocates. */
    bool processClockInsideBlock() noexcept;

    /** How many of the calling thread's event samples make one of the host's: the oversampling
        factor inside the engine block's oversampled render of the root, whose events (and the
        scripts' MIDI callbacks and timers that read them) are at the engine's rate, 1 anywhere
        else. The clock counts the host's samples; a caller that hands it an offset from the
        render's events (or hands on one of its grid offsets there) converts with this. */
    int getEventTimeFactor() const noexcept;

    /** Whether the calling thread renders the current engine block but is outside its root's
        render: the block's clock and the tempo and musical-position listeners it tells (a
        script's synchronous transport callbacks), ahead of the render that takes the block's
        events. Offsets there are the host's samples from the block's start. */
    bool isInsideEngineBlockOutsideRender() const noexcept;

    /** How many of the render's event samples make one of the calling thread's: the factor
        the block's root renders its events at (the oversampling factor) where the calling
        thread is inside the engine block outside that render, 1 anywhere else. A caller that
        schedules an event for the block's render from there (a synchronous grid callback
        playing a note at its step) multiplies the offset by this. */
    int getRenderEventTimeFactor() const noexcept;

    /** The engine's default position: tempo 120, 4/4, all positions 0, 24 fps, stopped. */
    static juce::AudioPlayHead::CurrentPositionInfo makeDefaultPosition() noexcept;

    /** The position record of the last engine block (the default until then). */
    juce::AudioPlayHead::CurrentPositionInfo getLastPosition() const noexcept;

    //==============================================================================
    // Processing settings

    /** Host rate times oversampling factor; -1 until prepared. */
    double getSampleRate() const noexcept { return internalSampleRate.load(); }

    /** min (host block size, maximum block size) times oversampling factor; -1 until prepared. */
    int getBlockSize() const noexcept { return internalBlockSize.load(); }

    double getHostSampleRate() const noexcept { return hostSampleRate.load(); }
    int getHostBlockSize() const noexcept { return hostBlockSize.load(); }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize.load(); }
    int getOversamplingFactor() const noexcept { return oversamplingFactor.load(); }

    float getCpuUsage() const noexcept { return cpuUsage.load(); }

    /** Clamped to 1 ... 384000; an oversampling factor (1, 2, 4, 8) follows from it. */
    void setMinimumSampleRate (double minimumRate);

    /** The factor that a minimum internal rate asks for at a host rate: the power of two
        at or above int (minimum / host), 1 ... 8. */
    static int computeOversamplingFactor (double minimumRate, double hostRate) noexcept;

    /** Schedules an oversampler rebuild on the loading thread when the factor changes;
        returns whether one was scheduled. */
    bool updateOversampling();

    //==============================================================================
    // The engine block

    /** Ignored for a rate of 0 or less or a block size below 1. */
    void prepareToPlay (double sampleRate, int blockSize);

    /** Prepares again with the rate and block size the host last announced. */
    void reprepareFromHost();

    static constexpr int maxRootChannels = 16;

    /** The channels of a block the engine renders, at every factor and through every entry
        (a short or a long host block, an engine block); a block's channels past them are
        output silent. A JUCE buffer that refers to 32 channels or more allocates its list of
        them, so a view of more (a chunk of a long block, the oversampled channels) could not
        be handed to the root on the audio thread. */
    static constexpr int maxBlockChannels = 31;

    /** Told by the root chain when its routing matrix gets a new number of source channels:
        once the block size is known, the internal buffer takes that many channels (1 ... 16)
        of the block size under the audio lock, keeping its content. With more than two
        channels the engine block renders the root into it (the host's channels copied into
        its first ones) and adds each copied channel to the matrix's destination for it (the
        root's channels past the host's are not routed), at every oversampling factor
        (oversampled, the channels at the oversampled rate, which the block size counts). */
    void numSourceChannelsChanged (int numSourceChannels);

    /** The channels of the internal buffer (2 until the root asks for others). */
    int getNumInternalChannels() const noexcept { return numRootChannels.load(); }

    /** Host entry (audio thread): splits blocks longer than the engine's block size into
        chunks, each with the host's position moved on to its start as the host's next block
        would carry it (quor::PlayPosition). The block's MIDI output goes back into midi in place of its input, within
        getKnownMidiRoom (midi, midiRoomBytes): midiRoomBytes is the room the caller reserved
        in midi (ensureSize; 0: none, only what it holds counts). Output beyond it keeps its
        note-offs first and the rest is counted as dropped output: midi never grows here. */
    void processBlockChunked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int midiRoomBytes = 0);

    /** One engine block of at most the maximum block size (audio thread); its MIDI output
        stays within getKnownMidiRoom (midi, midiRoomBytes) as in processBlockChunked. */
    void processEngineBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int midiRoomBytes = 0);

    /** Clamped to 16 ... 512; prepares again when the host block size is known. */
    void setMaximumBlockSize (int newMaximum);

    /** Offset of the current chunk inside the host block (audio thread). */
    int getChunkOffset() const noexcept { return chunkOffset; }

    /** Queues an event for the host's MIDI output. Any thread, the audio thread included:
        the event goes into a lock-free queue that the block's drain moves into the output
        queue of 256 events; what does not fit is dropped and counted. */
    void addMidiOutputEvent (const QuorEvent& e) noexcept;

    /** Events that addMidiOutputEvent could not queue, or that did not fit the room of a
        buffer on their way to the host (the output queue, the block splitter's or the front
        end's buffers, the host's buffer: see processBlockChunked), since the controller
        started. */
    int getNumDroppedMidiOutputEvents() const noexcept { return numDroppedMidiOutput.load(); }

    /** Any thread, the audio thread included: adds output events a copy had no room for to
        getNumDroppedMidiOutputEvents. */
    void countDroppedMidiOutput (int numEvents) noexcept
    {
        if (numEvents > 0)
            numDroppedMidiOutput.fetch_add (numEvents, std::memory_order_relaxed);
    }

    /** Host and keyboard MIDI events that did not fit the buffers sized when preparing, since
        the controller started: a burst beyond them loses note-ons and controllers first, and
        an event that ends a sound only when those alone overflow (addEventsWithinCapacity). */
    int getNumMidiEventsLeftOut() const noexcept { return numMidiEventsLeftOut.load(); }

    /** Audio thread: moves the queued events below the block length into the MIDI buffer,
        within roomBytes of it (addEventsWithinCapacity); what does not fit is counted as
        dropped. No allocation. */
    void drainMidiOutput (juce::MidiBuffer& midi, int blockLength, int roomBytes) noexcept;

    //==============================================================================
    // Events of the engine

    /** Event ids and the store of artificial events. The audio thread uses it inside block
        processing; other threads only reserve ids from it (see EventIdHandler). */
    EventIdHandler& getEventIdHandler() noexcept { return eventIdHandler; }

    /** Asks the next engine block to stop every note: it starts with an AllNotesOff event for
        all channels. Any thread. */
    void allNotesOff() noexcept { allNotesOffRequested.store (true); }
    bool isAllNotesOffPending() const noexcept { return allNotesOffRequested.load(); }

    /** The transposition of every voice as a ratio (1.0: none), applied when a voice starts.
        Any thread; non-finite or non-positive ratios are refused. */
    double getGlobalPitchFactor() const noexcept { return globalPitchFactor.load(); }
    void setGlobalPitchFactor (double ratio) noexcept;

    /** The factor every MIDI player multiplies its playback speed with (1.0: none). Any
        thread; a ratio that is not a positive finite number is ignored. */
    double getGlobalMidiPlaybackRatio() const noexcept { return globalMidiPlaybackRatio.load(); }
    void setGlobalMidiPlaybackRatio (double ratio) noexcept
    {
        if (std::isfinite (ratio) && ratio > 0.0)
            globalMidiPlaybackRatio.store (ratio);
    }

    //==============================================================================
    // Tempo and musical-position listeners

    using PositionInfo = juce::AudioPlayHead::CurrentPositionInfo;

    /** Adds l (once) and tells it the current tempo, signature and transport at once. */
    void addTempoListener (TempoListener* l);
    void removeTempoListener (TempoListener* l);

    /** Beat and grid callbacks; nothing is called on adding. */
    void addMusicalUpdateListener (TempoListener* l);
    void removeMusicalUpdateListener (TempoListener* l);

    /** Stores the tempo in the clock and tells the tempo listeners when it changed. */
    void updateCurrentBpm (double newTempo);

    /** Tells every tempo listener the play state at position 0. */
    void notifyTransportChange (bool isPlaying);

    /** The engine block's per-block update: resync, transport, signature, beats and grid,
        comparing the new position p with the last one. Audio thread. */
    void sendMusicalUpdates (const PositionInfo& p, const PositionInfo& last, const EngineClock::GridEvent& g);

    //==============================================================================
    // Preview buffer

    /** Called on the message thread when the preview played to its end, with its length in
        samples; a preview that is stopped or replaced never calls it. */
    using PreviewCallback = std::function<void (int)>;

    /** Buffers longer than this are copied on the loading thread while the audio is silent. */
    static constexpr int maxPreviewCopyOnCallingThread = 400000;

    /** Plays a copy of the buffer through the preview voice, which the engine block mixes
        into its output (resampled from the buffer's rate to the host's); the listeners hear
        (true) at once and (false) when it ended. */
    void setBufferToPlay (const juce::AudioSampleBuffer& buffer, double bufferSampleRate, const PreviewCallback& callback = {});

    /** The first call asks for a fade-out; a call after that tells the listeners it stopped. */
    void stopBufferToPlay();

    /** -1 when nothing is previewed. */
    int getPreviewBufferPosition() const noexcept;

    void addPreviewListener (BufferPreviewListener* l);
    void removePreviewListener (BufferPreviewListener* l);

    //==============================================================================
    // Broadcasters

    /** (internal sample rate, internal block size) after every prepare. */
    LambdaBroadcaster<double, int> processingSpecBroadcaster;

    /** The length of the current engine block when it changes. */
    LambdaBroadcaster<int> blockSizeBroadcaster;

    /** Whether the engine runs in non-realtime mode. */
    LambdaBroadcaster<bool> nonRealtimeBroadcaster;

protected:
    /** Where a subclass may read the host's MIDI input of each engine block (the engine does
        not forward it into its event buffer). Audio thread. */
    virtual void handleHostMidi (const juce::MidiBuffer&, int /*numSamples*/) {}

    /** Adds MIDI to the block's events at their sample positions, note-ons with new event
        ids and note-offs with those of their notes. The engine does so with the export
        thread's block MIDI (an offline render's own notes). Whatever the block's size, no
        sound is left hanging: past the buffer's 256 events a note-on is left out (it takes no
        event id, so it never starts) and an event that ends sounds waits for the next engine
        block, which takes the waiting events first (BlockEventCarry); every event left out is
        counted in getNumMidiEventsLeftOut, which the console reports from the message thread.
        Audio thread, no allocation. */
    void addMidiToBlockEvents (const juce::MidiBuffer& midi);

    /** Adds one event to the block's events by the rule of addMidiToBlockEvents; endsSounds
        says whether leaving it out could leave a sound hanging. Audio thread. */
    void addBlockEvent (const QuorEvent& e, bool endsSounds) noexcept;

    /** Sound-ending events still waiting for room in an engine block (audio thread). */
    int getNumCarriedBlockEvents() const noexcept { return blockEventCarry.getNumWaiting(); }

    /** Audio thread: adds events a block's copy left out to getNumMidiEventsLeftOut. */
    void countMidiEventsLeftOut (int numEvents) noexcept
    {
        if (numEvents > 0)
            numMidiEventsLeftOut.fetch_add (numEvents, std::memory_order_relaxed);
    }

private:
    /** Begins a new undo transaction every undoTransactionIntervalMs, so that control changes
        made within one period form one undo step; it stops while the interface timers are
        suspended. */
    struct UndoTransactionTimer : public SuspendableTimer
    {
        explicit UndoTransactionTimer (juce::UndoManager& um) : undoManager (um) {}
        void timerCallback() override { undoManager.beginNewTransaction(); }
        juce::UndoManager& undoManager;
    };

    /** Points the module-tree loader's hooks at the MIDI automation, MPE data, macros and
        default preset of this controller. */
    void installModuleTreeHooks();
    PositionInfo updatePosition (int numSamples, double& hostTempo);

    /** Tells the listeners a position the clock produced for this block and keeps it as the
        block's position (audio thread). */
    void sendClockChanges (const PositionInfo& used, const EngineClock::GridEvent& grid);
    void storeBlockPosition (const PositionInfo& used) noexcept;
    void rebuildOversampler (int factor);
    double chooseTempo (double hostTempo, const PositionInfo& position) const;
    void renderRoot (juce::AudioBuffer<float>& buffer);

    /** The factor the root renders a block at: the oversampling factor for every layout,
        one of no channels too (each channel has an oversampler of its own, the root was
        prepared at the oversampled rate and moves on by the block's length at it), 1 without
        oversampling. */
    int getRootRenderFactor() const noexcept;
    void renderBlockInsideAudioLock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int midiRoomBytes,
                                     double secondsOfBlock);
    /** The root's render of a buffer at the root's rate: through the internal buffer and the
        matrix's routing when the root has more than two channels, else into the buffer itself. */
    void renderRootAtItsRate (ModulatorSynthChain& root, juce::AudioBuffer<float>& buffer);
    void renderRootMultiChannel (ModulatorSynthChain& root, juce::AudioBuffer<float>& buffer);
    void resizeMultiChannelBuffer (int blockSize); // under the audio lock

    /** Controller events of the block (the host's and the keyboard's pending input) reach the
        MIDI automation; the pending input joins the event buffer. Audio thread, inside the
        audio lock: no allocation, no waiting lock. mergeKeyboardInput returns the block's
        input MIDI: the host's buffer, or, when the keyboard played, keyboardMidi holding the
        keyboard's notes and the host's events (the host's buffer may have no room to grow
        into on the audio thread). When they do not all fit, the events that end sounds (the
        host's and the keyboard's) are kept first, then the host's other events, then the
        keyboard's; the keyboard's notes lead the block's first sample. */
    const juce::MidiBuffer& mergeKeyboardInput (const juce::MidiBuffer& midi);
    void handleControllerInput (const juce::MidiBuffer& midi) noexcept;
    void measureCpu (double startSeconds, int numSamples) noexcept;

    // Members in construction order; destruction runs backwards.
    std::atomic<bool> beingDeleted { false };
    std::atomic<bool> changed { false };
    std::unique_ptr<juce::LookAndFeel> globalLookAndFeel; // outlives every member that paints
    mutable juce::SpinLock scriptLookAndFeelLock;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> currentScriptLookAndFeel;
    PoolCollection* resourcePools = nullptr;
    PoolHost* resourcePoolHost = nullptr;
    Dispatchable engineTarget;
    juce::Array<juce::WeakReference<ControlledObject>> registeredObjects;
    std::atomic<double> uptime { 0.0 };
    EngineClock clock;

    PooledUIUpdater globalUIUpdater;
    dispatch::RootObject dispatchRoot { &globalUIUpdater };
    dispatch::library::ProcessorHandler processorHandler { dispatchRoot };

    std::atomic<bool> softBypassRamps { true };
    juce::CriticalSection audioLock;
    juce::CriticalSection iteratorLock;
    juce::CriticalSection scriptLock;
    juce::UndoManager controlUndoManager { 30000, 30 };
    UndoTransactionTimer undoTransactionTimer { controlUndoManager };

    std::atomic<bool> buildingModules { false };
    std::atomic<int> inPlaceScriptCallbacks { 0 };
    std::atomic<bool> scriptCompilationEnabled { true };

    CodeHandler codeHandler;
    QuorEventBuffer masterEventBuffer;
    std::array<juce::MidiMessage, CustomKeyboardState::maxPendingInput> pendingKeyboardInput; // audio thread only
    int numPendingKeyboardInput = 0; // audio thread only: taken at the start of the block
    MidiInputFlags midiInputFlags;
    LockFreeDispatcher lockFreeDispatcher { *this };
    ProcessorChangeHandler processorChangeHandler { *this };
    ModuleListNotifier moduleListNotifier { *this };
    PluginBypassHandler pluginBypassHandler { this };
    ModuleTreeLoader moduleTreeLoader { *this }; // its queued jobs end with the loading thread

    std::atomic<int> maximumBlockSize { defaultMaximumBlockSize };
    std::atomic<int> oversamplingFactor { 1 };
    std::atomic<int> hostBlockSize { 0 };
    std::atomic<double> hostSampleRate { 0.0 };

    CustomKeyboardState keyboardState;
    std::atomic<int> numRootChannels { 2 };
    juce::AudioBuffer<float> multiChannelBuffer; // resized under the audio lock, used by the audio thread
    // One mono oversampler per channel a block may have (mono, stereo or more), so each block
    // runs through its own channels' filters only: empty at the host's rate, swapped under the
    // audio lock.
    std::vector<std::unique_ptr<juce::dsp::Oversampling<float>>> oversamplers;
    std::atomic<double> minimumSampleRate { 0.0 };

    std::unique_ptr<SampleManager> sampleManager;
    MultiChannelAudioBuffer::XYZPool::Ptr xyzPool { new MultiChannelAudioBuffer::XYZPool() };
    KillStateHandler killStateHandler { *this };

    std::atomic<int> internalBlockSize { -1 };
    std::atomic<int> hostBlockSizeInProgress { 0 };
    int currentBlockLength = 0; // audio thread

    // The thread that renders the current engine block, null between blocks. Written by that
    // thread at the start and end of the block, read by any thread to learn whether it is it.
    std::atomic<juce::Thread::ThreadID> engineBlockThread { nullptr };
    // Written by the block's thread: the factor its root renders the block's events at (1
    // between blocks), and whether that render runs now.
    std::atomic<int> blockRenderFactor { 1 };
    std::atomic<bool> rootRendering { false };
    juce::AudioPlayHead::CurrentPositionInfo lastPosition;
    juce::AudioPlayHead::CurrentPositionInfo blockHostPosition; // audio thread: the host's position the block's clock chose by
    juce::AudioPlayHead::FrameRate blockFrameRate { EngineClock::defaultFrameRate }; // audio thread: the host's, or the engine's own
    mutable juce::SpinLock positionLock; // guards lastPosition for readers off the audio thread
    juce::DynamicObject::Ptr globalVariableObject { new juce::DynamicObject() };
    std::atomic<const std::atomic<double>*> tempoOverrideSource { nullptr };
    int chunkOffset = 0; // audio thread

    juce::AudioProcessor* audioProcessor = nullptr;
    std::unique_ptr<ModulatorSynthChain> mainSynthChain; // built last, deleted first
    juce::WeakReference<Processor> rootOverride;
    std::atomic<float> cpuUsage { 0.0f };
    std::atomic<double> currentTempo { 120.0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> lastPpqPosition { 0.0 };
    std::atomic<double> internalSampleRate { -1.0 };
    std::atomic<double> blockStartTime { 0.0 };

    AutoSaver autoSaver { this };

    juce::MidiBuffer chunkMidi;   // the block splitter's MIDI of one chunk
    juce::MidiBuffer chunkOutput; // MIDI output of the chunks, collected for the host
    juce::MidiBuffer keyboardMidi; // a block's input with the keyboard's notes (audio thread)
    juce::MidiBuffer keyboardNotes; // the keyboard's notes of a block (audio thread)
    juce::MidiBuffer hostMidiKept;  // the host's events of a block that leave the keyboard's note-offs room (audio thread)
    juce::MidiBuffer outputMidi;    // the engine's MIDI output of a block (audio thread)
    std::atomic<int> numMidiEventsLeftOut { 0 };
    BlockEventCarry blockEventCarry; // audio thread: sound-ending events waiting for the next block

    LockfreeQueue<QuorEvent> pendingMidiOutput { 512 }; // any thread pushes, the audio thread pops
    std::atomic<int> numDroppedMidiOutput { 0 };
    QuorEventBuffer midiOutputQueue; // audio thread
    QuorEventBuffer drainedEvents;   // audio thread

    EventIdHandler eventIdHandler { masterEventBuffer };
    std::atomic<bool> allNotesOffRequested { false };
    std::atomic<double> globalPitchFactor { 1.0 };
    std::atomic<double> globalMidiPlaybackRatio { 1.0 };

    // Changed under the audio lock; walked by the audio thread, which holds it while rendering.
    juce::Array<juce::WeakReference<TempoListener>> tempoListeners;
    juce::Array<juce::WeakReference<TempoListener>> musicalUpdateListeners;

    // Preview: the listener lock serialises the control side (message thread, loading
    // thread) of the listener list and of the preview voice; the audio thread plays the
    // voice without it (the voice hands its buffers over lock-free).
    juce::CriticalSection previewListenerLock;
    juce::Array<juce::WeakReference<BufferPreviewListener>> previewListeners;
    PreviewVoice previewVoice { [this] { deliverPreviewEnd(); } };

    /** Message thread: tells the listeners (and the preview's callback) that the audio
        thread played the latest preview to its end. */
    void deliverPreviewEnd();

    // Folders, scripts, fonts and the log; the logger goes first (it stops its renderer).
    FrontendHandler frontendHandler { this };
    GlobalScriptCompileBroadcaster scriptCompileBroadcaster;
    // The default face's bytes are read for the handler and dropped: it shares the process's
    // typeface of those bytes (the product's tree holds them) or keeps a copy of its own.
    CustomFontHandler fontHandler = []
    {
        const auto bytes = ProductFonts::readDefaultFontData();
        return CustomFontHandler (bytes.getData(), bytes.getSize());
    }();
    DebugLogger debugLogger { this };

    // Automation: the routing manager (and its cables) outlive the slots that send over them.
    nodeflow::routing::GlobalRoutingManager::Ptr globalRoutingManager;
    NeuralNetwork::Holder neuralNetworks;

    // Made once, by the first caller of getRLottieManager (the once flag orders the threads).
    std::once_flag rlottieManagerFlag;
    std::unique_ptr<QuorRLottieManager> rlottieManager;

    // Documentation services (message thread only): the holder is deleted first in the destructor.
    std::unique_ptr<ProjectDocDatabaseHolder, void (*) (ProjectDocDatabaseHolder*)> projectDocHolder { nullptr, nullptr };
    juce::WeakReference<MarkdownContentProcessor> currentMarkdownPreview;
    juce::Component::SafePointer<juce::Component> lastActiveEditor;
    QuorSettings::Data* settingsData = nullptr;

    CustomAutomationSlots customAutomationSlots { *this };
    MacroManager macroManager { *this };

    // Created in the constructor body (they need the finished controller); the pool is
    // stopped first in the destructor. The two pointers are the services' own objects.
    std::unique_ptr<ScriptServices> scriptServices;
    ScriptComponentEditNotifier* scriptComponentEditNotifier = nullptr;
    JavascriptThreadPool* javascriptThreadPool = nullptr;
    std::unique_ptr<ExpansionServices> expansionServices; // made after the script side, reset before it

    // User presets go first: their queued loads hold the handler only weakly.
    UserPresetHandler userPresetHandler { *this };
    ModuleStateManager moduleStateManager { this };

    /** Writes to the console, on the message thread, how many incoming MIDI events the
        block buffers left out since the last line (the audio thread only counts them). */
    struct MidiLeftOutReporter : public PooledUIUpdater::SimpleTimer
    {
        explicit MidiLeftOutReporter (MainController& c) : SimpleTimer (c.getGlobalUIUpdater(), false), mc (c) { start(); }
        ~MidiLeftOutReporter() override { detachFromUpdater(); }
        void timerCallback() override;

        MainController& mc;
        int numReported = 0;
    };

    MidiLeftOutReporter midiLeftOutReporter { *this }; // made last: it reads the members above

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainController)
    JUCE_DECLARE_NON_COPYABLE (MainController)
};

} // namespace quor
