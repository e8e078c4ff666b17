#pragma once

#include "node_network/properties/NodeProperty.h"

#include <atomic>
#include <functional>

namespace nodeflow
{

/** The "Mode" node property of a node whose behaviour a mode text selects, turned into a
    mode index: the position of the text in the node's mode list.

    A text outside the list gives the node's rule for unknown texts: a fixed index (-1 for
    "no mode", or a fallback mode) or, with keepOnUnknown, the previous index.

    Thread contract: the property is bound and changed on the thread that edits the network;
    the index is an atomic that the audio thread (and any parameter thread) reads. A node
    that must not switch in the middle of its processing passes an onChange function and
    takes the new index on its own thread (see the smoothers and the timer).
*/
class ModeIndexProperty
{
public:
    static constexpr int keepOnUnknown = -2;

    /** modes must outlive the property (the nodes pass their static lists). */
    ModeIndexProperty (const juce::String& defaultMode, const juce::StringArray& modes, int initialIndex, int unknownIndex)
        : property ("Mode", defaultMode), modeNames (modes), index (initialIndex), unknown (unknownIndex)
    {
    }

    /** Binds the property to the node; its stored text is applied at once. onChange (when
        given) hears every new index, also the first. */
    void initialise (NodeBase* node, std::function<void (int)> onChange = {})
    {
        changeFunction = std::move (onChange);
        property.setAdditionalCallback ([this] (juce::Identifier, juce::var v) { apply (v.toString()); });
        property.initialise (node);
    }

    int get() const noexcept { return index.load (std::memory_order_relaxed); }

    /** The index of a text by the node's rule (the current one when the rule keeps it). */
    int getIndexFor (const juce::String& text) const
    {
        const auto i = modeNames.indexOf (text);

        if (i >= 0)
            return i;

        return unknown == keepOnUnknown ? get() : unknown;
    }

    NodePropertyT<juce::String>& getProperty() noexcept { return property; }
    const juce::StringArray& getModeNames() const noexcept { return modeNames; }

private:
    void apply (const juce::String& text)
    {
        const auto i = getIndexFor (text);
        index.store (i, std::memory_order_relaxed);

        if (changeFunction)
            changeFunction (i);
    }

    NodePropertyT<juce::String> property;
    const juce::StringArray& modeNames;
    std::atomic<int> index;
    const int unknown;
    std::function<void (int)> changeFunction;
};

} // namespace nodeflow
