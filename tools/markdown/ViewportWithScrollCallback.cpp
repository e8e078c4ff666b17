/*
 * Stores each new visible area, then passes it to the listeners in list order.
 */
#include "ViewportWithScrollCallback.h"

namespace quor
{

void ViewportWithScrollCallback::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    lastVisibleArea = newVisibleArea;

    for (int i = 0; i < listeners.size();)
    {
        if (auto* l = listeners.getReference (i).get())
        {
            l->scrolled (newVisibleArea);
            ++i;
        }
        else
        {
            // The next listener moves into slot i, so i stays.
            listeners.remove (i);
        }
    }
}

} // namespace quor
