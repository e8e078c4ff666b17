#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** SVG documents that cost JUCE's parser too much or make it fault, for the tables of every
    SVG reader's tests. Each is a whole document with a 10 x 10 view box. */
namespace hostile_svg
{
inline juce::String head()
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 10 10\">";
}

/** numUses <use> elements before the square they all link to: every link is looked up by a
    walk over the whole document (12,000 took about 2 s before the reader bounded them). */
inline juce::String usesLinkingForward (int numUses)
{
    juce::String s = head();

    for (int i = 0; i < numUses; ++i)
        s << "<use xlink:href=\"#p\"/>";

    return s + "<rect id=\"p\" width=\"10\" height=\"10\" fill=\"red\"/></svg>";
}

/** numUses <use> elements after the square they link to: cheap lookups, a sound document. */
inline juce::String usesLinkingBack (int numUses)
{
    juce::String s = head() + "<rect id=\"p\" width=\"10\" height=\"10\" fill=\"red\"/>";

    for (int i = 0; i < numUses; ++i)
        s << "<use xlink:href=\"#p\"/>";

    return s + "</svg>";
}

/** A clip path whose group clips with the same clip path: JUCE's parser never returns. */
inline juce::String clipPathClippingItself()
{
    return head() + "<clipPath id=\"c\"><g clip-path=\"url(#c)\"><rect width=\"5\" height=\"5\"/></g></clipPath>"
                    "<rect width=\"10\" height=\"10\" fill=\"red\" clip-path=\"url(#c)\"/></svg>";
}

/** A red triangle whose path data ends in an H command with no number: JUCE's parser reads
    past the end of the text looking for it. */
inline juce::String pathEndingInEmptyCommand (const char* ending = "h")
{
    return head() + "<path fill=\"red\" d=\"M0 0L10 0L10 10Z M0 0" + ending + "\"/></svg>";
}
} // namespace hostile_svg

} // namespace quor::test
