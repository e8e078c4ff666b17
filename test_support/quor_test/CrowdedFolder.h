#pragma once

// A folder of many entries, for checks that a question about a folder ("does it hold
// anything?") does not read all of it. Header-only, made with the system's calls: JUCE's file
// writing would take a stream and a flush per entry.

#include "test_support/quor_test/UniqueTemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <unistd.h>

namespace quor::test
{

/** A folder holding `count` empty files ("e0000000" and on, each with the extension given),
    a new one unless an empty folder is named, deleted with everything in it when the object goes. */
struct CrowdedFolder
{
    explicit CrowdedFolder (int count, const juce::String& extension = {}, const juce::File& in = {})
        : folder (in == juce::File() ? createUniqueTemporaryFolder ("crowded") : in)
    {
        folder.createDirectory();

        for (int i = 0; i < count; ++i)
        {
            const auto path = folder.getChildFile ("e" + juce::String (i).paddedLeft ('0', 7) + extension).getFullPathName();

            if (const auto fd = ::open (path.toRawUTF8(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600); fd >= 0)
            {
                ::close (fd);
                ++made;
            }
        }
    }

    ~CrowdedFolder() { folder.deleteRecursively(); }

    CrowdedFolder (const CrowdedFolder&) = delete;
    CrowdedFolder& operator= (const CrowdedFolder&) = delete;

    const juce::File folder;
    int made = 0;
};

} // namespace quor::test
