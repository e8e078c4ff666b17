/*
 * Defines the out-of-line members of the script's plain object: its cloning and the maker for JSON
 * readers, both of which give ScriptObjects.
 */
#include "scripting_base/engine/ScriptObject.h"

#include "tools/text/JsonTextReader.h"

namespace quor
{

ScriptObject::~ScriptObject() = default;

const parser_text::JsonObjectMaker& ScriptObject::jsonObjects() noexcept
{
    struct ScriptObjects final : public parser_text::JsonObjectMaker
    {
        juce::DynamicObject* makeObject() const override { return new ScriptObject(); }
    };

    static const ScriptObjects maker;
    return maker;
}

juce::DynamicObject::Ptr ScriptObject::clone()
{
    Ptr copy (new ScriptObject (*this));
    // Until this call the copy still shares nested objects with its source.
    copy->cloneAllProperties();
    return copy.get();
}

} // namespace quor
