/*
 * Names the reference once, at construction: the module's id or, when no module is given, "Invalid
 * " plus the type, such as "Invalid Modulator".
 */
#include "scripting/api_objects/ScriptModuleReference.h"

#include "core/processors/Processor.h"

namespace quor::ScriptingObjects
{

ScriptModuleReference::ScriptModuleReference (ProcessorWithScriptingContent* owner, const juce::Identifier& type, Processor* target)
    : ConstScriptingObject (owner, 0),
      typeName (type),
      module (target)
{
    setInstanceName (target != nullptr ? target->getId() : "Invalid " + type.toString());
}

ScriptModuleReference::~ScriptModuleReference() = default;

} // namespace quor::ScriptingObjects
