#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{
class Processor;
}

namespace quor::ScriptingObjects
{

/** A reference to a module of the tree for the kinds whose own script object is not built
    yet ("Modulator", "MidiProcessor", "ChildSynth", "TableProcessor", "RoutingMatrix", ...):
    it carries the type name and the weakly held module, and registers no methods.

    Threads: created and read on the thread of the calling script.
*/
class ScriptModuleReference : public ConstScriptingObject
{
public:
    ScriptModuleReference (ProcessorWithScriptingContent* owner, const juce::Identifier& typeName, Processor* target);
    ~ScriptModuleReference() override;

    juce::Identifier getObjectName() const override { return typeName; }

    bool targetWasDeleted() const override { return module.get() == nullptr; }
    bool targetExists() const override { return module.get() != nullptr; }

    Processor* getModule() const { return module.get(); }

private:
    const juce::Identifier typeName;
    juce::WeakReference<Processor> module;
};

} // namespace quor::ScriptingObjects
