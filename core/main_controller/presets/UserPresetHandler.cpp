/*
 * Loads, saves and steps through user presets and keeps the state managers and listeners that take
 * part. A load runs from loadPresetFile to applyUserPresetTree, which may go through the control
 * undo manager and back, lets listeners transform the tree and hands restorePendingPreset to the
 * sample loading thread. A named save waits for a delay, then writePresetFile collects the state
 * with buildPresetTree. Saving and restoring both use runStateManagers, so their state ids must
 * match. Separate locks guard the file and tag list, the managers and the listeners; none is held
 * while a manager or listener is called.
 */
#include "core/main_controller/presets/UserPresetHandler.h"

#include "core/main_controller/DelayedFunctionCaller.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/presets/CustomStateManager.h"
#include "core/main_controller/presets/DefaultPresetManager.h"
#include "core/main_controller/presets/PresetFileReader.h"
#include "core/main_controller/presets/UndoableUserPresetLoad.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/ProductInfo.h"

namespace quor
{

namespace preset_handler_detail
{
const juce::Identifier presetType ("Preset");
const juce::Identifier processorId ("Processor");
const juce::Identifier notesId ("Notes");
const juce::Identifier tagsId ("Tags");
const juce::Identifier additionalStatesId ("AdditionalStates");

// The cast holds because this is used only on pointers that began as a handler's own "this",
// handed to a dispatcher or kept in a weak reference.
UserPresetHandler& handlerOf (Dispatchable* d)
{
    return *static_cast<UserPresetHandler*> (d);
}
} // namespace preset_handler_detail

//==============================================================================
UserPresetHandler::ScopedInternalPresetLoadSetter::ScopedInternalPresetLoadSetter (MainController* mc)
    : ControlledObject (mc),
      previousValue (mc->getUserPresetHandler().internalPresetLoad.exchange (true))
{
}

// Putting back the earlier value instead of false lets scopes nest: an inner one that found true
// leaves true, and the outermost one restores the original.
UserPresetHandler::ScopedInternalPresetLoadSetter::~ScopedInternalPresetLoadSetter()
{
    getMainController()->getUserPresetHandler().internalPresetLoad.store (previousValue);
}

//==============================================================================
UserPresetHandler::UserPresetHandler (MainController& owner)
    : mc (owner),
      lastLoadTime (juce::Time::getMillisecondCounter())
{
}

UserPresetHandler::~UserPresetHandler()
{
    // Both managers were built with a reference to this handler, so they go while its other
    // members still exist.
    customStateManager.reset();
    defaultPresetManager.reset();
}

// These ids are restored one by one by name. runStateManagers counts every id outside this list as
// an additional state, so an id that gets its own restore call must be listed here or its manager
// would run twice per load.
const juce::Array<juce::Identifier>& UserPresetHandler::getBuiltInStateIds()
{
    static const juce::Array<juce::Identifier> ids { "MidiAutomation", "MPEData", "CustomJSON", "Modules" };
    return ids;
}

//==============================================================================
void UserPresetHandler::setTagList (const juce::StringArray& tags)
{
    const juce::ScopedLock sl (fileLock);
    tagList = tags;
}

juce::StringArray UserPresetHandler::getTagList() const
{
    // The list is copied under the lock, so the caller can use it while another thread sets a new
    // one. The same lock guards the current file.
    const juce::ScopedLock sl (fileLock);
    return tagList;
}

juce::File UserPresetHandler::getCurrentlyLoadedFile() const
{
    const juce::ScopedLock sl (fileLock);
    return currentPresetFile;
}

void UserPresetHandler::setCurrentlyLoadedFile (const juce::File& f)
{
    const juce::ScopedLock sl (fileLock);
    currentPresetFile = f;
}

double UserPresetHandler::getSecondsSinceLastLoad() const noexcept
{
    // Until the first load this counts from the construction of the handler, which sets
    // lastLoadTime.
    return (double) (juce::Time::getMillisecondCounter() - lastLoadTime.load()) / 1000.0;
}

bool UserPresetHandler::isCurrentlyLoadingPreset() const noexcept
{
    // True only on the thread that is running the restore; another thread asking during a load
    // gets false.
    return loadingThread.load() == juce::Thread::getCurrentThreadId();
}

//==============================================================================
juce::Result UserPresetHandler::applyUserPresetTree (const juce::ValueTree& preset, const juce::File& oldFile,
                                                     const juce::File& newFile, bool useUndo)
{
    using namespace preset_handler_detail;

    // An invalid tree would reset every state manager: it is refused instead.
    if (! preset.isValid())
        return juce::Result::fail ("There is no preset to load");

    if (! preset.hasType (presetType))
        return juce::Result::fail ("The tree to load is a " + preset.getType().toString().quoted() + ", not a \"Preset\"");

    // With undo the load leaves here and returns through UndoableUserPresetLoad::perform, which
    // calls this method with useUndo false and so takes the path below.
    if (useUndo && undoPresetLoads.load())
    {
        auto* um = mc.getControlUndoManager();
        um->beginNewTransaction();
        // No old preset is passed, so the action's constructor builds one from the current state
        // before perform replaces it. The undo manager takes ownership of the action.
        um->perform (new UndoableUserPresetLoad (&mc, oldFile, newFile, preset));
        return juce::Result::ok();
    }

    // Runs before the current file changes, so the listeners are handed the file of the preset
    // being left.
    const auto transformed = transformPendingPreset (preset);

    if (! transformed.isValid() || ! transformed.hasType (presetType))
        return juce::Result::fail ("A preset listener turned the preset into something that is no \"Preset\"");

    // The file becomes current before the restore has run, so for a while it can name a preset
    // whose values are not applied yet.
    setCurrentlyLoadedFile (newFile);

    // The job owns its copy: a second load before this one runs cannot change what it applies.
    const Dispatchable::Function job = [transformed] (Dispatchable* d)
    {
        return handlerOf (d).restorePendingPreset (transformed);
    };

    // The result tells that the job was handed over, not how the restore went; problems inside the
    // restore are reported by restoreInterface.
    mc.getKillStateHandler().runOnThreadWhenSilent (this, job, KillStateHandler::SampleLoadingThread);
    return juce::Result::ok();
}

Dispatchable::Status UserPresetHandler::restorePendingPreset (const juce::ValueTree& preset)
{
    // The earlier value is kept and put back at the end, so a restore started inside another one
    // does not end the outer one's loading state.
    const auto previousThread = loadingThread.exchange (juce::Thread::getCurrentThreadId());
    lastLoadTime.store (juce::Time::getMillisecondCounter());

    auto& sampleManager = mc.getSampleManager();
    sampleManager.setPreloadFlag();

    // The connections come before the interface, the values after the automation.
    auto* macros = getShownMacros();

    if (macros != nullptr)
        macros->loadMacrosFromValueTree (preset, false);

    restoreInterface (preset);
    restoreManagedState (preset, "MidiAutomation");
    restoreManagedState (preset, "MPEData");

    if (macros != nullptr)
        macros->loadMacroValues (preset);

    // Additional states come last, so their managers find the interface, the automation and the
    // macros already restored.
    restoreManagedState (preset, preset_handler_detail::additionalStatesId);

    numRestores.fetch_add (1);
    notifyPresetLoaded();
    sampleManager.clearPreloadFlag();
    loadingThread.store (previousThread);
    return OK;
}

void UserPresetHandler::restoreInterface (const juce::ValueTree& preset)
{
    auto* content = interfaceContent.get();

    if (content == nullptr)
        return;

    // A thrown string ends only the interface part. Catching it here lets the automation, macros
    // and additional states follow, and lets restorePendingPreset clear the preload flag and the
    // loading thread.
    try
    {
        restoreManagedState (preset, "Modules");

        // With the custom data model buildPresetTree stores "CustomJSON" in place of the
        // interface's tree, so there is no child to look for.
        if (isUsingCustomDataModel())
        {
            restoreManagedState (preset, "CustomJSON");
            return;
        }

        // Matches the "Processor" property that buildPresetTree writes. A preset without a child
        // for this interface leaves its controls as they are.
        const auto child = preset.getChildWithProperty (preset_handler_detail::processorId, content->getInterfaceProcessorId());

        if (child.isValid())
            content->restoreFromPresetTree (child);
    }
    catch (const juce::String& error)
    {
        reportFailure ("The interface was not fully restored from the preset: " + error);
    }
}

void UserPresetHandler::reportFailure (const juce::String& message)
{
    mc.getConsoleHandler().writeToConsole (message, 1, this);
    mc.getDebugLogger().logMessage (message);
}

// Restoring and saving both ask here, so while macros are off in the interface a load leaves them
// alone and buildPresetTree does not store them.
MacroControlBroadcaster* UserPresetHandler::getShownMacros() const
{
    auto& macros = mc.getMacroManager();
    return macros.isMacroEnabledOnFrontend() ? macros.getMacroChain() : nullptr;
}

CustomAutomationSlots& UserPresetHandler::getCustomAutomationSlots() noexcept
{
    return mc.getCustomAutomationSlots();
}

juce::Result UserPresetHandler::loadPresetFile (const juce::File& file)
{
    juce::ValueTree preset;
    // The file is read on the calling thread before anything changes, so an unreadable preset
    // leaves the current file and state as they were.
    const auto read = PresetFileReader::readPresetFile (file, preset);

    if (read.failed())
    {
        reportFailure (read.getErrorMessage());
        return read;
    }

    return applyUserPresetTree (preset, getCurrentlyLoadedFile(), file, true);
}

juce::Result UserPresetHandler::loadPresetFileLogged (const juce::File& file)
{
    mc.getDebugLogger().logMessage ("### Loading user preset " + file.getFileNameWithoutExtension() + "\n");
    return loadPresetFile (file);
}

int UserPresetHandler::getSteppedIndex (int current, int numPresets, bool next) noexcept
{
    if (numPresets <= 0)
        return -1;

    // With 3 presets, next from 2 gives (2 + 1) % 3 = 0, and next from -1 gives 0, the first one.
    if (next)
        return (current + 1) % numPresets;

    // A file that is not in the list (-1) steps back to the last preset, like the first one does.
    return current <= 0 ? numPresets - 1 : current - 1;
}

juce::File UserPresetHandler::getUserPresetFolder() const
{
    if (auto* expansions = mc.getExpansionServices())
    {
        const auto folder = expansions->getFullInstrumentUserPresetFolder();

        // An empty file means the expansion services name no folder of their own, and the general
        // user-preset folder is used.
        if (folder != juce::File())
            return folder;
    }

    return FrontendHandler::getUserPresetsFolder();
}

juce::Result UserPresetHandler::stepPreset (bool next, bool stayInSameFolder)
{
    auto list = UserPresetFiles::findPresetFiles (getUserPresetFolder(), true);
    const auto current = getCurrentlyLoadedFile();

    // Without a current file on disk there is no position to step from, so either direction loads
    // the first preset of the sorted list.
    if (current == juce::File() || ! current.existsAsFile())
    {
        if (list.isEmpty())
        {
            setCurrentlyLoadedFile ({});
            return juce::Result::fail ("There is no user preset to step to");
        }

        return loadPresetFile (list.getFirst());
    }

    // Searched without recursion, so only presets lying directly beside the current one take part.
    if (stayInSameFolder)
        list = UserPresetFiles::findPresetFiles (current.getParentDirectory(), false);

    if (list.size() == 1)
        return juce::Result::ok(); // the only preset: nothing to step to

    if (list.isEmpty())
        return juce::Result::fail ("There is no user preset to step to");

    // indexOf gives -1 when the current file is not listed, for instance because it lies outside
    // the folder; getSteppedIndex then picks the first or the last preset.
    const auto index = getSteppedIndex (list.indexOf (current), list.size(), next);
    return loadPresetFile (list[index]);
}

//==============================================================================
juce::ValueTree UserPresetHandler::buildPresetTree()
{
    using namespace preset_handler_detail;

    auto* content = interfaceContent.get();

    // The invalid tree is the sign for "no interface": writePresetFile turns it into a failure,
    // and an undo step that holds it is refused by applyUserPresetTree.
    if (content == nullptr)
        return {};

    juce::ValueTree preset (presetType);

    if (isUsingCustomDataModel())
    {
        storeManagedState (preset, "CustomJSON");
    }
    else
    {
        // Works on a copy because the property set below would otherwise change the tree the
        // content handed out, and a ValueTree can have only one parent.
        auto c = content->createPresetTree().createCopy();

        if (c.isValid())
        {
            c.setProperty (processorId, content->getInterfaceProcessorId(), nullptr);
            preset.appendChild (c, nullptr);
        }
    }

    storeManagedState (preset, "Modules");
    storeManagedState (preset, "MidiAutomation");
    storeManagedState (preset, "MPEData");
    preset.setProperty ("Version", ProductInfo::version, nullptr);

    if (auto* macros = getShownMacros())
        macros->saveMacrosToValueTree (preset);

    storeManagedState (preset, additionalStatesId);
    writeRequiredExpansions (preset);
    return preset;
}

void UserPresetHandler::writeRequiredExpansions (juce::ValueTree& preset) const
{
    auto* expansions = mc.getExpansionServices();

    if (expansions == nullptr)
        return;

    juce::String text;

    // Names A and B give "A;B;". The last separator leaves an empty entry on splitting, which
    // PresetNotesAndTags::getRequiredExpansions drops.
    for (const auto& name : expansions->getNamesOfUsedExpansions())
        text << name << ";";

    if (text.isNotEmpty())
        preset.setProperty ("RequiredExpansions", text, nullptr);
}

juce::Result UserPresetHandler::writePresetFile (const juce::String& targetPath, bool notify)
{
    using namespace preset_handler_detail;

    auto fail = [] (const juce::String& why) { return juce::Result::fail ("The preset was not saved: " + why); };

    if (targetPath.isEmpty())
        return fail ("no file was given");

    // Tested on the text, because juce::File expects an absolute path and would resolve a relative
    // one against the working directory.
    if (! juce::File::isAbsolutePath (targetPath))
        return fail (targetPath.quoted() + " is no absolute path");

    const juce::File file (targetPath);

    if (file.isDirectory())
        return fail (targetPath + " is a folder");

    // buildPresetTree sets neither notes nor tags, so those of the preset being replaced are read
    // before the write and carried over.
    juce::String keptNotes;
    juce::var keptTags;

    if (file.existsAsFile())
    {
        // The question is asked only on the message thread and only when a callback is set;
        // otherwise the file is overwritten without asking.
        if (juce::MessageManager::existsAndIsCurrentThread() && confirmOverwrite != nullptr
            && ! confirmOverwrite ("Confirm overwrite", "Do you want to overwrite the preset (Press cancel to create a new user preset?"))
            return fail ("overwriting " + file.getFileName() + " was declined");

        juce::ValueTree existing;

        // An existing file that does not read has no notes or tags to give, and the save goes on
        // and replaces it.
        if (PresetFileReader::readPresetFile (file, existing).wasOk())
        {
            keptNotes = existing.getProperty (notesId).toString();
            keptTags = existing.getProperty (tagsId);
        }
    }

    auto preset = buildPresetTree();

    if (! preset.isValid())
        return fail ("there is no interface to save");

    if (keptNotes.isNotEmpty())
        preset.setProperty (notesId, keptNotes, nullptr);

    if (! keptTags.toString().isEmpty())
        preset.setProperty (tagsId, keptTags, nullptr);

    const auto written = UserPresetFiles::writePresetText (preset, file);

    if (written.failed())
        return fail (written.getErrorMessage());

    if (notify)
    {
        // Set before notifyPresetSaved, which hands the listeners whatever file is current.
        setCurrentlyLoadedFile (file);
        notifyPresetListChanged();
    }

    notifyPresetSaved();
    return juce::Result::ok();
}

// An empty name stands for the current preset itself; another name gives a file beside it. The
// target is set only on success.
juce::Result UserPresetHandler::findNamedSaveTarget (const juce::String& name, juce::File& target) const
{
    const auto current = getCurrentlyLoadedFile();

    if (current == juce::File())
        return juce::Result::fail ("there is no current preset folder");

    const auto root = getUserPresetFolder();

    if (name.isEmpty())
    {
        // The current file need not come from the preset folder, since loadPresetFile takes any
        // path, so it is checked before it is written over.
        if (! ResolvedPath::isBelow (current, root))
            return juce::Result::fail ("the current preset " + current.getFullPathName() + " is outside " + root.getFullPathName());

        target = current;
        return juce::Result::ok();
    }

    return UserPresetFiles::resolvePresetFile (root, current.getParentDirectory(), name, target);
}

juce::Result UserPresetHandler::savePresetNamed (const juce::String& name)
{
    juce::File target;
    // This first look gives the caller an immediate answer about the name and folder. The write
    // comes after the delay, so its failures reach only reportFailure and not the returned result.
    const auto found = findNamedSaveTarget (name, target);

    if (found.failed())
        return juce::Result::fail ("The preset was not saved: " + found.getErrorMessage());

    // The handler may be gone when the delay ends; the weak reference then gives null and the save
    // is dropped.
    juce::WeakReference<Dispatchable> weakThis (this);

    new DelayedFunctionCaller ([weakThis, name]
    {
        if (auto* d = weakThis.get())
        {
            auto& handler = preset_handler_detail::handlerOf (d);

            // Looked up again: the current file or the folders may have changed meanwhile.
            juce::File file;
            auto r = handler.findNamedSaveTarget (name, file);

            if (r.wasOk())
                r = handler.writePresetFile (file.getFullPathName(), true);
            else
                r = juce::Result::fail ("The preset was not saved: " + r.getErrorMessage());

            if (r.failed())
                handler.reportFailure (r.getErrorMessage());
        }
    }, saveDelayMilliseconds);

    return juce::Result::ok();
}

//==============================================================================
void UserPresetHandler::registerStateManager (UserPresetStateManager* manager)
{
    const juce::ScopedLock sl (stateManagerLock);

    // Registering a manager again changes nothing; a second entry would store and restore its
    // state twice.
    for (auto& m : stateManagers)
        if (m.get() == manager)
            return;

    stateManagers.add (manager);
}

void UserPresetHandler::unregisterStateManager (UserPresetStateManager* manager)
{
    const juce::ScopedLock sl (stateManagerLock);

    // Counting down keeps the indices still to be visited right after a removal.
    for (int i = stateManagers.size(); --i >= 0;)
        if (stateManagers.getReference (i).get() == manager)
            stateManagers.remove (i);
}

int UserPresetHandler::getNumStateManagers() const
{
    const juce::ScopedLock sl (stateManagerLock);
    return stateManagers.size();
}

// Drops the entries of deleted managers and returns a copy. The copy holds weak references, so a
// manager deleted while the caller goes through it shows up as null.
juce::Array<juce::WeakReference<UserPresetStateManager>> UserPresetHandler::takeLiveStateManagers()
{
    const juce::ScopedLock sl (stateManagerLock);

    for (int i = stateManagers.size(); --i >= 0;)
        if (stateManagers.getReference (i).get() == nullptr)
            stateManagers.remove (i);

    return stateManagers;
}

bool UserPresetHandler::runStateManagers (bool store, juce::ValueTree& tree, const juce::Identifier& stateId)
{
    const auto& builtIn = getBuiltInStateIds();
    const bool additional = stateId == preset_handler_detail::additionalStatesId;
    const auto managers = takeLiveStateManagers(); // called without the lock: a manager may unregister itself

    for (auto& weak : managers)
    {
        auto* manager = weak.get();

        if (manager == nullptr)
            continue;

        const auto id = manager->getStateId();
        // A manager with the id "MPEData" runs only when that id is asked for; one whose id is not
        // built in runs under "AdditionalStates", or when its own id is given.
        const bool selected = additional ? ! builtIn.contains (id) : id == stateId;

        if (! selected)
            continue;

        if (store)
        {
            const auto child = manager->saveToValueTree();

            // Loading finds this child by the manager's state id, so saveToValueTree must return a
            // tree whose type is that id.
            if (child.isValid() && tree.isValid())
                tree.appendChild (child, nullptr);
        }
        else
        {
            const auto child = tree.getChildWithName (id);

            if (child.isValid())
                manager->loadFromValueTree (child);
            else
                manager->resetState();
        }
    }

    return true;
}

bool UserPresetHandler::restoreManagedState (const juce::ValueTree& tree, const juce::Identifier& stateId)
{
    // The copy shares its data with the given tree and only removes the const; the restoring
    // branch reads from it and adds nothing.
    auto copy = tree;
    return runStateManagers (false, copy, stateId);
}

//==============================================================================
void UserPresetHandler::addPresetListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    // Duplicates are not filtered: a listener added twice is called twice, and one removal takes
    // out both entries.
    listeners.add (l);
}

void UserPresetHandler::removePresetListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

// Gives a snapshot taken under the lock, so the callers can run listeners without it and a
// callback may add or remove listeners.
juce::Array<UserPresetHandler::Listener*> UserPresetHandler::getListeners() const
{
    juce::Array<Listener*> result;
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            result.add (listener);

    return result;
}

void UserPresetHandler::notifyPresetLoaded()
{
    // The restore runs on the sample loading thread, so the listeners are called later on the
    // message thread. The file is read at that time and names the newest load if another has
    // started.
    mc.getLockFreeDispatcher().runOnMessageThread (this, [] (Dispatchable* d)
    {
        auto& handler = preset_handler_detail::handlerOf (d);
        const auto file = handler.getCurrentlyLoadedFile();

        for (auto* listener : handler.getListeners())
            listener->userPresetLoaded (file);

        return OK;
    });
}

void UserPresetHandler::notifyPresetListChanged()
{
    mc.getLockFreeDispatcher().runOnMessageThread (this, [] (Dispatchable* d)
    {
        auto& handler = preset_handler_detail::handlerOf (d);

        // Each entry is taken under the lock and called without it, so listeners may remove themselves.
        for (int i = 0;; ++i)
        {
            Listener* listener = nullptr;

            {
                const juce::ScopedLock sl (handler.listenerLock);

                // The size is read again in each round because a callback may have changed the
                // list.
                if (i >= handler.listeners.size())
                    break;

                listener = handler.listeners.getReference (i).get();
            }

            if (listener != nullptr)
                listener->userPresetListRefreshed();
        }

        return OK;
    });
}

void UserPresetHandler::notifyPresetSaved()
{
    const auto file = getCurrentlyLoadedFile();

    // Called directly on the thread that saved, unlike the other two notices, which go through the
    // dispatcher.
    for (auto* l : getListeners())
        l->userPresetWritten (file);
}

juce::ValueTree UserPresetHandler::transformPendingPreset (const juce::ValueTree& preset)
{
    auto tree = preset;
    const auto file = getCurrentlyLoadedFile();

    for (auto* l : getListeners())
    {
        // Each listener gets what the one before it returned. An invalid tree ends the chain, and
        // applyUserPresetTree then refuses the load.
        tree = l->transformPresetBeforeLoad (tree, file);

        if (! tree.isValid())
            break;
    }

    return tree;
}

//==============================================================================
void UserPresetHandler::enableCustomDataModel (bool persistent)
{
    // The manager is made once; a later call keeps it with its state and only updates the
    // persistent flag.
    if (customStateManager == nullptr)
        customStateManager = std::make_unique<CustomStateManager> (*this);

    persistentCustomState = persistent;
    mc.getCustomAutomationSlots().setUsingCustomDataModel (true);
}

void UserPresetHandler::setDefaultPreset (const juce::ValueTree& preset)
{
    // A later default preset goes to the same manager, which lives until the handler is destroyed.
    if (defaultPresetManager == nullptr)
        defaultPresetManager = std::make_unique<DefaultPresetManager> (*this);

    defaultPresetManager->takeDefaultPreset (preset);
}

} // namespace quor
