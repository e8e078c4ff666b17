#include "scripting/api_objects/ScriptingApiConsole.h"

#include "scripting/api_objects/ApiMethodWrapper.h"

#include <cmath>

namespace quor::ScriptingApi
{

using api_wrapper::add;
using api_wrapper::addFallback;
using api_wrapper::Fallback;

namespace
{
juce::String typeName (const juce::var& v)
{
    if (v.isUndefined()) return "undefined";
    if (v.isVoid()) return "void";
    if (v.isBool()) return "bool";
    if (v.isInt() || v.isInt64()) return "int";
    if (v.isDouble()) return "double";
    if (v.isString()) return "String";
    if (v.isArray()) return "Array";
    if (v.isMethod()) return "function";
    if (v.isObject()) return "Object";
    return "unknown";
}
} // namespace

Console::Console (ProcessorWithScriptingContent* owner)
    : ApiClass (0),
      ScriptingObject (owner)
{
    using C = Console;
    add<&C::print> (*this, "print");
    add<&C::startBenchmark> (*this, "startBenchmark");
    addFallback (*this, "stopBenchmark", 0, Fallback::undefinedValue); // documented: does nothing
    api_wrapper::addUnavailable (*this, "stop", 1, "needs the script debugger");
    api_wrapper::addUnavailable (*this, "clear", 0, "needs a console view");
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

void Console::print (juce::var) {}

void Console::startBenchmark()
{
    benchmarkStart = juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void Console::assertTrue (juce::var condition)
{
    if (! (bool) condition)
        throw juce::String ("Assertion failure: condition is false");
}

void Console::assertEqual (juce::var v1, juce::var v2)
{
    if (v1 != v2)
        throw juce::String ("Assertion failure: values are unequal");
}

void Console::assertIsDefined (juce::var value)
{
    if (value.isUndefined() || value.isVoid())
        throw juce::String ("Assertion failure: value is undefined");
}

void Console::assertIsObjectOrArray (juce::var value)
{
    if (! value.isObject() && ! value.isArray())
        throw juce::String ("Assertion failure: value is not object or array. Type: ") + typeName (value);
}

void Console::assertLegalNumber (juce::var value)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
        throw juce::String ("Assertion failure: value is not a number. Type: ") + typeName (value) + " Value: " + value.toString();

    const float f = (float) (double) value;

    if (! std::isfinite (f) || (f != 0.0f && std::fpclassify (f) == FP_SUBNORMAL))
        throw juce::String ("Assertion failure: value is not a legal number. Value: ") + value.toString();
}

void Console::assertNoString (juce::var value)
{
    if (value.isString())
        throw juce::String ("Assertion failure: ") + value.toString();
}

} // namespace quor::ScriptingApi
