#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The built-in "Object" class object: "dump" (does nothing) and "clone" (a deep copy
    of the this-value). Its methods are found for every object value. */
class ObjectClass : public juce::DynamicObject
{
public:
    ObjectClass();

    static juce::Identifier getClassName();
};

/** The built-in "JSON" class object with "stringify"; the root's "trace" is the same
    function. */
class JSONClass : public juce::DynamicObject
{
public:
    JSONClass();

    /** The JSON text of argument 0, on several lines, with at most 15 decimal places. */
    static juce::var stringify (const juce::var::NativeFunctionArgs& args);
};

} // namespace quor
