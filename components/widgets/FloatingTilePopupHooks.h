#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor
{

/** How widgets open a floating-tile popup described by layout JSON (a toggle button's or a
    scripted panel's popup data). The floating-tile area fills these in at start-up; while
    they are empty no popup is shown. Message thread only.

    - show: makes a tile for the anchor's main controller from the data, sized to the
      area's width and height, shows it in the root tile's popup anchored at the area's
      position relative to the anchor, and returns the shown popup (or null);
    - close: closes the popup shown for the anchor (the root tile shows no component);
    - isInsidePopup: whether the component lies inside a floating-tile popup (a widget
      inside one never opens another).
*/
struct FloatingTilePopupHooks
{
    std::function<juce::Component* (juce::Component& anchor, const juce::var& data, juce::Rectangle<int> area)> show;
    std::function<void (juce::Component& anchor, juce::Point<int> position)> close;
    std::function<bool (juce::Component& c)> isInsidePopup;

    static FloatingTilePopupHooks& get()
    {
        static FloatingTilePopupHooks hooks;
        return hooks;
    }

    /** Opens a popup for the anchor, or closes the one it has open (a second click closes).
        Nothing when the data is not an object or the anchor sits inside a popup. */
    static void toggle (juce::Component& anchor, const juce::var& data, juce::Rectangle<int> area,
                        juce::Component::SafePointer<juce::Component>& currentPopup)
    {
        auto& h = get();

        if (! data.isObject() || (h.isInsidePopup && h.isInsidePopup (anchor)))
            return;

        if (currentPopup != nullptr)
        {
            if (h.close)
                h.close (anchor, area.getPosition());

            currentPopup = nullptr;
            return;
        }

        if (h.show)
            currentPopup = h.show (anchor, data, area);
    }
};

} // namespace quor
