#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace quor
{

/** Reads the machine's settings files ("GeneralSettings.xml", "DeviceSettings.xml"), which
    anything on the machine may have written: bounded in size and tag count, with no
    document type declaration, and refused whole when truncated or malformed.

    Thread contract: stateless; any thread.
*/
struct SettingsFileReader
{
    /** Files larger than this are not parsed. */
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    /** Texts with more tags than this are not parsed: the XML parser recurses once per
        nesting level, so this bounds its depth as well. */
    static constexpr int maxTags = 1024;

    /** The file's root element; null when it is missing or its bytes are refused (with a log
        line): they must be strict UTF-8 (see BoundedXmlReader::parseBytes). */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& f);

    /** Why what is at the path would not be read as a settings file (anything that is no
        regular file, too large, not UTF-8, malformed); ok when it reads or nothing is there.
        Writes no log line: a writer asks before it replaces the file. */
    static juce::Result check (const juce::File& f);

    /** The file's bytes: strict UTF-8 checked, then parse's checks. */
    static std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t numBytes, const juce::String& fileName);

    /** The text's root element (for a text that is already a juce::String); null (with a log line naming the file) when it is malformed,
        truncated, has more than maxTags tags, a document type declaration (whose entities the
        parser would expand without bound) or a processing instruction after the XML
        declaration (on which the parser can loop for ever). */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const juce::String& fileName);

    /** The root element read by one of the above made a value tree
        (outside_data::treeLimitsFor the same limits); an invalid tree, with a log line naming
        the file, when the element holds what the conversion cannot take: text outside of
        attributes, an attribute twice, or a binary ("base64:") attribute whose count claims
        more than it holds (JUCE's own conversion reserves whatever the count says). */
    static juce::ValueTree toTree (const juce::XmlElement& xml, const juce::String& fileName);
};

} // namespace quor
