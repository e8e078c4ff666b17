#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** An object that is no juce::DynamicObject but still writes itself as JSON text (the
    fixed-layout objects of scripts). The script engine's JSON writer asks a value's object
    for this interface before it falls back to JUCE's writer, which knows DynamicObjects only.

    Threads: called on the thread that writes the text; implementations read their own
    state without locking.
*/
class ObjectWithJSONConverter
{
public:
    virtual ~ObjectWithJSONConverter() = default;

    /** Writes the JSON text. With allOnOneLine a single blank stands for each line break
        and nothing for the indentation; otherwise the stream's new-line text and
        indentLevel blanks. */
    virtual void writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) = 0;

    /** The two whitespace writers of a JSON text: a line break and the indentation of the
        level they were made for. */
    struct Whitespace
    {
        Whitespace (juce::OutputStream& out, int indentLevel, bool allOnOneLine)
            : newLine (allOnOneLine ? juce::String (" ") : out.getNewLineString()),
              indent (allOnOneLine ? juce::String() : juce::String::repeatedString (" ", juce::jmax (0, indentLevel)))
        {
        }

        const juce::String newLine, indent;
    };
};

} // namespace quor
