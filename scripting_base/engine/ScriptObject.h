#pragma once

#include <juce_core/juce_core.h>
#include "scripting_base/builtins/ExactType.h"
#include "tools/containers/NameIndexedObject.h"

namespace quor
{

namespace parser_text
{
struct JsonObjectMaker;
}

/** The plain object a script makes ({} literals, objects read from JSON text, and their
    clones): a NameIndexedObject, so that one used as a map keeps an index of its names
    once it holds many (see there), with the names in the order they were first set.

    Threads: as juce::DynamicObject; a write must not meet another thread's access.
*/
class ScriptObject final : public NameIndexedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptObject>;

    ScriptObject() = default;
    ScriptObject (const ScriptObject&) = default;
    ~ScriptObject() override; // out of line: the class's type description is made once (isExactType)

    /** A copy with its values cloned, as juce::DynamicObject::clone, that is a ScriptObject too. */
    juce::DynamicObject::Ptr clone() override;

    using NameIndexedObject::findProperty;

    /** The object's index when it has one to use: a ScriptObject or a plain indexed object
        (the variables all scripts share) past the threshold; else nullptr. */
    static NameIndexedObject* findIndexed (juce::DynamicObject& o) noexcept
    {
        if (o.getProperties().size() <= indexThreshold)
            return nullptr;

        if (isExactType<ScriptObject> (&o) || isExactType<NameIndexedObject> (&o))
            return static_cast<NameIndexedObject*> (&o);

        return nullptr;
    }

    /** The stored value of the name in any object, or nullptr: through the index of an
        object that has one, else by a scan of the names. */
    static juce::var* findProperty (juce::DynamicObject& o, const juce::Identifier& name) noexcept
    {
        if (auto* indexed = findIndexed (o))
            return indexed->findProperty (name);

        return o.getProperties().getVarPointer (name);
    }

    /** Whether the object is a plain object of a script (a juce::DynamicObject as JSON
        text gives, a ScriptObject or a plain indexed object), not a class derived for some
        other purpose. */
    static bool isPlainObject (const juce::ReferenceCountedObject* o) noexcept
    {
        return isExactType<juce::DynamicObject> (o) || isExactType<ScriptObject> (o) || isExactType<NameIndexedObject> (o);
    }

    /** What every reader of JSON text for scripts makes its objects with, so that an object
        read from text is the object a {} literal makes (indexed once it holds many names). */
    static const parser_text::JsonObjectMaker& jsonObjects() noexcept;

private:
    ScriptObject& operator= (const ScriptObject&) = delete;
};

} // namespace quor
