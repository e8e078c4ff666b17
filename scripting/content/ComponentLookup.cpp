/*
 * Turns the loose values a script passes into identifiers and components. Both list functions walk
 * their input through callForEachInVar, so a single value and an array take the same path. The
 * component list looks the content up once and hands each element to getComponentFromVar.
 */
#include "scripting/content/ComponentLookup.h"

#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{

juce::var stringArrayToVar (const juce::StringArray& strings)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated (strings.size());

    for (const auto& s : strings)
        list.add (s);

    return list;
}

juce::Array<juce::Identifier> getIdListFromVar (const juce::var& value)
{
    juce::Array<juce::Identifier> ids;

    callForEachInVar (value, [&ids] (const juce::var& element)
    {
        // A void element gives an empty text, and juce::Identifier must not be built from one.
        if (const auto text = element.toString(); text.isNotEmpty())
            ids.add (juce::Identifier (text));

        return true;
    });

    return ids;
}

ScriptComponent* getComponentFromVar (ScriptingApi::Content* content, const juce::var& value)
{
    if (value.isString())
    {
        const auto name = value.toString();
        return content != nullptr && name.isNotEmpty() ? content->getComponentWithName (juce::Identifier (name)) : nullptr;
    }

    return dynamic_cast<ScriptComponent*> (value.getObject());
}

juce::Array<ScriptComponent*> getComponentListFromVar (ProcessorWithScriptingContent* processor, const juce::var& value)
{
    juce::Array<ScriptComponent*> found;
    // Without a processor the content stays null: names then resolve to nothing, while elements
    // that already are components are still found.
    auto* content = processor != nullptr ? processor->getScriptingContent() : nullptr;

    callForEachInVar (value, [&] (const juce::var& element)
    {
        if (auto* sc = getComponentFromVar (content, element))
            found.add (sc);

        return true;
    });

    return found;
}

void callForEachInVar (const juce::var& value, const std::function<bool (const juce::var&)>& f)
{
    if (auto* list = value.getArray())
    {
        // Only one level is unpacked: for [a, [b, c]] f is called twice, the second time with the
        // whole inner array.
        for (const auto& element : *list)
            if (! f (element))
                return;

        return;
    }

    f (value);
}

} // namespace quor
