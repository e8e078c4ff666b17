#pragma once

#include "core/processors/ProcessorWithExternalData.h"

#include "node_network/core/NetworkHolder.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/processors/AudioCallbackStops.h"
#include "scripting/processors/FileChangeListener.h"
#include "scripting/processors/ScriptSnippetDocument.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quor
{

class MainController;
class Processor;

/** The base every script-driven module shares: it owns the module's script engine and its
    callback snippets, and runs the compile cycle.

    Compile cycle: compileScript (any thread) becomes a Compilation task of the script thread
    pool while the audio runs (the task holds a suspension ticket, so the audio is silent
    while the engine is replaced), or runs at once while the engine is not active. The job
    (compileInternal) builds a fresh engine, registers the module's API objects, runs the
    snippets in order and stops at the first failing one with a located error
    ("onNoteOn() - Line 3, column 7: ..."), then restores the interface's control values.
    The result reaches the requester on the message thread. The job's time-out is the
    "CompileTimeout" setting (default 5 s, at least 2 s).

    Persistence: "Script" holds the joined snippets (or "{EXTERNAL_SCRIPT}" and a file
    reference), "UIData" the interface data per device. Restored bytes go through bounded
    readers; a corrupt "Script" or "UIData" restores an empty processor with a located
    error ("<id>: \"Script\" is not valid UTF-8") in the last result and the console.

    Hooks for the interface model (the script MIDI processor answers them from its content
    holder): exportContentValues, restoreContentValues, prepareContentForRebuild,
    finishContentConstruction and registerContent. Hook for the API objects:
    registerApiObjects.

    Complex data: the processor holds its own tables, slider packs, audio files and display
    buffers by index, made on first request (Engine.createAndRegister..., other modules'
    references to this processor's data).

    Networks: the processor holds the node networks its script creates (the network holder
    base); they are released when the processor goes.

    Threads: the compile job runs under the main controller's script lock, on the scripting
    thread (or the requesting thread while the engine is inactive). A module's destructor
    must call cleanupEngine first: it aborts a running script, waits for the script lock and
    detaches the weak references, so queued tasks answer "Processor deleted".
*/
class JavascriptProcessor : public ScriptEngineOwner,
                            public FileChangeListener,
                            public QuorJavascriptEngine::Breakpoint::Listener,
                            public ProcessorWithDynamicExternalData,
                            public WeakCallbackHolder::CallableObjectManager,
                            public nodeflow::DspNetwork::Holder,
                            public ApiProviderBase::Holder
{
public:
    using SnippetDocument = ScriptSnippetDocument;

    static constexpr const char* externalScriptPrefix = "{EXTERNAL_SCRIPT}";

    /** On failure: the index of the failing snippet; on success: the number of snippets. */
    struct SnippetResult
    {
        juce::Result r = juce::Result::ok();
        int index = 0;
    };

    using ResultFunction = std::function<void (const SnippetResult&)>;

    /** How queued script work refers to its processor: the pointer is cleared under the
        script lock when the processor goes away, and read by tasks only under that lock.
        (A JUCE weak reference would be cleared a second time, unlocked, by its master's
        destructor.) The compile generation lives here too, so that a thread holding only
        the handle can tell, without the lock, whether work it keeps is from an earlier
        compilation. */
    struct TaskHandle
    {
        explicit TaskHandle (JavascriptProcessor* p) : processor (p) {}
        JavascriptProcessor* get() const noexcept { return processor.load(); }
        std::atomic<JavascriptProcessor*> processor;
        std::atomic<uint32_t> compileGeneration { 0 };
    };

    using TaskHandlePtr = std::shared_ptr<TaskHandle>;

    /** The handle every task of this processor holds. */
    const TaskHandlePtr& getTaskHandle() const noexcept { return taskHandle; }

    explicit JavascriptProcessor (MainController* mc);
    ~JavascriptProcessor() override;

    //==============================================================================
    // What each script module provides

    virtual SnippetDocument* getSnippet (int index) = 0;
    virtual const SnippetDocument* getSnippet (int index) const = 0;
    virtual int getNumSnippets() const = 0;

    /** Registers the module's script API objects into the new engine (before any snippet runs). */
    virtual void registerApiObjects (QuorJavascriptEngine& engine) = 0;

    /** Called after a successful compilation. */
    virtual void onCompiled() {}

    //==============================================================================
    // The network holder: the script's networks belong to this processor

    MainController* getMainControllerForNetworks() const override { return getMainControllerOfScript(); }

    //==============================================================================
    // The debug holder: the script tools read the engine's entries through it. A compile
    // rebuilds them inside a RebuildScope (script thread); the components registered here
    // hear providerRebuilt once per compile, on the message thread.

    ApiProviderBase* getProvider() override { return getScriptEngine(); }

    /** The code font size of the global settings, never below 14. */
    int getEditorFontSize() const override;
    Processor* getNetworkProcessor() const override;
    ScriptObjectOwner* getScriptObjectOwner() const override;

    //==============================================================================
    // Hooks for the interface model (the script MIDI processor routes them to its content)

    /** The content's current control values as a "Content" tree; invalid without content. */
    virtual juce::ValueTree exportContentValues() { return {}; }

    /** Gives the content the values to restore after a compilation (fires their callbacks). */
    virtual juce::Result restoreContentValues (const juce::ValueTree& /*values*/) { return juce::Result::ok(); }

    /** Before the engine is replaced: allow component creation, drop the component lists. */
    virtual void prepareContentForRebuild() {}

    /** After the snippets ran (or failed): components can no longer be created. */
    virtual void finishContentConstruction() {}

    /** Sets the content as the engine's "Content" global. */
    virtual void registerContent (QuorJavascriptEngine& /*engine*/) {}

    //==============================================================================
    // Compile cycle

    /** Asynchronous compile request from any thread; the callback runs on the message thread.
        The request first drops the registered callable objects and tells the recompile
        broadcaster (true), so holders of the old engine's functions can let them go. */
    void compileScript (const ResultFunction& callback = {});

    /** The compile job; runs under the script lock on the thread that executes the task.
        Never throws: running out of memory (or any other exception of C++ code it calls)
        fails the compilation with that error, like a script error in the first snippet. */
    SnippetResult compileInternal();

    /** Message thread, after each compilation: watched files, error marks, compile broadcast. */
    void postCompileCallback (const SnippetResult& r);

    /** Deletes the engine under the script lock after aborting its runs; detaches the weak
        references so that queued tasks find the processor gone. Every module's destructor
        calls it first. */
    void cleanupEngine();

    /** Requests a compilation of every script processor at or below the processor (the module
        tree loader's compile-all step); nothing while the controller's script compilation is off. */
    static void compileAllScripts (Processor& root);

    /** Rebuilds the debug entries for a breakpoint (the pause of JavascriptThreadPool::SleepScope
        asks for it): the entries then show what the paused script has made. The rebuild runs
        only while no other thread can run the engine (the script lock free or held by the
        paused thread, no audio run inside) and no compilation holds the entries; otherwise it
        is left out (a compilation rebuilds them itself). Message thread. */
    void rebuildDebugInformationWhilePaused();

    /** Stops the engine's running script (any thread); it ends with "Execution timed out". */
    void abortRunningScript();

    QuorJavascriptEngine* getScriptEngine() const noexcept { return scriptEngine.get(); }
    juce::Result getLastErrorMessage() const;
    bool wasLastCompileOK() const noexcept { return lastCompileWasOK.load(); }
    int getNumCompilations() const noexcept { return numCompilations.load(); }

    /** Stores a task's failure or a callback error. Not on the audio thread. */
    void setLastResult (const juce::Result& r);

    /** Audio thread: the ok flag always, the result itself only when its lock is free. */
    void trySetLastResult (const juce::Result& r);

    bool isLastResultOk() const noexcept { return lastResultOk.load(); }

    /** The errors of restoring control values after a compilation (empty when none). */
    juce::String getLastRestoreError() const;

    /** Increased at the start of every compilation: queued callbacks of an earlier generation
        are discarded by the pool. */
    uint32_t getCompileGeneration() const noexcept { return taskHandle->compileGeneration.load(); }

    void setCallStackEnabled (bool shouldBeEnabled);

    MainController* getMainControllerOfScript() const noexcept { return scriptMainController; }

    /** The processor this script belongs to (the module itself). */
    Processor* getScriptProcessor();

    //==============================================================================
    // Snippets and persistence

    /** Joins the snippet texts as they are held (through the preprocessors) with the separator
        after each: without a separator, the text that parseSnippetsFromString split, byte for
        byte (line ends, blanks and the final line break included). */
    juce::String mergeCallbacksToScript (const juce::String& separator = {}) const;

    /** Splits a joined script at the callback headers, from the last callback down. Commits
        only when every header is found: with one missing nothing changes and false comes
        back (the reason is in getLastParseError). */
    bool parseSnippetsFromString (const juce::String& text);
    juce::String getLastParseError() const { return lastParseError; }

    void saveScript (juce::ValueTree& processorTree) const;

    /** Restores "Script" and "UIData"; compiles unless a module tree is being built (then the
        saved control values wait for the compile-all step). Corrupt state leaves an empty
        processor with the error in the last result. */
    void restoreScript (const juce::ValueTree& processorTree);

    /** "Content" values restored from the tree that the next compilation applies. */
    const juce::ValueTree& getRestoredValues() const noexcept { return restoredValues; }

    /** Whether restored values wait for the next compilation (they win over the controls'). */
    bool areRestoredValuesPending() const noexcept { return restoreValuesPending.load(); }
    void setRestoredValues (const juce::ValueTree& v) { restoredValues = v; }

    const juce::ValueTree& getInterfaceData() const noexcept { return interfaceData; }

    /** The "UIData" that saveScript writes; processors with a live content put its current
        properties in. */
    virtual juce::ValueTree getInterfaceDataToSave() const { return interfaceData; }
    juce::ValueTree getContentPropertiesForDevice (int deviceIndex) const;
    void setDeviceTypeForInterface (int deviceIndex);
    virtual void restoreInterfaceData (const juce::ValueTree& contentProperties) { currentContentProperties = contentProperties; }
    const juce::ValueTree& getCurrentContentProperties() const noexcept { return currentContentProperties; }

    using Preprocessor = std::function<void (const juce::Identifier& callback, juce::String& text)>;
    void addPreprocessor (const Preprocessor& p) { preprocessors.push_back (p); }

    //==============================================================================
    // External files and includes

    /** Connects an external script file (read from the controller's embedded scripts; a
        ".cjs" reference is decompressed first) and splits it into the snippets. */
    void setConnectedFile (const juce::String& reference, bool compileAfterwards);
    bool isConnectedToExternalFile() const noexcept { return connectedFile.isNotEmpty(); }
    const juce::String& getConnectedFile() const noexcept { return connectedFile; }

    /** The embedded script or file name the script is known by: the connected file, else the
        "ScriptFileName" of the restored tree (a script saved as text that a project keeps in a
        file), else empty. An include of that name from the script is an include cycle. */
    juce::String getRootScriptName() const { return connectedFile.isNotEmpty() ? connectedFile : scriptFileName; }
    void reloadFromFile();

    /** Decodes a ".cjs" content and splits it; false (with the reason in the last result) on failure. */
    bool parseCompressedScript (const juce::String& compressedContent);

    /** The snippets joined with "\n" and every include statement replaced by its file's text. */
    juce::String exportMergedScript();

    /** Folder of relative include names; the controller's script folder by default. */
    void setScriptFolder (const juce::File& f) { scriptFolder = f; }
    juce::File getScriptFolder() const;

    //==============================================================================
    // ScriptEngineOwner

    bool isLockHeldByCurrentThread (LockType type) const override;
    juce::Result enterLock (LockType type) override;
    void exitLock (LockType type) override;
    void wakeScriptThreadPool() override;
    void setDispatchSourcesDeferred (const juce::StringArray& pathComponents, bool shouldBeDeferred) override;
    juce::Result getEmbeddedScript (const juce::String& fileName, juce::String& text) const override;

    /** Audio thread: keeps the first stop of a compile in fixed storage; the message thread
        writes it to the console as the processor's soft errors go ("function() - Line 3,
        column 5: ..."), once per compile however often the function stops. */
    void functionStoppedInsideEngineBlock (bool timedOut, int line, int column, const char* message) noexcept override;

    /** Message thread: the located text of the first function that stopped inside the engine
        block since the last compile; empty when none did. */
    juce::String getEngineBlockFunctionStopText() const { return functionStops.getFirstText(); }

    void fileChanged() override { compileScript(); }
    void breakpointWasHit (int index) override;

protected:
    /** Reports a restore or parse problem: last result, console. */
    void reportError (const juce::String& message);

    std::atomic<bool> restoreValuesPending { false };

private:
    void setupEngine();
    juce::Result executeSnippet (SnippetDocument& s);
    SnippetResult failCompilation (int snippetIndex);
    SnippetResult compileSnippets (int& snippetIndex);
    void clearToEmptyScript();
    void rememberIncludedFiles();

    /** Waits until no audio run is inside the engine (before it is deleted). */
    static void waitForAudioRunsToLeave (QuorJavascriptEngine* engine);

    MainController* const scriptMainController;
    juce::WeakReference<ApiProviderBase::Holder> debugHolderRef;
    TaskHandlePtr taskHandle;

    // A processor handed to deferred deletion may outlive its controller: cleanupEngine only
    // uses the controller while it exists.
    juce::WeakReference<MainController> controllerRef;

    // Replaced by each compilation under the script lock; engineLock guards the pointer for
    // abortRunningScript, which may come from any thread.
    std::unique_ptr<QuorJavascriptEngine> scriptEngine;
    mutable juce::SpinLock engineLock;

    // The functions that stopped inside the engine block, on their way to the console; one
    // slot, cleared when a compile sets up its engine.
    AudioCallbackStops functionStops;

    mutable juce::CriticalSection resultLock;
    juce::Result lastResult = juce::Result::ok();
    juce::String lastRestoreError;
    juce::String lastParseError;

    // The files the last compilation included, with their results: written by the compile
    // job, read by the message-thread step after it (both under resultLock).
    juce::Array<juce::File> includedFiles;
    juce::StringArray includedFileMessages;

    std::atomic<bool> lastResultOk { true };
    std::atomic<bool> lastCompileWasOK { false };
    std::atomic<bool> enableCallStack { false };
    std::atomic<int> numCompilations { 0 };

    std::vector<Preprocessor> preprocessors;
    juce::ValueTree restoredValues { "Content" };
    juce::ValueTree interfaceData;
    juce::ValueTree currentContentProperties;
    juce::String connectedFile;
    juce::String scriptFileName;
    juce::File scriptFolder;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptProcessor)
};

} // namespace quor
