#include "scripting/api_objects/ScriptingApiEngine.h"
#include "tools/platform/FolderWalk.h"

#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "core/main_controller/presets/UserPresetHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptFile.h"

namespace quor::ScriptingApi
{

namespace
{
// More preset files than this in one folder tree are not listed (a runaway link loop or a
// folder that is not a preset folder at all).
constexpr int maxListedPresets = 100000;

// Entries the walk reads at the most, listed or not: more than the presets it lists, so that a
// tree of more presets is read whole and the ones listed are the first by path, not those the
// folder handed out before the reading stopped.
constexpr int maxReadEntries = 4 * maxListedPresets;

juce::String pathOf (const juce::var& relativePathOrFileObject)
{
    if (auto* file = ScriptingObjects::ScriptFile::fromVar (relativePathOrFileObject))
        return file->getFile().getFullPathName();

    return relativePathOrFileObject.isString() ? relativePathOrFileObject.toString() : juce::String();
}

/** The preset file a script path names: an absolute path as it is, else the path below the
    user-preset folder with ".preset" added when missing. Empty when a relative path leaves
    the folder. */
juce::File resolvePresetPath (const juce::String& path)
{
    if (path.isEmpty())
        return {};

    if (juce::File::isAbsolutePath (path))
        return juce::File (path);

    const auto root = FrontendHandler::getUserPresetsFolder();
    auto relative = path.replaceCharacter ('\\', '/');

    if (! relative.endsWith (UserPresetFiles::presetExtension))
        relative << UserPresetFiles::presetExtension;

    const auto file = root.getChildFile (relative);
    return file.isAChildOf (root) ? file : juce::File();
}

/** Asks "Confirm overwrite" through the engine's replaceable window function. Installed on
    the message thread, which is the only thread that reads it. */
void installOverwriteQuestion (MainController& mc)
{
    juce::WeakReference<Dispatchable> handler (&mc.getUserPresetHandler());

    juce::MessageManager::callAsync ([handler]
    {
        if (auto* d = handler.get())
        {
            auto& h = static_cast<UserPresetHandler&> (*d);

            if (h.confirmOverwrite == nullptr)
                h.confirmOverwrite = [] (const juce::String& title, const juce::String& message)
                {
                    return PresetHandler::showYesNoWindow (title, message, 1);
                };
        }
    });
}
} // namespace

//==============================================================================
juce::var Engine::getUserPresetList() const
{
    const auto root = FrontendHandler::getUserPresetsFolder();
    juce::Array<juce::var> list;

    if (! root.isDirectory())
        return list;

    FolderWalk::Options options;
    options.pattern = "*.preset";
    options.maxEntries = maxReadEntries;
    options.maxResults = maxListedPresets;

    const auto walk = FolderWalk::list (root, options);

    // A preset the walk passed over (a FIFO, a link leading out or nowhere, a name that is
    // not UTF-8) is a warning in the module's console, the rest is listed.
    if (auto* owner = getOwnerProcessor())
        for (const auto& line : walk.passedOver())
            owner->writeSoftError ("Engine.getUserPresetList: " + line);

    for (const auto& file : walk.files)
    {
        // Cut at the first ".preset": "Old.preset copy.preset" lists as "Old".
        const auto relative = file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
        list.add (relative.upToFirstOccurrenceOf (UserPresetFiles::presetExtension, false, false));
    }

    return list;
}

juce::String Engine::getCurrentUserPresetName() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    return mc != nullptr ? mc->getUserPresetHandler().getCurrentlyLoadedFile().getFileNameWithoutExtension() : juce::String();
}

void Engine::loadUserPreset (juce::var relativePathOrFileObject)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return;

    const auto path = pathOf (relativePathOrFileObject);
    const auto file = resolvePresetPath (path);

    if (file == juce::File())
    {
        if (path.isNotEmpty())
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "loadUserPreset: the path leaves the user preset folder: " + path.substring (0, 200));

        return;
    }

    // A load before the first audio block (or while the engine shuts down) would be lost
    // without a word: it is refused with a console line.
    const auto& ksh = mc->getKillStateHandler();

    if (! ksh.isActive() || ksh.getCurrentState() == KillStateHandler::ShutdownComplete)
    {
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "loadUserPreset: the engine has not started its audio yet, so " + file.getFileName() + " was not loaded");
        return;
    }

    if (! file.existsAsFile())
        return;

    if (const auto r = mc->getUserPresetHandler().loadPresetFileLogged (file); r.failed())
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "loadUserPreset: " + r.getErrorMessage());
}

void Engine::saveUserPreset (juce::var presetName)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return;

    auto& handler = mc->getUserPresetHandler();

    // A file object is written at once on this thread, without the overwrite question.
    if (auto* file = ScriptingObjects::ScriptFile::fromVar (presetName))
    {
        if (const auto r = handler.writePresetFile (file->getFile().getFullPathName(), true); r.failed())
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "saveUserPreset: " + r.getErrorMessage());

        return;
    }

    installOverwriteQuestion (*mc);

    if (const auto r = handler.savePresetNamed (presetName.toString()); r.failed())
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "saveUserPreset: " + r.getErrorMessage());
}

void Engine::loadNextUserPreset (bool stayInDirectory)
{
    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
        if (const auto r = mc->getUserPresetHandler().stepPreset (true, stayInDirectory); r.failed())
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "loadNextUserPreset: " + r.getErrorMessage());
}

void Engine::loadPreviousUserPreset (bool stayInDirectory)
{
    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
        if (const auto r = mc->getUserPresetHandler().stepPreset (false, stayInDirectory); r.failed())
            reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "loadPreviousUserPreset: " + r.getErrorMessage());
}

void Engine::setUserPresetTagList (juce::var listOfTags)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    auto* tags = listOfTags.getArray();

    if (mc == nullptr || tags == nullptr)
        return;

    juce::StringArray names;

    for (const auto& t : *tags)
        names.add (t.toString());

    mc->getUserPresetHandler().setTagList (names);
}

void Engine::addModuleStateToUserPreset (juce::var moduleId)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return;

    if (const auto r = mc->getModuleStateManager().addModuleState (moduleId); r.failed())
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "addModuleStateToUserPreset: " + r.getErrorMessage());
}

int Engine::isControllerUsedByAutomation (int controllerNumber) const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return -1;

    // Flat indexes count the assignments controller by controller, in assignment order.
    auto& automation = mc->getMacroManager().getMidiControlAutomationHandler();
    const int numEntries = automation.getNumEntries();

    for (int i = 0; i < numEntries; ++i)
        if (automation.getEntryAt (i).ccNumber == controllerNumber)
            return i;

    return -1;
}

void Engine::setFrontendMacros (juce::var nameList)
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return;

    auto& macros = mc->getMacroManager();
    auto* names = nameList.getArray();

    if (names == nullptr)
    {
        macros.setEnableMacroOnFrontend (false);
        return;
    }

    juce::StringArray texts;

    for (const auto& n : *names)
        texts.add (n.toString());

    macros.setFrontendMacros (texts);

    // An empty list switches the macros off and empties all eight names.
    if (texts.isEmpty())
        if (auto* chain = macros.getMacroChain())
            for (int i = 0; i < MacroControlBroadcaster::numMacros; ++i)
                chain->getMacroControlData (i)->setMacroName ({});
}

} // namespace quor::ScriptingApi
