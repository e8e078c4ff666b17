#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** tidy's warnings that exported markdown pages give by design: the header row of a table is
    written without <tr>, images are closed with </img> and carry no alt text, and two
    headlines with one text share an id. */
inline bool isExpectedTidyWarning (const juce::String& line)
{
    return line.contains ("missing <tr>") || line.contains ("discarding unexpected </img>")
        || line.contains ("lacks \"alt\"") || (line.contains ("anchor") && line.contains ("already defined"))
        || line.trim().isEmpty();
}

/** The same shapes as xmllint --html reports them. */
inline bool isExpectedXmllintMessage (const juce::String& line)
{
    const auto t = line.trim();
    return t.isEmpty() || t == "^" || t.contains ("Unexpected end tag : img") || t.contains ("already defined")
        || ! t.contains (": ");   // the quoted source line and the caret under it
}

} // namespace quor::test
