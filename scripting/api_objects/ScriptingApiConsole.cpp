#include "scripting/api_objects/ScriptingApiConsole.h"

#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptCallbackSlot.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingApi
{

using api_wrapper::add;
using api_wrapper::addFallback;
using api_wrapper::Fallback;

Console::Console (ProcessorWithScriptingContent* owner)
    : ApiClass (0),
      ScriptingObject (owner)
{
    using C = Console;
    add<&C::print> (*this, "print");
    add<&C::startBenchmark> (*this, "startBenchmark");
    addFallback (*this, "stopBenchmark", 0, Fallback::undefinedValue); // documented: does nothing
    add<&C::stop> (*this, "stop");
    add<&C::clear> (*this, "clear");
    addFallback (*this, "blink", 0, Fallback::undefinedValue); // documented: does nothing
    add<&C::assertTrue> (*this, "assertTrue");
    add<&C::assertEqual> (*this, "assertEqual");
    add<&C::assertIsDefined> (*this, "assertIsDefined");
    add<&C::assertIsObjectOrArray> (*this, "assertIsObjectOrArray");
    add<&C::assertLegalNumber> (*this, "assertLegalNumber");
    addFallback (*this, "breakInDebugger", 0, Fallback::undefinedValue); // documented: does nothing
    add<&C::assertNoString> (*this, "assertNoString");
}

Console::~Console() = default;

const char* Console::getTypeName (const juce::var& v) noexcept
{
    if (v.isVoid()) return "void";
    if (v.isString()) return "string";
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()) return "number";
    if (v.isMethod() || ScriptingObjects::isCallableFunction (v)) return "function";
    if (v.isObject() || v.isArray()) return "object";
    return "undefined";
}

bool Console::isOnAudioThread() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    return mc != nullptr && mc->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread;
}

void Console::fail (const char* fixedText) const
{
    reportSoftError (ScriptSoftError::Id::text, 0, 0, fixedText);
}

void Console::fail (const char* fixedText, const char* typeName) const
{
    reportSoftError (ScriptSoftError::Id::textPair, 0, 0, fixedText, typeName);
}

void Console::fail (const juce::String& text) const
{
    reportSoftErrorWithText (ScriptSoftError::Id::scriptText, text);
}

void Console::print (juce::var) {}

void Console::startBenchmark()
{
    benchmarkStart = juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void Console::stop (juce::var condition)
{
    if (! (bool) condition)
        return;

    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc == nullptr)
        return;

    const auto thread = mc->getKillStateHandler().getCurrentThread();
    const bool pausingThread = thread == KillStateHandler::ScriptingThread || thread == KillStateHandler::SampleLoadingThread
                               || thread == KillStateHandler::AudioThread;

    if (! pausingThread || ! mc->hasScriptServices())
    {
        fail ("Breakpoint in UI Thread");
        return;
    }

    auto& pool = mc->getJavascriptThreadPool();

    // A host's audio callback must never block: only the studio, which owns its audio
    // callback, lets its audio thread pause.
    if (thread == KillStateHandler::AudioThread && ! pool.mayAudioThreadPause())
    {
        fail ("Breakpoint in Audio Thread: a host's audio callback is never paused; the script goes on");
        return;
    }

    // Decided before anything is posted: a breakpoint that does not pause (a compile request
    // holds pauses off) leaves nothing for the debugger.
    if (! pool.mayPauseCallingThread())
        return;

    const auto start = juce::Time::getMillisecondCounter();

    // The pause posts the rebuild of the debug entries once it has begun (without allocating,
    // also on the studio's audio thread).
    const JavascriptThreadPool::SleepScope pause (pool, {}, 0, dynamic_cast<JavascriptProcessor*> (getOwnerProcessor()));

    // The pause does not count towards the running callback's time-out.
    if (auto* engine = api_owner::getEngine (getOwnerProcessor()))
        engine->extendTimeout ((int) (juce::Time::getMillisecondCounter() - start));
}

void Console::clear()
{
    if (auto* mc = api_owner::getMainController (getOwnerProcessor()))
        mc->getConsoleHandler().requestClear();
}

void Console::assertTrue (juce::var condition)
{
    if (! (bool) condition)
        fail ("Assertion failure: condition is false");
}

void Console::assertEqual (juce::var v1, juce::var v2)
{
    // As == compares the script's values: a text meeting a double is read as toDouble reads
    // it, arrays that hold themselves are refused, a long comparison ends with the run.
    if (! ScriptValueGraph::equals (v1, v2))
        fail ("Assertion failure: values are unequal");
}

void Console::assertIsDefined (juce::var value)
{
    if (value.isUndefined() || value.isVoid())
        fail ("Assertion failure: value is undefined");
}

void Console::assertIsObjectOrArray (juce::var value)
{
    if (! value.isObject() && ! value.isArray())
        fail ("Assertion failure: value is not object or array. Type: ", getTypeName (value));
}

void Console::assertLegalNumber (juce::var value)
{
    // Both checks are made; each failure has its own line. The value's text is made only off
    // the audio thread.
    const bool onAudioThread = isOnAudioThread();

    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
    {
        if (onAudioThread)
            fail ("Assertion failure: value is not a number. Type: ", getTypeName (value));
        else
            fail ("Assertion failure: value is not a number. Type: " + juce::String (getTypeName (value)) + " Value: " + value.toString());
    }

    const float f = (float) parser_text::toDouble (value);

    if (! std::isfinite (f) || (f != 0.0f && std::fpclassify (f) == FP_SUBNORMAL))
    {
        if (onAudioThread)
            fail ("Assertion failure: value is not a legal number");
        else
            fail ("Assertion failure: value is not a legal number. Value: " + value.toString());
    }
}

void Console::assertNoString (juce::var value)
{
    // The string is shared, not copied: this allocates nothing, on any thread.
    if (value.isString())
        reportSoftErrorWithText (ScriptSoftError::Id::assertionText, value.toString());
}

} // namespace quor::ScriptingApi
