#include "TemporaryAppData.h"
#include "UniqueTemporaryFolder.h"

#include "tools/platform/ApplicationDataFolder.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace quor::test
{

namespace
{
/** The folders of the live objects, oldest first, and the setting from before the first: the
    setting points at the newest live folder, whichever order the objects go in. Objects of
    one test often go oldest first (a vector of instances, each with its folder); restoring
    each one's own previous setting then left the setting pointing at a removed folder (which
    the next settings written made again) or unset while a plug-in still ran, which wrote its
    settings into the user's own folder. */
struct LiveFolders
{
    std::mutex lock;
    std::vector<const TemporaryAppData*> live;
    bool hadPreviousValue = false;
    juce::String previousValue;

    static LiveFolders& get()
    {
        static LiveFolders folders;
        return folders;
    }

    void point (const char* name)
    {
        if (! live.empty())
            ::setenv (name, live.back()->getFolder().getFullPathName().toRawUTF8(), 1);
        else if (hadPreviousValue)
            ::setenv (name, previousValue.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
};

/** The folder a test program made for its whole run, which the programs it starts inherit. */
constexpr const char* testProgramFolderVariable = "QUOR_TEST_PROGRAM_APPDATA_DIR";
} // namespace

void TemporaryAppData::markForTestPrograms() const
{
    ::setenv (testProgramFolderVariable, folder.getFullPathName().toRawUTF8(), 1);
}

bool TemporaryAppData::isInheritedFromATestProgram()
{
    const auto* setting = std::getenv (quor::ApplicationDataFolder::environmentVariable);
    const auto* marked = std::getenv (testProgramFolderVariable);
    return setting != nullptr && marked != nullptr && juce::String (setting) == juce::String (marked)
        && juce::File::isAbsolutePath (marked) && juce::File (juce::String (marked)).isDirectory();
}

TemporaryAppData::TemporaryAppData() : folder (createUniqueTemporaryFolder ("quor-appdata"))
{
    const auto* name = quor::ApplicationDataFolder::environmentVariable;
    auto& folders = LiveFolders::get();
    const std::lock_guard<std::mutex> l (folders.lock);

    if (folders.live.empty())
    {
        const auto* old = std::getenv (name);
        folders.hadPreviousValue = old != nullptr;
        folders.previousValue = old != nullptr ? juce::String (old) : juce::String();
    }

    folders.live.push_back (this);
    folders.point (name);
}

TemporaryAppData::~TemporaryAppData()
{
    {
        auto& folders = LiveFolders::get();
        const std::lock_guard<std::mutex> l (folders.lock);
        folders.live.erase (std::find (folders.live.begin(), folders.live.end(), this));
        folders.point (quor::ApplicationDataFolder::environmentVariable);
    }

    folder.deleteRecursively();
}

} // namespace quor::test
