/*
 * Turns the bytes of an info file into a value tree in steps that can each refuse: a size-limited
 * file read, the bounded XML parse, the root check and the conversion. The file path only adds the
 * read and the file's name in errors, so bytes from memory meet the same checks. The name check is
 * not part of parsing; callers run it themselves.
 */
#include "expansions/ExpansionInfoReader.h"

#include "core/main_controller/presets/UserPresetFiles.h"
#include "expansions/ExpansionIds.h"
#include "tools/platform/RegularFile.h"


namespace quor
{

juce::Result ExpansionInfoReader::parseInfoBytes (const void* data, size_t numBytes, juce::ValueTree& result)
{
    // Empty text has no root element for the check below, so it is answered before the parser
    // runs.
    if (numBytes == 0)
    {
        result = juce::ValueTree (expansion_ids::infoTreeType);
        return juce::Result::ok();
    }

    std::unique_ptr<juce::XmlElement> xml;
    const auto parsed = BoundedXmlReader::parseBytes (data, numBytes, getLimits(), xml);

    if (parsed.failed())
        return parsed;

    if (xml->getTagName() != expansion_ids::infoTreeType.toString())
        return juce::Result::fail ("its root is " + xml->getTagName().quoted() + ", not " + expansion_ids::infoTreeType.toString().quoted());

    // Converted into a local tree, so a refusal halfway leaves the caller's result as it was.
    juce::ValueTree tree;
    const auto converted = BoundedXmlReader::elementToTree (*xml, { maxElements, maxAttributesPerElement, (size_t) maxFileBytes }, tree);

    if (converted.wasOk())
        result = tree;

    return converted;
}

juce::Result ExpansionInfoReader::readInfoFile (const juce::File& file, juce::ValueTree& result)
{
    auto fail = [&file] (const juce::Result& r) { return juce::Result::fail (file.getFullPathName() + ": " + r.getErrorMessage()); };
    juce::MemoryBlock bytes;
    const auto read = RegularFile::read (file, maxFileBytes, bytes);

    if (read.failed())
        return fail (read);

    const auto r = parseInfoBytes (bytes.getData(), bytes.getSize(), result);
    return r.wasOk() ? r : fail (r);
}

juce::Result ExpansionInfoReader::checkName (const juce::String& name)
{
    // Shortened for the message only; the check below sees the whole name.
    const auto shown = name.length() > 40 ? name.substring (0, 40) + "..." : name;

    if (! UserPresetFiles::isValidPresetFileName (name) || name.containsAnyOf ("};"))
        return juce::Result::fail ("the expansion name " + shown.quoted() + " is not usable (a plain name of at most 255 bytes without \"}\" or \";\")");

    return juce::Result::ok();
}

} // namespace quor
