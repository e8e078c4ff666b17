#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

class Processor;

/** What the edit notifier needs of a script component: its parent component, the processor
    whose content holds it, and property access with change notification.

    Stand-in for the interface model's script component until it lands: the component type
    derives from it (or is adapted to it) at merge time.
*/
class EditableScriptComponent : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EditableScriptComponent>;

    ~EditableScriptComponent() override { masterReference.clear(); }

    virtual EditableScriptComponent* getParentScriptComponent() const = 0;
    virtual Processor* getOwningProcessor() const = 0;
    virtual juce::var getScriptProperty (const juce::Identifier& id) const = 0;

    /** Sets the property and sends the model's change notification. */
    virtual void setScriptProperty (const juce::Identifier& id, const juce::var& value) = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditableScriptComponent)
};

} // namespace quor
