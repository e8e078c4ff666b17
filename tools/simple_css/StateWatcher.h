#pragma once

#include "tools/blur/ShadowCache.h"
#include "tools/simple_css/BoxPaintPlan.h"
#include "tools/simple_css/StyleSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor::simple_css
{

class Animator;
class CSSRootComponent;

/** Remembers the last pseudo-class state of every styled element (a component and an element
    index, -1 for the component itself), starts the transitions a state change implies in the
    root's animator, and keeps each element's shadow caches so that blurred shadows are only
    recomputed when they change. Entries of deleted components are pruned on lookup.
    Message thread only: reports come from painting, the animator's timer runs there too. */
class StateWatcher
{
public:
    /** A watcher without an animator records states but starts no transitions. */
    StateWatcher() = default;
    explicit StateWatcher (Animator& a, CSSRootComponent* r = nullptr) : root (r), animator (&a) {}

    struct Item
    {
        juce::WeakReference<juce::Component> component;
        int elementIndex = -1;
        int state = 0;
        blur::ShadowCache boxShadow, insetShadow, textShadow;
        std::array<std::optional<BoxPaintPlan>, 3> paintPlans; ///< per pseudo-element (none, before, after)

        void drawBoxShadows (juce::Graphics& g, const juce::Path& shape, const ShadowData::ParameterList& shadows, bool inset,
                             bool opaqueFillFollows = false);
        void drawTextShadows (juce::Graphics& g, juce::Rectangle<float> area, juce::Justification j, const juce::String& text,
                              const ShadowData::ParameterList& shadows);
    };

    struct ChangeResult
    {
        bool changed = false;
        int oldState = 0;
    };

    /** Widgets registered here get their styling set up (setupComponent) at their first report
        and at every report that changes their state; deleted ones are pruned. */
    void registerComponentToUpdate (juce::Component* c);

    void setPseudoState (juce::Component* c, StyleSheet::Ptr sheet, int stateFlags) { updateState (c, -1, sheet, stateFlags); }

    void updateState (juce::Component* c, int elementIndex, StyleSheet::Ptr sheet, int stateFlags);
    ChangeResult changeState (juce::Component* c, int elementIndex, int stateFlags);

    /** Draws the shadows for a known element (or the default item when c is null); nothing for
        an unknown one. opaqueFillFollows: the caller fills the shape opaquely next, so what the
        fill covers need not be drawn. */
    void drawShadow (juce::Graphics& g, const juce::Path& shape, juce::Component* c, int elementIndex,
                     const ShadowData::ParameterList& shadows, bool inset, bool opaqueFillFollows = false);

    /** The element's item, the default item for a null component, or null when it was never reported. */
    Item* findItem (juce::Component* c, int elementIndex);

    /** The last state reported for the component itself, 0 when none. */
    int getPseudoState (juce::Component* c) const;

    int getNumItems() const { return (int) items.size(); }
    int getNumRegistered() const { return (int) componentsToUpdate.size(); }

private:
    struct RegisteredComponent
    {
        juce::WeakReference<juce::Component> component;
        int elementIndex = -1;
        bool initialised = false;
    };

    void prune();
    void startTransition (StyleSheet& sheet, const Property& p, PseudoElementType element, int oldState, int newState);

    CSSRootComponent* root = nullptr;
    Animator* animator = nullptr;
    std::vector<std::unique_ptr<Item>> items;
    std::vector<RegisteredComponent> componentsToUpdate;
    Item defaultItem;
};

} // namespace quor::simple_css
