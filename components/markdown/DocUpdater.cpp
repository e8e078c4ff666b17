/*
 * Runs the documentation update dialog and its quiet variant. The message thread picks an action,
 * copies it into runningAction and clears the last outcome; the worker thread then runs that
 * action and leaves a Result for the local work or a bit code for the server sync. A 50 ms timer
 * links the two threads: it turns an exit request into the abort flag and copies the worker's
 * progress into the dialog. When the worker has ended, the outcome is shown on the message thread,
 * unless the update was quiet.
 */
#include "components/markdown/DocUpdater.h"

#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "core/main_controller/PresetHandler.h"

namespace quor
{

namespace
{
const char* const actionHelpText = R"(### Action
There are three actions available here:

- **Update local cached file**: create the cached files from the markdown files on this system
- **Update docs from server**: download the cached files from the documentation server
- **Create local HTML offline docs**: create an HTML version of the documentation with the supplied templates
- **Create Snippet database files**: create markdown files listing the snippet database)";

const char* const baseUrlHelpText = R"(### BaseURL
The base URL resolves the relative links in the generated HTML files.
If you leave the field empty, a file URL to the chosen HTML folder is used, so the pages work offline.
You can also give the root URL of an online version instead.

The base URL must end with `/`, and the header template must contain this wildcard line:

```
<base href="{BASE_URL}"/>
```)";

} // namespace

// The second base gets the negated fast flag as reportSteps, so the dialog shows each step of the
// server update, while fast mode passes on failures only.
DocUpdater::DocUpdater (MarkdownDatabaseHolder& h, bool fast, bool editing)
    : DialogWindowWithBackgroundThread ("Update documentation"),
      DocServerUpdate (h, ! fast),
      MarkdownContentProcessor (h),
      fastMode (fast),
      editingEnabled (editing)
{
    crawler = std::make_unique<DatabaseCrawler> (h);
    crawler->setLogger (this, false);
    crawler->setProgressCounter (&crawlerProgress);
    h.addContentProcessor (this);

    // Fast mode has no action box, so the action is set here and the worker starts before the
    // constructor returns. Whatever run and the timer read in this mode must therefore be set
    // above runThread.
    if (fastMode)
    {
        addStatusRowsAndButtons (false);
        runningAction = updateFromServer;
        startTimer (50);
        runThread();
        return;
    }

    h.addContentProcessor (crawler.get());

    addComboBox ("action", { "Update local cached file", "Update docs from server", "Create local HTML offline docs",
                             "Create Snippet database files" }, "Action");
    auto* actions = getComboBoxComponent ("action");
    actions->addListener (this);

    // A disabled entry is never left selected: OK would run it.
    if (! editingEnabled)
        actions->setItemEnabled (updateLocalCache, false);

    // Sent without a notification: comboBoxChanged would otherwise run while targetField is still
    // null.
    actions->setSelectedId (editingEnabled ? updateLocalCache : updateFromServer, juce::dontSendNotification);

    actionHelp = new MarkdownHelpButton();
    actionHelp->setHelpText (actionHelpText);
    actionHelp->attachTo (actions, MarkdownHelpButton::attachInsideLeft);

    addTextEditor ("baseURL", getDefaultBaseUrl(), "Base URL");
    baseUrlHelp = new MarkdownHelpButton();
    baseUrlHelp->setHelpText (baseUrlHelpText);
    baseUrlHelp->attachTo (getTextEditor ("baseURL"), MarkdownHelpButton::attachInsideLeft);

    // The default target lies beside the source folder, not in it: a source of /work/docs gives
    // /work/html_build.
    const auto source = h.getSourceFolder();
    repositoryField = std::make_unique<juce::FilenameComponent> ("Markdown Repository", source, false, true, false, "", "",
                                                                 "No markdown repository specified");
    repositoryField->setSize (400, 32);

    targetField = std::make_unique<juce::FilenameComponent> ("Target directory", source.getParentDirectory().getChildFile ("html_build"),
                                                             true, true, true, "", "", "Select a HTML target directory");
    targetField->setSize (400, 32);
    // Locked until comboBoxChanged sees the offline HTML action, the one action that writes to
    // this folder.
    targetField->setEnabled (false);

    addCustomComponent (repositoryField.get());
    addCustomComponent (targetField.get());

    addStatusRowsAndButtons (true);

    // The folder fields' inner boxes take the dialog's widget colours, as the action box does.
    for (auto* field : { repositoryField.get(), targetField.get() })
        for (auto* c : field->getChildren())
            GlobalQuorLookAndFeel::setDefaultColours (*c);

    startTimer (50);
}

void DocUpdater::launch (MarkdownDatabaseHolder& holder, bool fastMode, bool editingEnabled, juce::Component* over)
{
    if (fastMode && ! PresetHandler::canShowWindows())
    {
        startWithoutWindow (holder, editingEnabled);
        return;
    }

    if (! DialogWindowWithBackgroundThread::canOpen ("Update documentation"))
        return;

    // Held by a raw pointer: in fast mode the object deletes itself, and a dialog that found no
    // parent window is still owned here and must be deleted below.
    auto* u = new DocUpdater (holder, fastMode, editingEnabled);

    if (fastMode)
        return; // never shown: it deletes itself when done

    u->setModalBaseWindowComponent (over);

    if (u->getParentComponent() == nullptr)
        delete u; // no window to show it over
}

DocUpdater::~DocUpdater()
{
    // The transfers see the flag within about 100 ms, so the wait below is short.
    abortRequested.store (true);
    // The worker uses the crawler, the fields and the holder, so it must have ended before any of
    // them is taken away below.
    stopTimer();
    stopThread();

    if (docHolder != nullptr)
    {
        // The holder outlives this object and would keep dangling pointers in its processor list.
        docHolder->removeContentProcessor (this);

        if (crawler != nullptr)
            docHolder->removeContentProcessor (crawler.get());
    }

    // The window lays its rows out again while it is taken apart: the fields go first.
    while (getNumCustomComponents() > 0)
        removeCustomComponent (0);

    crawler.reset();
}

//==============================================================================

int DocUpdater::getSelectedAction() const
{
    // The action box exists in the dialog only, so fast mode answers without looking for it. A
    // result of 0 means that nothing is selected, which the start check refuses.
    if (fastMode)
        return updateFromServer;

    if (auto* box = getComboBoxComponent ("action"))
        return box->getSelectedId();

    return 0;
}

bool DocUpdater::checkConditionsBeforeStartingThread()
{
    const auto action = getSelectedAction();
    auto* box = getComboBoxComponent ("action");

    if (action == 0 || (box != nullptr && ! box->isItemEnabled (action)))
        return false;

    // The worker and the timer read this copy, so neither has to touch the combo box during a run.
    runningAction = action;
    // An abort flag left over from a cancelled run would stop the new one at once, and an old
    // result code would bring up a server message after a local action.
    abortRequested.store (false);
    result.store (0);
    failedFiles.clear();
    actionResult = juce::Result::ok();
    return true;
}

void DocUpdater::comboBoxChanged (juce::ComboBox* box)
{
    if (box->getSelectedId() == createOfflineHtml && targetField != nullptr)
        targetField->setEnabled (true);
}

void DocUpdater::buttonClicked (juce::Button* b)
{
    if (b != nullptr && b->getName() == "Cancel")
        abortRequested.store (true);

    DialogWindowWithBackgroundThread::buttonClicked (b);
}

// The crawler logs from the worker thread, so the text goes through the setter meant for calls
// from a thread.
void DocUpdater::logMessage (const juce::String& message)
{
    setStatusTextFromThread (message);
}

void DocUpdater::timerCallback()
{
    if (threadShouldExit())
        abortRequested.store (true);

    // A negative value means no download is running. A download at 0.4 shows 0.4; at -1 the local
    // actions show the larger of the crawler's and the holder's progress, and a server update
    // keeps the last value.
    const auto d = downloadProgress.load();

    if (d >= 0.0)
        progress = d;
    else if (runningAction == updateLocalCache || runningAction == createOfflineHtml)
        progress = juce::jmax (crawlerProgress.load(), docHolder->getProgress());
}

//==============================================================================

void DocUpdater::run()
{
    if (fastMode)
    {
        runQuietUpdate (editingEnabled);
        return;
    }

    // The server sync reports through the result bits, the two local actions through actionResult.
    // The snippet entry shares the default branch and does nothing.
    switch (runningAction)
    {
        case updateLocalCache:   rebuildLocalCache(); break;
        case updateFromServer:   syncWithServer(); break;
        case createOfflineHtml:
        {
            const juce::String baseUrl = getTextEditorContents ("baseURL");
            actionResult = DatabaseCrawler::exportOfflineHtml (docHolder->getSourceFolder(), targetField->getCurrentFile(), baseUrl,
                                                               *docHolder, this, &crawlerProgress);
            break;
        }
        case createSnippetFiles:
        default:                 break;
    }
}

// Worker thread. The steps run in a fixed order, with a stop check between them, so a cancelled
// rebuild never reaches the writing of the cache files.
void DocUpdater::rebuildLocalCache()
{
    setStatusTextFromThread ("Rebuilding index");
    docHolder->setForceCachedData (false);

    if (shouldStop())
        return;

    setStatusTextFromThread ("Create Content cache");

    {
        // The holder's processor lists belong to the message thread.
        const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

        if (! mml.lockWasGained())
            return;

        crawler->clearResolvers();
        docHolder->addContentProcessor (crawler.get());
    }

    crawler->createContentTree();

    if (shouldStop())
        return;

    setStatusTextFromThread ("Create Image cache");
    crawler->createImageTree();

    if (shouldStop())
        return;

    actionResult = crawler->writeCacheFiles (docHolder->getCacheFolder());
}

// Local actions leave the result code at 0, as the start check reset it, so they end at the early
// return below and only a server sync reaches the last window.
void DocUpdater::threadFinished()
{
    if (! fastMode && runningAction == updateLocalCache)
    {
        if (actionResult.wasOk())
        {
            PresetHandler::showMessageWindow ("Cache was updated", "Press OK to rebuild the indexes", 0);
            docHolder->setForceCachedData (true);
        }
        else
        {
            PresetHandler::showMessageWindow ("Cache was not updated", actionResult.getErrorMessage(), 2);
        }
    }

    if (! fastMode && runningAction == createOfflineHtml && actionResult.failed())
        PresetHandler::showMessageWindow ("HTML export failed", actionResult.getErrorMessage(), 2);

    const auto code = result.load();

    if (code == 0 || fastMode)
        return;

    // Any outcome with the failure bit gets icon 2: code 6 (4 + 2) has no 8 in it and shows icon
    // 0, code 12 (8 + 4) shows icon 2.
    PresetHandler::showMessageWindow ("Update finished", getTextForResult (code, failedFiles), (code & failure) != 0 ? 2 : 0);
}

} // namespace quor
