#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor::ScriptingApi
{

/** "FileSystem": location constants and file look-ups. The script file object is not
    built yet, so every method that hands out files is a fallback (void or an empty
    array); descriptionOfSizeInBytes and getSystemId work.

    Threads: the thread of the calling script.
*/
class FileSystem : public ApiClass,
                   public ScriptingObject
{
public:
    explicit FileSystem (ProcessorWithScriptingContent* owner);
    ~FileSystem() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("FileSystem"); return id; }

    juce::String getSystemId() const;
    juce::String descriptionOfSizeInBytes (juce::int64 bytes) const;
};

} // namespace quor::ScriptingApi
