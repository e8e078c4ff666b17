#pragma once

#include "components/script_display/ScriptCreatedComponentWrapper.h"
#include "scripting/display/MouseListenerRegistration.h"

namespace quor
{

/** Turns the mouse events of a widget (and its nested children) into calls of one script
    listener of the component (see MouseListenerRegistration), filtered by the callback level:

    | event        | level                                   | delivery            |
    |--------------|-----------------------------------------|---------------------|
    | move         | 5                                       | kind 0, code 0      |
    | enter / exit | 3 or more                               | kind 0, code 1 / 2  |
    | down         | exactly 1, modifiers = popup modifiers  | the context menu    |
    | down         | otherwise 2 or more                     | kind 2              |
    | drag         | 4 or more, moved at least 4 px (rounded) | kind 1             |
    | up           | 2 or more                               | kind 4              |
    | double click | 2 or more                               | kind 3              |

    Each kind refills one reused event object; the listener gets a copy of it, so a listener
    that keeps the object (a broadcaster sending later on the scripting thread) never sees it
    refilled by the next event. With a delay, events and the menu arrive that many
    milliseconds later, and not at all when the callback is gone by then.

    Extra event properties come from the event's component or its nearest parent that is a
    ComponentWithAdditionalMouseProperties.

    Thread contract: message thread only; the listener is called under the script lock,
    after a try of the script thread pool's render lock (read side): while a script
    look-and-feel is destroyed on another thread (the write side), the event is dropped.
*/
class ScriptCreatedComponentWrapper::AdditionalMouseCallback : public juce::MouseListener
{
public:
    static constexpr int minDragDistance = 4;

    AdditionalMouseCallback (juce::Component& widget, ScriptComponent* component, const MouseListenerRegistration& registration);
    ~AdditionalMouseCallback() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** The menu texts after the markers for disabled items and "{DYNAMIC}" were applied, and
        the indexes of the ticked regular items. */
    juce::StringArray createMenuItems (juce::Array<int>& ticked) const;

    /** What a chosen menu item (result r > 0) sends: the item index r - 1. */
    void deliverMenuChoice (int menuResult);

    /** The text that stands for "{DYNAMIC}" without an item-text function (reported once). */
    bool reportedMissingTextFunction() const noexcept { return missingTextReported; }

    /** Events dropped because a script look-and-feel was being destroyed meanwhile. */
    int getNumDroppedEvents() const noexcept { return numDroppedEvents; }

private:
    static ReadWriteSpinLock* getRenderLock (ProcessorWithScriptingContent* holder);

    /** Delivers the event (after the registration's delay) when its level lets it through,
        by the rule the interface's own mouse callbacks follow (MouseCallbackComponent::levelSends). */
    void send (const juce::MouseEvent& e, int kind, int code);
    void deliver (const juce::MouseEvent& e, int kind, int code, int itemIndex);
    void showContextMenu (const juce::MouseEvent& e);

    juce::Component::SafePointer<juce::Component> widget;
    juce::WeakReference<ScriptComponent> component;
    MouseListenerRegistration registration;
    juce::var eventObjects[10];
    mutable bool missingTextReported = false;
    int numDroppedEvents = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AdditionalMouseCallback)
    JUCE_DECLARE_NON_COPYABLE (AdditionalMouseCallback)
};

} // namespace quor
