#pragma once

#include "tools/events/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor
{

/** A component that knows the size it wants, and a container that lays out such children
    from their sizes: stacked top to bottom (direction 1) or left to right (direction 2), with
    a gap after each child that took space and inner margins. Mixed into a juce::Component
    subclass (the layout functions act on that component). Message thread only.
*/
class ComponentWithPreferredSize
{
public:
    /** Makes the body of a value: each creator takes the parent component and the value and
        returns a new body (owned by the caller) or null when it does not handle the value. */
    struct BodyFactory
    {
        using Creator = std::function<ComponentWithPreferredSize* (juce::Component* parent, const juce::var& value)>;

        void registerFunction (Creator f) { creators.push_back (std::move (f)); }

        /** The first body a creator makes, in registration order; null when none does. */
        ComponentWithPreferredSize* create (juce::Component* parent, const juce::var& value) const;

        std::vector<Creator> creators;

        /** The interface updater the made bodies tick on (null: they do not tick). */
        PooledUIUpdater* updater = nullptr;
    };

    virtual ~ComponentWithPreferredSize() = default;
    virtual int getPreferredHeight() const = 0;
    virtual int getPreferredWidth() const = 0;

    /** Sizes the child to its preferred size, appends it to the laid-out children, makes it
        visible and adds it as a child component (the caller keeps owning it). */
    void addChildWithPreferredSize (ComponentWithPreferredSize* child);

    /** Visible children's preferred heights, a spacing after each non-zero one that is not
        the last child; with the vertical margins when above 0, else 0. */
    int getPreferredHeightOfChildren() const;

    /** The widest visible child's preferred width plus the horizontal margins. */
    int getPreferredWidthOfChildren() const;

    /** Lays the visible children out in the component's area inside the margins. */
    void resizeChildren();

    /** Sets the component's size to the preferred one (position kept); when the size is
        already that, lays it out again (resized) instead. */
    void resetSize();

    /** resetSize on the outermost ComponentWithPreferredSize among the component's parents
        (others passed over), or on the component itself when none is one. */
    static void resizeRecursive (juce::Component* c);

    /** The juce::Component this is mixed into (null when it is none). */
    juce::Component* asComponent() { return dynamic_cast<juce::Component*> (this); }
    const juce::Component* asComponent() const { return dynamic_cast<const juce::Component*> (this); }

    juce::Array<ComponentWithPreferredSize*> childItems;
    int layoutDirection = 0;
    bool stretchChildren = true;
    int spacing = 0;
    int marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;

private:
    static bool isVisibleChild (const ComponentWithPreferredSize* c);
};

} // namespace quor
