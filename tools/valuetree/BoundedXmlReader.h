#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "tools/text/DistinctNames.h"

#include <memory>

namespace quor
{

/** Parses XML text that comes from outside (settings files, preset files) with JUCE's
    parser, after refusing what that parser cannot survive:

    - a document type declaration (its entities expand without bound);
    - a processing instruction anywhere after the leading XML declaration (JUCE 7.0.5's
      parser never returns from "<a><?x?>b</a>" or an instruction inside a tag);
    - an '&' that starts neither a predefined entity nor a complete character reference
      ("&#x" without digits and ';', also inside an unknown entity's text, which the parser
      reads again as markup, makes it read past the end);
    - a character reference to NUL ("&#0;": the parser drops the character, so a name
      "a&#0;b.wav" would silently become another, "ab.wav"), or to no character, a
      surrogate or a number above U+10FFFF (the parser casts it to a 32-bit character:
      "&#4294967296;" is dropped as NUL is, "&#4294967361;" becomes "A", the rest become
      bytes that are not UTF-8);
    - more markup than maxTags ('<' characters), or elements nested deeper than maxDepth
      (the parser recurses once per level);
    - a start tag with more than maxAttributesPerTag attributes (every new attribute name
      enters JUCE's sorted string pool, which costs time in proportion to its size: a
      few hundred thousand names took the parser the better part of a minute);
    - more than maxDistinctNames distinct element and attribute names in the whole document
      (the attribute names become Identifiers as the parser reads them, the element names
      once the element becomes a value tree; see defaultMaxDistinctNames), counted before
      the parser runs;
    - from bytes: more than maxBytes, a zero byte, or anything but strict UTF-8 (the parser
      walks past the end of a truncated sequence, and an overlong form makes JUCE's string
      copies overrun);
    - a parse error, or text that does not end with '>' (a truncated file parses leniently).

    Every refusal is a failed result with a short reason; the result pointer is then null.

    Thread contract: stateless; any thread.
*/
struct BoundedXmlReader
{
    struct Limits
    {
        juce::int64 maxBytes;
        int maxTags;
        int maxDepth;
        int maxAttributesPerTag = 8192;
        int maxDistinctNames = defaultMaxDistinctNames;
    };

    /** Parses a text that is already a juce::String. */
    static juce::Result parse (const juce::String& text, const Limits& limits, std::unique_ptr<juce::XmlElement>& result);

    /** Checks the bytes (size, zero bytes, UTF-8; a leading UTF-8 byte-order mark is skipped)
        before parsing them. */
    static juce::Result parseBytes (const void* data, size_t numBytes, const Limits& limits, std::unique_ptr<juce::XmlElement>& result);

    /** Refuses a missing or too large file before reading it, then parseBytes. */
    static juce::Result readFile (const juce::File& file, const Limits& limits, std::unique_ptr<juce::XmlElement>& result);

    /** The values of the named attributes of the root element, read in one pass over the
        start tag without parsing the rest of the document: the bytes pass the checks of
        parseBytes (size, zero bytes, UTF-8, byte-order mark), the root start tag must be
        complete, hold at most maxAttributesPerTag attributes and only complete predefined
        references (none to NUL or to no character, which parse refuses too), and the text
        must end with '>'. values gets one entry per name ("" for
        a name the root does not have). Reading a preset's notes and tags this way costs
        time in proportion to the file, whatever its attribute or element count. */
    static juce::Result readRootAttributes (const void* data, size_t numBytes, const Limits& limits,
                                            const juce::StringArray& names, juce::StringArray& values);

    /** What a text element of a parsed document does when the document becomes a value tree. */
    enum class TextElements
    {
        refused,
        leftOut
    };

    /** What a parsed element may hold before it becomes a value tree. */
    struct TreeLimits
    {
        int maxElements;
        /** Building a value tree's properties is quadratic in their number per element. */
        int maxAttributesPerElement;
        /** The decoded size of one "base64:" attribute (a binary property). */
        size_t maxBinaryBytes;
        /** Element and attribute names of the whole tree, each counted once: they become
            the tree's types and property names. */
        int maxDistinctNames = defaultMaxDistinctNames;
        /** What a text element (text outside attributes) does: refuses the document (a
            value-tree file never holds text), or is left out of the tree as JUCE's own
            conversion leaves it out, the rest of the document read. Text left out is counted
            by no limit. */
        TextElements textElements = TextElements::refused;
    };

    /** Turns a parsed element into a value tree once the element tree passed these checks
        (what JUCE's conversion relies on): at most maxElements elements, no text content
        (or text left out, as limits.textElements says), no attribute twice in one element,
        at most maxAttributesPerElement attributes, at most maxDistinctNames distinct element
        and attribute names in all, and every "base64:" attribute well-formed by BoundedBase64
        (JUCE's own decoder reserves whatever size the text claims). A failure says why and leaves result untouched. */
    static juce::Result elementToTree (const juce::XmlElement& xml, const TreeLimits& limits, juce::ValueTree& result);

    /** parseBytes, then elementToTree. */
    static juce::Result readTree (const void* data, size_t numBytes, const Limits& limits, const TreeLimits& treeLimits,
                                  juce::ValueTree& result);

    /** The deepest element nesting that the markup opens (comments and character data
        skipped, quoted attribute values honoured); stops counting once it passes stopAbove. */
    static int measureDepth (const juce::String& text, int stopAbove);
};

} // namespace quor
