/*
 * Filters parent changes down to those of the watched tree and hands them to the callback,
 * directly or through handleAsyncUpdate, as the mode given to setCallback says.
 */
#include "tools/valuetree/ParentListener.h"

namespace quor::valuetree
{

ParentListener::~ParentListener()
{
    // An update still pending would otherwise run on destroyed members.
    cancelPendingUpdate();
    tree.removeListener (this);
}

void ParentListener::setCallback (juce::ValueTree treeToWatch, AsyncMode newMode, const Callback& newCallback)
{
    mode = (int) newMode;
    callback = newCallback;
    watch (tree, treeToWatch);
}

void ParentListener::valueTreeParentChanged (juce::ValueTree& changedTree)
{
    if (changedTree != tree || ! callback)
        return;

    if (getMode() == AsyncMode::Synchronously)
        callback (changedTree);
    else
        triggerAsyncUpdate(); // a pending update already covers this change
}

void ParentListener::handleAsyncUpdate()
{
    if (callback)
        callback (tree);
}

} // namespace quor::valuetree
