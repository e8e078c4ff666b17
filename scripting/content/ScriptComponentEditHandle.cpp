#include "scripting/content/ScriptComponentEditHandle.h"
#include "scripting/content/ScriptComponent.h"
#include "core/processors/Processor.h"

namespace quor
{

ScriptComponentEditHandle::ScriptComponentEditHandle (ScriptComponent& c) : component (&c)
{
}

ScriptComponent* ScriptComponentEditHandle::getComponent() const
{
    return component.get();
}

EditableScriptComponent* ScriptComponentEditHandle::getParentScriptComponent() const
{
    if (auto* c = component.get())
        if (auto* parent = c->getParentScriptComponent())
            return parent->getEditHandle();

    return nullptr;
}

Processor* ScriptComponentEditHandle::getOwningProcessor() const
{
    auto* c = component.get();
    return c != nullptr ? dynamic_cast<Processor*> (c->getOwnerProcessor()) : nullptr;
}

juce::var ScriptComponentEditHandle::getScriptProperty (const juce::Identifier& id) const
{
    auto* c = component.get();
    return c != nullptr ? c->getPropertyValue (id) : juce::var();
}

void ScriptComponentEditHandle::setScriptProperty (const juce::Identifier& id, const juce::var& value)
{
    // The component's setter with its side effects (links, parent, visibility) and the
    // tree's notification, which the interface display follows.
    if (auto* c = component.get(); c != nullptr && c->getIndexForId (id) >= 0)
        c->handlePropertyChange (id, value, juce::sendNotification);
}

} // namespace quor
