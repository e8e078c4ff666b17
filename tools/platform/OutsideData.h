#pragma once

#include "tools/platform/RegularFile.h"
#include "tools/valuetree/BoundedXmlReader.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace quor
{
namespace parser_text
{
struct JsonObjectMaker;
}

/** The one door for files, text and structured data that come from outside the product
    (dialog descriptions and their files, script file reads, settings written by other tools,
    HTTP replies, MIDI files, documentation downloads). Everything here composes the shared
    checks, so no reader keeps a copy of its own:

    - files: regular files only (a device, FIFO, socket, folder or a link to one is refused
      before a byte is read, a FIFO never blocks), each read up to the caller's cap
      (RegularFile);
    - text: strict UTF-8 without zero bytes (utf8::toText); a leading byte-order mark is
      dropped, as juce::File::loadFileAsString drops it;
    - JSON: the depth, number and name pre-check before juce::JSON sees the text
      (parser_text::parseJson), so a text nested 65536 levels deep is a refusal, not a stack
      overflow;
    - XML: BoundedXmlReader, never juce::parseXML (which never returns from "<?x?>" inside
      an element);
    - in both, at most defaultMaxDistinctNames distinct names (unless the caller names
      another bound), counted before they become Identifiers: a document of a million names
      would hold JUCE's string pool, and every thread that makes an Identifier, for minutes.

    Each failure is a result whose message says what was refused; outputs are left untouched
    then.

    Thread contract: stateless; any thread.
*/
namespace outside_data
{
/** The cap for text files without a cap of their own (dialog files, script reads). */
constexpr juce::int64 defaultMaxTextBytes = 64 * 1024 * 1024;

/** The nesting depth for JSON values without a depth of their own. */
constexpr int defaultJsonDepth = 256;

/** XML limits for documents without limits of their own (settings files of dialogs). */
constexpr BoundedXmlReader::Limits defaultXmlLimits { 16 * 1024 * 1024, 1000000, 256 };

/** What such a document may hold when it becomes a value tree. */
constexpr BoundedXmlReader::TreeLimits defaultTreeLimits { 1000000, 4096, 16 * 1024 * 1024 };

/** Reads a regular file of at most maxBytes. */
juce::Result readBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

/** Outside bytes as text: strict UTF-8, no zero byte, a leading byte-order mark dropped. */
juce::Result toText (const void* data, size_t numBytes, juce::String& text);

/** readBytes, then toText. */
juce::Result readText (const juce::File& file, juce::int64 maxBytes, juce::String& text);

/** The JSON pre-check, then the reader of juce::JSON's grammar whose numbers are the
    nearest doubles, with the maker's objects when there is a maker (parser_text::parseJson). */
juce::Result parseJson (const juce::String& text, int maxDepth, juce::var& result,
                        const parser_text::JsonObjectMaker* objects = nullptr,
                        int maxDistinctNames = defaultMaxDistinctNames);

/** readText, then parseJson. */
juce::Result readJson (const juce::File& file, juce::int64 maxBytes, int maxDepth, juce::var& result,
                       const parser_text::JsonObjectMaker* objects = nullptr,
                       int maxDistinctNames = defaultMaxDistinctNames);

/** The bounded XML reader on a text. */
juce::Result parseXml (const juce::String& text, const BoundedXmlReader::Limits& limits, std::unique_ptr<juce::XmlElement>& result);

/** The bounded XML reader on a regular file of at most limits.maxBytes. */
juce::Result readXml (const juce::File& file, const BoundedXmlReader::Limits& limits, std::unique_ptr<juce::XmlElement>& result);

/** What a document that passed the parse limits may hold as a value tree: as many elements
    as it may hold tags, as many attributes per element as per tag, one binary ("base64:")
    attribute as large as the document. A document the parser takes is refused as a tree only
    for what the conversion cannot take (text outside attributes, unless the caller has it
    left out, an attribute twice, a
    malformed binary attribute: JUCE's decoder reserves whatever size it claims). */
BoundedXmlReader::TreeLimits treeLimitsFor (const BoundedXmlReader::Limits& limits) noexcept;

/** parseXml, then the element made a value tree under treeLimitsFor (limits)
    (BoundedXmlReader::elementToTree): the one way outside XML text becomes a value tree,
    never juce::ValueTree::fromXml on an unchecked element. */
juce::Result parseXmlTree (const juce::String& text, const BoundedXmlReader::Limits& limits, juce::ValueTree& tree);

/** readXml, then the element made a value tree as parseXmlTree makes it. */
juce::Result readXmlTree (const juce::File& file, const BoundedXmlReader::Limits& limits, juce::ValueTree& tree);

/** readXml, then the element made a value tree under treeLimits (for a reader of any XML a
    user has, whose text is left out as JUCE's conversion leaves it out). */
juce::Result readXmlTree (const juce::File& file, const BoundedXmlReader::Limits& limits,
                          const BoundedXmlReader::TreeLimits& treeLimits, juce::ValueTree& tree);
} // namespace outside_data

} // namespace quor
