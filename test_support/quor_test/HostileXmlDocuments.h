#pragma once

#include "quor_test/NestedInputs.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace quor::test
{

/** A document that no reader of outside XML may turn into a value tree, with the words its
    refusal holds when the reader reads it with the default outside limits. */
struct HostileXmlDocument
{
    const char* name;
    juce::String text;
    const char* refusalPart;
};

/** Documents whose root start tag begins with rootStart ("Processor ID=\"A\"", so that a
    reader that wants a certain root gets it): binary ("base64:") attributes whose byte count
    claims more than their characters hold (JUCE's decoder reserves whatever the count says:
    "2000000000.A" asks for 2 GB, "-1.A" for the largest size there is), nesting deeper than any
    reader allows, an element of more attributes and a document of more elements than the
    default limits take. */
inline std::vector<HostileXmlDocument> hostileXmlDocuments (const juce::String& rootStart)
{
    const auto root = "<" + rootStart;
    const auto rootName = rootStart.upToFirstOccurrenceOf (" ", false, false);
    const auto close = "</" + rootName + ">";

    juce::String manyAttributes;

    for (int i = 0; i < 9000; ++i)
        manyAttributes << " a" << i << "=\"1\"";

    return {
        { "a binary attribute claiming 2 GB", root + " base64:data=\"2000000000.A\"/>", "binary attribute" },
        { "a binary attribute claiming the largest size", root + " base64:data=\"-1.A\"/>", "binary attribute" },
        { "a binary attribute claiming 20 MB with one character", root + " base64:data=\"20000000.A\"/>", "binary attribute" },
        { "a child's binary attribute claiming 2 GB", root + "><Child base64:x=\"2000000000.A\"/>" + close, "binary attribute" },
        { "nesting of 100,000 levels", root + ">" + nestedMarkup (100000) + close, "nest deeper" },
        { "an element of 9,000 attributes", root + "><Child" + manyAttributes + "/>" + close, "attributes" },
        { "1,100,000 elements", root + ">" + juce::String::repeatedString ("<e/>", 1100000) + close, "more than" },
    };
}

} // namespace quor::test
