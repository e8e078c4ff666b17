/*
 * Loads, checks and rewrites one JSON settings object. read passes a file's bytes to parse, and
 * both hand back an object on every path, which lets store set its key without testing for null.
 * store reads, changes and rewrites the whole file, so callers must not overlap two stores to the
 * same file, or one of the keys can be lost.
 */
#include "tools/code_editor/EditorSettingsFile.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/Utf8.h"

namespace mcl
{

namespace
{
juce::var emptyObject (juce::String* problem, const juce::String& reason)
{
    if (problem != nullptr)
        *problem = reason;

    return juce::var (new juce::DynamicObject());
}
} // namespace

juce::var EditorSettingsFile::parse (const void* data, size_t numBytes, juce::String* problem)
{
    if ((juce::int64) numBytes > maxFileBytes)
        return emptyObject (problem, "the settings have " + juce::String ((juce::int64) numBytes) + " bytes, more than "
                                         + juce::String (maxFileBytes));

    juce::String text;
    const auto asText = quor::utf8::toText (data, numBytes, text);

    if (asText.failed())
        return emptyObject (problem, asText.getErrorMessage());

    juce::var parsed;
    const auto r = quor::parser_text::parseJson (text, maxJsonDepth, parsed);

    if (r.failed())
        return emptyObject (problem, r.getErrorMessage());

    if (parsed.getDynamicObject() == nullptr || parsed.isArray())
        return emptyObject (problem, "the settings are no JSON object");

    // Cleared on success, so a caller that reuses one string does not see the reason of an earlier
    // failure.
    if (problem != nullptr)
        *problem = {};

    return parsed;
}

juce::var EditorSettingsFile::read (const juce::File& file, juce::String* problem)
{
    if (! file.existsAsFile())
        return emptyObject (problem, "no settings file " + file.getFullPathName());

    // Checked before reading, so a huge file is never loaded.
    if (file.getSize() > maxFileBytes)
        return emptyObject (problem, "the settings file has " + juce::String (file.getSize()) + " bytes, more than "
                                         + juce::String (maxFileBytes));

    juce::MemoryBlock bytes;

    // The limit is given to the read as well, because the file can grow after the size check
    // above.
    if (const auto r = quor::outside_data::readBytes (file, (juce::int64) maxFileBytes, bytes); r.failed())
        return emptyObject (problem, "the settings file could not be read: " + r.getErrorMessage());

    return parse (bytes.getData(), bytes.getSize(), problem);
}

juce::String EditorSettingsFile::format (const juce::var& settings)
{
    // juce::JSON escapes line breaks inside string values, so the replacement reaches just the
    // line ends of the layout.
    return juce::JSON::toString (settings, false, 15).replace ("\r\n", "\n");
}

juce::Result EditorSettingsFile::store (const juce::File& file, const juce::Identifier& key, const juce::var& value)
{
    auto settings = read (file);
    // The var refers to a shared DynamicObject, so this changes the very object that format writes
    // below. Other keys stay: {"MapWidth": 90} with "EnableMap" stored holds both.
    settings.getDynamicObject()->setProperty (key, value);
    // Through a sibling whose write is checked: JUCE's replaceWithText would put settings cut
    // by a full disk in place of the file and count them as stored. No folder is made for it.
    if (const auto r = quor::SiblingFileWriter::replaceText (file, format (settings), nullptr); r.failed())
        return juce::Result::fail (quor::SiblingFileWriter::describeFailure (file, r.getErrorMessage()));

    return juce::Result::ok();
}

} // namespace mcl
