/*
 * Builds each per-user folder path from one root, so redirecting the root moves them all; the
 * paths are only computed, not created.
 */
#include "ApplicationDataFolder.h"

#include "tools/platform/ProductInfo.h"

#include <cstdlib>

namespace quor
{

juce::File ApplicationDataFolder::getRoot()
{
    // A variable that is set but empty counts as unset.
    if (const auto* overridden = std::getenv (environmentVariable); overridden != nullptr && *overridden != 0)
        return juce::File (juce::String::fromUTF8 (overridden));

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File ApplicationDataFolder::getProductFolder()
{
    return getRoot().getChildFile (ProductInfo::companyName).getChildFile (ProductInfo::productName);
}

juce::File ApplicationDataFolder::getFrameworkFolder()
{
    return getRoot().getChildFile (ProductInfo::frameworkFolderName);
}

} // namespace quor
