#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The built-in "String" class object: the native methods that scripts call on text
    values ("substring", "split", "hash", "encrypt", ...). Positions and lengths count
    characters, not bytes; no method raises an error (bad input gives the documented
    fallback value).

    Threads: stateless; methods run on the thread that runs the script.
*/
class StringClass : public juce::DynamicObject
{
public:
    StringClass();

    static juce::Identifier getClassName();
};

/** The built-in "Integer" class object with "parseInt" and "parseFloat"; the root object
    offers the same two functions globally. */
class IntegerClass : public juce::DynamicObject
{
public:
    IntegerClass();

    /** The shared native functions, also registered on the root object. */
    static juce::var parseInt (const juce::var::NativeFunctionArgs& args);
    static juce::var parseFloat (const juce::var::NativeFunctionArgs& args);
};

} // namespace quor
