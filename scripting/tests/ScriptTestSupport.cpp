/*
 * Runs, evaluates and parses script text for the tests and turns the outcome into plain values and
 * strings that an expectation can compare. The fixture gives one engine a storage object and a
 * print function; run and eval both work on that engine's root, so an expression can use what an
 * earlier run left there. The parse check makes an engine of its own and never executes the text.
 * The log capture installs itself as the JUCE logger and puts the earlier one back when it is
 * destroyed.
 */
#include "ScriptTestSupport.h"

namespace quor::script_test
{

juce::String describe (const juce::var& v)
{
    if (v.isVoid())      return "void";
    if (v.isUndefined()) return "undefined";
    if (v.isInt())       return "int " + v.toString();
    if (v.isInt64())     return "int64 " + v.toString();
    if (v.isBool())      return juce::String ("bool ") + ((bool) v ? "true" : "false");
    // Six decimals are written, then the zeros and a bare point are trimmed: 3.5 goes from
    // "3.500000" to "3.5", and 3.0 goes through "3." to "3".
    if (v.isDouble())    return "double " + juce::String ((double) v, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    if (v.isString())    return "string " + v.toString();
    if (v.isArray())     return "array";
    // Has to come before isObject, which is true of a function object as well and would report it
    // as "object".
    if (dynamic_cast<ScriptRoot::FunctionObject*> (v.getObject()) != nullptr) return "function";
    if (v.isObject())    return "object";
    return "other";
}

ScriptFixture::ScriptFixture()
{
    engine.registerGlobalStorage (new NameIndexedObject()); // as the controller makes its globals
    engine.registerNativeObject ("print", juce::var (juce::var::NativeFunction ([this] (const juce::var::NativeFunctionArgs& a)
    {
        juce::StringArray parts;

        for (int i = 0; i < a.numArguments; ++i)
            parts.add (a.arguments[i].toString());

        printed.add (parts.joinIntoString (" "));
        return juce::var::undefined();
    })));
}

juce::String ScriptFixture::run (const juce::String& code)
{
    auto* root = engine.getRootObject();

    try
    {
        root->execute (code, true);
        return {};
    }
    catch (const ScriptRoot::Error& e)
    {
        return ScriptRoot::handleExecutionError (*root, e, "onInit").trimEnd();
    }
    catch (const juce::String& message)
    {
        // A message thrown as a plain string carries no position, so it is returned as it is.
        return message;
    }
}

juce::var ScriptFixture::eval (const juce::String& expression)
{
    return engine.getRootObject()->evaluate (expression);
}

ScriptRoot::EvaluationScope ScriptFixture::makeRootScope()
{
    ScriptRoot::EvaluationScope scope;
    scope.root = engine.getRootObject();
    scope.scopeObject = scope.root;
    return scope;
}

juce::String parseErrorOf (const juce::String& code)
{
    QuorJavascriptEngine engine;
    ScriptRoot::ScriptParser parser (code, {});
    parser.setSpecialData (engine.getRootObject()->getSpecialData());

    try
    {
        parser.preparseDeclarations (code, {});
        parser.parseStatementList();
        // Requires the end of the text, so input left over after the statement list counts as an
        // error.
        parser.match (ScriptTokens::eof);
        return {};
    }
    catch (const ScriptRoot::Error& e)
    {
        return juce::String (e.lineNumber) + ":" + juce::String (e.columnNumber) + ": " + e.errorMessage;
    }
}

LogCapture::LogCapture() : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

LogCapture::~LogCapture()
{
    juce::Logger::setCurrentLogger (previous);
}

void LogCapture::logMessage (const juce::String& message)
{
    const juce::ScopedLock sl (lock);
    lines.add (message);
}

juce::String LogCapture::lastScriptError() const
{
    const juce::ScopedLock sl (lock);

    // Searches backwards so that the newest report wins, and returns its text without the prefix.
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith (ScriptingObject::errorLogPrefix))
            return lines[i].fromFirstOccurrenceOf (ScriptingObject::errorLogPrefix, false, false);

    return {};
}

} // namespace quor::script_test
