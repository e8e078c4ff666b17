#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/Dispatchable.h"
#include "core/main_controller/presets/PresetInterfaceContent.h"
#include "core/main_controller/presets/PresetTagDataBase.h"
#include "core/main_controller/presets/UserPresetStateManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quor
{

class MainController;
class CustomAutomationSlots;
class CustomStateManager;
class DefaultPresetManager;
class MacroControlBroadcaster;

/** Turns user presets ("Preset" trees, stored as ".preset" files) into the running state
    of one main controller and back.

    A load never runs on the caller's thread: the tree is checked, copied into the job and
    handed to the kill-state handler, which fades the audio out and runs the restore on the
    sample-loading thread (at once while the engine is inactive). Each load carries its own
    copy of the tree, so two quick loads apply their own trees in the order they were
    asked for. The restore order is fixed: module states and the interface controls (or the
    custom data model), "MidiAutomation", "MPEData", macro values, the other state managers;
    listeners hear of it on the message thread.

    Saving builds the tree on the calling thread and replaces the file through a temporary
    sibling; every failure gives a failed result that says why, and nobody is told of a
    save that did not happen.

    Thread contract:
    - applyUserPresetTree, loadPresetFile, stepPreset: any thread but the audio thread.
    - The restore runs on the sample-loading thread with the audio silent.
    - The state-manager list and the listener list each have a short lock; managers and
      listeners are called on a copy, without it.
    - The current file is guarded by its own lock (written by loads from any thread).
*/
class UserPresetHandler : public Dispatchable
{
public:
    /** Told about loads (message thread), saves and list changes; may rewrite a preset
        before it loads and supplies the custom data model's state. */
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }

        virtual void userPresetLoaded (const juce::File& presetFile) = 0;
        virtual void userPresetWritten (const juce::File&) {}
        virtual void userPresetListRefreshed() = 0;

        /** Called on the loading caller's thread before the load is queued; an invalid tree
            cancels the load. */
        virtual juce::ValueTree transformPresetBeforeLoad (const juce::ValueTree& preset, const juce::File&) { return preset; }

        virtual void restoreCustomPresetData (const juce::var&) {}
        virtual juce::var collectCustomPresetData (const juce::String& /*presetName*/) { return {}; }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Raises the internal-preset-load flag for its lifetime (the front end's host-state
        restore) and puts back the value it found, so nested scopes end correctly. */
    class ScopedInternalPresetLoadSetter : public ControlledObject
    {
    public:
        explicit ScopedInternalPresetLoadSetter (MainController* mc);
        ~ScopedInternalPresetLoadSetter() override;

    private:
        const bool previousValue;
    };

    /** The undo step of a load from a file (see UndoableUserPresetLoad.h). */
    class UndoableUserPresetLoad;

    static constexpr int saveDelayMilliseconds = 300;

    explicit UserPresetHandler (MainController& owner);
    ~UserPresetHandler() override;

    //==============================================================================
    // Loading

    /** Checks the tree (a valid "Preset"), lets the listeners transform it, makes newFile
        current and queues the restore. With useUndo and undo switched on the load becomes
        an undoable step of the control undo manager instead. A refused tree changes
        nothing and the result says why. */
    juce::Result applyUserPresetTree (const juce::ValueTree& preset, const juce::File& oldFile,
                                      const juce::File& newFile, bool useUndo);

    /** Reads the file through PresetFileReader and applies it (undoable when switched on). */
    juce::Result loadPresetFile (const juce::File& file);

    /** Logs "### Loading user preset " + the name to the debug logger, then loadPresetFile. */
    juce::Result loadPresetFileLogged (const juce::File& file);

    /** Loads the next or previous preset of the user-preset folder, wrapping around at
        both ends. A current file that is not in the list steps to the first (next) or the
        last (previous) preset. A folder with one preset loads nothing. */
    juce::Result stepPreset (bool next, bool stayInSameFolder);

    /** The folder the presets are stepped through and saved below: the product's user-preset
        folder, or with full-instrument expansions the current expansion's. */
    juce::File getUserPresetFolder() const;

    /** The index stepPreset moves to: current is the index in the list or -1. */
    static int getSteppedIndex (int current, int numPresets, bool next) noexcept;

    /** The restore itself (loading thread, audio silent); public for the host-state path and tests. */
    Dispatchable::Status restorePendingPreset (const juce::ValueTree& preset);

    double getSecondsSinceLastLoad() const noexcept;

    /** True on the thread that runs a restore, while it runs. */
    bool isCurrentlyLoadingPreset() const noexcept;

    /** Loads from files go through the control undo manager (off at start). */
    void setUseUndoForPresetLoading (bool shouldUseUndo) noexcept { undoPresetLoads.store (shouldUseUndo); }
    bool isUsingUndoForPresetLoading() const noexcept { return undoPresetLoads.load(); }

    bool isInternalPresetLoad() const noexcept { return internalPresetLoad.load(); }

    juce::File getCurrentlyLoadedFile() const;
    void setCurrentlyLoadedFile (const juce::File& f);

    /** The tag names the preset browser offers (set by the interface script). Any thread. */
    void setTagList (const juce::StringArray& tags);
    juce::StringArray getTagList() const;

    /** The tags the preset files carry, shared by the preset browsers (message thread only). */
    PresetTagDataBase& getTagDataBase() noexcept { return tagDataBase; }

    /** Restores that have run (for tests and the interface's load indicator). */
    int getNumRestores() const noexcept { return numRestores.load(); }

    //==============================================================================
    // Saving

    /** Saves the current state to the file at the absolute path (see the class comment).
        An existing file is replaced after the question "Confirm overwrite" on the message
        thread (other threads overwrite without asking), keeping its "Notes" and "Tags".
        Fails for an empty or relative path, a folder, a declined overwrite, no interface
        to save or a write error; only a successful write makes the file current (with
        notify) and tells the listeners userPresetWritten. */
    juce::Result writePresetFile (const juce::String& targetPath, bool notify);

    /** Saves 300 ms later on the message thread: to the current file when the name is empty,
        else to name.preset beside it. Refuses at once (and again when the save runs) a name
        that is no plain file name, no current file, and a target that is not below the
        user-preset folder once every link is resolved. */
    juce::Result savePresetNamed (const juce::String& name);

    /** The "Preset" tree of the current state; invalid without an interface to save. Its
        "RequiredExpansions" names every expansion in use, each followed by ";". */
    juce::ValueTree buildPresetTree();

    /** Answers "Confirm overwrite" on the message thread; without one the file is overwritten. */
    std::function<bool (const juce::String& title, const juce::String& message)> confirmOverwrite;

    //==============================================================================
    // State managers

    void registerStateManager (UserPresetStateManager* manager);
    void unregisterStateManager (UserPresetStateManager* manager);
    int getNumStateManagers() const;

    /** Stores (appends the manager's child to the tree) or restores (hands the manager its
        child, or resets it when the tree has none) every manager selected by the id;
        "AdditionalStates" selects every manager whose id is none of the built-in ones. */
    bool runStateManagers (bool store, juce::ValueTree& tree, const juce::Identifier& stateId);
    bool storeManagedState (juce::ValueTree& tree, const juce::Identifier& stateId) { return runStateManagers (true, tree, stateId); }
    bool restoreManagedState (const juce::ValueTree& tree, const juce::Identifier& stateId);

    /** "MidiAutomation", "MPEData", "CustomJSON", "Modules". */
    static const juce::Array<juce::Identifier>& getBuiltInStateIds();

    //==============================================================================
    // Listeners

    void addPresetListener (Listener* l);
    void removePresetListener (Listener* l);

    /** Posts userPresetLoaded to the message thread (dropped when the handler is gone). */
    void notifyPresetLoaded();
    void notifyPresetListChanged();

    /** Calls userPresetWritten on the calling thread. */
    void notifyPresetSaved();

    /** Every listener's transformPresetBeforeLoad in order; stops at an invalid result. */
    juce::ValueTree transformPendingPreset (const juce::ValueTree& preset);

    /** A copy of the live listeners (the custom state manager walks it). */
    juce::Array<Listener*> getListeners() const;

    //==============================================================================
    // Custom data model, default preset, stand-ins

    /** Switches the custom data model on (it cannot be switched off), for the handler and
        for the controller's custom automation slots alike. */
    void enableCustomDataModel (bool persistent);
    bool isUsingCustomDataModel() const noexcept { return customStateManager != nullptr; }

    /** The controller's one list of custom automation slots (the MIDI automation and the
        macros address the same list). */
    CustomAutomationSlots& getCustomAutomationSlots() noexcept;
    bool isUsingPersistentObject() const noexcept { return persistentCustomState; }

    void setDefaultPreset (const juce::ValueTree& preset);
    DefaultPresetManager* getDefaultPresetManager() noexcept { return defaultPresetManager.get(); }

    /** The front interface's content (held weakly); without one nothing can be saved. */
    void setInterfaceContent (PresetInterfaceContent* content) noexcept { interfaceContent = content; }
    PresetInterfaceContent* getInterfaceContent() const noexcept { return interfaceContent.get(); }

    MainController& getMainController() noexcept { return mc; }

private:
    /** The file savePresetNamed writes for the name (see there), or why there is none. */
    juce::Result findNamedSaveTarget (const juce::String& name, juce::File& target) const;

    friend class ScopedInternalPresetLoadSetter;

    /** Drops the entries whose manager is gone and returns a copy of the rest. */
    juce::Array<juce::WeakReference<UserPresetStateManager>> takeLiveStateManagers();
    void restoreInterface (const juce::ValueTree& preset);
    /** The root chain's macros when the front end shows them (they then travel with presets), else null. */
    MacroControlBroadcaster* getShownMacros() const;

    /** Sets "RequiredExpansions" when the controller's expansions report any in use. */
    void writeRequiredExpansions (juce::ValueTree& preset) const;

    /** Failures that a caller cannot see (queued saves, script errors) go to the console and the log. */
    void reportFailure (const juce::String& message);

    MainController& mc;

    // Registered on the message thread, walked by saves and by the loading thread's restores.
    mutable juce::CriticalSection stateManagerLock;
    juce::Array<juce::WeakReference<UserPresetStateManager>> stateManagers;
    std::unique_ptr<DefaultPresetManager> defaultPresetManager;

    mutable juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    mutable juce::CriticalSection fileLock;
    juce::File currentPresetFile;
    juce::StringArray tagList; // guarded by fileLock
    PresetTagDataBase tagDataBase;

    std::atomic<bool> undoPresetLoads { false };
    std::unique_ptr<CustomStateManager> customStateManager;
    bool persistentCustomState = false;
    std::atomic<bool> internalPresetLoad { false };
    std::atomic<juce::Thread::ThreadID> loadingThread { nullptr };
    std::atomic<juce::uint32> lastLoadTime;
    std::atomic<int> numRestores { 0 };

    juce::WeakReference<PresetInterfaceContent> interfaceContent;

    JUCE_DECLARE_NON_COPYABLE (UserPresetHandler)
};

} // namespace quor
