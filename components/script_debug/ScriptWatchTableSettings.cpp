/*
 * Turns the raw bytes of a watch table settings file into a checked JSON object, and such an
 * object back into text. The checks in parse build on each other: size, decoding, JSON syntax,
 * then the shape of the object. Neither function keeps any state, and keys other than the five
 * named ones pass through unchecked.
 */
#include "components/script_debug/ScriptWatchTableSettings.h"

#include "tools/text/ParserTextCheck.h"
#include "tools/text/Utf8.h"

namespace quor::watch_table_settings
{

juce::Result parse (const void* data, size_t numBytes, juce::var& result)
{
    if (numBytes > (size_t) maxFileBytes)
        return juce::Result::fail ("The file is larger than " + juce::String (maxFileBytes / 1024) + " KB");

    juce::String text;

    if (const auto r = utf8::toText (data, numBytes, text); r.failed())
        return juce::Result::fail ("The file is no UTF-8 text: " + r.getErrorMessage());

    juce::var parsed;

    if (const auto r = parser_text::parseJson (text, maxDepth, parsed); r.failed())
        return juce::Result::fail ("The file holds no valid JSON: " + r.getErrorMessage());

    if (parsed.getDynamicObject() == nullptr)
        return juce::Result::fail ("The watch table settings are no JSON object");

    if (parsed.hasProperty ("Root") && ! parsed["Root"].isString())
        return juce::Result::fail ("\"Root\" is no text");

    for (const auto* key : { "DebugEntries", "PinnedEntries", "ExpandedEntries", "DataTypes" })
    {
        // An absent key is fine, but a key that is present with null fails below, as getArray()
        // gives nullptr for it.
        if (! parsed.hasProperty (key))
            continue;

        const auto* a = parsed[key].getArray();

        if (a == nullptr)
            return juce::Result::fail ("\"" + juce::String (key) + "\" is no array");

        for (const auto& v : *a)
            if (! v.isString())
                return juce::Result::fail ("\"" + juce::String (key) + "\" holds something that is no text");
    }

    // The only write to result, placed after the last check so that a failure cannot leave a
    // half-checked object with the caller.
    result = parsed;
    return juce::Result::ok();
}

juce::String write (const juce::var& settings)
{
    // JUCE ends the lines of its JSON text with "\r\n".
    return juce::JSON::toString (settings, false, 15).replace ("\r\n", "\n");
}

} // namespace quor::watch_table_settings
