/*
 * Asks for a sample archive and a target folder, shows both choices as editable rows, and extracts
 * the archive on a loading thread. The constructor puts the questions and builds the rows.
 * checkConditionsBeforeStartingThread then copies the rows into plain members, run works from
 * those copies alone, and threadFinished reports the outcome. The two sides share the result and
 * criticalError strings, where empty means no failure, and the progress values the archiver
 * writes. The file and folder questions go through a replaceable chooser function that a mutex
 * guards.
 */
#include "frontend/SampleDataImporter.h"

#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"

#include <mutex>

namespace quor
{

namespace
{

// Guards the function object behind installedChooser; choose and setChooser both take it before
// they touch the reference.
std::mutex chooserLock;

// The one chooser slot, made on first use and empty until setChooser fills it. It returns a
// reference, so a caller must hold chooserLock for as long as it uses it.
SampleDataImporter::Chooser& installedChooser()
{
    static SampleDataImporter::Chooser c;
    return c;
}

juce::File choose (const juce::String& title, const juce::File& start, const juce::String& pattern, bool folder)
{
    SampleDataImporter::Chooser c;

    {
        // The lock covers only the copy. A chooser can wait a long time for its answer, and one
        // that called setChooser while the lock was held would block on this non-recursive mutex.
        const std::lock_guard<std::mutex> sl (chooserLock);
        c = installedChooser();
    }

    if (c)
        return c (title, start, pattern, folder);

    PresetHandler::ChooserRequest request;
    request.title = title;
    request.initialFile = start;
    // The folder question passes an empty pattern, which becomes "*" here.
    request.pattern = pattern.isNotEmpty() ? pattern : juce::String ("*");
    request.mode = folder ? PresetHandler::ChooserRequest::Mode::chooseFolder : PresetHandler::ChooserRequest::Mode::openFile;
    return PresetHandler::chooseFile (request);
}

constexpr int rowWidth = 300, rowHeight = 24;

} // namespace

SampleDataImporter::Chooser SampleDataImporter::setChooser (Chooser c)
{
    const std::lock_guard<std::mutex> sl (chooserLock);
    // Hands back the previous chooser so that a caller can reinstall it later. Installing an empty
    // one makes choose fall back to PresetHandler::chooseFile.
    return std::exchange (installedChooser(), std::move (c));
}

juce::String SampleDataImporter::getArchiveMessage()
{
    return "Please select the " + juce::String (productName) + " Resources " + juce::String (productVersion)
           + ".qa1 file that you've downloaded";
}

juce::File SampleDataImporter::getDefaultSampleLocation()
{
    const auto f = FrontendHandler::getProductDataFolder().getChildFile ("Samples");

    if (! f.isDirectory())
        f.createDirectory(); // a failure leaves the choice to the user

    return f;
}

SampleDataImporter* SampleDataImporter::open (MainController& mc, ModalBaseWindow& modalWindow, juce::Component* over)
{
    if (! canOpen (title))
        return nullptr;

    // The constructor returns only after both choosers have answered, so the component is set
    // after the questions, not before them.
    auto* importer = new SampleDataImporter (mc, modalWindow);
    importer->setModalBaseWindowComponent (over);
    return importer;
}

SampleDataImporter::SampleDataImporter (MainController& mc, ModalBaseWindow&)
    : DialogWindowWithBackgroundThread (title),
      mainController (mc)
{
    PresetHandler::showMessageWindow ("Choose the Sample Archive", getArchiveMessage(), 0);
    archiveFile = choose ("Choose the Sample Archive", juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.qa1", false);

    PresetHandler::showMessageWindow ("Choose the Sample location folder", "Please select the location where you want to install the samples", 0);
    auto target = choose ("Choose the Sample location folder", getDefaultSampleLocation(), {}, true);

    // A dismissed folder question falls back to the default location. A dismissed archive question
    // leaves archiveFile empty, and the status text at the end of the constructor then asks for
    // it.
    if (target == juce::File())
        target = getDefaultSampleLocation();

    archiveSelector = std::make_unique<juce::FilenameComponent> ("Sample Archive Location", archiveFile, true, false, false, "*.qa1", "",
                                                                 "Choose the Sample Archive");
    archiveSelector->setSize (rowWidth, rowHeight);
    // The dialog gets a raw pointer while the unique_ptr member keeps ownership, as with the other
    // custom rows; the destructor relies on this.
    addCustomComponent (archiveSelector.get());

    targetSelector = std::make_unique<juce::FilenameComponent> ("Sample Folder", target, true, true, true, "", "",
                                                                "Choose the Sample location folder");
    targetSelector->setSize (rowWidth, rowHeight);
    addCustomComponent (targetSelector.get());

    // The order of the entries matters: the selected index goes to the archiver as its
    // overwriteMode, 0 for "Overwrite if newer" to 2 for "Force overwrite". For "deleteArchive"
    // the text "Yes" is what threadFinished compares.
    addComboBox ("overwrite", { "Overwrite if newer", "Leave existing files", "Force overwrite" }, "Overwrite existing samples");
    addComboBox ("deleteArchive", { "No", "Yes" }, "Delete Sample Archive after extraction");
    getComboBoxComponent ("overwrite")->setSelectedItemIndex (0, juce::dontSendNotification);
    getComboBoxComponent ("deleteArchive")->setSelectedItemIndex (0, juce::dontSendNotification);

    totalProgressBar = std::make_unique<juce::ProgressBar> (getShownValueOf (totalProgress));
    totalProgressBar->setTextToDisplay ("Total Progress");
    totalProgressBar->setSize (rowWidth, rowHeight);
    addCustomComponent (totalProgressBar.get());

    addStatusRowsAndButtons (true);

    const bool archiveExists = archiveSelector->getCurrentFile().existsAsFile();
    const bool targetExists = targetSelector->getCurrentFile().isDirectory();

    // The archive comes first: with both missing the text asks for the archive, and the target is
    // asked for only once the archive exists.
    setStatusTextFromThread (archiveExists && targetExists ? "Press OK to extract the samples"
                             : archiveExists               ? "Please choose the target directory"
                                                           : "Please choose the Sample Archive file");
}

SampleDataImporter::~SampleDataImporter()
{
    // The loading thread must not reach the rows and bars any more.
    stopThread();

    // The row members are destroyed before the base class, so they are taken out here; otherwise
    // the base would still hold pointers to deleted components. Index 0 is removed each time
    // because the remaining rows move down.
    while (getNumCustomComponents() > 0)
        removeCustomComponent (0);
}

juce::String SampleDataImporter::getStatusText() const
{
    auto* state = getTextEditor ("state");
    return state != nullptr ? state->getText() : juce::String();
}

void SampleDataImporter::onCriticalError (const juce::String& message)
{
    setStatusTextFromThread (message);
    // Kept apart from result, which run sets to a general text when extraction fails. A later
    // critical error replaces an earlier one.
    criticalError = message;
}

bool SampleDataImporter::checkConditionsBeforeStartingThread()
{
    const auto archive = archiveSelector->getCurrentFile();

    if (archive == juce::File() || ! archive.existsAsFile())
    {
        PresetHandler::showMessageWindow ("No Sample Archive selected", getArchiveMessage(), 1);
        return false;
    }

    if (! targetSelector->getCurrentFile().isDirectory())
    {
        PresetHandler::showMessageWindow ("No Sample Location selected", "Please select the location where you want to install the samples", 1);
        return false;
    }

    // Read here, on the message thread: the task uses the copies.
    overwriteIndex = juce::jmax (0, getComboBoxComponent ("overwrite")->getSelectedItemIndex());
    chosenArchive = archive;
    chosenTarget = targetSelector->getCurrentFile();
    // Both texts must start empty, since threadFinished takes any text left from an earlier
    // attempt as a failure of this one.
    result.clear();
    criticalError.clear();
    return true;
}

void SampleDataImporter::run()
{
    const auto target = chosenTarget;

    // Checked again because the folder can disappear between the check on the message thread and
    // the start of this task.
    if (! target.isDirectory())
    {
        result = "You haven't specified a valid target directory";
        return;
    }

    setStatusTextFromThread ("Reading metadata");
    setStatusTextFromThread ("Importing Samples");

    vorc::VorcArchiver::DecompressData data;
    data.overwriteMode = overwriteIndex;
    data.sourceFile = chosenArchive;
    data.targetDirectory = target;
    // The archiver writes through these pointers into the dialog itself, which is why the
    // destructor stops the thread before anything else.
    data.progress = &progress;
    data.partProgress = &partProgress;
    data.totalProgress = &totalProgress;

    // run executes on the loading thread, so the current thread is the one the archiver is given;
    // as listener, this dialog receives its status and error messages there.
    auto archiver = vorc::VorcArchiver::createDefault (juce::Thread::getCurrentThread(), this);

    if (archiver->extractSampleData (data))
    {
        // The samples are in place; without the link the engine would not find them.
        const auto linked = mainController.getFrontendHandler().writeSampleFolderRedirect (target);
        // A link that could not be written counts as a failed installation even though the samples
        // were extracted; an empty text stands for success.
        result = linked.failed() ? linked.getErrorMessage() : juce::String();
    }
    else
    {
        result = "Something went wrong during extraction";
    }
}

void SampleDataImporter::threadFinished()
{
    // Tested before result because the archiver's own message says more than the general
    // "Something went wrong during extraction", and only one window is shown.
    if (criticalError.isNotEmpty())
    {
        PresetHandler::showMessageWindow ("Error during sample installation", criticalError, 0);
        return;
    }

    if (result.isNotEmpty())
    {
        PresetHandler::showMessageWindow ("Error during sample installation", result, 0);
        return;
    }

    PresetHandler::showMessageWindow ("Samples imported", "All samples were imported successfully. Please relaunch the instrument.", 0);

    auto& handler = mainController.getFrontendHandler();
    handler.setSamplesFound (true);
    handler.updateProcessingForSamples();

    const auto archive = archiveSelector->getCurrentFile();

    // The whole archive goes: every numbered part beside the first one, and no other file.
    if (getComboBoxComponent ("deleteArchive")->getText() == "Yes" && archive.existsAsFile())
        for (const auto& part : vorc::VorcArchiver::getNumberedPartFiles (archive))
            part.deleteFile();
}

} // namespace quor
