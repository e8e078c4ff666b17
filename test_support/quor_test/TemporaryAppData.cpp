#include "TemporaryAppData.h"
#include "UniqueTemporaryFolder.h"

#include "tools/platform/ApplicationDataFolder.h"

#include <cstdlib>

namespace quor::test
{

TemporaryAppData::TemporaryAppData()
{
    const auto* name = quor::ApplicationDataFolder::environmentVariable;

    if (const auto* old = std::getenv (name))
    {
        hadPreviousValue = true;
        previousValue = old;
    }

    folder = createUniqueTemporaryFolder ("quor-appdata");
    ::setenv (name, folder.getFullPathName().toRawUTF8(), 1);
}

TemporaryAppData::~TemporaryAppData()
{
    const auto* name = quor::ApplicationDataFolder::environmentVariable;

    if (hadPreviousValue)
        ::setenv (name, previousValue.toRawUTF8(), 1);
    else
        ::unsetenv (name);

    folder.deleteRecursively();
}

} // namespace quor::test
