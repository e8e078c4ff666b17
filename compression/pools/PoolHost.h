#pragma once

#include "compression/pools/FileHandlerBase.h"

namespace quor
{

/** What the resource pools and pool references need of the engine that owns
    them: the project's folders, the folders of an installed expansion, the
    debug log and the device type. The main controller implements it; tests use
    a small fake.

    Thread contract: called from the threads that load pool entries, which the
    pools' users serialise; implementations must allow that.
*/
class PoolHost
{
public:
    virtual ~PoolHost() = default;

    /** The folders of the current project ("{PROJECT_FOLDER}", "{SAMPLE_FOLDER}",
        "{AUDIO_FILES}" resolve against it). */
    virtual const FileHandlerBase& getProjectFileHandler() const = 0;

    /** The folders of the installed expansion of that name ("{EXP::name}"), or
        null when there is none. */
    virtual const FileHandlerBase* getExpansionFileHandler (const juce::String& expansionName) const = 0;

    /** The names of the installed expansions, to recognise absolute paths inside them. */
    virtual juce::StringArray getExpansionNames() const { return {}; }

    /** Appends a line to the debug log (pools log missing resources here). */
    virtual void logMessage (const juce::String& message) = 0;

    /** The engine's device type: 0 "Desktop", 1 "iPad", 2 "iPadAUv3", 3 "iPhone", 4 "iPhoneAUv3". */
    virtual int getDeviceType() const { return 0; }
};

} // namespace quor
