/*
 * Runs the steps of a dialog that do work instead of showing a control: moving between pages,
 * handling files, finding folders, starting programs, running scripts and reading the clipboard.
 * The base class reads from the element's description when a step is due, and its perform()
 * applies the on/off switch, calls the stored callback and keeps the result. ImmediateAction
 * supplies that callback, which checks the global state under the element's ID and then calls the
 * subclass's onAction(). A failure travels back as a juce::Result, is logged by perform(), and is
 * returned again by checkState() when the page is checked. Steps exchange values through the
 * dialog's State, chiefly its globalState object, so one step's output can be the next one's
 * input.
 */
#include "components/multipage/factory/Actions.h"

#include "components/multipage/AssetProblems.h"
#include "components/multipage/PropertyIds.h"
#include "components/multipage/factory/BoundedChildProcess.h"
#include "tools/platform/ContainedPath.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/platform/ClipboardText.h"

#include <cstring>

namespace quor::multipage::factory
{

namespace
{
// A juce::Identifier pools its string, so building these once keeps that lookup out of each
// property access.
const juce::Identifier eventTriggerId ("EventTrigger");
const juce::Identifier skipIfTrueId ("SkipIfTrue");
const juce::Identifier callOnNextId ("CallOnNext");
const juce::Identifier manualActionId ("ManualAction");
const juce::Identifier targetId ("Target");
const juce::Identifier sourceId ("Source");
const juce::Identifier checkSubmitId ("CheckSubmit");
const juce::Identifier actionTypeId ("ActionType");
const juce::Identifier simulateId ("SimulateFileAction");
} // namespace

//==============================================================================
Action::Action (Dialog& d, int width, const juce::var& object) : PageBase (d, width, object)
{
    // Older descriptions that carry "CallOnNext" get this default too. readTriggerType() looks at
    // "CallOnNext" first and overwrites the default, so the order of the two steps does no harm to
    // them.
    if (auto* o = description.getDynamicObject(); o != nullptr && ! o->hasProperty (eventTriggerId))
        o->setProperty (eventTriggerId, "OnPageLoad");

    // Known before the page is built: a composite task calls its children, which no page shows.
    readTriggerType();
}

Action::~Action() = default;

// Sets triggerType from the description and rewrites the older form into the present one on the
// way. Because of that rewrite a second call, as refreshContent() makes, takes the other branch
// and arrives at the same trigger.
void Action::readTriggerType()
{
    auto* o = description.getDynamicObject();

    // "ManualAction" wins over "CallOnNext": with both true the trigger is OnCall, with
    // "CallOnNext" alone true it is OnSubmit, and with both false it is OnPageLoad.
    if (o != nullptr && o->hasProperty (callOnNextId))
    {
        // Older descriptions: "CallOnNext" with an optional "ManualAction".
        if ((bool) o->getProperty (manualActionId))
            triggerType = TriggerType::OnCall;
        else if ((bool) o->getProperty (callOnNextId))
            triggerType = TriggerType::OnSubmit;
        else
            triggerType = TriggerType::OnPageLoad;

        o->removeProperty (callOnNextId);
        o->removeProperty (manualActionId);
        // The enum value serves as an index into the names here, and the index found below is cast
        // back to the enum, so getEventTriggerNames() must keep the order of TriggerType.
        o->setProperty (eventTriggerId, getEventTriggerNames()[(int) triggerType]);
    }
    else
    {
        // The match is case-sensitive. A missing or misspelt trigger gives index -1 and falls back
        // to OnPageLoad, so such an action runs when its page loads.
        const auto index = getEventTriggerNames().indexOf (description[eventTriggerId].toString(), false);
        triggerType = index < 0 ? TriggerType::OnPageLoad : (TriggerType) index;
    }
}

// Without a State the text is dropped, so callers need no check of their own.
void Action::logAction (const juce::String& text)
{
    if (auto* s = ownerDialog.getState())
        s->logMessage (MessageType::Action, text);
}

void Action::refreshContent()
{
    // Read again on each refresh, so a trigger changed in the description after construction takes
    // effect here. OnSubmit and OnCall actions get no further than initialiseBase(); checkState()
    // or an outside caller starts them.
    readTriggerType();
    initialiseBase();

    if (triggerType == TriggerType::OnPageLoad)
    {
        perform();
    }
    else if (triggerType == TriggerType::OnPageLoadAsync)
    {
        // The callback runs later from the message loop, when a page change may already have
        // deleted this action. The weak reference then reads as null and the call is dropped.
        juce::WeakReference<Action> safe (this);
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->perform();
        });
    }
}

// An OnSubmit action does its work here, during the page check. For the other triggers this
// reports how their latest completed run ended, so an action that failed while the page loaded
// also makes the check fail.
juce::Result Action::checkState (const juce::var&)
{
    if (triggerType == TriggerType::OnSubmit)
        perform();

    return lastResult;
}

// The common path of all triggers: decide whether the action is on, log it, run the callback and
// keep the result. It can run several times in an action's life, once per refresh, submit or call.
void Action::perform()
{
    // An action started by a call skips the switch altogether: whoever calls it has already
    // decided that it runs.
    if (triggerType != TriggerType::OnCall)
    {
        if (! skipIfStateIsFalse())
        {
            setActive (true);
        }
        else
        {
            // The one switch: the element's value, on when missing, inverted by "SkipIfTrue".
            auto on = (bool) readValue (true);

            // With a value of true and "SkipIfTrue" set, on becomes false and the action is
            // skipped; with a value of false it runs. A missing value reads as true, so with
            // "SkipIfTrue" it also ends as off at this point.
            if ((bool) description[skipIfTrueId])
                on = ! on;

            // Set before the early return, so the active state is right for a skipped action as
            // well.
            setActive (on);

            if (! on)
            {
                logAction ("Skip deactivated action: " + getActionDescription());
                return;
            }
        }
    }

    auto globalState = Dialog::getGlobalProperty (ownerDialog, {});
    logAction ("Perform " + getActionDescription());

    // An action without a callback has been logged as performed by now but does nothing, and
    // lastResult stays as it was.
    if (! actionCallback)
        return;

    lastResult = actionCallback (*this, globalState);

    // The failure is also what the next page check reports; the log shows it when it happens.
    if (lastResult.failed())
        logAction ("ERROR: " + lastResult.getErrorMessage());
}

// Draws the action as a line of pseudo code for when it is made visible; ImmediateAction hides
// itself by default through its style.
void Action::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat().reduced (3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRoundedRectangle (area, 5.0f);

    // Every action belongs to a dialog, so the text takes the dialog's font colour.
    const auto colour = Dialog::getDefaultFont (ownerDialog).second;

    g.setColour (colour.withAlpha (0.5f));
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));

    auto text = getActionDescription();

    // With the ID "go" the text reads "Action: if (go) { ...; }", which shows that the value under
    // the ID switches the action.
    if (! elementId.isNull())
        text = "if (" + elementId.toString() + ") { " + text + "; }";

    g.drawText ("Action: " + text, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
ImmediateAction::ImmediateAction (Dialog& d, int width, const juce::var& object) : Action (d, width, object)
{
    // The switch was decided in perform(); here the global state's value under the ID decides
    // once more, a missing value counting as false, so that only a value set by the dialog
    // lets the work run.
    actionCallback = [] (Action& a, const juce::var& globalState)
    {
        // The cast holds because this constructor installs the callback on its own object and
        // perform() passes *this. onAction() is virtual and first reached through perform(), by
        // which time the derived object must be fully built.
        auto& action = static_cast<ImmediateAction&> (a);

        if (action.skipsForItsValue (globalState))
        {
            action.logAction ("Skip because value is false");
            // Skipping counts as success, so this result replaces an earlier failure in lastResult
            // and the page check no longer reports it.
            return juce::Result::ok();
        }

        return action.onAction();
    };
    simple_css::FlexboxComponent::Helpers::writeDefaultStyle (*this, "display:none;");
}

// Tells whether the value in the global state switches the action off. Called actions, actions
// without an ID and those not set to skip on a false state run regardless of it.
bool ImmediateAction::skipsForItsValue (const juce::var& globalState) const
{
    if (triggerType == TriggerType::OnCall || getElementId().isNull() || ! skipIfStateIsFalse())
        return false;

    const bool value = (bool) globalState[getElementId()];
    // The action skips when the value equals the flag. Value false with "SkipIfTrue" unset gives
    // false == false, a skip; value true with the flag set is a skip too. A missing value with the
    // flag set gives false == true, so the action runs.
    return value == (bool) description[skipIfTrueId];
}

//==============================================================================
Skip::Skip (Dialog& d, int width, const juce::var& object) : ImmediateAction (d, width, object) {}

// Changes the page in one of two ways: a called action with a valid "Target" jumps to that page,
// and anything else moves one navigation step on. The work is posted to the message loop, so
// onAction() and perform() have returned before the dialog changes its pages.
juce::Result Skip::onAction()
{
    const auto n = (int) description.getProperty (targetId, 0);
    juce::WeakReference<Dialog> dialog (&ownerDialog);

    // "Target" counts pages from 1. A missing one reads as 0 and fails the range test, as does a
    // number above the page count; both take the branch that simply navigates. A page-load or
    // submit trigger ignores "Target".
    if (triggerType == TriggerType::OnCall && n >= 1 && n <= ownerDialog.getNumPages())
    {
        const auto checkSubmit = (bool) description[checkSubmitId];

        // currentPageIndex counts from 0. For target 3 without the submit check the index becomes
        // 2 and that page is refreshed. With the check it becomes 1, the page before, and navigate
        // (true) then goes forward from there.
        if (auto* s = ownerDialog.getState())
            s->currentPageIndex = checkSubmit ? n - 2 : n - 1;

        juce::MessageManager::callAsync ([dialog, checkSubmit] {
            if (dialog != nullptr)
            {
                if (checkSubmit)
                    dialog->navigate (true);
                else
                    dialog->refreshCurrentPage();
            }
        });
    }
    else
    {
        // Taken now and not in the callback, so the step keeps the direction the dialog was moving
        // in when this action ran: going back over a skipped page continues backwards.
        const auto forward = ownerDialog.navigatingForward;

        juce::MessageManager::callAsync ([dialog, forward] {
            if (dialog != nullptr)
                dialog->navigate (forward);
        });
    }

    return juce::Result::ok();
}

//==============================================================================
namespace
{
// The folder is built from the "Company" and "ProjectName" properties. With both empty it is the
// user's application data folder itself, which is why getOwnFolders() asks for both before using
// it.
juce::File getProjectAppDataFolder (const juce::var& properties)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (properties["Company"].toString())
        .getChildFile (properties["ProjectName"].toString());
}
} // namespace

//==============================================================================
FileAction::FileAction (Dialog& d, int width, const juce::var& object) : ImmediateAction (d, width, object) {}

// Reads what the action needs, logs one line about it and then hands over to perform(). Reading
// comes first so that the log line, also in a simulation, can show what was found or loaded.
juce::Result FileAction::onAction()
{
    const auto typeText = description[actionTypeId].toString();
    const auto type = getActionTypeNames().indexOf (typeText);

    // An unknown or missing action type does nothing and counts as success, without a log line.
    if (type < 0)
        return juce::Result::ok();

    const auto simulate = (bool) description[simulateId];
    const auto s = expandProperty (sourceId);
    const auto t = expandProperty (targetId);
    // A name that is not a full path becomes an empty juce::File, which the later steps test for.
    // The text itself is kept as well, because for some types it is not a path but a property name
    // or the content to write.
    const auto sourceFile = juce::File::isAbsolutePath (s) ? juce::File (s) : juce::File();
    const auto targetFile = juce::File::isAbsolutePath (t) ? juce::File (t) : juce::File();

    juce::String detail;
    juce::var loaded;
    auto loadResult = juce::Result::ok();

    // A missing source loads as nothing; anything else goes through the door for outside
    // files (a regular file of bounded size, strict UTF-8, JSON depth checked).
    const auto sourceIsThere = sourceFile != juce::File() && (sourceFile.exists() || sourceFile.isSymbolicLink());

    // The numbers are positions in getActionTypeNames(), here and in perform(), so a name added
    // anywhere but at the end of that list shifts the meaning of both switches.
    switch (type)
    {
        case 0: detail = sourceFile.exists() ? "File exists" : "File doesn't exist"; break;
        case 1: detail = "File to delete: " + (targetFile == juce::File() ? t : targetFile.getFullPathName()); break;
        case 4:
            if (sourceIsThere)
                loadResult = outside_data::readText (sourceFile, outside_data::defaultMaxTextBytes, detail);
            break;
        case 5:
            if (sourceIsThere)
                loadResult = outside_data::readJson (sourceFile, outside_data::defaultMaxTextBytes, outside_data::defaultJsonDepth, loaded);
            detail = juce::JSON::toString (loaded, true);
            break;
        default: break;
    }

    juce::String line (simulate ? "SIMULATE " : "PERFORM ");
    line << "File Action: " << typeText;

    if (s.isNotEmpty())
        line << ", Source: " << s;

    if (t.isNotEmpty())
        line << ", Target: " << t;

    if (detail.isNotEmpty())
        line << " - " << detail;

    logAction (line);

    // Reported after the log line and before the simulation ends, so a simulated load fails on an
    // unreadable file just as a real one does.
    if (loadResult.failed())
        return juce::Result::fail ("Can't load " + sourceFile.getFileName() + ": " + loadResult.getErrorMessage());

    // All changes to files and to the global state lie behind this return.
    if (simulate)
        return juce::Result::ok();

    return perform (type, s, t, sourceFile, targetFile, detail, loaded);
}

// Carries out the chosen type. The loaded text or JSON comes in from onAction(), so the value
// stored is the one that was logged and the file is not read twice.
juce::Result FileAction::perform (int type, const juce::String& s, const juce::String& t, const juce::File& sourceFile,
                                  const juce::File& targetFile, const juce::String& detail, const juce::var& loaded)
{
    // Here the target text is the name of a property in the global state, not a path. Callers
    // check that it isn't empty first, since a juce::Identifier must have a name.
    auto setGlobal = [this, &t] (const juce::var& v) {
        if (auto* st = ownerDialog.getState(); st != nullptr && st->globalState.getDynamicObject() != nullptr)
            st->globalState.getDynamicObject()->setProperty (juce::Identifier (t), v);
    };

    switch (type)
    {
        case 0:
            if (t.isNotEmpty())
                setGlobal (sourceFile.exists());
            break;

        case 1:
            if (t.isNotEmpty())
                return deleteTarget (t, targetFile);
            break;

        case 2:
        case 3:
        {
            // A source or target left empty means nothing to do and ends as success, whereas a
            // name that is given but is not a full path fails below.
            if (s.isEmpty() || t.isEmpty())
                break;

            if (type == 2 && s.equalsIgnoreCase (t))
                break;

            if (sourceFile == juce::File() || targetFile == juce::File() || ! sourceFile.existsAsFile())
            {
                // What is wrong with the two names, after the start the dialog's texts keep.
                const auto why = sourceFile == juce::File()  ? "the source " + s.quoted() + " is not a full path"
                               : targetFile == juce::File()  ? "the target " + t.quoted() + " is not a full path"
                               : sourceFile.isDirectory()    ? sourceFile.getFullPathName() + " is a folder"
                                                             : "there is no file " + sourceFile.getFullPathName();
                return juce::Result::fail ((type == 2 ? "Couldn't copy file: " : "Couldn't move file: ") + why);
            }

            // A copy writes its target; a move also removes its source, as a delete would.
            const auto ownFolders = getOwnFolders();

            // The checks come before any file is touched. A move has to pass both this one and the
            // delete check on its source, so a refused move leaves both places as they were.
            if (const auto refusal = State::checkWriteTarget (t, ownFolders); refusal.isNotEmpty())
                return juce::Result::fail (refusal);

            if (type == 3)
                if (const auto refusal = State::checkDeleteTarget (s, ownFolders); refusal.isNotEmpty())
                    return juce::Result::fail (refusal);

            // A copy goes through a sibling whose write is checked: JUCE's copyFileTo removes the
            // target first and does not look at what its writes did, so a disk that filled up
            // half way left a cut copy in place of the old file and counted it as copied.
            if (type == 2)
            {
                if (const auto r = SiblingFileWriter::copy (sourceFile, targetFile); r.failed())
                    return juce::Result::fail ("Couldn't copy file: " + SiblingFileWriter::describeFailure (targetFile, r.getErrorMessage()));
            }
            else if (const auto r = SiblingFileWriter::moveFile (sourceFile, targetFile); r.failed())
            {
                return juce::Result::fail ("Couldn't move file: " + SiblingFileWriter::describeFailure (targetFile, r.getErrorMessage()));
            }

            break;
        }

        case 4:
            if (t.isNotEmpty())
                setGlobal (detail);
            break;

        case 5:
            if (t.isNotEmpty())
                setGlobal (loaded);
            break;

        case 6:
        case 7:
            // With an empty source nothing is written and the existing target keeps its content,
            // so this action can't be used to empty a file.
            if (s.isEmpty())
                break;

            if (const auto refusal = State::checkWriteTarget (t, getOwnFolders()); refusal.isNotEmpty())
                return juce::Result::fail (refusal);

            return writeTarget (type == 7, s, targetFile);

        default: break;
    }

    return juce::Result::ok();
}

// The folders this dialog may write to and delete in: those the State names and, if it can be told
// exactly, the project's application data folder. Both checks in State are given this list.
juce::Array<juce::File> FileAction::getOwnFolders() const
{
    auto ownFolders = ownerDialog.getState() != nullptr ? ownerDialog.getState()->getOwnFolders() : juce::Array<juce::File>();

    // With one of the names empty, the path would end at a broader folder shared with other
    // programs, and a delete action would then be allowed inside it.
    if (ownerDialog.properties["Company"].toString().isNotEmpty() && ownerDialog.properties["ProjectName"].toString().isNotEmpty())
        ownFolders.add (getProjectAppDataFolder (ownerDialog.properties));

    return ownFolders;
}

juce::Result FileAction::deleteTarget (const juce::String& t, const juce::File& targetFile)
{
    // Deleting takes a full path only: never a root, the home folder or a folder above
    // it, and only inside the dialog's own folders.
    if (const auto refusal = State::checkDeleteTarget (t, getOwnFolders()); refusal.isNotEmpty())
        return juce::Result::fail (refusal);

    // A target that doesn't exist counts as deleted, so running the action twice succeeds both
    // times. A folder goes with all its content.
    if (targetFile.exists() && ! (targetFile.isDirectory() ? targetFile.deleteRecursively() : targetFile.deleteFile()))
        return juce::Result::fail ("Couldn't delete file");

    return juce::Result::ok();
}

// Writes the source text as it stands, or first parses it as JSON and formats it anew. The caller
// has already checked the target against the dialog's own folders.
juce::Result FileAction::writeTarget (bool asObject, const juce::String& s, const juce::File& targetFile)
{
    auto text = s;

    if (asObject)
    {
        // The source is JSON text: it is parsed and written as that value.
        juce::var parsed;

        // Parsing comes before the write, so invalid JSON leaves the old file in place.
        if (outside_data::parseJson (s, outside_data::defaultJsonDepth, parsed).failed())
            return juce::Result::fail ("Can't parse the object to write");

        // False asks for the form spread over several lines, and 15 is the greatest number of
        // decimal places for a floating-point value.
        text = juce::JSON::toString (parsed, false, 15);
    }

    // Through a sibling whose write is checked: JUCE's replaceWithText would put a text cut by
    // a full disk in place of the file and count it as written. No folder is made for it.
    if (targetFile == juce::File())
        return juce::Result::fail ("Couldn't write file");

    if (const auto r = SiblingFileWriter::replaceText (targetFile, text, "\n"); r.failed())
        return juce::Result::fail ("Couldn't write file: " + SiblingFileWriter::describeFailure (targetFile, r.getErrorMessage()));

    return juce::Result::ok();
}

//==============================================================================
RelativeFileLoader::RelativeFileLoader (Dialog& d, int width, const juce::var& object) : ImmediateAction (d, width, object) {}

// The names a description may use for "SpecialLocation". The list is not tied to
// resolveLocation(), so a new name needs a branch or table row there too.
juce::StringArray RelativeFileLoader::getLocationNames()
{
    return { "userHomeDirectory", "userDocumentsDirectory", "userDesktopDirectory", "userMusicDirectory",
             "userMoviesDirectory", "userPicturesDirectory", "userApplicationDataDirectory", "commonApplicationDataDirectory",
             "commonDocumentsDirectory", "tempDirectory", "currentExecutableFile", "currentApplicationFile",
             "invokedExecutableFile", "hostApplicationPath", "windowsSystemDirectory", "globalApplicationsDirectory",
             "parentDirectory", "projectAppDataDirectory" };
}

std::optional<juce::File> RelativeFileLoader::resolveLocation (const juce::String& name, const juce::var& properties)
{
    // Looked up by name, so the list never depends on the order of the framework's enumeration.
    using F = juce::File;
    static const std::pair<const char*, F::SpecialLocationType> table[] = {
        { "userHomeDirectory", F::userHomeDirectory },
        { "userDocumentsDirectory", F::userDocumentsDirectory },
        { "userDesktopDirectory", F::userDesktopDirectory },
        { "userMusicDirectory", F::userMusicDirectory },
        { "userMoviesDirectory", F::userMoviesDirectory },
        { "userPicturesDirectory", F::userPicturesDirectory },
        { "userApplicationDataDirectory", F::userApplicationDataDirectory },
        { "commonApplicationDataDirectory", F::commonApplicationDataDirectory },
        { "commonDocumentsDirectory", F::commonDocumentsDirectory },
        { "tempDirectory", F::tempDirectory },
        { "currentExecutableFile", F::currentExecutableFile },
        { "currentApplicationFile", F::currentApplicationFile },
        { "invokedExecutableFile", F::invokedExecutableFile },
        { "hostApplicationPath", F::hostApplicationPath },
        { "globalApplicationsDirectory", F::globalApplicationsDirectory },
    };

    // This name and the next are derived folders with no JUCE location type of their own, so they
    // are answered before the table is searched.
    if (name == "projectAppDataDirectory")
        return getProjectAppDataFolder (properties);

    if (name == "parentDirectory")
        return F::getSpecialLocation (F::currentApplicationFile).getParentDirectory();

    for (const auto& [n, type] : table)
        if (name == n)
            return F::getSpecialLocation (type);

    // An unknown name gives no value instead of an empty file, which lets onAction() fail with a
    // message of its own.
    return std::nullopt;
}

// Finds a file or folder from a named location plus an optional relative path and stores the full
// path as the element's value.
juce::Result RelativeFileLoader::onAction()
{
    auto location = resolveLocation (description["SpecialLocation"].toString(), ownerDialog.properties);

    if (! location.has_value())
        return juce::Result::fail ("Can't parse location type");

    auto f = *location;
    const auto relative = expandProperty ("RelativePath");

    if (relative.isNotEmpty())
        f = f.getChildFile (relative);

    // Checked before the value is stored, so a required file that is missing leaves the value
    // untouched. Without "Required" the path is stored whether it exists or not.
    if ((bool) description["Required"] && ! f.exists())
        return juce::Result::fail ("Can't find " + f.getFullPathName());

    // A value that is already there wins, so a path chosen earlier survives when the page is
    // loaded again.
    if (readValue (juce::String()).toString().isEmpty())
        storeValue (f.getFullPathName());

    return juce::Result::ok();
}

//==============================================================================
AppDataFileWriter::AppDataFileWriter (Dialog& d, int width, const juce::var& object)
    : ImmediateAction (d, width, object),
      targetFile ([&] {
          // Evaluated once, in the constructor, so later changes to the dialog's properties do not
          // move the target.
          auto folder = getProjectAppDataFolder (d.properties);
          return object[targetId].toString() == "LinkFile" ? folder.getChildFile ("LinkLinux") : folder;
      }())
{
}

juce::Result AppDataFileWriter::onAction()
{
    auto text = readValue (juce::String()).toString();

    if (text.isEmpty())
        return juce::Result::fail ("No link file target");

    if (auto* s = ownerDialog.getState())
    {
        // A reference to a text asset that gives nothing would be written as the reference itself.
        if (auto problem = describeAssetProblem (*s, text, Asset::Type::Text); problem.isNotEmpty())
            return juce::Result::fail (problem);

        // A reference to an asset is replaced by the asset's text first and the result is expanded
        // afterwards, so placeholders inside the asset are filled in as well.
        text = s->loadText (text, true);
    }

    text = expandText (text);

    // The write goes through a file beside the target, so the folder has to exist before it
    // starts.
    if (const auto folder = targetFile.getParentDirectory().createDirectory(); folder.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (targetFile, "no folder " + targetFile.getParentDirectory().getFullPathName()
                                                                                       + " could be made for it: " + folder.getErrorMessage()));

    // Written through a file beside it (onto a link, the file the link names), without
    // carriage returns.
    if (const auto r = SiblingFileWriter::replaceText (targetFile, text.removeCharacters ("\r"), nullptr); r.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (targetFile, r.getErrorMessage()));

    return juce::Result::ok();
}

//==============================================================================
Launch::Launch (Dialog& d, int width, const juce::var& object)
    : ImmediateAction (d, width, object),
      text (object[juce::Identifier ("Text")].toString()),
      args (object[juce::Identifier ("Args")].toString())
{
}

// Opens a web address or a file with the system's opener, or runs a program with an argument. The
// texts were stored at construction but are expanded at each run, so they follow the dialog's
// present values.
juce::Result Launch::onAction()
{
    const auto expanded = expandText (text);
    const auto argument = expandText (args).trim();
    const auto opener = getOpenerProgram();

    // The address is tested and opened in its expanded form, so a dialog value may be part of it.
    // "Args" plays no part here.
    if (juce::URL::isProbablyAWebsiteURL (expanded))
    {
        logAction ("Launch " + opener + " " + expanded);
        BoundedChildProcess::launchDetached ({ opener, expanded });
        return juce::Result::ok();
    }

    // A program's path is taken as written: values from the dialog never choose what runs.
    if (! juce::File::isAbsolutePath (text))
        return juce::Result::ok();

    const juce::File f (text);

    if (! f.exists())
        return juce::Result::fail ("The file does not exist");

    // A folder, or a file without an argument, goes to the opener. A file with an argument is
    // started itself, and the argument is passed as a single list entry even when it contains
    // spaces.
    if (f.isDirectory() || argument.isEmpty())
    {
        logAction ("Launch " + opener + " " + f.getFullPathName());
        BoundedChildProcess::launchDetached ({ opener, f.getFullPathName() });
        return juce::Result::ok();
    }

    logAction ("Launch " + f.getFullPathName() + " " + argument);
    BoundedChildProcess::launchDetached ({ f.getFullPathName(), argument });
    return juce::Result::ok();
}

//==============================================================================
JavascriptFunction::JavascriptFunction (Dialog& d, int width, const juce::var& object) : ImmediateAction (d, width, object) {}

// Runs either a native function bound by name or script code, given directly or as a text asset.
// The script is handed over in a lambda that refers to the local code string, so it has to run
// before this method returns.
juce::Result JavascriptFunction::onAction()
{
    auto code = description[juce::Identifier ("Code")].toString();
    auto* s = ownerDialog.getState();

    if (s == nullptr)
        return juce::Result::ok();

    if (code.startsWith ("{BIND::"))
    {
        // From "{BIND::save}" this takes "save". An empty name calls nothing and the action
        // succeeds.
        auto name = code.fromFirstOccurrenceOf ("{BIND::", false, false);

        if (name.containsChar ('}'))
            name = name.upToFirstOccurrenceOf ("}", false, false);

        // The function receives the element's ID and the global state. A juce::var holding an
        // object shares it, so properties the function sets there change the dialog's state
        // directly.
        juce::var arguments[] = { description[juce::Identifier ("ID")], s->globalState };
        const juce::var::NativeFunctionArgs call (juce::var (new juce::DynamicObject()), arguments, 2);

        // A bound function reports failure by throwing a juce::Result. Caught here, it becomes
        // this action's result and is logged like other failures; without the catch it would leave
        // perform() before lastResult is set.
        try
        {
            if (name.isNotEmpty())
                s->callNativeFunction (name, call, nullptr);
        }
        catch (const juce::Result& thrown)
        {
            return thrown;
        }

        return juce::Result::ok();
    }

    // The script's place in messages: the element, and the file when the code is a text asset.
    auto where = describeScriptElement (description);

    if (code.startsWith ("${"))
    {
        if (auto problem = describeAssetProblem (*s, code, Asset::Type::Text); problem.isNotEmpty())
            return juce::Result::fail (where + ": " + problem);

        // The place then reads, for example, JavascriptFunction "loop" (${code}: loop.js), so a
        // line number in the error can be looked up in that file.
        if (auto a = s->getAssetForReference (code))
            where << " (" << code << ": " << a->filename << ")";

        code = s->loadText (code, true);
    }

    // A failure (the engine's line and column) is logged by perform() with the rest of the actions'.
    return s->runScript (where, [&code] (juce::JavascriptEngine& engine) { return engine.execute (code); });
}

//==============================================================================
ClipboardLoader::ClipboardLoader (Dialog& d, int width, const juce::var& object) : ImmediateAction (d, width, object) {}

juce::Result ClipboardLoader::onAction()
{
    // The same name is used twice: as the property that receives the text and as the ID of the
    // element to refresh.
    const auto target = description[targetId].toString();

    if (target.isEmpty())
        return juce::Result::ok();

    // Stored before the element is refreshed, so that a refresh reading the global state finds the
    // new text. An absent element is no error: the property alone is set.
    if (auto* s = ownerDialog.getState())
        if (auto* o = s->globalState.getDynamicObject())
            o->setProperty (target, outside_data::readClipboardText());

    PageBase* found = nullptr;

    callRecursive (&ownerDialog, [&] (PageBase* p) {
        if (p->getElementId().toString() == target)
            found = p;
        return found != nullptr;
    });

    if (found != nullptr)
        found->refreshContent();

    return juce::Result::ok();
}

} // namespace quor::multipage::factory
