/*
 * Implements the root scope: its built-in functions, the parsing and running of script text, the
 * stop check of running code, the per-thread "this" value and the text of located errors. Text is
 * parsed completely before its first statement runs. Neither execute() nor evaluate() opens a
 * RunScope or catches errors, so the deadline and the error handling are those of the caller. Code
 * that may run on the audio thread has two ways to fail: a thrown error, or a quiet stop after
 * which the function returns normally and its caller has to unwind.
 */
#include "scripting_base/engine/ScriptParser.h"
#include <ctime>

namespace quor
{

namespace root_object
{
    static juce::var argument (const juce::var::NativeFunctionArgs& args, int index)
    {
        return index < args.numArguments ? args.arguments[index] : juce::var();
    }

    static juce::var exec (const juce::var::NativeFunctionArgs& args)
    {
        if (auto* root = dynamic_cast<ScriptRoot*> (args.thisObject.getObject()))
            root->execute (argument (args, 0).toString(), false);

        return juce::var::undefined();
    }

    static juce::var eval (const juce::var::NativeFunctionArgs& args)
    {
        if (auto* root = dynamic_cast<ScriptRoot*> (args.thisObject.getObject()))
            return root->evaluate (argument (args, 0).toString());

        return juce::var::undefined();
    }

    static juce::var charToInt (const juce::var::NativeFunctionArgs& args)
    {
        // The terminator answers for an empty text: "A" gives 65, "" gives 0.
        return (int) argument (args, 0).toString()[0];
    }

    static juce::var typeOf (const juce::var::NativeFunctionArgs& args)
    {
        auto v = argument (args, 0);

        if (v.isVoid())
            return "void";

        if (v.isString())
            return "string";

        if (v.isInt() || v.isDouble() || v.isInt64() || v.isBool())
            return "number";

        // Must precede the object test, since a function object is an object too and would be
        // reported as "object".
        if (v.isMethod() || dynamic_cast<ScriptRoot::FunctionObject*> (v.getObject()) != nullptr)
            return "function";

        if (v.isObject() || v.isArray())
            return "object";

        return "undefined";
    }
} // namespace root_object

ScriptRoot::RootObject() : specialData (new QuorSpecialData (this))
{
    setMethod ("exec", root_object::exec);
    setMethod ("eval", root_object::eval);
    setMethod ("trace", JSONClass::stringify);
    setMethod ("charToInt", root_object::charToInt);
    setMethod ("parseInt", IntegerClass::parseInt);
    setMethod ("parseFloat", IntegerClass::parseFloat);
    setMethod ("typeof", root_object::typeOf);

    setProperty ("AsyncNotification", 912);
    setProperty ("AsyncHiPriorityNotification", 913);
    setProperty ("SyncNotification", 911);
}

ScriptRoot::~RootObject()
{
    ScriptValueGraph::releaseProperties (*this);
    specialData = nullptr;
}

void ScriptRoot::execute (const juce::String& code, bool allowConstDeclarations, const juce::String& rootScript)
{
    ScriptParser parser (code, {});
    parser.setSpecialData (*specialData);
    parser.setRootScript (rootScript);

    // Runs ahead of the parser so that the declarations are registered when the statements are
    // parsed. A syntax error found later runs no statement, but leaves these registrations in
    // place.
    if (allowConstDeclarations && code.isNotEmpty())
        parser.preparseDeclarations (code, {});

    std::unique_ptr<BlockStatement> block (parser.parseStatementList());

    // A stray "}" ends the statement list early; the rest of the text must not be dropped silently.
    parser.match (ScriptTokens::eof);

    // Has to happen before the block runs, because objects keep what the walk needs only once they
    // are prepared.
    if (cycleCheckEnabled)
        prepareCycleCheck();

    EvaluationScope scope;
    scope.root = this;
    scope.scopeObject = this;
    block->execute (scope, nullptr);
}

juce::var ScriptRoot::evaluate (const juce::String& code)
{
    ScriptParser parser (code, {});
    parser.setSpecialData (*specialData);

    if (code.isNotEmpty())
        parser.preparseDeclarations (code, {});

    auto expression = parser.parseExpression();

    EvaluationScope scope;
    scope.root = this;
    scope.scopeObject = this;
    return expression->evaluate (scope);
}

// Gives false to carry on. A stopped run throws here, unless it stops quietly: then the answer is
// true and the calling node must end without completing its work.
bool ScriptRoot::checkTimeout (const CodeLocation& location) const
{
    auto* run = RunScope::findCurrent (*this);

    if (run == nullptr || ! run->isStopped())
        return false;

    if (! run->stopsQuietly)
        location.throwError ("Execution timed out");

    // Further checks can be reached while the nodes unwind; only the first one counts lines and
    // records the place.
    if (! run->stoppedQuietly)
    {
        // Where, counted as a located error counts it, without making one (no allocation).
        int line = 1, column = 1;
        location.findLineAndColumn (line, column);
        run->noteQuietStop (line, column);
    }

    return true;
}

juce::int64 ScriptRoot::getCurrentTimeMs() noexcept
{
    // The coarse clock is read from memory the kernel updates every few milliseconds:
    // cheap enough to read at every loop pass and call.
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC_COARSE, &t);
    // Whole milliseconds: 12 s and 345678901 ns give 12345. The monotonic clock has no calendar
    // meaning, so only differences between two readings are useful.
    return (juce::int64) t.tv_sec * 1000 + (juce::int64) t.tv_nsec / 1000000;
}

juce::var ScriptRoot::getCurrentThisObject() const
{
    // A thread that never set one reads void and takes no record.
    if (auto held = currentThisObject.tryAcquireOwn())
        return held->value;

    return {};
}

ScriptRoot::ThisObjectRecords::Held ScriptRoot::setCurrentThisObject (const juce::var& newThis, juce::var* previous)
{
    auto held = currentThisObject.acquire();

    if (! held)
        return held;

    // Copied before the overwrite so that the caller can put it back. When no record is free,
    // neither value is touched and the empty handle tells the caller so.
    if (previous != nullptr)
        *previous = held->value;

    held->value = newThis;
    return held;
}

void ScriptRoot::releaseRetiredThreadRecords()
{
    currentThisObject.releaseRetired();

    auto releaseIn = [] (const JavascriptNamespace& ns)
    {
        for (auto* f : ns.inlineFunctions)
            f->releaseRetiredThreadStates();
    };

    // The special data is itself a namespace with inline functions, so it is passed in addition to
    // the namespaces it lists.
    releaseIn (*specialData);

    for (auto* ns : specialData->namespaces)
        releaseIn (*ns);
}

void ScriptRoot::raiseNoThreadRecord (const CodeLocation* location)
{
    static constexpr const char* text = "Too many threads run this script: no per-thread record is free";

    if (location != nullptr)
        location->raise (text);
    else if (! QuorJavascriptEngine::RunScope::stopInnermostRunOnError (0, 0, text))
        throw juce::String (text);
}

ScriptRoot::ScopedThisOverride::ScopedThisOverride (RootObject& root, const juce::var& newThis)
{
    // Without a usable new value the current "this" stays in force, and the empty record makes the
    // destructor do nothing.
    if (newThis.isVoid() || newThis.isUndefined())
        return;

    record = root.setCurrentThisObject (newThis, &previous);

    if (! record)
    {
        // Set before raising because a quiet run comes back from the call below; the flag then
        // shows that the override did not take place.
        refused = true;
        raiseNoThreadRecord (nullptr);
    }
}

ScriptRoot::ScopedThisOverride::~ScopedThisOverride()
{
    if (record)
        record->value = previous;
}

juce::String ScriptRoot::handleExecutionError (RootObject& root, const Error& error, const juce::Identifier& callbackName)
{
    const auto location = error.getLocationString();

    if (root.callStackEnabled)
        return error.errorMessage + " \n:\t\t\t" + callbackName.toString() + "() - " + location + "\t\n";

    juce::String prefix;

    if (auto* callback = root.getSpecialData().findCallback (callbackName))
        if (error.externalLocation.isEmpty() && callbackName.toString() != "onInit")
            prefix = callback->getNameText() + " - ";

    return prefix + location + ": " + error.errorMessage + " ";
}

} // namespace quor
