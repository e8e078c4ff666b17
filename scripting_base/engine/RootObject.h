#pragma once

#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting_base/engine/RegisterBank.h"
#include "scripting_base/engine/ScriptErrorText.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/builtins/ArrayClass.h"
#include "scripting_base/builtins/MathClass.h"
#include "scripting_base/builtins/ObjectClasses.h"
#include "scripting_base/builtins/SortScratch.h"
#include "scripting_base/builtins/StringClass.h"
#include "tools/containers/NameIndexedObject.h"
#include "tools/threading/ThreadRecordTable.h"

namespace quor
{

/** The outermost scope of every script run: its properties are the script's top-level
    variables and functions and the objects the owner registered (indexed by name once
    they are many, in the order they were declared); its methods are the
    native functions every script can call by name ("exec", "eval", "trace",
    "charToInt", "typeof").

    All node, parser and storage classes of the interpreter are nested here; their
    definitions live in the headers next to this one.

    Threads: used by the one thread that runs the engine at a time, except the current
    this-object, which is kept per thread.
*/
struct QuorJavascriptEngine::RootObject : public NameIndexedObject,
                                           public QuorJavascriptEngine::CyclicReferenceCheckBase
{
    using Ptr = juce::ReferenceCountedObjectPtr<RootObject>;

    //==============================================================================
    // Locations and errors

    /** Where a token or node stands: the shared program text, the name of the included
        file it came from (empty for text given directly) and a position in the text. */
    struct CodeLocation
    {
        CodeLocation (const juce::String& code, const juce::String& externalFileName);
        CodeLocation (const CodeLocation&) = default;
        CodeLocation& operator= (const CodeLocation&) = default;

        /** Raises a located error at this position. */
        [[noreturn]] void throwError (const juce::String& message) const;

        /** Raises a run-time error at this position. In a run that stops quietly (an
            audio-thread callback) it throws nothing and allocates nothing: the run stops on
            the error (RunScope::stopInnermostRunOnError) and this returns, so the node must
            end with a neutral value (undefined, 0, false or stopReached). Elsewhere it
            throws as throwError does. */
        void raise (const ScriptErrorText& text) const;

        /** raise() of a plain text. The fixed storage is made in this function's own frame,
            not in the frame of the node that raises: nodes evaluate each other recursively,
            and storage in each of their frames would cost every nesting level of a script
            its size in stack. */
        [[gnu::noinline]] void raise (const char* text) const;
        [[gnu::noinline]] void raise (const juce::String& text) const;

        /** raise() of a text joined from pieces (see ScriptErrorText's operator<<), joined
            in this function's frame for the same reason. */
        template <typename... Pieces>
        [[gnu::noinline]] void raiseJoined (const Pieces&... pieces) const
        {
            ScriptErrorText text;
            (text << ... << pieces);
            raise (text);
        }

        /** Gives an error that a native call under this node noted without a place (a
            method's raiseMethodError, a call past the stack budget) this position. */
        void locateQuietError() const noexcept;

        /** The 1-based line and column of the position, counted as Error::fromLocation
            counts them (without allocating). */
        void findLineAndColumn (int& line, int& column) const noexcept;

        int getByteOffset() const noexcept;

        /** The name under which this code is shown: the function name for the text of a
            function, "onInit" for text given directly, else the file's name. */
        juce::String getLocationName() const;

        juce::String program;
        juce::String externalFile;
        juce::String::CharPointerType location;
    };

    /** A located error: raised as an exception by the tokeniser, parsers and nodes, and
        caught by the engine operation that started the run. Lines and columns are
        1-based; a carriage return counts as a column. */
    struct Error
    {
        static Error fromLocation (const CodeLocation& location, const juce::String& message);

        /** "Line 3, column 5", or "file (3)" for an error in an included file. */
        juce::String getLocationString() const;

        int offset = 0;
        int lineNumber = 1;
        int columnNumber = 1;
        juce::String errorMessage;
        juce::String externalLocation;
    };

    //==============================================================================
    // Parsing
    struct ScriptTokenReader;
    struct ScriptParser;

    // Nodes
    struct EvaluationScope;
    struct Statement;
    struct Expression;
    struct LiteralValue;
    struct ApiConstant;
    struct ExpressionList;
    struct ObjectDeclaration;
    struct ArrayDeclaration;
    struct IsDefinedTest;
    struct Assignment;
    struct SelfAssignment;
    struct PostAssignment;
    struct BinaryOperatorBase;
    struct BinaryOperator;
    struct AdditionOp;
    struct SubtractionOp;
    struct MultiplyOp;
    struct DivideOp;
    struct ModuloOp;
    struct BitwiseAndOp;
    struct BitwiseOrOp;
    struct BitwiseXorOp;
    struct LeftShiftOp;
    struct RightShiftOp;
    struct RightShiftUnsignedOp;
    struct EqualsOp;
    struct NotEqualsOp;
    struct LessThanOp;
    struct LessThanOrEqualOp;
    struct GreaterThanOp;
    struct GreaterThanOrEqualOp;
    struct LogicalAndOp;
    struct LogicalOrOp;
    struct TypeEqualsOp;
    struct TypeNotEqualsOp;
    struct ConditionalOp;
    struct BlockStatement;
    struct IfStatement;
    struct SwitchStatement;
    struct CaseStatement;
    struct LoopStatement;
    struct ReturnStatement;
    struct BreakStatement;
    struct ContinueStatement;
    struct VarStatement;
    struct ConstVarStatement;
    struct GlobalVarStatement;
    struct RegisterVarStatement;
    struct CallbackLocalStatement;
    struct ScopedBlockStatement;
    struct ScopedSetter;
    struct ScopedLocker;
    struct ScopedBypasser;
    struct ScopedSuspender;
    struct ScopedDebugStatement;
    struct UnqualifiedName;
    struct FunctionLocalReference;
    struct ConstReference;
    struct RegisterName;
    struct GlobalReference;
    struct CallbackParameterReference;
    struct CallbackLocalReference;
    struct DotOperator;
    struct ArraySubscript;
    struct ApiCall;
    struct FunctionCall;
    struct FunctionObject;

    /** What a function value is to the nodes that only need to tell it from other values:
        they know this base, never the function's own type (which is built on the nodes). */
    struct FunctionValue
    {
        virtual ~FunctionValue() = default;
    };

    struct AnonymousFunctionWithCapture;
    struct LocalVarStatement;
    struct LocalReference;

    struct InlineFunction
    {
        struct Object;
        struct FunctionCall;
        struct ParameterReference;
    };

    // Storage
    struct LocalScopeCreator;
    struct JavascriptNamespace;
    struct QuorSpecialData;
    struct Callback;

    //==============================================================================
    RootObject();
    ~RootObject() override;

    /** Parses and runs the text in this root (pre-pass only with declarations allowed).
        rootScript is the name an include would give the text (an embedded script's name, a
        file's path; empty for none): an include of it from the text is an include cycle.
        Errors are raised to the caller. */
    void execute (const juce::String& code, bool allowConstDeclarations, const juce::String& rootScript = {});

    /** The value of one expression in the root scope. Errors are raised to the caller. */
    juce::var evaluate (const juce::String& code);

    QuorSpecialData& getSpecialData() const noexcept { return *specialData; }

    /** The text an owner receives for a located error in the named callback ("function"
        for outside calls). Short form: "onNoteOn() - Line 3, column 5: message " (no
        prefix for onInit, unknown callbacks or included files). With the call-stack flag:
        message, " ", line feed, ":", three tabs, callback name, "() - ", location, tab,
        line feed. */
    static juce::String handleExecutionError (RootObject& root, const Error& error, const juce::Identifier& callbackName);

    /** The calling thread's this-object, in a table of records made with the root, so that
        a new audio thread's first read or override allocates nothing. */
    struct ThisObjectRecord
    {
        juce::var value;
        void resetForNewThread() { value = juce::var(); }
        bool resetFreesNothing() const noexcept { return droppingFreesNothing (value); }
    };

    using ThisObjectRecords = ThreadRecordTable<ThisObjectRecord, 8>;

    /** The object that "this" gives inside an inline function on the calling thread. */
    juce::var getCurrentThisObject() const;

    /** Sets the calling thread's this-object and gives the hold on its record: while the
        hold lasts no other thread takes the record over; once it ends the value stays for
        the thread. Empty (false, nothing set) when the table of this-objects refuses the
        thread. With previous given, the value it replaced goes there. */
    ThisObjectRecords::Held setCurrentThisObject (const juce::var& newThis, juce::var* previous = nullptr);

    /** Frees what threads that took over per-thread records left in the spares, in every
        inline function of every namespace and in the this-objects: a run on the message
        thread calls it, so that the spares are ready for new threads even when the message
        thread never calls those functions itself. Never on the audio thread. */
    void releaseRetiredThreadRecords();

    /** Raises the error of a thread that a per-thread table of the script refused (too many
        threads in calls at once, or new since the message thread last ran the code; see
        ThreadRecordTable): at the location when one is given, else unplaced (a call node
        around it places it). In an audio-thread run it stops the run without throwing. */
    static void raiseNoThreadRecord (const CodeLocation* location);

    /** Installs a this-object for the calling thread while it exists; void or undefined
        values change nothing. A thread the table refuses gets raiseNoThreadRecord, and
        nothing is installed: in a run that stops quietly (the audio thread) that returns,
        and the caller must not run the code meant for the this-object (wasRefused()). */
    struct ScopedThisOverride
    {
        ScopedThisOverride (RootObject& root, const juce::var& newThis);
        ~ScopedThisOverride();

        bool wasRefused() const noexcept { return refused; }

        ThisObjectRecords::Held record; // held while the override is installed
        juce::var previous;
        bool refused = false;
    };

    // The built-in class objects ("Array", "String", ...) live in scripting_base/builtins.
    using ArrayClass = quor::ArrayClass;
    using StringClass = quor::StringClass;
    using IntegerClass = quor::IntegerClass;
    using MathClass = quor::MathClass;
    using ObjectClass = quor::ObjectClass;
    using JSONClass = quor::JSONClass;

    /** Raises "Execution timed out" at the location once the calling thread's run of this
        root is past its deadline or was aborted. Code that no run from outside started
        (a bare root in tests) has no deadline. Every check reads the abort count (one
        relaxed load) and a coarse clock (a few milliseconds of resolution), so however slow
        a loop's body is, the run stops at its next loop pass or call.

        A run that stops quietly (an audio-thread callback) raises nothing: the check notes
        the location in the run and answers true, and the node ends at once with
        Statement::stopReached (a call gives undefined without running). False otherwise. */
    bool checkTimeout (const CodeLocation& location) const;

    /** Milliseconds on a coarse monotonic clock (resolution of a few milliseconds), the
        unit of the deadline. */
    static juce::int64 getCurrentTimeMs() noexcept;

    /** The walk of the reference-cycle check: "Checking root variables", every root variable
        by its name, then the special data as "rootNamespace". The root keeps nothing for it
        (its preparation does nothing). */
    bool walkCycleCheck (CheckState& state, const juce::String& id) override;

    /** Counts the aborts: a run that started under another count has been aborted.
        Written by abortEverything() on any thread, read by every run. */
    std::atomic<juce::uint32> abortCount { 0 };
    bool callStackEnabled = false;
    bool cycleCheckEnabled = false;

    /** The room the sorts of this engine's audio-thread runs take (made with the engine). */
    SortScratch sortScratch;

private:
    juce::ReferenceCountedObjectPtr<QuorSpecialData> specialData;
    mutable ThisObjectRecords currentThisObject;
};

/** Short name of the root object for the interpreter's own sources. */
using ScriptRoot = QuorJavascriptEngine::RootObject;

} // namespace quor
