#include "studio/StudioScriptPanel.h"

#include "scripting/processors/JavascriptMidiProcessor.h"

namespace quor::studio
{

StudioScriptPanel::StudioScriptPanel (StudioProject& p, StudioConsole&) : project (p)
{
    setName ("Script");
    auto* jmp = project.getInterfaceProcessor();

    // Each document is the file's text as it was read, never a text made from it: a script that
    // can't be split into its callbacks shows (and saves) as it is, with its error in the console.
    auto* interface = files.add (new File());
    interface->name = "Interface";
    interface->file = project.getInterfaceScriptFile();

    if (! readDocument (*interface) && ! interface->file.exists())
    {
        // No file yet (the product's data, or a folder without one): the running script, which a
        // save writes as a new file.
        interface->document.replaceAllContent (jmp != nullptr ? jmp->mergeCallbacksToScript() : juce::String());
        interface->origin = File::Origin::newFile;
    }

    for (const auto& f : project.getScriptFiles())
    {
        if (f == interface->file)
            continue;

        auto* entry = files.add (new File());
        entry->name = f.getRelativePathFrom (project.getFolder().getChildFile ("Scripts"));
        entry->file = f;
        readDocument (*entry);
    }

    for (auto* f : files)
    {
        f->document.clearUndoHistory();
        f->document.setSavePoint();
        selector.addItem (f->name, files.indexOf (f) + 1);
    }

    selector.onChange = [this] { showFile (selector.getSelectedId() - 1); };
    addAndMakeVisible (selector);

    if (jmp != nullptr)
    {
        watchTable = std::make_unique<ScriptWatchTable> (jmp);
        addAndMakeVisible (*watchTable);
    }

    showFile (0);
}

bool StudioScriptPanel::readDocument (File& f)
{
    juce::String text;

    if (! project.getScriptTextAsRead (f.file, text))
        return false;

    f.document.replaceAllContent (text);
    f.origin = File::Origin::read;
    return true;
}

StudioScriptPanel::~StudioScriptPanel()
{
    if (editor != nullptr)
        editor->removeKeyListener (this);
}

void StudioScriptPanel::showFile (int index)
{
    if (! juce::isPositiveAndBelow (index, files.size()))
        return;

    if (editor != nullptr)
        editor->removeKeyListener (this);

    shownFile = index;
    selector.setSelectedId (index + 1, juce::dontSendNotification);
    editor = std::make_unique<JavascriptCodeEditor> (files[index]->document, &tokeniser, project.getInterfaceProcessor(), "onInit");
    editor->setName ("Script Editor");
    editor->addKeyListener (this);
    editor->setReadOnly (! project.isTrusted());
    addAndMakeVisible (*editor);
    resized();
}

void StudioScriptPanel::updateReadOnly()
{
    if (editor != nullptr)
        editor->setReadOnly (! project.isTrusted());
}

bool StudioScriptPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key == juce::KeyPress (juce::KeyPress::F5Key) || key == juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0))
    {
        compile();
        return true;
    }

    if (key == juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0))
    {
        const auto r = save();
        project.getProcessor().getConsoleHandler().writeToConsole (r.wasOk() ? "Saved " + files[shownFile]->file.getFullPathName()
                                                                             : r.getErrorMessage(), r.wasOk() ? 0 : 1);
        return true;
    }

    return false;
}

void StudioScriptPanel::applyIncludedFiles()
{
    // The included files as they are in the editor, saved or not: a compile runs what is shown.
    // The interface script is one of them, as it was at the open: another processor that
    // includes it finds it after the compile too.
    const auto scripts = project.makeExternalScripts ([this] (const juce::File& file) -> std::optional<juce::String>
    {
        for (const auto* f : files)
            if (f->file == file)
            {
                // A file that could not be read, and shows nothing typed since, is no empty
                // script: it is handed over as the project read it (an include says why).
                if (f->origin == File::Origin::unread && f->document.getNumCharacters() == 0)
                    return std::nullopt;

                return f->document.getAllContent();
            }

        return std::nullopt;
    });

    project.getProcessor().getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts);
}

void StudioScriptPanel::compile (std::function<void (juce::Result)> done)
{
    auto* jmp = project.getInterfaceProcessor();
    auto& consoleHandler = project.getProcessor().getConsoleHandler();

    if (! project.isTrusted())
    {
        const juce::String message (StudioProject::untrustedCompileMessage);
        consoleHandler.writeToConsole (message, 1);
        if (done) done (juce::Result::fail (message));
        return;
    }

    if (jmp == nullptr)
    {
        consoleHandler.writeToConsole ("The project has no interface script to compile.", 1);
        if (done) done (juce::Result::fail ("no interface script"));
        return;
    }

    // An interface script that could not be read, and shows nothing typed since, is no empty
    // script to split: the compile says why, and the file stays as it is on disk.
    if (const auto& interface = *files[0]; interface.origin == File::Origin::unread && interface.document.getNumCharacters() == 0)
        if (const auto problem = project.getScriptReadProblem (interface.file); problem.isNotEmpty())
        {
            const auto message = "The interface script " + interface.file.getFullPathName() + " " + problem;
            consoleHandler.writeToConsole (message, 1);
            if (done) done (juce::Result::fail (message));
            return;
        }

    applyIncludedFiles();

    if (! jmp->parseSnippetsFromString (files[0]->document.getAllContent()))
    {
        const auto message = "The interface script can't be split into its callbacks: " + jmp->getLastParseError();
        consoleHandler.writeToConsole (message, 1);
        if (done) done (juce::Result::fail (message));
        return;
    }

    juce::Component::SafePointer<StudioScriptPanel> safe (this);

    jmp->compileScript ([safe, done] (const JavascriptProcessor::SnippetResult& result)
    {
        if (safe == nullptr)
            return;

        auto& console = safe->project.getProcessor().getConsoleHandler();

        if (result.r.wasOk())
            console.writeToConsole ("Compiled OK");
        else
        {
            console.writeToConsole (result.r.getErrorMessage(), 1);
            safe->moveCaretToError (result.r.getErrorMessage(), result.index);
        }

        if (done)
            done (result.r);
    });
}

void StudioScriptPanel::moveCaretToError (const juce::String& message, int snippetIndex)
{
    // "... Line 3, column 7: ..." counts within the failing callback's text; onInit starts the
    // file, every other callback at its "function name(" header, which is its line 1.
    const auto at = message.indexOf ("Line ");

    if (at < 0)
        return;

    const auto line = message.substring (at + 5).getIntValue();
    const auto column = message.fromFirstOccurrenceOf ("column ", false, false).getIntValue();

    if (line <= 0)
        return;

    int firstLine = 0;

    if (auto* jmp = project.getInterfaceProcessor(); jmp != nullptr && snippetIndex > 0)
        if (auto* snippet = jmp->getSnippet (snippetIndex))
        {
            const auto header = snippet->getHeader();
            auto& doc = files[0]->document;

            for (int i = 0; i < doc.getNumLines(); ++i)
                if (doc.getLine (i).trimStart().startsWith (header))
                {
                    firstLine = i;
                    break;
                }
        }

    showFile (0);
    juce::CodeDocument::Position pos (files[0]->document, firstLine + line - 1, juce::jmax (0, column - 1));
    editor->moveCaretTo (pos, false);
    editor->scrollToKeepCaretOnScreen();
    editor->grabKeyboardFocus();
}

juce::Result StudioScriptPanel::save()
{
    auto* f = files[shownFile];

    if (f->file == juce::File())
        return juce::Result::fail ("The product's built-in script is part of the plug-in and is not saved to a file.");

    // An existing file is written only over what was read of it; a new one only while there is none.
    if (f->origin == File::Origin::unread)
        return juce::Result::fail (f->file.getFullPathName() + " could not be read when the project opened: the editor's text is not saved over it.");

    if (f->origin == File::Origin::newFile && f->file.exists())
        return juce::Result::fail (f->file.getFullPathName() + " was made by something else since the project opened: the editor's text is not saved over it.");

    const auto r = project.writeFileInFolder (f->file, f->document.getAllContent());

    if (r.wasOk())
    {
        f->document.setSavePoint();
        f->origin = File::Origin::read;
    }

    return r;
}

bool StudioScriptPanel::hasUnsavedChanges() const
{
    for (auto* f : files)
        if (f->file != juce::File() && f->document.hasChangedSinceSavePoint())
            return true;

    return false;
}

juce::Point<int> StudioScriptPanel::getCaretLineAndColumn() const
{
    const auto pos = editor->getCaretPos();
    return { pos.getLineNumber() + 1, pos.getIndexInLine() + 1 };
}

void StudioScriptPanel::resized()
{
    auto b = getLocalBounds();
    selector.setBounds (b.removeFromTop (28).reduced (2));

    if (watchTable != nullptr)
        watchTable->setBounds (b.removeFromRight (juce::jmin (420, b.getWidth() / 3)));

    if (editor != nullptr)
        editor->setBounds (b);
}

} // namespace quor::studio
