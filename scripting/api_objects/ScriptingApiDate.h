#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor::ScriptingApi
{

/** "Date": the current time and ISO 8601 conversions (local time, "Z" for a zero offset).

    Threads: any; no state.
*/
class Date : public ApiClass,
             public ScriptingObject
{
public:
    explicit Date (ProcessorWithScriptingContent* owner);
    ~Date() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Date"); return id; }

    juce::String getSystemTimeISO8601 (bool includeDividerCharacters) const;
    juce::int64 getSystemTimeMs() const;
    juce::String millisecondsToISO8601 (juce::int64 milliseconds, bool includeDividerCharacters) const;

    /** 0 when the text is no ISO 8601 time. */
    juce::int64 ISO8601ToMilliseconds (juce::String iso8601) const;
};

} // namespace quor::ScriptingApi
