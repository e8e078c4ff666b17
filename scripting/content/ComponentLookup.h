#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quor
{

class ProcessorWithScriptingContent;
class ScriptComponent;

namespace ScriptingApi
{
class Content;
}

/** How script objects read the loose values that name components and properties: one id or
    one component, or an array of them. Lookups never keep what resolves to nothing, and keep
    the given order.

    Threads: the thread that runs the script (the content's component list is read there). */

/** A script array of the strings, in order. */
juce::var stringArrayToVar (const juce::StringArray& strings);

/** Each element's text of an array (or the value's own text) as an identifier, in order; an
    empty text gives no identifier. */
juce::Array<juce::Identifier> getIdListFromVar (const juce::var& value);

/** A text names a component of the content; an object is taken when it is a script component;
    anything else (numbers, arrays, other objects) gives none. */
ScriptComponent* getComponentFromVar (ScriptingApi::Content* content, const juce::var& value);

/** The components an array (each element) or a single value names in the processor's
    content, resolved with getComponentFromVar; misses dropped. */
juce::Array<ScriptComponent*> getComponentListFromVar (ProcessorWithScriptingContent* processor, const juce::var& value);

/** Calls f with each element of an array in order, stopping at the first false, or once with
    a value that is not an array. */
void callForEachInVar (const juce::var& value, const std::function<bool (const juce::var&)>& f);

} // namespace quor
