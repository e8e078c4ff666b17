#pragma once

#include "scripting/processors/EditableScriptComponent.h"

namespace quor
{

class ScriptComponent;

/** The interface designer's view of one script component: what the edit notifier's
    selection holds. Each component has one handle (ScriptComponent::getEditHandle), so the
    selection compares components by their handles; the handle holds its component weakly
    and answers with nothing once the component is gone.

    Message thread only, as the notifier. */
class ScriptComponentEditHandle : public EditableScriptComponent
{
public:
    explicit ScriptComponentEditHandle (ScriptComponent& c);

    /** Null once the component is gone. */
    ScriptComponent* getComponent() const;

    EditableScriptComponent* getParentScriptComponent() const override;
    Processor* getOwningProcessor() const override;
    juce::var getScriptProperty (const juce::Identifier& id) const override;
    void setScriptProperty (const juce::Identifier& id, const juce::var& value) override;

private:
    juce::WeakReference<ScriptComponent> component;
};

} // namespace quor
