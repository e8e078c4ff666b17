#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** Creates a new, empty folder in the system's temporary folder, named after the prefix, this
    process, a counter and a random part, claimed by mkdir, which fails when the name is taken
    (quor::claimUniqueFolderOrThrow): test programs that run in parallel (CTest starts one process
    per test) never share or delete each other's folders. Throws when none can be made. */
juce::File createUniqueTemporaryFolder (const juce::String& prefix);

} // namespace quor::test
