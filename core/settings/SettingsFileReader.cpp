#include "SettingsFileReader.h"

#include "tools/valuetree/BoundedXmlReader.h"

namespace quor
{

std::unique_ptr<juce::XmlElement> SettingsFileReader::read (const juce::File& f)
{
    if (! f.existsAsFile())
        return nullptr;

    if (f.getSize() > maxFileBytes)
    {
        juce::Logger::writeToLog ("Settings file " + f.getFileName() + " is too large: defaults used");
        return nullptr;
    }

    return parse (f.loadFileAsString(), f.getFileName());
}

std::unique_ptr<juce::XmlElement> SettingsFileReader::parse (const juce::String& text, const juce::String& fileName)
{
    std::unique_ptr<juce::XmlElement> xml;
    const auto result = BoundedXmlReader::parse (text, { maxFileBytes, maxTags, maxTags }, xml);

    if (result.failed())
        juce::Logger::writeToLog ("Settings file " + fileName + " could not be read (" + result.getErrorMessage() + "): defaults used");

    return xml;
}

} // namespace quor
