#include "UniqueTemporaryFolder.h"

#include "tools/platform/UniqueFolder.h"

#include <mutex>
#include <vector>

#include <unistd.h>

namespace quor::test
{

namespace
{
/** The folders this process claimed, removed when it ends; a process forked from it (which
    has the list too) removes none of them. */
struct FoldersToRemove
{
    ~FoldersToRemove()
    {
        if (::getpid() == owner)
            for (const auto& f : folders)
                f.deleteRecursively();
    }

    void add (const juce::File& folder)
    {
        const std::lock_guard<std::mutex> l (lock);
        folders.push_back (folder);
    }

    static FoldersToRemove& get()
    {
        static FoldersToRemove list;
        return list;
    }

    const pid_t owner = ::getpid();
    std::mutex lock;
    std::vector<juce::File> folders;
};
} // namespace

juce::File createUniqueTemporaryFolder (const juce::String& prefix)
{
    auto& toRemove = FoldersToRemove::get();
    auto folder = claimUniqueFolderOrThrow (prefix);
    toRemove.add (folder);
    return folder;
}

} // namespace quor::test
