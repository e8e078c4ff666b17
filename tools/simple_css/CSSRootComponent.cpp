/*
 * Ties one interface tree's animator, state watcher and style collection together and finds that
 * root from a component inside the tree.
 */
#include "tools/simple_css/CSSRootComponent.h"

namespace quor::simple_css
{

// Members are built in header order, so the animator exists before the watcher receives it and
// outlives it on destruction.
CSSRootComponent::CSSRootComponent (Animator::Clock clock) : animator (std::move (clock)), stateWatcher (animator, this)
{
    css.setAnimator (&animator);
}

CSSRootComponent::~CSSRootComponent() = default;

CSSRootComponent* CSSRootComponent::find (juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* root = dynamic_cast<CSSRootComponent*> (c))
            return root;

    return nullptr;
}

} // namespace quor::simple_css

namespace quor
{

// f must not add or remove children of c, because the loop walks the live child list.
bool callRecursive (juce::Component* c, const std::function<bool (juce::Component*)>& f)
{
    if (c == nullptr)
        return false;

    if (f (c))
        return true;

    for (auto* child : c->getChildren())
        if (callRecursive (child, f))
            return true;

    return false;
}

} // namespace quor
