#include "UniqueTemporaryFolder.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::test
{

juce::File createUniqueTemporaryFolder (const juce::String& prefix)
{
    static std::atomic<int> counter { 0 };
    const auto parent = juce::File::getSpecialLocation (juce::File::tempDirectory);
    parent.createDirectory();

    for (;;)
    {
        const auto name = prefix + "_" + juce::String ((int) ::getpid()) + "_" + juce::String (counter++)
                          + "_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
        const auto folder = parent.getChildFile (name);

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
            return folder;

        jassert (errno == EEXIST);
        if (errno != EEXIST)
            return folder; // the caller's own checks report the failure
    }
}

} // namespace quor::test
