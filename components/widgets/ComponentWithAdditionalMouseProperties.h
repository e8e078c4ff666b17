#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** A widget that adds its own properties to the mouse-event objects scripts receive (for
    example the row and column under the mouse). The script display asks the component the
    event happened on, or else its nearest parent of this kind. Message thread. */
class ComponentWithAdditionalMouseProperties
{
public:
    virtual ~ComponentWithAdditionalMouseProperties() = default;

    /** Adds properties to the event object (a juce::DynamicObject). */
    virtual void attachAdditionalMouseProperties (const juce::MouseEvent& e, juce::var& object) = 0;

    /** The component itself when it is one, else its nearest parent that is, or null. */
    static ComponentWithAdditionalMouseProperties* find (juce::Component* c)
    {
        for (; c != nullptr; c = c->getParentComponent())
            if (auto* p = dynamic_cast<ComponentWithAdditionalMouseProperties*> (c))
                return p;

        return nullptr;
    }
};

} // namespace quor
