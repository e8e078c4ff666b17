#pragma once

#include <juce_core/juce_core.h>

/** The build's product constants as texts, for the code that asks the project for them
    (creation, project handler, expansion handling). The values live in ProductInfo. */
namespace quor::project_constants
{

juce::String productName();       // "KLV ORVO VIVA"
juce::String companyName();       // "KELVOR"
juce::String productVersion();    // "1.0.0"
juce::String frameworkVersion();  // the engine version the project was made with
juce::String expansionType();     // "Disabled": the product has no expansions
juce::String defaultUserPreset(); // empty: the project names no default preset

} // namespace quor::project_constants
