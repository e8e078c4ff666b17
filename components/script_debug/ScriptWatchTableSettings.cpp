#include "components/script_debug/ScriptWatchTableSettings.h"

#include "tools/text/ParserTextCheck.h"

namespace quor::watch_table_settings
{

juce::Result parse (const void* data, size_t numBytes, juce::var& result)
{
    if (numBytes > (size_t) maxFileBytes)
        return juce::Result::fail ("The file is larger than " + juce::String (maxFileBytes / 1024) + " KB");

    if (numBytes > 0 && ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) numBytes))
        return juce::Result::fail ("The file is no UTF-8 text");

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) numBytes);
    juce::var parsed;

    if (const auto r = parser_text::parseJson (text, maxDepth, parsed); r.failed())
        return juce::Result::fail ("The file holds no valid JSON: " + r.getErrorMessage());

    if (parsed.getDynamicObject() == nullptr)
        return juce::Result::fail ("The watch table settings are no JSON object");

    if (parsed.hasProperty ("Root") && ! parsed["Root"].isString())
        return juce::Result::fail ("\"Root\" is no text");

    for (const auto* key : { "DebugEntries", "PinnedEntries", "ExpandedEntries", "DataTypes" })
    {
        if (! parsed.hasProperty (key))
            continue;

        const auto* a = parsed[key].getArray();

        if (a == nullptr)
            return juce::Result::fail ("\"" + juce::String (key) + "\" is no array");

        for (const auto& v : *a)
            if (! v.isString())
                return juce::Result::fail ("\"" + juce::String (key) + "\" holds something that is no text");
    }

    result = parsed;
    return juce::Result::ok();
}

juce::String write (const juce::var& settings)
{
    // JUCE ends the lines of its JSON text with "\r\n".
    return juce::JSON::toString (settings, false, 15).replace ("\r\n", "\n");
}

} // namespace quor::watch_table_settings
