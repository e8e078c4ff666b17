#include "UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

namespace quor::test
{

juce::File createUniqueTemporaryFolder (const juce::String& prefix)
{
    const auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile (prefix + "_XXXXXX").getFullPathName();

    std::vector<char> path (pattern.toRawUTF8(), pattern.toRawUTF8() + pattern.getNumBytesAsUTF8() + 1);

    if (::mkdtemp (path.data()) == nullptr)
    {
        ADD_FAILURE() << "could not create a temporary folder from " << pattern;
        return {};
    }

    return juce::File (juce::CharPointer_UTF8 (path.data()));
}

} // namespace quor::test
