/*
 * Keeps a list of external script files, each with a message text, and a list of weak pointers to
 * windows opened for them. Files come in through the controller's broadcaster and are told apart
 * by entry, while messages are written and read by full path name.
 */
#include "scripting/processors/FileChangeListener.h"

#include "core/main_controller/MainController.h"

namespace quor
{

FileChangeListener::FileChangeListener (MainController* mc) : controller (mc) {}

FileChangeListener::~FileChangeListener()
{
    watchedFiles.clear();
    masterReference.clear();
    filePopups.clear();
}

void FileChangeListener::addFileWatcher (const juce::File& file)
{
    if (controller == nullptr)
        return;

    auto entry = controller->getScriptCompileBroadcaster().findOrCreateExternalScriptFile (file);

    // Entries are compared, not paths, and a second add leaves the existing message alone.
    for (const auto& w : watchedFiles)
        if (w.file == entry)
            return;

    watchedFiles.add ({ entry, {} });
}

juce::File FileChangeListener::getWatchedFile (int index) const
{
    // A negative index fails this test too.
    if (! juce::isPositiveAndBelow (index, watchedFiles.size()))
        return {};

    return watchedFiles.getReference (index).file->getFile();
}

void FileChangeListener::setWatchedFileMessage (const juce::String& filePath, const juce::String& text)
{
    for (auto& w : watchedFiles)
        if (w.file->getFile().getFullPathName() == filePath)
            w.message = text;
}

juce::String FileChangeListener::getWatchedFileMessage (const juce::String& filePath) const
{
    for (const auto& w : watchedFiles)
        if (w.file->getFile().getFullPathName() == filePath)
            return w.message;

    return {};
}

void FileChangeListener::closeFilePopups()
{
    // A component deleted meanwhile reads as null, and the cast skips it.
    for (auto& p : filePopups)
        if (auto* w = dynamic_cast<juce::DocumentWindow*> (p.getComponent()))
            w->closeButtonPressed();

    filePopups.clear();
}

} // namespace quor
