#include "core/main_controller/presets/PresetFileReader.h"

#include "tools/text/BoundedBase64.h"

#include <unordered_set>

namespace quor
{

namespace preset_reader_detail
{
struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hashCode64(); }
};

juce::Result checkElement (const juce::XmlElement& e, int& numElements)
{
    if (++numElements > PresetFileReader::maxElements)
        return juce::Result::fail ("it holds more than " + juce::String (PresetFileReader::maxElements) + " elements");

    if (e.isTextElement())
        return juce::Result::fail ("it holds text outside of attributes");

    const auto numAttributes = e.getNumAttributes();

    if (numAttributes > PresetFileReader::maxAttributesPerElement)
        return juce::Result::fail ("the element " + e.getTagName() + " has more than "
                                   + juce::String (PresetFileReader::maxAttributesPerElement) + " attributes");

    std::unordered_set<juce::String, StringHash> names;

    for (int i = 0; i < numAttributes; ++i)
    {
        const auto name = e.getAttributeName (i);

        if (! names.insert (name).second)
            return juce::Result::fail ("the element " + e.getTagName() + " has the attribute " + name + " twice");

        if (name.startsWith ("base64:"))
        {
            juce::MemoryBlock ignored;
            const auto decoded = BoundedBase64::decode (e.getAttributeValue (i), ignored, (size_t) PresetFileReader::maxFileBytes);

            if (decoded.failed())
                return juce::Result::fail ("the binary attribute " + name + " is malformed: " + decoded.getErrorMessage());
        }
    }

    for (auto* child : e.getChildIterator())
    {
        const auto r = checkElement (*child, numElements);

        if (r.failed())
            return r;
    }

    return juce::Result::ok();
}

juce::Result withFileName (const juce::Result& r, const juce::File& f)
{
    return r.wasOk() ? r : juce::Result::fail (f.getFileName() + " was not loaded: " + r.getErrorMessage());
}
} // namespace preset_reader_detail

juce::Result PresetFileReader::elementToTree (const juce::XmlElement& xml, juce::ValueTree& result)
{
    int numElements = 0;
    const auto checked = preset_reader_detail::checkElement (xml, numElements);

    if (checked.failed())
        return checked;

    // The element passed every check that JUCE's conversion relies on (depth, no text,
    // bounded binary attributes), so its conversion is safe to use.
    result = juce::ValueTree::fromXml (xml);
    return juce::Result::ok();
}

juce::Result PresetFileReader::parsePresetBytes (const void* data, size_t numBytes, juce::ValueTree& result)
{
    std::unique_ptr<juce::XmlElement> xml;
    const auto parsed = BoundedXmlReader::parseBytes (data, numBytes, getLimits(), xml);

    if (parsed.failed())
        return parsed;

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
    if (! file.existsAsFile())
        return preset_reader_detail::withFileName (juce::Result::fail ("the file does not exist"), file);

    if (file.getSize() > maxFileBytes)
        return preset_reader_detail::withFileName (juce::Result::fail ("it is larger than " + juce::String (maxFileBytes) + " bytes"), file);

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return preset_reader_detail::withFileName (juce::Result::fail ("the file could not be read"), file);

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
