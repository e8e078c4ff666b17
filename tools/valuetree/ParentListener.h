#pragma once

#include "tools/valuetree/ValueTreeListeners.h"

namespace quor::valuetree
{

/** Reports when the watched tree gets another parent (added to a tree, removed, moved).

    Synchronously: at once, on the thread that changed the tree. Otherwise: one update is
    triggered (none while one is pending) and the callback runs later on the message
    thread with the tree. The owner keeps it as a member; it unregisters when destroyed.
*/
class ParentListener : public Base
{
public:
    using Callback = std::function<void (juce::ValueTree&)>;

    ParentListener() = default;
    ~ParentListener() override;

    void setCallback (juce::ValueTree treeToWatch, AsyncMode newMode, const Callback& newCallback);

    void valueTreeParentChanged (juce::ValueTree& changedTree) override;
    void handleAsyncUpdate() override;

private:
    juce::ValueTree tree;
    Callback callback;
};

} // namespace quor::valuetree
