#include "PropertyChangeRelay.h"

#include <algorithm>

namespace quor::valuetree
{

PropertyChangeRelay::PropertyChangeRelay (const juce::ValueTree& treeToWatch)
    : watched (treeToWatch)
{
    watched.addListener (this);
}

PropertyChangeRelay::~PropertyChangeRelay()
{
    watched.removeListener (this);
}

void PropertyChangeRelay::addListener (juce::ValueTree::Listener* l)
{
    const juce::ScopedLock sl (lock);

    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void PropertyChangeRelay::removeListener (juce::ValueTree::Listener* l)
{
    const juce::ScopedLock sl (lock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}

int PropertyChangeRelay::getNumListeners() const
{
    const juce::ScopedLock sl (lock);
    return (int) listeners.size();
}

void PropertyChangeRelay::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // Children's changes bubble up to this tree's listeners too: only its own are relayed.
    if (tree != watched)
        return;

    const juce::ScopedLock sl (lock);

    for (auto* l : listeners)
        l->valueTreePropertyChanged (tree, id);
}

} // namespace quor::valuetree
