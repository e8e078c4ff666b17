/*
 * Works out how much of a component is on view by intersecting its bounds with those of its
 * ancestors and the screen, then clamps a popup into that rectangle.
 */
#include "components/look_and_feel/PopupPlacement.h"

namespace quor
{

juce::Rectangle<int> getVisibleAreaOf (const juce::Component& c)
{
    auto area = c.getLocalBounds();
    const juce::Component* top = &c;

    for (auto* p = c.getParentComponent(); p != nullptr && ! area.isEmpty(); p = p->getParentComponent())
    {
        area = area.getIntersection (c.getLocalArea (p, p->getLocalBounds()));
        top = p;
    }

    if (top->isOnDesktop() && ! area.isEmpty())
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (top->getScreenBounds()))
            area = area.getIntersection (c.getLocalArea (nullptr, display->userArea));

    return area;
}

juce::Rectangle<int> placeInsideArea (juce::Rectangle<int> popupBounds, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return popupBounds;

    // The inner jmin pulls the far edge in and the outer jmax has the last word: in an area from 0
    // to 100, a popup 30 wide at 90 moves to 70, and one 120 wide goes to 0, not -20.
    const auto x = juce::jmax (area.getX(), juce::jmin (popupBounds.getX(), area.getRight() - popupBounds.getWidth()));
    const auto y = juce::jmax (area.getY(), juce::jmin (popupBounds.getY(), area.getBottom() - popupBounds.getHeight()));
    return popupBounds.withPosition (x, y);
}

juce::Rectangle<int> placeInsideVisibleArea (juce::Rectangle<int> popupBounds, const juce::Component& parent)
{
    return placeInsideArea (popupBounds, getVisibleAreaOf (parent));
}

} // namespace quor
