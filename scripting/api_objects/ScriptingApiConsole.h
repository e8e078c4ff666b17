#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor::ScriptingApi
{

/** "Console": printing (taken and dropped in the plug-in), a benchmark start, the clear
    request of the controller's console, a breakpoint and the assertions.

    A failed assertion does not end the script: its text goes to the console with the
    script's line and the call returns. On the audio thread the text holds only its fixed
    parts (no value text is made there, which would allocate).

    stop(true) is a breakpoint: on the scripting and loading threads it posts a rebuild of
    the debug entries and pauses the thread through the script thread pool until a resume,
    a recompile or the engine's kill; the pause does not count towards the callback's
    time-out. An audio thread pauses the same way only where the program owns the audio
    callback (the studio, JavascriptThreadPool::setAudioThreadMayPause); in a plug-in a
    host's audio callback must never block, so there, as on the message thread and on a
    thread the engine does not know, the breakpoint is a console line and the script goes on.

    Threads: the thread of the calling script; no lock of its own.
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
    void stop (juce::var condition);
    void clear();
    void assertTrue (juce::var condition);
    void assertEqual (juce::var v1, juce::var v2);
    void assertIsDefined (juce::var value);
    void assertIsObjectOrArray (juce::var value);
    void assertLegalNumber (juce::var value);
    void assertNoString (juce::var value);

    double getBenchmarkStart() const noexcept { return benchmarkStart; }

    /** The value-type naming of the assertion texts: "void", "string", "number",
        "function", "object" or "undefined". */
    static const char* getTypeName (const juce::var& value) noexcept;

private:
    bool isOnAudioThread() const;

    /** A failure's line: fixed texts (safe on the audio thread) or a composed one (made only
        off the audio thread). */
    void fail (const char* fixedText) const;
    void fail (const char* fixedText, const char* typeName) const;
    void fail (const juce::String& text) const;

    double benchmarkStart = 0.0;
};

} // namespace quor::ScriptingApi
