#pragma once

#include "tools/valuetree/BoundedXmlReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quor
{

/** The one reader of SVG documents that come from outside (script SVG objects, documentation
    pictures, downloaded pictures). JUCE's SVG reader trusts its document:

    - it follows a <use> link to another <use> with no check for a cycle: two <use> elements
      linking to each other (or one to itself) never return and the stack runs out. A link
      from a <use> to another <use> is refused; links to anything else are followed once, as
      JUCE does (it parses only shapes, text and pictures as link targets, never a group);
    - it finds every linked element (a <use>'s shape, a fill's gradient, a clip path) by
      walking the document from its start, and parses a clip path's contents again for each
      element it clips: a document whose links would cost more than about 33 million element
      steps (45,000 <use> linking far ahead take half a minute) is refused, and so is a clip
      path that clips its own contents (JUCE's parser never returns from it);
    - it reads past the end of path data that ends in an H or V command without a number
      ("M0 0h"): such a trailing command, which draws nothing, is dropped before parsing;
    - it reads its numbers (coordinates, lengths, path data, transforms, style properties
      and sheets) with JUCE's number reader, which adds up an exponent's digits in an int
      without an overflow check: a document with a number that parser_text::checkNumber
      refuses (an exponent of more than 6 significant digits, a run of more than 64 digits)
      in any attribute or text is refused;
    - it decodes an <image> element's pictures with JUCE's image loaders (from a "data:" link
      or from any file the link names), which do not survive damaged bytes: a document with an
      <image> element is refused;
    - it keeps any coordinate, and draws through integer rectangles: a shape past a float's
      range, or far past any picture's size, overflows them when drawn. A document whose
      shapes reach beyond maxCoordinate from the origin is refused;
    - the text goes through BoundedXmlReader first (no document type declarations or
      processing instructions, bounded markup and depth), and bytes must be strict UTF-8.

    Each refusal is a failed result with the reason; the result is null then.

    Thread contract: stateless; any thread (the drawable it makes belongs to the caller).
*/
struct SvgReader
{
    /** How far from the origin a shape may reach, in the document's own units. */
    static constexpr float maxCoordinate = 1.0e6f;

    /** Refuses a <use> linking to another <use>, <image> elements, links that cost too many
        steps and clip paths that clip themselves. */
    static juce::Result checkLinks (const juce::XmlElement& root);

    /** Path data without its trailing commas and white space and the trailing H and V commands
        that have no number; anything else unchanged. */
    static juce::String withoutEmptyTrailingCommand (const juce::String& pathData);

    /** Parses the text into a drawable (the root must be <svg>). */
    static juce::Result parse (const juce::String& text, const BoundedXmlReader::Limits& limits, std::unique_ptr<juce::Drawable>& result);

    /** Outside bytes: strict UTF-8 without zero bytes (a byte-order mark skipped), then parse. */
    static juce::Result parseBytes (const void* data, size_t numBytes, const BoundedXmlReader::Limits& limits,
                                    std::unique_ptr<juce::Drawable>& result);
};

} // namespace quor
