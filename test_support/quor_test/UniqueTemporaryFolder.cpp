#include "UniqueTemporaryFolder.h"

#include "tools/platform/UniqueFolder.h"

namespace quor::test
{

juce::File createUniqueTemporaryFolder (const juce::String& prefix)
{
    return claimUniqueFolderOrThrow (prefix);
}

} // namespace quor::test
