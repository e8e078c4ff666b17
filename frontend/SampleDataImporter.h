#pragma once

#include "components/dialogs/DialogWindowWithBackgroundThread.h"
#include "lossless_codec/archive/VorcArchiver.h"

#include <functional>
#include <memory>

namespace quor
{

class MainController;

/** The dialog that installs the product's sample data from a downloaded resource archive
    (".qa1"): it asks for the archive and a target folder, extracts the archive on its loading
    thread, points the product's sample folder at the target, and on success marks the samples
    as found and resumes processing.

    The construction asks first (two message windows and two choosers); the rows then hold
    the choices until "OK". Every failure ends in "Error during sample installation" with the
    archiver's critical error when one came, else with the task's result. The archive is
    deleted only after a success, with "deleteArchive" at "Yes".

    Threads: construction, the checks and the completion on the message thread; run and the
    archiver's callbacks on the loading thread (texts through setStatusTextFromThread, the
    progress through the three doubles the bars read). criticalError and result are written
    by the loading thread before it ends and read by threadFinished after it ended.
*/
class SampleDataImporter : public DialogWindowWithBackgroundThread,
                           public vorc::VorcArchiver::Listener
{
public:
    /** Asks for a file (folder false, with the pattern) or a folder; the chosen one, or an
        empty File when dismissed. Tests install their own (setChooser); the default is the
        engine's chooser (PresetHandler::chooseFile). */
    using Chooser = std::function<juce::File (const juce::String& title, const juce::File& start, const juce::String& pattern, bool folder)>;

    static Chooser setChooser (Chooser c);

    /** The dialog's title, "Install Sample Archive". */
    static constexpr const char* title = "Install Sample Archive";

    /** Opens the dialog over the modal base window above the component. Without a screen the
        dialog, whose rows hold the choices, cannot be made: the log says so and nothing is
        installed (null). Message thread. */
    static SampleDataImporter* open (MainController& mc, ModalBaseWindow& modalWindow, juce::Component* over);

    /** Needs a screen (open checks for one). */
    SampleDataImporter (MainController& mc, ModalBaseWindow& modalWindow);
    ~SampleDataImporter() override;

    bool checkConditionsBeforeStartingThread() override;
    void run() override;
    void threadFinished() override;

    void onStatusMessage (const juce::String& message) override { setStatusTextFromThread (message); }
    void onVerboseMessage (const juce::String&) override {}
    void onCriticalError (const juce::String& message) override;

    /** The application-data folder of the product + "Samples", created when missing (a
        failure to create it is ignored). */
    static juce::File getDefaultSampleLocation();

    juce::FilenameComponent& getArchiveSelector() const noexcept { return *archiveSelector; }
    juce::FilenameComponent& getTargetSelector() const noexcept { return *targetSelector; }
    juce::String getStatusText() const;

    static constexpr const char* productName = "KLV ORVO VIVA";
    static constexpr const char* productVersion = "1.0.0";

    /** "Please select the KLV ORVO VIVA Resources 1.0.0.qa1 file that you've downloaded". */
    static juce::String getArchiveMessage();

private:
    MainController& mainController;
    juce::String result, criticalError;
    juce::File archiveFile;
    std::unique_ptr<juce::FilenameComponent> archiveSelector, targetSelector;
    std::atomic<double> partProgress { 0.0 }, totalProgress { 0.0 }; // written by the archiver on the loading thread
    std::unique_ptr<juce::ProgressBar> totalProgressBar;
    int overwriteIndex = 0;               // the rows as OK found them, for the task
    juce::File chosenArchive, chosenTarget;

    JUCE_DECLARE_NON_COPYABLE (SampleDataImporter)
};

} // namespace quor
