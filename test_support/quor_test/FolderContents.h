#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** What is in a folder, below it too: one line per entry, sorted, with its path from the
    folder and, for a regular file, its size and a hash of its bytes (a FIFO is never opened;
    links are listed with their target, not followed).
    A test compares it before and after a run that must write, replace or leave nothing. */
juce::String describeFolderContents (const juce::File& folder);

} // namespace quor::test
