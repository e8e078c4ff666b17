#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** A viewport that tells its listeners every new visible area. Listeners are held weakly:
    one that has been deleted is dropped from the list at the next notification.
    Message thread only.
*/
class ViewportWithScrollCallback : public juce::Viewport
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void scrolled (juce::Rectangle<int> visibleArea) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    void addScrollListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeScrollListener (Listener* l) { listeners.removeAllInstancesOf (l); }

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    juce::Rectangle<int> getLastVisibleArea() const noexcept { return lastVisibleArea; }
    int getNumListeners() const noexcept { return listeners.size(); }

private:
    juce::Rectangle<int> lastVisibleArea;
    juce::Array<juce::WeakReference<Listener>> listeners;
};

} // namespace quor
