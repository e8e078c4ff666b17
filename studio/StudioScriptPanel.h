#pragma once

#include "components/script_debug/JavascriptCodeEditor.h"
#include "components/script_debug/ScriptWatchTable.h"
#include "scripting_base/debug/JavascriptTokeniser.h"
#include "studio/StudioConsole.h"
#include "studio/StudioProject.h"

#include <memory>

namespace quor::studio
{

/** The script tab: a selector of the script files (the interface script first, then every file
    of Scripts/), the script code editor on the chosen file, the console under it and the watch
    table of the running interface script at the right.

    F5 or Ctrl+Return compiles the interface script (with the edited text of the interface and of
    every included file); the result goes to the console, and a compile error moves the caret to
    the line and column it names. While the folder is not trusted the files are shown read-only
    and nothing compiles. Ctrl+S saves the shown file (written whole, then moved over the
    old one); the product's built-in script cannot be saved.

    Thread contract: message thread only.
*/
class StudioScriptPanel : public juce::Component,
                          private juce::KeyListener
{
public:
    StudioScriptPanel (StudioProject& project, StudioConsole& console);
    ~StudioScriptPanel() override;

    /** Compiles the interface script; done is called with the result on the message thread. */
    void compile (std::function<void (juce::Result)> done = {});

    /** Saves the shown file. */
    juce::Result save();

    /** Makes the editor read-only while the folder is not trusted (called when that changes). */
    void updateReadOnly();

    /** Whether any file has edits that are not saved. */
    bool hasUnsavedChanges() const;

    /** Shows the file of the selector's index (0: the interface script). */
    void showFile (int index);

    JavascriptCodeEditor& getEditor() noexcept { return *editor; }
    ScriptWatchTable* getWatchTable() noexcept { return watchTable.get(); }

    /** The names the file selector offers, in its order. */
    juce::StringArray getFileNames() const
    {
        juce::StringArray names;

        for (int i = 0; i < selector.getNumItems(); ++i)
            names.add (selector.getItemText (i));

        return names;
    }
    juce::CodeDocument& getDocument (int index) { return files[index]->document; }
    int getNumFiles() const noexcept { return files.size(); }

    /** The caret, 1-based line and column. */
    juce::Point<int> getCaretLineAndColumn() const;

    void resized() override;

private:
    struct File
    {
        juce::String name;
        juce::File file;
        juce::CodeDocument document;
        /** Where the document came from, which says what a save may write. */
        enum class Origin
        {
            unread,  ///< the file exists but was refused or unreadable: never saved over
            read,    ///< the file's text as read: saved over it
            newFile  ///< there was no file: saved as a new one while there still is none
        };

        Origin origin = Origin::unread;
    };

    /** The file's text as the project read it into the document; false when it was not read. */
    bool readDocument (File& f);

    using juce::Component::keyPressed; // the component's own key handler stays in view
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
    void moveCaretToError (const juce::String& message, int snippetIndex);
    void applyIncludedFiles();

    StudioProject& project;
    juce::OwnedArray<File> files;
    int shownFile = 0;
    JavascriptTokeniser tokeniser;
    juce::ComboBox selector;
    std::unique_ptr<JavascriptCodeEditor> editor;
    std::unique_ptr<ScriptWatchTable> watchTable;
    juce::StretchableLayoutManager layout;
};

} // namespace quor::studio
