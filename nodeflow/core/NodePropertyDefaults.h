#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace nodeflow
{

/** The default value of a node property id: "Comment" "", "NodeColour" 0, "Folded" false,
    "Expression" "", "SkewFactor" 1.0, "StepSize" 0.0, "Inverted" false, "EmbeddedData"
    -1, "Automated" false, "HasTail" true, "SuspendOnSilence" false, "AllowCompilation"
    false, "AllowPolyphonic" false, "CompileChannelAmount" 2; void for any other id. */
juce::var getDefaultProperty (const juce::Identifier& propertyId);

/** Sets the tree's property to its default without undo; the tree's listeners hear of it
    when the value changed. Thread of the tree's owner. */
void setDefaultProperty (juce::ValueTree& tree, const juce::Identifier& propertyId);

} // namespace nodeflow
