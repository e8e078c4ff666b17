#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Base of components that take part in copy and paste (the table editor copies its curve).

    The application installs one process-wide lookup that finds the copy-and-paste handler for
    a component (its menu bar or key commands); without one, components still offer
    copyAction and pasteAction to their own callers, they just never become "current". A
    target that claims the focus is marked selected and draws an outline in
    drawSelectionOutline (its paintOverChildren calls it).

    Thread contract: the message thread only (the lookup is a plain static).
*/
class CopyPasteTarget
{
public:
    /** What the application's copy-and-paste handler is told: which target its copy and
        paste commands go to now. It deselects the previous one. */
    struct Handler
    {
        virtual ~Handler() = default;
        virtual void setCopyPasteTarget (CopyPasteTarget* newTarget) = 0;
    };

    using HandlerLookup = std::function<Handler* (juce::Component&)>;

    /** Installs (or with an empty function removes) the process-wide handler lookup. */
    static void setHandlerLookup (HandlerLookup lookup);

    /** The handler for the component, or null when no lookup is installed or it finds none. */
    static Handler* findHandler (juce::Component& c);

    virtual ~CopyPasteTarget();

    /** The kind of data copied, as shown in menus ("Table Data"). */
    virtual juce::String getObjectTypeName() = 0;

    /** Puts the target's data on the system clipboard. */
    virtual void copyAction() = 0;

    /** Replaces the target's data by the clipboard's; a text that is not this kind of data
        changes nothing and gives a failed result that says why. */
    virtual juce::Result pasteAction() = 0;

    /** Makes this the handler's current target and marks it selected (with a repaint);
        nothing without a handler. */
    void claimCopyPasteFocus();

    /** Clears the selection mark (the handler calls it on the previous target). */
    void deselect();

    bool isSelected() const noexcept { return selected; }

    /** While selected: a one-unit outline round the component in 0x4c90ffb1. */
    void drawSelectionOutline (juce::Graphics& g);

    static constexpr juce::uint32 selectionColour = 0x4c90ffb1;

private:
    juce::Component* asComponent() { return dynamic_cast<juce::Component*> (this); }

    bool selected = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CopyPasteTarget)
};

} // namespace quor
