#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor
{

/** One script listener of a component's mouse events (a broadcaster that listens to the
    component). The component keeps the registrations; the display turns each into one
    callback on the component's widget at its next rebuild.

    Callback levels: 0 "No Callbacks", 1 "Context Menu", 2 "Clicks Only", 3 "Clicks & Hover",
    4 "Clicks, Hover & Dragging", 5 "All Callbacks".

    Threads: registrations are made on the scripting thread and copied by the display on the
    message thread; the listener is called on the message thread under the script lock.
*/
struct MouseListenerRegistration
{
    /** What receives the events (a script broadcaster implements it). */
    struct Listener
    {
        virtual ~Listener() = default;

        /** The script component (a script object, void when gone) and either the event
            object (a copy the listener may keep) or, at the context-menu level, the chosen
            item index. */
        virtual void mouseCallbackReceived (const juce::var& component, const juce::var& eventOrItemIndex) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    enum Level { noCallbacks = 0, contextMenu, clicksOnly, clicksAndHover, clicksHoverAndDragging, allCallbacks };

    juce::WeakReference<Listener> listener;
    int level = noCallbacks;

    /** Item index to a value: true ticks the item, false disables it, the text replaces "{DYNAMIC}". */
    std::function<juce::var (int)> tickFunction, enabledFunction, itemTextFunction;

    /** The menu's item texts. */
    std::function<juce::StringArray()> itemListFunction;

    /** The raw juce::ModifierKeys flags of a mouse-down that opens the menu. */
    int popupModifiers = juce::ModifierKeys::rightButtonModifier;

    /** Milliseconds every event and the menu are postponed by; 0 delivers at once. */
    int delayMs = 0;
};

} // namespace quor
