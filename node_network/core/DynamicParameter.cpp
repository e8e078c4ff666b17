/*
 * Sets up the base parameter target and replaces its range from a tree, refreshing the identity
 * flag whenever the range is set.
 */
#include "node_network/core/DynamicParameter.h"

namespace nodeflow::parameter
{

dynamic_base::dynamic_base()
{
    range.updateIdentity();
}

dynamic_base::dynamic_base (const Callback& callbackToUse)
    : callback (callbackToUse)
{
    range.updateIdentity();
}

dynamic_base::~dynamic_base()
{
    masterReference.clear();
}

void dynamic_base::updateRange (const juce::ValueTree& parameterTree)
{
    auto newRange = InvertibleParameterRange::fromTree (parameterTree);
    // Refreshed on the local copy, so the range assigned next already has a matching flag.
    newRange.updateIdentity();
    range = newRange;
}

} // namespace nodeflow::parameter
