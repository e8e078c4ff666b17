#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** Creates a new, empty folder below the system's temporary folder whose name starts with
    the prefix. The name is claimed atomically (mkdtemp), so test processes running at the
    same time never share a folder; checking for a free name and then creating it is not
    enough, because another process may take the same name in between. */
juce::File createUniqueTemporaryFolder (const juce::String& prefix);

} // namespace quor::test
