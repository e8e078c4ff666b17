#pragma once

#include "tools/simple_css/Animator.h"
#include "tools/simple_css/StateWatcher.h"
#include "tools/simple_css/StyleSheetCollection.h"

namespace quor::simple_css
{

/** Base of the root component of a styled interface (not itself a component): owns the
    tree's animator (its 15 ms timer runs from construction), state watcher and collection,
    and hands the animator to the collection. Message thread only. */
class CSSRootComponent
{
public:
    explicit CSSRootComponent (Animator::Clock clock = {});
    virtual ~CSSRootComponent();

    /** A new provider the caller owns, or null; roots that load resources return their own. */
    virtual StyleSheet::Collection::DataProvider* createDataProvider() { return nullptr; }

    /** The component itself when it is a root, else its nearest ancestor that is one, or null. */
    static CSSRootComponent* find (juce::Component* c);

    Animator animator;
    StateWatcher stateWatcher;
    StyleSheet::Collection css;
};

} // namespace quor::simple_css

namespace quor
{
/** Calls f for the component, then depth-first for every descendant, until f returns true. */
bool callRecursive (juce::Component* c, const std::function<bool (juce::Component*)>& f);
} // namespace quor
