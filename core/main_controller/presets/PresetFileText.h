#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** The text form of a ".preset" file: the XML declaration naming "UTF-8", the tree as
    JUCE's createXml writes it wrapped at 60 columns, line feeds only, no byte-order mark.

    Thread contract: stateless; any thread.
*/
struct PresetFileText
{
    static constexpr int lineWrapLength = 60;

    /** The file's text; empty for an invalid tree. */
    static juce::String create (const juce::ValueTree& preset);

    /** Fails for a tree XML 1.0 cannot carry: a type or property name that is no XML name,
        a text with control characters (JUCE would write them as character references that
        XML 1.0 forbids), or a number that is not finite (JUCE's text form of NaN is
        undefined). */
    static juce::Result checkWritable (const juce::ValueTree& tree);
};

} // namespace quor
