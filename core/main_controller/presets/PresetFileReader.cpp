/*
 * File bytes are parsed by BoundedXmlReader within the limits, and the resulting element is
 * checked again by elementToTree on its way to a value tree. The preset path goes through
 * parsePresetBytes, which also demands the root name; readTreeFile leaves that demand out. Both
 * convert into a local tree and assign the result only on success.
 */
#include "core/main_controller/presets/PresetFileReader.h"
#include "tools/platform/RegularFile.h"

namespace quor
{

namespace preset_reader_detail
{
// Applied only by the two methods that take a file, so the name appears once in a message:
// "a.preset was not loaded: its root is "Bank", not "Preset"".
juce::Result withFileName (const juce::Result& r, const juce::File& f)
{
    return r.wasOk() ? r : juce::Result::fail (f.getFileName() + " was not loaded: " + r.getErrorMessage());
}
} // namespace preset_reader_detail

juce::Result PresetFileReader::elementToTree (const juce::XmlElement& xml, juce::ValueTree& result)
{
    return BoundedXmlReader::elementToTree (xml, { maxElements, maxAttributesPerElement, (size_t) maxFileBytes }, result);
}

juce::Result PresetFileReader::parsePresetBytes (const void* data, size_t numBytes, juce::ValueTree& result)
{
    std::unique_ptr<juce::XmlElement> xml;
    const auto parsed = BoundedXmlReader::parseBytes (data, numBytes, getLimits(), xml);

    if (parsed.failed())
        return parsed;

    // Tested before the conversion, so a file with another root costs no tree building.
    if (xml->getTagName() != "Preset")
        return juce::Result::fail ("its root is " + xml->getTagName().quoted() + ", not \"Preset\"");

    juce::ValueTree tree;
    const auto converted = elementToTree (*xml, tree);

    if (converted.wasOk())
        result = tree;

    return converted;
}

juce::Result PresetFileReader::readPresetFile (const juce::File& file, juce::ValueTree& result)
{
    juce::MemoryBlock bytes;

    if (auto r = RegularFile::read (file, maxFileBytes, bytes); r.failed())
        return preset_reader_detail::withFileName (r, file);

    return preset_reader_detail::withFileName (parsePresetBytes (bytes.getData(), bytes.getSize(), result), file);
}

juce::Result PresetFileReader::readTreeFile (const juce::File& file, juce::ValueTree& result)
{
    std::unique_ptr<juce::XmlElement> xml;
    auto r = BoundedXmlReader::readFile (file, getLimits(), xml);

    if (r.wasOk())
    {
        juce::ValueTree tree;
        r = elementToTree (*xml, tree);

        if (r.wasOk())
            result = tree;
    }

    return preset_reader_detail::withFileName (r, file);
}

} // namespace quor
