#pragma once

#include "frontend/FrontendProcessor.h"
#include "node_network/core/NetworkHolder.h"

#include <functional>
#include <memory>
#include <optional>

namespace quor
{
class JavascriptMidiProcessor;
}

namespace quor::studio
{

/** What quor-studio opens: a project folder, or (without one) the product's own embedded data.

    A folder is read as the engine lays projects out:
    - the module tree: the first "*.xml" of XmlPresetBackups/ (by name) whose root is a
      "SynthChain" processor; without one, a minimal tree whose only module is the interface
      script processor "Interface", running Scripts/Interface.js (or an empty interface);
    - every "*.js" below Scripts/ as the external scripts that `include()` finds;
    - every "*.xml" of DspNetworks/Networks/ whose root is a "Network";
    - Documentation/ for the documentation browser, Dialogs/ for the dialog menu;
    - Images/, AudioFiles/, SampleMaps/ and MidiFiles/ as the engine's pools, and the
      engine's settings file in the folder itself.
    A folder with none of a project's sub-folders is said to be no project (in the console).
    The product's network is shown with the compiled clipper node that it runs.
    Every file is read through the bounded readers (regular files only, size caps); what cannot
    be read is a line in getProblems() and in the engine's console, never an abort.

    The networks of the project are held by a holder of their own in the project's engine,
    where the graph editor edits them and Ctrl+S writes them back to their files.

    Thread contract: message thread only.
*/
class StudioProject
{
public:
    static constexpr int maxScriptFiles = 1024;
    static constexpr int maxDialogFiles = 256;
    static constexpr juce::int64 maxScriptBytes = 16 * 1024 * 1024;

    /** An empty File opens the product's own data. A folder opened without trust runs none of
        its scripts: each script processor gets an empty script (the interface one an empty
        interface) until trust() puts the folder's scripts back and compiles them. */
    explicit StudioProject (const juce::File& folder, bool trusted = true);
    ~StudioProject();

    FrontendProcessor& getProcessor() noexcept { return *processor; }
    /** The processor of the interface script: the front interface, or in a trusted folder the
        processor "Interface" whose script failed before it made its interface. */
    JavascriptMidiProcessor* getInterfaceProcessor() const;

    /** The project folder; an empty File for the product's own data. */
    const juce::File& getFolder() const noexcept { return folder; }
    bool isEmbeddedProduct() const noexcept { return folder == juce::File(); }

    /** Where the interface script is saved: Scripts/Interface.js of the folder (nothing for
        the product's data, which is built into the plug-in). */
    juce::File getInterfaceScriptFile() const;

    /** The "*.js" files below Scripts/, by path. */
    const juce::Array<juce::File>& getScriptFiles() const noexcept { return scriptFiles; }

    /** The text read from a script file as the project opened, byte for byte; false when the
        file was not read (it did not exist, or it was refused or could not be read). An editor
        saves over a file only what it showed of that file. */
    bool getScriptTextAsRead (const juce::File& file, juce::String& text) const;

    /** Why a script file was refused or could not be read as the project opened ("can't be
        read: ..."); empty for a file that was read. An include of it gives this reason. */
    juce::String getScriptReadProblem (const juce::File& file) const;

    /** What a script file holds for the engine's includes now: the editor's text, or nothing
        to take the file as the project read it. */
    using ShownScriptText = std::function<std::optional<juce::String> (const juce::File& file)>;

    /** The included files handed to the engine ("ExternalScripts"): one "Script" for each of
        getScriptFiles() (Interface.js with the others), named by its path below Scripts/, with
        the text shownText gives, else the text as read, else the "Problem" that the file could
        not be read. The open hands over the texts as read, a compile from the script tab the
        editor's; both hand over this one set, so an include finds after a compile what it
        found as the project opened. */
    juce::ValueTree makeExternalScripts (const ShownScriptText& shownText = {}) const;

    /** The networks the graph editor shows, with the file each came from (empty for the
        product's embedded network). */
    int getNumNetworks() const { return networkHolder.getNumNetworks(); }
    nodeflow::DspNetwork* getNetwork (int index) const { return networkHolder.getNetwork (index); }
    juce::File getNetworkFile (int index) const { return networkFiles[index]; }

    /** Documentation/ of the folder (may not exist); an empty File for the product's data,
        which has no documentation folder. */
    juce::File getDocumentationFolder() const { return isEmbeddedProduct() ? juce::File() : folder.getChildFile ("Documentation"); }

    /** The "*.json" dialog descriptions of Dialogs/, by name (none for the product's data).
        What the walk of Dialogs/ passes over is in getProblems() from the opening on. */
    juce::Array<juce::File> getDialogFiles() const;

    /** Dialogs/NAME.json of the folder; an empty File for the product's data. */
    juce::File getDialogFile (const juce::String& name) const;

    const juce::StringArray& getProblems() const noexcept { return problems; }

    /** Whether the folder's scripts run and its dialogs are offered (always for the product). */
    bool isTrusted() const noexcept { return trusted; }

    /** What a compile asked for in a folder that is not trusted answers (the script tab's and
        the session's "compile"). */
    static constexpr const char* untrustedCompileMessage = "The folder is not trusted: its scripts are not compiled.";

    /** Puts the folder's scripts into their processors and compiles them; each result is a
        console line. Nothing when the folder is trusted already. */
    void trust();

    /** Writes the text to the file whole, as it is (line ends untouched): a new file next to
        it, then moved over it, so a failed write (a full disk half way included) leaves the
        old file as it was and is reported. Refuses a target outside the folder, and a file
        that something else changed on disk since the project read it or last wrote it (the
        other program's change is kept; the editor keeps its text). */
    juce::Result writeFileInFolder (const juce::File& target, const juce::String& text);

private:
    void allowBreakpointsOnTheAudioThread();

    struct NetworkHolder : public nodeflow::NetworkHolder
    {
        MainController* mc = nullptr;
        MainController* getMainControllerForNetworks() const override { return mc; }
    };

    void report (const juce::String& problem);
    juce::ValueTree readModuleTree();
    juce::ValueTree makeMinimalModuleTree();
    juce::ValueTree readExternalScripts();
    juce::ValueTree readNetworks();
    juce::String readScriptFile (const juce::File& file);
    void holdBackScripts (juce::ValueTree processorTree);

    juce::File folder;
    bool trusted = true;
    /** The processors whose scripts were held back, as read (until trust()). */
    juce::Array<juce::ValueTree> heldBackScripts;
    juce::StringArray problems;
    juce::Array<juce::File> scriptFiles;
    juce::Array<std::pair<juce::File, juce::String>> scriptsAsRead;
    juce::Array<std::pair<juce::File, juce::String>> scriptReadProblems;

    /** A file as it was on disk: a change by another program (written in place or moved over
        it) gives another stamp. */
    struct DiskStamp
    {
        juce::int64 inode = 0, size = -1, modifiedSeconds = 0, modifiedNanoseconds = 0;
        bool operator== (const DiskStamp& other) const;
    };
    static DiskStamp stampOf (const juce::File& file);

    /** The stamp of every file of the folder the project read or wrote, as it was then. */
    juce::Array<std::pair<juce::File, DiskStamp>> knownOnDisk;
    void remember (const juce::File& file, const DiskStamp& stamp);
    juce::Array<juce::File> networkFiles;
    std::unique_ptr<FrontendProcessor> processor;
    NetworkHolder networkHolder;
};

} // namespace quor::studio
