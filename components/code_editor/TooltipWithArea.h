#pragma once

#include "components/code_editor/EditorClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mcl
{

/** Tooltips that belong to areas of a component rather than to the whole component: the
    component (the client) answers tooltipAt for a point, and TooltipWithArea shows the text
    next to the anchor the client gives, until the mouse leaves that area.

    The owner (each text editor owns one as `tooltips`) names the component to watch and its
    client. Every 50 ms the mouse is looked at: when it rested over the component for
    `delayMilliseconds`, the client is asked; a non-empty text shows a popup in the watched
    component's top-level component at the anchor (client coordinates); an answer with another
    id (or none, or the mouse leaving) hides it. A click on the popup calls the data's callback.

    Message thread only.
*/
class TooltipWithArea
{
public:
    struct Data
    {
        juce::String id;             ///< where the tooltip comes from; empty: no tooltip
        juce::Point<float> anchor;   ///< top left of the popup, in the client's coordinates
        juce::String text;
        std::function<void()> callback;

        bool isEmpty() const noexcept { return id.isEmpty() || text.isEmpty(); }
    };

    /** Answers which tooltip belongs to a point. Held weakly. */
    struct Client
    {
        virtual ~Client() = default;
        virtual Data tooltipAt (juce::Point<float> position) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Client)
    };

    TooltipWithArea (juce::Component& watchedComponent, Client& client);
    ~TooltipWithArea();

    /** Fades a shown popup out (300 ms, when it is on screen), removes and deletes it. */
    void hide();

    /** Asks the client about position (client coordinates) and shows or hides at once. */
    void showFor (juce::Point<float> position);

    bool isShowing() const noexcept { return popup != nullptr; }
    const Data& getCurrent() const noexcept { return current; }
    juce::Component* getPopup() const noexcept { return popup.get(); }

    void setClock (ManualClock* clock) { timer.setClock (clock); }

    int delayMilliseconds = 500;

private:
    struct Popup;

    void poll();

    juce::Component::SafePointer<juce::Component> watched;
    juce::WeakReference<Client> client;
    std::unique_ptr<juce::Component> popup;
    juce::Component::SafePointer<juce::Component> popupParent;
    Data current;
    std::unique_ptr<juce::DropShadower> shadower; ///< one per popup (a shadower cannot be left without an owner)
    EditorTimer timer;
    juce::Point<float> lastMousePosition;
    int restingMilliseconds = 0;

    JUCE_DECLARE_NON_COPYABLE (TooltipWithArea)
};

} // namespace mcl
