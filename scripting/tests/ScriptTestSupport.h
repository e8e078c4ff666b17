#pragma once

#include "scripting_base/engine/ScriptParser.h"
#include <gtest/gtest.h>

namespace quor::script_test
{

/** "int64 3", "double 3.5", "string a", "bool true", "undefined", "void", "array", "object",
    "function" — the kind and text of a value, for table comparisons. */
juce::String describe (const juce::var& v);

/** An engine with a print() that collects its lines, as the command-line runner has. */
struct ScriptFixture
{
    ScriptFixture();

    /** Runs the text with declarations allowed; gives "" or the formatted located error
        ("Line 2, column 5: message") of the first error. */
    juce::String run (const juce::String& code);

    /** The value of one expression in the root scope (after earlier runs). */
    juce::var eval (const juce::String& expression);

    /** A scope record at the top level: no parent, the root as root and scope object. */
    ScriptRoot::EvaluationScope makeRootScope();

    QuorJavascriptEngine engine;
    juce::StringArray printed;
};

/** The script function stored under the name in the root (a failed expectation when there
    is none). */
inline ScriptRoot::FunctionObject& functionNamed (ScriptFixture& f, const char* name)
{
    auto* fo = dynamic_cast<ScriptRoot::FunctionObject*> (f.engine.getRootObject()->getProperty (name).getObject());
    EXPECT_NE (fo, nullptr) << name;
    return *fo;
}

/** Collects what juce::Logger receives while it exists (one capture at a time); script
    objects write their error reports there. */
struct LogCapture : public juce::Logger
{
    LogCapture();
    ~LogCapture() override;
    void logMessage (const juce::String& message) override;

    /** The text of the last script-object error report, empty when there was none. */
    juce::String lastScriptError() const;

    juce::Logger* previous = nullptr;
    juce::CriticalSection lock;
    juce::StringArray lines;
};

/** Parses the text (with the pre-pass) without running it and gives the located error as
    "line:column: message", or "" when it parses. */
juce::String parseErrorOf (const juce::String& code);

} // namespace quor::script_test
