/*
 * Each call returns its juce::String by value from ProductInfo, so a changed constant needs no
 * edit here; only the default user preset is decided in this file.
 */
#include "project/data/ProjectConstants.h"

#include "tools/platform/ProductInfo.h"

namespace quor::project_constants
{

juce::String productName()       { return ProductInfo::productName; }
juce::String companyName()       { return ProductInfo::companyName; }
juce::String productVersion()    { return ProductInfo::version; }
juce::String frameworkVersion()  { return ProductInfo::frameworkVersion; }
juce::String expansionType()     { return ProductInfo::expansionType; }
juce::String defaultUserPreset() { return {}; }

} // namespace quor::project_constants
