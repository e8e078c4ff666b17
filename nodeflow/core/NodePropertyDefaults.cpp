#include "nodeflow/core/NodePropertyDefaults.h"

namespace nodeflow
{

juce::var getDefaultProperty (const juce::Identifier& propertyId)
{
    static const std::pair<const char*, juce::var> defaults[] = {
        { "Comment", juce::var ("") },           { "NodeColour", juce::var (0) },       { "Folded", juce::var (false) },
        { "Expression", juce::var ("") },        { "SkewFactor", juce::var (1.0) },     { "StepSize", juce::var (0.0) },
        { "Inverted", juce::var (false) },       { "EmbeddedData", juce::var (-1) },    { "Automated", juce::var (false) },
        { "HasTail", juce::var (true) },         { "SuspendOnSilence", juce::var (false) },
        { "AllowCompilation", juce::var (false) }, { "AllowPolyphonic", juce::var (false) },
        { "CompileChannelAmount", juce::var (2) },
    };

    for (const auto& [id, value] : defaults)
        if (propertyId.toString() == id)
            return value;

    return {};
}

void setDefaultProperty (juce::ValueTree& tree, const juce::Identifier& propertyId)
{
    tree.setProperty (propertyId, getDefaultProperty (propertyId), nullptr);
}

} // namespace nodeflow
