#pragma once

#include "tools/valuetree/BoundedXmlReader.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** Reads ".preset" files, which anyone may hand the product, into "Preset" trees.

    The text passes BoundedXmlReader with the limits below; the element tree is then
    checked before it becomes a value tree: at most maxElements elements, no text content, no attribute twice in one
    element, at most maxAttributesPerElement attributes, and every "base64:" attribute
    (a binary property) well-formed by BoundedBase64 (JUCE's own decoder reserves
    whatever size the text claims). A failure says why and leaves the result untouched.

    Thread contract: stateless; any thread.
*/
struct PresetFileReader
{
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;
    static constexpr int maxDepth = 64;
    static constexpr int maxElements = 250000;

    /** Opening and closing tags of maxElements elements (the parser's bound; the element
        count itself is checked after parsing). */
    static constexpr int maxTags = 2 * maxElements;

    /** Building a value tree's properties is quadratic in their number per element. */
    static constexpr int maxAttributesPerElement = 512;

    static BoundedXmlReader::Limits getLimits() noexcept { return { maxFileBytes, maxTags, maxDepth, maxAttributesPerElement }; }

    /** Reads a file whose root must be a "Preset" element (exact case). */
    static juce::Result readPresetFile (const juce::File& file, juce::ValueTree& result);

    /** The same over bytes already read. */
    static juce::Result parsePresetBytes (const void* data, size_t numBytes, juce::ValueTree& result);

    /** Reads a file with any root element into a tree (entries of a preset collection). */
    static juce::Result readTreeFile (const juce::File& file, juce::ValueTree& result);

    /** Turns a parsed element into a tree after the checks above. */
    static juce::Result elementToTree (const juce::XmlElement& xml, juce::ValueTree& result);
};

} // namespace quor
