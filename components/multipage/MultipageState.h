#pragma once

#include "components/multipage/MultipageAsset.h"
#include "components/multipage/ScriptRunner.h"
#include "scripting_base/debug/ApiProviderBase.h"
#include "tools/events/LambdaBroadcaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>
#include <map>

namespace quor::multipage
{

/** Whether the caller runs on the message thread (false when there is no message manager). */
inline bool isOnMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

/** What the State asks of each dialog built on it (the dialog implements it). Message thread. */
class DialogLink
{
public:
    virtual ~DialogLink() = default;

    /** Jobs start: clear the error element, repaint, disable "Next" and "Previous". */
    virtual void jobsStarted() = 0;

    /** Jobs ended: "Next" enabled unless an error element without "EventTrigger" "OnCall" is
        marked, "Previous" enabled; then one page forward when asked. */
    virtual void jobsFinished (bool navigateForward) = 0;

    virtual void runFinishCallbackOnMessageThread() = 0;
    virtual void repaintDialog() = 0;

    /** The dialog's description as JSON (a copy; the export stream writes it). */
    virtual juce::var exportAsJSON() = 0;

    /** Shows a problem of the whole dialog (its log file could not be written). Message thread. */
    virtual void showProblem (const juce::String& problem) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (DialogLink)
};

/** The kind of an event-log line. */
enum class MessageType
{
    Clear = 0,
    ValueChange = 1,
    Navigation = 2,
    Action = 4,
    Network = 8,
    Archive = 15,
    Job = 16,
    FileOperation = 32,
    Script = 64
};

/** What the State needs of an archive extractor's messages; the extractor calls these while it
    runs (on the job thread). */
struct ArchiveMessageListener
{
    virtual ~ArchiveMessageListener() = default;
    virtual void logStatusMessage (const juce::String& message) = 0;
    virtual void logVerboseMessage (const juce::String& message) = 0;
    virtual void criticalErrorOccured (const juce::String& message) = 0;
};

/** The undoable change of one property of a state object: setting it, or removing it when the
    new value is void. Undo writes the old value back. */
class UndoableVarAction : public juce::UndoableAction
{
public:
    enum class Kind { SetProperty, RemoveProperty };

    UndoableVarAction (const juce::var& target, const juce::Identifier& key, const juce::var& newValue);

    bool perform() override;
    bool undo() override;

    const Kind kind;
    juce::var target;
    const juce::Identifier key;
    const juce::var oldValue, newValue;
};

/** The runtime state behind the dialogs of one description: the global values the elements
    write, the current page index, the job thread "Tasks", the event log, the assets with their
    lookups, the native callbacks bound by name, the page-script engine and the dialogs built on it.

    Threads:
    - Message thread: construction, reset, close, addJob, onJobsFinished, the dialogs'
      registration, the asset lookups, most native callback calls.
    - Job thread "Tasks": run, Job::runJob and the jobs' work, Job::setMessage, progress writes,
      and the native calls jobs make. It stops cooperatively: stopping signals the exit request,
      wakes the thread and waits until it has ended; work functions poll the request
      (juce::Thread::currentThreadShouldExit) and juce::MessageManagerLock (Thread*) gives up
      when it is made. Nothing kills the thread.
    - `jobs`, `finishedJobs` and `currentJob` are read and changed under jobLock, which is not
      held while a job runs. `customCallbacks` under callbackLock, not held during a call.
    - The event log takes messages from any thread: on the message thread they are delivered
      at once, from others they wait in the broadcaster's queue (512 entries) and are delivered
      on the message thread.
    - Calls handed to the message thread go through weak references and are dropped when their
      target is gone. */
class State : public juce::Thread,
              public ApiProviderBase::Holder,
              public juce::ReferenceCountedObject,
              public ArchiveMessageListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<State>;
    using CallbackFunction = std::function<juce::var (const juce::var::NativeFunctionArgs&)>;

    /** One unit of work of the job thread. */
    class Job : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Job>;

        Job (State& owner, const juce::var& description);
        ~Job() override;

        /** Runs the job on the job thread; a thrown juce::Result is logged and returned. */
        juce::Result runJob();

        /** When reportsProgress: stores the text, logs it (type Job, always queued) and repaints
            the dialogs on the message thread. Any thread. */
        virtual void setMessage (const juce::String& newMessage);

        juce::String getMessage() const;

        /** Where work functions write their progress: `progress` while reportsProgress is set,
            else `scratchProgress` (a composite task silences its children this way). The
            interface reads `progress` on the message thread. */
        std::atomic<double>& getProgress() noexcept { return reportsProgress ? progress : scratchProgress; }

        /** Work that blocks in a call another thread can interrupt (a network stream) installs
            how to interrupt it while it runs, and clears it after; stopJobThread calls it. Any thread. */
        void setCancelFunction (std::function<void()> f);
        void cancelWork();

        /** Whether the job belongs to the element: both "ID"s are equal non-empty texts. */
        bool matches (const juce::var& elementDescription) const;

        bool reportsProgress = true;
        State& state;
        std::atomic<double> progress { 0.0 };
        std::atomic<double> scratchProgress { 0.0 };
        juce::var description;

    protected:
        virtual juce::Result run() = 0;

    private:
        mutable juce::SpinLock messageLock;
        juce::String message;
        std::mutex cancelLock;
        std::function<void()> cancelFunction;
    };

    State (const juce::var& description, const juce::File& projectDirectory = {});
    ~State() override;

    void reset (const juce::var& description);
    void close();

    void addJob (Job::Ptr job, bool addFirst = false);
    void run() override;
    void onJobsFinished();

    /** Signals the exit request, interrupts a page script the job thread runs, and waits until
        the job thread has ended (never kills it). */
    void stopJobThread();

    void logMessage (MessageType type, const juce::String& text);

    /** Writes the event log into the file from now on (the first file named wins): a header
        with the time and the line naming the file, then every message on a line of its own,
        each appended whole or not at all (SiblingFileWriter::append). A write that fails is
        shown by every dialog (showProblem, "The dialog's log file could not be written: ...")
        once, until a write succeeds again. Message thread. */
    void setLogFile (const juce::File& file);

    void bindCallback (const juce::Identifier& name, const CallbackFunction& f);
    bool hasCallback (const juce::Identifier& name) const;
    bool callNativeFunction (const juce::Identifier& name, const juce::var::NativeFunctionArgs& args, juce::var* result);

    /** The page-script engine, created on first use with "Console", "document" and "state". */
    juce::JavascriptEngine* createJavascriptEngine();

    /** Runs page script on the engine through `scripts` (one deadline per outermost run, refused
        after close()); a failure's text begins with `where`. The caller logs and shows it. */
    juce::Result runScript (const juce::String& where, const ScriptRunner::Work& work);

    /** Logs a failed script run as "ERROR: " and its located text (type Script); ok does nothing. */
    void logScriptFailure (const juce::Result& r);

    simple_css::StyleSheet::Collection loadStyleSheet (const juce::String& name, const juce::String& additionalStyle);
    juce::Image loadImage (const juce::String& reference);
    juce::Font loadFont (const juce::String& reference);
    juce::String loadText (const juce::String& reference, bool reloadFromFile);
    juce::String getAssetReferenceList (Asset::Type type) const;
    juce::var getAssetsAsVar() const;

    /** The asset the "Source" of an element names by a complete reference, or null. */
    Asset::Ptr getAsset (const juce::var& elementDescription) const;

    /** The asset a complete "${id}" reference names, or null; nothing is logged. */
    Asset::Ptr getAssetForReference (const juce::String& reference) const;

    void addEventListener (const juce::String& eventType, const juce::var& function);
    void removeEventListener (const juce::String& eventType, const juce::var& function);
    void clearEventListeners (const juce::String& group);

    // ApiProviderBase::Holder: the State offers no API provider.
    ApiProviderBase* getProvider() override { return nullptr; }

    // ArchiveMessageListener: each message is logged with type Archive.
    void logStatusMessage (const juce::String& m) override { logMessage (MessageType::Archive, m); }
    void logVerboseMessage (const juce::String& m) override { logMessage (MessageType::Archive, m); }
    void criticalErrorOccured (const juce::String& m) override { logMessage (MessageType::Archive, m); }

    /** The dialogs that still exist, in registration order. Message thread. */
    juce::Array<DialogLink*> getDialogs() const;
    void registerDialog (DialogLink& d);
    void unregisterDialog (DialogLink& d);

    juce::Array<Job::Ptr> getJobs() const;
    juce::Array<Job::Ptr> getFinishedJobs() const;
    Job::Ptr getCurrentJob() const;

    const juce::File& getProjectDirectory() const noexcept { return projectDirectory; }
    const juce::File& getLogFile() const noexcept { return logFile; }

    struct EventListener
    {
        juce::String eventType;
        juce::var function;
    };

    juce::File logFile;
    const juce::File projectDirectory;
    std::atomic<bool> navigateOnFinish { false };

    /** How many event consoles show the log now (their elements count themselves in and out on
        the message thread); chatty log lines are sent only while one does. */
    std::atomic<int> numConsoles { 0 };
    juce::var globalState;
    int currentPageIndex = 0;
    LambdaBroadcaster<MessageType, juce::String> eventLogger;
    Asset::List assets;
    juce::String listenerGroup;
    std::map<juce::String, juce::Array<EventListener>> eventListeners;
    std::unique_ptr<juce::JavascriptEngine> javascriptEngine;

    /** How page scripts run: close() stops the running one and refuses new ones until reset(). */
    ScriptRunner scripts;
    juce::OwnedArray<juce::TemporaryFile> temporaryFiles;

    /** The folders a task of this dialog wrote into (an extraction's target, a copy's target, a
        download's folder) and the files and folders the user picked in a file selector: with
        the project folder, the project's application-data folder and the temporary folder they
        are the dialog's own folders, the only places a write or a delete may reach. Any thread. */
    void addOwnFolder (const juce::File& folder);
    juce::Array<juce::File> getOwnFolders() const;

    /** Why a write of this dialog may not reach path ("Refusing to write <path>..."), or empty
        when it may: the path is normalised first and links are followed; it must be one of the
        own folders (a folder or a file the user picked counts as its own entry) or lie below
        one, never a root or the home folder itself. Tasks, file actions and copies that write
        all ask it before they make or change anything. Any thread. */
    juce::String checkWriteTarget (const juce::String& path) const;
    static juce::String checkWriteTarget (const juce::String& path, const juce::Array<juce::File>& ownFolders);

    /** Why a delete of this dialog may not reach path ("Refusing to delete <path>..."), or
        empty when it may go: the path is normalised first and links are followed, then a
        relative path, a root, the home folder and the folders above it are refused, and so is
        anything that does not lie inside one of the own folders (the folder itself does not
        count). Any thread. */
    juce::String checkDeleteTarget (const juce::String& path) const;
    static juce::String checkDeleteTarget (const juce::String& path, const juce::Array<juce::File>& ownFolders);

    /** Whether target (normalised, absolute) lies below one of the folders, by text and with
        links followed; with entryItselfCounts the folder itself counts too. A root or the home
        folder never serves as an own folder. */
    static bool isInsideOwnFolders (const juce::File& target, const juce::Array<juce::File>& ownFolders, bool entryItselfCounts);

    /** The most messages a description may produce while it is read (bad assets and so on). */
    static constexpr int maxLoadMessages = 64;

private:
    void repaintDialogsAsync();

    /** Appends the text to the log file, and shows a failure as setLogFile says. */
    void appendToLogFile (const juce::String& text);

    // The log file's last failure shown, empty after a write that worked. Message thread.
    juce::String shownLogFileProblem;

    /** The asset a complete "${id}" reference names, or null; an unclosed reference is logged. */
    Asset::Ptr findReferencedAsset (const juce::String& reference);
    void registerEngineObjects();

    mutable juce::CriticalSection jobLock, callbackLock, ownFolderLock;
    juce::Array<juce::File> ownFolders;
    Job::Ptr currentJob;
    juce::Array<Job::Ptr> jobs, finishedJobs;
    std::map<juce::Identifier, CallbackFunction> customCallbacks;
    juce::Array<juce::WeakReference<DialogLink>> dialogs;

    JUCE_DECLARE_WEAK_REFERENCEABLE (State)
};

} // namespace quor::multipage
