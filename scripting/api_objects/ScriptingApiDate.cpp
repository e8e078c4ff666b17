/*
 * Gives scripts the system clock and converts between milliseconds since 1970 and ISO 8601 text;
 * both formatting methods use the same EngineConversions function, so their texts have the same
 * form.
 */
#include "scripting/api_objects/ScriptingApiDate.h"

#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/EngineConversions.h"

namespace quor::ScriptingApi
{

Date::Date (ProcessorWithScriptingContent* owner)
    : ApiClass (0),
      ScriptingObject (owner)
{
    api_wrapper::add<&Date::getSystemTimeISO8601> (*this, "getSystemTimeISO8601");
    api_wrapper::add<&Date::getSystemTimeMs> (*this, "getSystemTimeMs");
    api_wrapper::add<&Date::millisecondsToISO8601> (*this, "millisecondsToISO8601");
    api_wrapper::add<&Date::ISO8601ToMilliseconds> (*this, "ISO8601ToMilliseconds");
}

Date::~Date() = default;

juce::String Date::getSystemTimeISO8601 (bool dividers) const
{
    return EngineConversions::formatIso8601 (juce::Time::getCurrentTime(), dividers);
}

juce::int64 Date::getSystemTimeMs() const
{
    return juce::Time::currentTimeMillis();
}

juce::String Date::millisecondsToISO8601 (juce::int64 ms, bool dividers) const
{
    return EngineConversions::formatIso8601 (juce::Time (ms), dividers);
}

juce::int64 Date::ISO8601ToMilliseconds (juce::String iso8601) const
{
    // JUCE's reader walks the text by its own rules; only plausible lengths reach it.
    if (iso8601.length() < 8 || iso8601.length() > 64)
        return 0;

    // Text that JUCE cannot parse gives a default Time, whose count is 0, so a failure and the
    // very start of 1970 in UTC look the same to the script.
    return juce::Time::fromISO8601 (iso8601).toMilliseconds();
}

} // namespace quor::ScriptingApi
