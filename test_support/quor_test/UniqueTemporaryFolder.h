#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** Creates a new, empty folder in the system's temporary folder, named after the prefix, this
    process, a counter and a random part, claimed by mkdir, which fails when the name is taken
    (quor::claimUniqueFolderOrThrow): test programs that run in parallel (CTest starts one process
    per test) never share or delete each other's folders. Throws when none can be made.
    The folder is removed, with what it holds, when the program ends through exit() or a
    return from main (after the objects made since the first such folder have gone, whatever
    they write as they go): a test that stops at a failed assertion, or that leaves the
    removal to the end of the program, leaves nothing in the temporary folder. */
juce::File createUniqueTemporaryFolder (const juce::String& prefix);

} // namespace quor::test
