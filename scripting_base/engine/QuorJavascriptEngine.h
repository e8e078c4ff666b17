#pragma once

#include <juce_core/juce_core.h>
#include "scripting_base/api/ApiClass.h"
#include "scripting_base/api/ScriptFunctionCaller.h"
#include "scripting_base/engine/AudioRunGate.h"
#include "scripting_base/debug/ApiProviderBase.h"
#include "scripting_base/engine/ScriptEngineOwner.h"
#include "tools/events/LambdaBroadcaster.h"
#include <atomic>
#include <set>
#include <unordered_map>
#include <vector>

namespace quor
{

class SortScratch;

/** The interpreter of the script language: a JavaScript dialect with namespaces,
    constants, registers, globals, locals, inline functions, named callbacks, scoped
    block statements and include files.

    An owner creates one engine per compilation, registers its API objects, global
    storage and callbacks, hands it the text of each callback through execute(), and
    later runs callbacks by index. The engine owns the root object, the outermost scope
    of every run.

    Errors: text is parsed and run at once; the first error stops the run and comes back
    as a failed juce::Result (execute() gives the bare message; runCallback-like entries
    give the located form of handleExecutionError()). Whatever ran before the error
    stays done.

    Time-out: every run from outside (execute, a callback, an external call, a debugger
    evaluation) gets its own deadline of maximumExecutionTime seconds, kept for that run
    on its thread; loops and function calls check it and stop the run with a located
    "Execution timed out" error, so a script that never ends gives its thread back. A run
    started on another thread never moves it.

    Owner: the script processor that created the engine (may be none); `.lock`, `.defer`
    and embedded includes go through it.

    Threads: the engine takes no lock. The owner serialises compilation against callback
    runs; outside calls may come from several threads at once. abortEverything() may be
    called from any thread: every run that had started by then stops at its next check,
    and stays stopped until it has returned; runs started afterwards are not affected.
*/
class QuorJavascriptEngine : public ApiProviderBase,
                             public ScriptFunctionCaller
{
public:
    struct RootObject;

    /** The engine's autocomplete tokens for the code editor (defined with the script
        processors, whose engine it reads). */
    struct TokenProvider;

    /** Base of the engine objects that hold script values (the root, the special data,
        namespaces, inline functions, function objects, scriptable panels) for the check that
        walks everything a script can reach and reports the first reference cycle it finds:
        an object that holds itself, directly or through others, is never freed.

        A walk runs on a background task (a dialog with a thread of its own, which the script
        tools start): it sends status texts to the task and stops when the task's thread is
        asked to. Preparation lets objects keep what the walk needs while a script runs
        (function objects their last call's scope, inline functions their locals).
    */
    struct CyclicReferenceCheckBase
    {
        /** Where a walk reports: the status texts, and whether it must stop. The script tools
            implement it over their dialog's background thread. */
        struct Task
        {
            virtual ~Task() = default;
            virtual void setStatusText (const juce::String& text) = 0;
            virtual bool shouldStop() const = 0;
        };

        /** One "holds" pair of the walk: the holding value and the held one with the names
            the walk reached them by (texts, not identifiers: a walk over a large script
            must not fill the identifier pool with its paths). */
        struct Reference
        {
            Reference() = default;
            Reference (const juce::var& parentValue, const juce::String& parentName, const juce::var& childValue, const juce::String& childName);

            /** Parent and child void and both names empty. */
            bool isEmpty() const noexcept;

            /** Same parent and same child (arrays by identity, anything else as juce::var compares). */
            bool operator== (const Reference& other) const noexcept;

            juce::var parent, child;
            juce::String parentId, childId;

            /** "Reference: " + parent name + " -> " + child name; empty for an empty reference. */
            juce::String description;
        };

        /** One walk. The references found so far are kept closed under "holds through": a
            value that comes back to one of its holders closes the cycle, whose text names the
            holder and the path it was reached again by. Bounded: checks nest at most maxDepth
            deep, and at most maxReferences pairs are kept (beyond: "Too many references to
            check", with depth exceeded set). */
        struct CheckState
        {
            static constexpr int maxDepth = 200;
            static constexpr int maxReferences = 100000;
            static constexpr const char* tooManyReferencesText = "Too many references to check";

            /** Checks the value and everything below it; false for a cycle, a nesting too deep
                or too many references (the state says which). */
            bool checkValue (const juce::var& value, const juce::String& id);

            /** Records that parent holds child, with the pairs that follow from the ones found;
                false when this closes a cycle or passes maxReferences. */
            bool addReference (const juce::var& parent, const juce::String& parentId, const juce::var& child, const juce::String& childId);

            /** Whether checkValue enters the value: a participant of the check, an object with a
                property that holds an object or an array, an array with such an element. */
            static bool isCheckable (const juce::var& value);

            void sendStatus (const juce::String& text) { if (task != nullptr) task->setStatusText (text); }
            bool shouldStop() const { return task != nullptr && task->shouldStop(); }

            double* progress = nullptr;
            Task* task = nullptr;
            juce::Array<Reference> references;
            juce::String cycleText;
            int numValuesChecked = 0;
            int depth = 0;
            bool depthExceeded = false;

        private:
            bool storeUnlessKnown (const Reference& r);

            // Where each stored pair stands, by the identity of its child and of the whole pair,
            // so that a new pair meets only the pairs it extends.
            std::unordered_map<const void*, std::vector<int>> referencesByChild;
            std::set<std::pair<const void*, const void*>> knownPairs;
        };

        virtual ~CyclicReferenceCheckBase() = default;

        /** Lets the object keep what the walk needs; called before a checked script runs. */
        virtual void prepareCycleCheck() {}

        /** The walk of the object under the name id (a text, like the walk's paths): false when
            a cycle was found below it, the walk went too deep or the task asked it to stop (the
            state says which). */
        virtual bool walkCycleCheck (CheckState&, const juce::String& /*id*/) { return true; }

        /** The identity a value is compared by in the walk: its array or its object. */
        static const void* getIdentity (const juce::var& v) noexcept;
    };

    /** Breakpoints: the owner's processor listens; this engine raises none, so the
        listeners are only kept. */
    struct Breakpoint
    {
        struct Listener
        {
            virtual ~Listener() = default;

            /** The index of the breakpoint that was hit, -1 for none. */
            virtual void breakpointWasHit (int breakpointIndex) = 0;

            JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        };
    };

    /** The owner (may be null) is the script processor that creates this engine; it must
        outlive the engine. */
    explicit QuorJavascriptEngine (ScriptEngineOwner* owner = nullptr);
    ~QuorJavascriptEngine() override;

    ScriptEngineOwner* getOwner() const noexcept { return owner; }

    /** Parses and runs the text once in the root scope. With allowConstDeclarations the
        declaration pre-pass registers namespaces, constants, registers and inline
        functions first (the owner allows it for "onInit" only). An empty callbackId
        means "onInit". Gives the bare message of the first error. */
    juce::Result execute (const juce::String& code, bool allowConstDeclarations = true,
                          const juce::Identifier& callbackId = {});

    /** As execute, but a failure carries the located form that callbacks report
        ("onNoteOn() - Line 3, column 7: ..."); the compile job of script processors uses it.
        rootScript is the name an include would give the text (the embedded script or file
        the owner's script is known by; empty for none): an include of it is a cycle. */
    juce::Result executeWithLocation (const juce::String& code, bool allowConstDeclarations,
                                      const juce::Identifier& callbackId, const juce::String& rootScript = {});

    /** Runs a registered callback; the result gets the located error text on failure. */
    juce::var executeCallback (int callbackIndex, juce::Result* result);

    /** Where and why a callback run on the audio thread ended early, in fixed storage:
        filling it allocates nothing. Line and column are 1-based. */
    struct AudioRunReport
    {
        enum class Kind { none, timedOut, error };

        Kind kind = Kind::none;
        int line = 0, column = 0;
        char message[160] = {}; // the error's text, cut to fit; empty for a time-out

        /** The run did not start: another thread held the engine (see getAudioRunGate()). */
        bool skipped = false;
    };

    /** Runs a registered callback on the audio thread. As executeCallback, except:
        - the run's budget (maximumExecutionTime) counts the calling thread's processor
          time, not the time on the clock, so a busy machine cannot stop a fast script;
        - a run past its budget ends at its next loop pass or call without raising: the
          nodes unwind with a result of their own, so nothing on that path allocates or locks;
        - a time-out or an error fills the report and gives void; no text is formed (an
          error's own exception, raised where the interpreter found it, is all that
          allocates). The caller forms the located text later, off the audio thread;
        - while another thread holds the engine through the audio-run gate the callback
          does not run: the report says it was skipped and the gate counts it as lost. */
    juce::var executeCallbackOnAudioThread (int callbackIndex, AudioRunReport& report);

    /** Calls a script function or an inline function held by the value, from outside
        any callback; errors come back formatted for the callback name "function".
        Called inside the engine block (the calling thread holds the owner's audio lock),
        it is an audio-side run of the audio-run gate: while another thread holds the
        engine there the function is not called (void, an ok result, counted as lost).
        There it runs as an audio-thread callback does (executeCallbackOnAudioThread): its
        budget is audioThreadBudgetSeconds of the thread's processor time, and an error or a run past the budget
        stops it quietly with void and an ok result, its place and text handed to the
        owner (ScriptEngineOwner::functionStoppedInsideEngineBlock) to report later; called
        from a run that stops quietly (an audio-thread callback of the same engine), the stop
        is that run's, which stops with it and reports it once as its own. */
    juce::var callExternalFunction (const juce::var& function, const juce::var::NativeFunctionArgs& args,
                                    juce::Result* result = nullptr) override;

    /** Runs an inline function (a component's control callback) with its own parameter
        count taken from the arguments; "No valid function" for a value without one. */
    juce::var callInlineFunction (const juce::var& inlineFunction, const juce::var* arguments, juce::Result* result = nullptr);

    bool hasRootScope() const override { return root != nullptr; }

    /** As callExternalFunction, but errors reach the caller as exceptions. */
    juce::var callFunctionObject (const juce::var& function, const juce::var::NativeFunctionArgs& args);

    void registerApiClass (ApiClass* apiClass);
    void registerNativeObject (const juce::Identifier& name, const juce::var& object);
    void registerGlobalStorage (juce::DynamicObject* globals);
    int registerCallbackName (const juce::Identifier& name, int numParameters, double bufferTimeMs);
    void setCallbackParameter (int callbackIndex, int parameterIndex, const juce::var& value);
    void setCallStackEnabled (bool shouldBeEnabled);

    /** Stops every run of this engine that has started: each stops at its next loop
        pass or function call with "Execution timed out", and stays stopped until it has
        returned. Sends true through the abort broadcaster. Safe from any thread. */
    void abortEverything();

    /** Moves the deadline of the calling thread's current run of this engine later by
        the milliseconds; gives them back. No run on this thread: nothing changes. */
    int extendTimeout (int milliseconds);

    /** Sent true when the engine aborts (abortEverything, destruction). */
    LambdaBroadcaster<bool> abortBroadcaster;

    // Breakpoint listeners, kept weakly (message thread).
    void addBreakpointListener (Breakpoint::Listener* l);
    void removeBreakpointListener (Breakpoint::Listener* l);
    int getNumBreakpointListeners() const { return breakpointListeners.size(); }

    /** Set by the owner while a compilation executes the callback texts. */
    void setIsInitialising (bool isInitialising) noexcept { initialising = isInitialising; }
    bool isInitialising() const noexcept { return initialising; }

    /** With the flag set the engine keeps its time-out: setCallbackTimeout changes nothing. */
    void setKeepsTimeout (bool shouldKeepTimeout) noexcept { keepsTimeout = shouldKeepTimeout; }
    bool getKeepsTimeout() const noexcept { return keepsTimeout; }

    /** What the paths that run event and control callbacks call before a run (5.0 s). */
    void setCallbackTimeout (double seconds) noexcept
    {
        if (! keepsTimeout)
            maximumExecutionTime = seconds;
    }

    RootObject* getRootObject() const noexcept { return root.get(); }

    /** Keeps this engine's runs inside the engine block apart from a run that another
        thread makes while the audio goes on (the first call of a transport function): the
        audio-thread entries of the engine try it, such a run holds it. */
    AudioRunGate& getAudioRunGate() noexcept { return audioRunGate; }

    /** The time a run may take, in seconds; the owner sets it before each run (the
        compile job from "CompileTimeout", event and control callbacks 5.0, audio-thread
        callbacks audioThreadBudgetSeconds). Atomic: a run reads it when it starts,
        whichever thread set it. A function called inside the engine block does not read
        it (see audioThreadBudgetSeconds). */
    std::atomic<double> maximumExecutionTime { 15.0 };

    /** The budget of a run on the audio thread, in seconds of the thread's processor time:
        the owners' audio-thread callbacks set it before each run, and a function called
        inside the engine block (callExternalFunction there) always takes it, whatever the
        last run on the engine set (a compile's seconds, a control callback's 5 s). An engine
        that keeps its time-out (setKeepsTimeout) keeps it there too, as its audio-thread
        callbacks do. */
    static constexpr double audioThreadBudgetSeconds = 0.05;

    // The script tools' view of the engine.
    int getEntryCount() const override;
    DebugInformationBase::Ptr getEntry (int index) override;
    void getTypeBadge (int type, juce::Colour& colour, char& letter) override;
    juce::String getHoverText (const juce::String& token) override;
    DebugableObjectBase* findObject (const juce::String& token) override;
    void rebuildDebugInformation();
    void clearDebugInformation();

    /** The files pulled in by include, in include order; indexes below the count only. */
    int getNumIncludedFiles() const;
    juce::File getIncludedFile (int index) const;
    juce::Result getIncludedFileResult (int index) const;

    /** One run from outside on the calling thread: it carries the run's own deadline and
        the abort count it started under. A run nested in a run of the same engine on
        the same thread keeps the outer one's deadline. Stack-allocated only. */
    struct RunScope
    {
        /** Where a run is made. An audio-thread callback and a function called inside the
            engine block (callExternalFunction there) count their budget in the thread's
            processor time and stop quietly (see executeCallbackOnAudioThread); the latter
            never asks whether it runs on the message thread: JUCE's answer takes a lock.
            Any other run on the message thread first frees the per-thread records other
            threads set aside. A nested run takes its outer run's way. */
        enum class Kind
        {
            anyThread,
            audioThreadCallback,
            insideEngineBlock
        };

        explicit RunScope (QuorJavascriptEngine& e, Kind kind = Kind::anyThread);
        ~RunScope();

        /** Whether the run was aborted or is past its deadline (in processor time for an
            audio-thread run: the clock deadline only says when to look at it next). */
        bool isStopped() const noexcept;

        /** Whether the run stopped quietly inside another run of its engine on this thread:
            its stop then goes on to that run when it ends, and that run reports it. */
        bool handsItsStopToOuterRun() const noexcept { return ! isOutermost && stoppedQuietly; }

        /** Notes where a quietly stopping run stopped (the first place only); with a text
            the run stopped on that error, else on its budget. */
        void noteQuietStop (int line, int column, const char* errorText = nullptr) noexcept;

        /** The quiet way of a run-time error: when the innermost run on the calling thread
            stops quietly, it stops on the error (its text and place kept in the run's fixed
            record, the first error only) and this answers true: the raising node returns a
            neutral value and the run ends at its next statement, loop pass or call. False
            (nothing noted) for any other run: the caller throws. A line of 0 means the place
            is not known yet: the next call node out locates it (locateQuietError). */
        static bool stopInnermostRunOnError (int line, int column, const char* errorText) noexcept;

        /** Gives an error noted without a place (line 0) the place of the call node that
            the error came out of. */
        static void locateQuietError (int line, int column) noexcept;

        /** Whether the innermost run on the calling thread stopped on an error without a place. */
        static bool hasUnlocatedQuietError() noexcept;

        /** Whether the innermost run on the calling thread stops quietly (an audio-thread run). */
        static bool innermostRunStopsQuietly() noexcept;

        /** For long built-ins on a run that stops quietly: when the innermost run on the
            calling thread is past its budget or aborted, it stops on "Execution timed out"
            (located by the call node around the built-in) and this answers true; nothing is
            thrown or allocated. */
        static bool stopInnermostRunIfOverdue() noexcept;

        /** The room of the innermost run's engine for the sorts of an audio-thread run, or
            null when the innermost run on the calling thread does not stop quietly. */
        static SortScratch* getInnermostSortScratch() noexcept;

        /** Whether the innermost run on the calling thread stopped quietly: statements of a
            block that follow such a stop are not run. A failure in a quiet run leaves a
            neutral value behind; every node that would complete with it (a store, a branch,
            a call, a return) asks this after evaluating its operands and ends instead, as a
            thrown error would have ended it. Inline: one thread-local read. */
        static bool isInnermostRunStoppedQuietly() noexcept { return innermostRunStopped; }

        /** For long built-ins without a code location (sorts, regular expressions, text
            building, JSON): throws the text "Execution timed out" when the innermost run
            on the calling thread is stopped; nothing without a run. The call node that
            invoked the built-in locates the error. */
        static void throwIfInnermostRunStopped();

        /** The innermost run of the root on the calling thread, or null. */
        static RunScope* findCurrent (const RootObject& root) noexcept;
        static RunScope* findCurrentFrom (RunScope* start, const RootObject& root) noexcept;

        RootObject& root;
        RunScope* previous;
        mutable juce::int64 deadline = 0;
        juce::uint32 abortCountAtStart = 0;
        bool isOutermost = false;

        // An audio-thread run: its budget in the thread's processor time, and its stop.
        bool stopsQuietly = false;
        juce::int64 threadTimeStartNs = 0, budgetNs = 0;
        bool stoppedQuietly = false, stoppedByError = false;
        int stopLine = 0, stopColumn = 0;
        char errorText[sizeof (AudioRunReport::message)] = {};

    private:
        // Mirrors stoppedQuietly of the innermost run on this thread (false without a run).
        static inline thread_local bool innermostRunStopped = false;

        JUCE_DECLARE_NON_COPYABLE (RunScope)
    };

private:
    ScriptEngineOwner* owner = nullptr;
    juce::ReferenceCountedObjectPtr<RootObject> root;
    juce::Array<juce::WeakReference<Breakpoint::Listener>> breakpointListeners;
    std::atomic<bool> initialising { false }, keepsTimeout { false };
    std::unique_ptr<DynamicDebugableObjectWrapper> lastFoundWrapper;
    AudioRunGate audioRunGate;

    JUCE_DECLARE_NON_COPYABLE (QuorJavascriptEngine)
    JUCE_DECLARE_WEAK_REFERENCEABLE (QuorJavascriptEngine)
};

} // namespace quor
