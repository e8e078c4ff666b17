#pragma once

#include "components/dialogs/DialogWindowWithBackgroundThread.h"
#include "components/markdown/DocServerUpdate.h"
#include "components/markdown/MarkdownHelpButton.h"
#include "tools/markdown/DatabaseCrawler.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"

#include <atomic>

namespace quor
{

/** Brings a documentation set up to date, as a dialog with four actions or quietly (fast
    mode): rebuilds the local cache files from the markdown sources, downloads them from the
    documentation server (DocServerUpdate) when its "cache/hash.json" says they changed,
    writes the offline HTML version, and offers the snippet database entry (which has nothing
    to do in this system). Cancel (and the dialog's destruction) ends a transfer in flight
    within about 100 ms. The outcome's message window names every file that failed on its
    own line.

    The dialog is a JUCE alert window, which cannot be made without a screen: launch opens
    it where there is one and otherwise runs the quiet update without a window or refuses
    the dialog with a log line.

    Thread contract: constructed, shown and destroyed on the message thread; run, syncWithServer
    and downloadAndCheck on the dialog's loading thread, which reaches the holder's listener
    lists only through the message thread. abortRequested is set by the message thread (a timer
    that watches the thread's exit request, Cancel, the destructor) and read by the transfers;
    the download progress is copied into the dialog's progress by that timer.
*/
class DocUpdater : public DialogWindowWithBackgroundThread,
                   public DocServerUpdate,
                   public MarkdownContentProcessor,
                   public DatabaseCrawler::Logger,
                   public juce::ComboBox::Listener,
                   private juce::Timer
{
public:
    /** The action ids of the "action" box. */
    enum Action
    {
        updateLocalCache = 1,
        updateFromServer,
        createOfflineHtml,
        createSnippetFiles
    };

    DocUpdater (MarkdownDatabaseHolder& holder, bool fastMode, bool editingEnabled);
    ~DocUpdater() override;

    /** Starts an update of the holder's documentation. With a screen: the dialog, shown over
        the modal base window above the component (deleted again when there is none, unless
        in fast mode, whose dialog is never shown and deletes itself when done). Without a
        screen: fast mode runs the quiet update without a window (startWithoutWindow), and the
        dialog, whose action is chosen in its window, is refused with a log line. Message
        thread. */
    static void launch (MarkdownDatabaseHolder& holder, bool fastMode, bool editingEnabled, juce::Component* over = nullptr);

    void run() override;
    void threadFinished() override;
    bool checkConditionsBeforeStartingThread() override;

    /** Cancel first raises the abort flag: the base then waits for the thread, and the
        transfer in flight ends within about 100 ms instead of at its time-out. */
    void buttonClicked (juce::Button* b) override;

    void logMessage (const juce::String& message) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** The result of the last local cache rebuild or offline export. */
    juce::Result getActionResult() const { return actionResult; }

    /** The default of the "baseURL" field: the root of the online documentation. */
    static juce::String getDefaultBaseUrl() { return "https://docs.kelvor.com/klv-orvo-viva/"; }

    juce::FilenameComponent* getRepositoryField() const noexcept { return repositoryField.get(); }
    juce::FilenameComponent* getTargetField() const noexcept { return targetField.get(); }

private:
    void reportStatus (const juce::String& message) override { setStatusTextFromThread (message); }
    void timerCallback() override;
    int getSelectedAction() const;
    void rebuildLocalCache();

    // In the dialog beside their fields, each deleted with its field.
    juce::Component::SafePointer<MarkdownHelpButton> actionHelp, baseUrlHelp;
    const bool fastMode, editingEnabled;
    std::unique_ptr<juce::FilenameComponent> repositoryField, targetField;
    std::unique_ptr<DatabaseCrawler> crawler;

    juce::Result actionResult { juce::Result::ok() };
    int runningAction = 0;             // set on the message thread before the thread starts

    std::atomic<double> crawlerProgress { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (DocUpdater)
};

} // namespace quor
