#pragma once

#include "core/main_controller/ExternalScriptFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

class MainController;

/** The external script files a script processor watches: the files its last compilation
    included (entries of the main controller's script-file list, each at most once), with
    the error message of the compilation that named them.

    Threads: message thread (the post-compile step fills the list), or the thread that
    deletes the processor.
*/
class FileChangeListener
{
public:
    explicit FileChangeListener (MainController* mc);
    virtual ~FileChangeListener();

    /** A watched file changed: the script processor recompiles. */
    virtual void fileChanged() = 0;

    /** Gets the controller's entry for the file (created when missing) and watches it once. */
    void addFileWatcher (const juce::File& file);

    /** The watched file at the index; an empty file beyond the end. */
    juce::File getWatchedFile (int index) const;
    int getNumWatchedFiles() const noexcept { return watchedFiles.size(); }
    void clearFileWatchers() { watchedFiles.clear(); }

    /** Every watched entry whose path equals the given one gets the text as its message. */
    void setWatchedFileMessage (const juce::String& filePath, const juce::String& text);

    /** The message text last given to the watched entry of that path (empty when none). */
    juce::String getWatchedFileMessage (const juce::String& filePath) const;

    /** Asks every open window of a watched file to close. */
    void closeFilePopups();
    void addFilePopup (juce::Component* c) { filePopups.add (c); }

private:
    struct WatchedFile
    {
        ExternalScriptFile::Ptr file;
        juce::String message;
    };

    MainController* const controller;
    juce::Array<WatchedFile> watchedFiles;
    juce::Array<juce::Component::SafePointer<juce::Component>> filePopups;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileChangeListener)
};

} // namespace quor
