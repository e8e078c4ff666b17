/*
 * Turns layout changes in a tree into one listener call: the relevant tree callbacks lead to
 * reportChange, the guarded write runs triggerUpdate when it may, and triggerUpdate keeps the
 * report pending, drops it or calls the listener.
 */
#include "scripting/content/ValueTreeUpdateWatcher.h"

#include "tools/valuetree/GuardedTreeWrite.h"

namespace quor
{

ValueTreeUpdateWatcher::ValueTreeUpdateWatcher (const juce::ValueTree& treeToWatch, Listener* l)
    : tree (treeToWatch), listener (l)
{
    tree.addListener (this);
}

ValueTreeUpdateWatcher::~ValueTreeUpdateWatcher()
{
    // Cleared first, so a delayer that outlives the watcher finds null and skips it.
    masterReference.clear();
    listener = nullptr;
    tree.removeListener (this);
}

void ValueTreeUpdateWatcher::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id)
{
    static const juce::Identifier idId ("id"), parentComponentId ("parentComponent");

    if (! notifying && (id == idId || id == parentComponentId))
        reportChange();
}

void ValueTreeUpdateWatcher::reportChange()
{
    valuetree::GuardedTreeWrite::deferWhileAlive (*this, [] (ValueTreeUpdateWatcher& w) { w.triggerUpdate(); });
}

void ValueTreeUpdateWatcher::triggerUpdate()
{
    if (delayDepth > 0)
    {
        pending = true;
        return;
    }

    if (notifying)
        return;

    const juce::ScopedValueSetter<bool> svs (notifying, true);

    if (auto* l = listener.get())
        l->valueTreeNeedsUpdate();
}

ValueTreeUpdateWatcher::ScopedDelayer::ScopedDelayer (ValueTreeUpdateWatcher* w) : watcher (w)
{
    if (w != nullptr)
        ++w->delayDepth;
}

ValueTreeUpdateWatcher::ScopedDelayer::~ScopedDelayer()
{
    auto* w = watcher.get();

    // With two nested delayers the inner one takes the depth from 2 to 1 and returns; the outer
    // one reaches 0 and sends.
    if (w == nullptr || --w->delayDepth > 0)
        return;

    // The report goes once: a later batch without changes ends without one.
    if (std::exchange (w->pending, false))
        w->triggerUpdate();
}

} // namespace quor
