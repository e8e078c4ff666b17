/*
 * Turns the bytes or text of a settings file into an XML root element, and that element into a
 * value tree, under one shared set of limits. read() tests existence and size, loads the bytes and
 * hands them to parseBytes(), while parse() starts from text that is already decoded; toTree()
 * takes the element either of them gives. check() runs the same byte parse but returns the reason
 * for a refusal instead of logging it. No state is kept between calls.
 */
#include "SettingsFileReader.h"
#include "tools/platform/OutsideData.h"

#include "tools/valuetree/BoundedXmlReader.h"

#include <sys/stat.h>

namespace quor
{

namespace
{
// maxFileBytes is 1 << 20, or 1,048,576 bytes; maxTags (1024) fills both of the remaining limits.
constexpr BoundedXmlReader::Limits settingsLimits { SettingsFileReader::maxFileBytes, SettingsFileReader::maxTags, SettingsFileReader::maxTags };

/** The one parse of a settings file's bytes, without a log line: read and check both use it,
    so a file check() refuses is exactly one read() would refuse. */
juce::Result parseWithTheLimits (const void* data, size_t numBytes, std::unique_ptr<juce::XmlElement>& xml)
{
    return BoundedXmlReader::parseBytes (data, numBytes, settingsLimits, xml);
}
} // namespace

std::unique_ptr<juce::XmlElement> SettingsFileReader::read (const juce::File& f)
{
    // A missing file gives null without a log line, unlike the refusals below, which are logged.
    if (! f.existsAsFile())
        return nullptr;

    // A file of exactly 1,048,576 bytes passes; one byte more is refused before its contents are
    // loaded.
    if (f.getSize() > maxFileBytes)
    {
        juce::Logger::writeToLog ("Settings file " + f.getFileName() + " is too large: defaults used");
        return nullptr;
    }

    // Read as bytes: strict UTF-8 is checked before any juce::String is made of them (an
    // overlong form makes JUCE's string copies overrun).
    juce::MemoryBlock bytes;

    // The file can grow after the size test above, so the limit is handed over again with the
    // read.
    if (const auto r = outside_data::readBytes (f, (juce::int64) maxFileBytes, bytes); r.failed())
    {
        juce::Logger::writeToLog ("Settings file " + f.getFileName() + " could not be read (" + r.getErrorMessage() + "): defaults used");
        return nullptr;
    }

    return parseBytes (bytes.getData(), bytes.getSize(), f.getFileName());
}

juce::Result SettingsFileReader::check (const juce::File& f)
{
    struct stat entry {};

    // lstat looks at a link itself and does not follow it, so a dangling link counts as something
    // at the path and goes on to readBytes.
    if (::lstat (f.getFullPathName().toRawUTF8(), &entry) != 0)
        return juce::Result::ok();

    juce::MemoryBlock bytes;

    if (const auto r = outside_data::readBytes (f, (juce::int64) maxFileBytes, bytes); r.failed())
        return r;

    // Needed only as the parse's output: the element is dropped on return and the result alone
    // answers the caller.
    std::unique_ptr<juce::XmlElement> xml;
    return parseWithTheLimits (bytes.getData(), bytes.getSize(), xml);
}

std::unique_ptr<juce::XmlElement> SettingsFileReader::parseBytes (const void* data, size_t numBytes, const juce::String& fileName)
{
    std::unique_ptr<juce::XmlElement> xml;
    const auto result = parseWithTheLimits (data, numBytes, xml);

    if (result.failed())
        juce::Logger::writeToLog ("Settings file " + fileName + " could not be read (" + result.getErrorMessage() + "): defaults used");

    return xml;
}

std::unique_ptr<juce::XmlElement> SettingsFileReader::parse (const juce::String& text, const juce::String& fileName)
{
    std::unique_ptr<juce::XmlElement> xml;
    const auto result = BoundedXmlReader::parse (text, settingsLimits, xml);

    if (result.failed())
        juce::Logger::writeToLog ("Settings file " + fileName + " could not be read (" + result.getErrorMessage() + "): defaults used");

    return xml;
}

juce::ValueTree SettingsFileReader::toTree (const juce::XmlElement& xml, const juce::String& fileName)
{
    // A default-constructed ValueTree is invalid, which is what callers test for after a failed
    // conversion.
    juce::ValueTree tree;
    const auto result = BoundedXmlReader::elementToTree (xml, outside_data::treeLimitsFor (settingsLimits), tree);

    if (result.failed())
        juce::Logger::writeToLog ("Settings file " + fileName + " could not be read (" + result.getErrorMessage() + "): defaults used");

    return tree;
}

} // namespace quor
