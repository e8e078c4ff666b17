#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The part of the component's local bounds that can be seen: cut by every enclosing
    component (a viewport shows only its view of a large canvas) and, for a component on the
    desktop, by the screen's work area; in the component's coordinates. Empty when nothing of
    it is on view. */
juce::Rectangle<int> getVisibleAreaOf (const juce::Component& c);

/** The popup's bounds moved as little as possible so that they lie inside the area (both in
    the same coordinates); a popup wider or taller than the area keeps its left or top edge at
    the area's. Unchanged for an empty area. */
juce::Rectangle<int> placeInsideArea (juce::Rectangle<int> popupBounds, juce::Rectangle<int> area);

/** The popup's bounds (in the parent's coordinates) placed inside the parent's visible area
    (placeInsideArea). Unchanged when nothing of the parent is on view. */
juce::Rectangle<int> placeInsideVisibleArea (juce::Rectangle<int> popupBounds, const juce::Component& parent);

} // namespace quor
