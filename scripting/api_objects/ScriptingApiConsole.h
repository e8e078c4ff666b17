#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor::ScriptingApi
{

/** "Console": printing (taken and dropped in the plug-in), a benchmark start and the
    assertions, which end the running callback with their message. stop, clear and the
    debugger calls do nothing until the console output and breakpoints exist.

    Threads: the thread of the calling script; assertions throw the message to the engine.
*/
class Console : public ApiClass,
                public ScriptingObject
{
public:
    explicit Console (ProcessorWithScriptingContent* owner);
    ~Console() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Console"); return id; }

    void print (juce::var debug);
    void startBenchmark();
    void assertTrue (juce::var condition);
    void assertEqual (juce::var v1, juce::var v2);
    void assertIsDefined (juce::var value);
    void assertIsObjectOrArray (juce::var value);
    void assertLegalNumber (juce::var value);
    void assertNoString (juce::var value);

    double getBenchmarkStart() const noexcept { return benchmarkStart; }

private:
    double benchmarkStart = 0.0;
};

} // namespace quor::ScriptingApi
