#include "SettingsFileReader.h"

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
    auto refuse = [&fileName]
    {
        juce::Logger::writeToLog ("Settings file " + fileName + " could not be read: defaults used");
        return std::unique_ptr<juce::XmlElement>();
    };

    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return refuse();

    // JUCE's parser never returns from a processing instruction followed by text inside an
    // element ("<a><?x?>b</a>"): only the declaration at the start may be one.
    auto body = text.trimStart();

    if (body.startsWith ("<?xml"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);

    if (body.contains ("<?"))
        return refuse();

    int numTags = 0;

    for (auto c : text)
        if (c == '<' && ++numTags > maxTags)
            return refuse();

    // A truncated file parses leniently: any parse error counts as unreadable.
    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();

    if (xml == nullptr || document.getLastParseError().isNotEmpty() || ! text.trimEnd().endsWithChar ('>'))
        return refuse();

    return xml;
}

} // namespace quor
