#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** About a megabyte of script statements: on one line (as a minifier writes them) or on
    lines of about 100 characters each, a tab-indented statement group with a comment. The two
    forms weigh the same, so what an editor does with them differs only by the line length. */
inline juce::String megabyteScript (bool oneLine)
{
    const juce::String statement ("var a = f(x, \"text\") + 12; ");
    constexpr int totalBytes = 1 << 20;

    if (oneLine)
        return juce::String::repeatedString (statement, totalBytes / statement.length());

    juce::StringArray lines;

    for (int i = 0; i < totalBytes / 100; ++i)
        lines.add ("\t" + juce::String::repeatedString (statement, 3) + "// " + juce::String (i));

    return lines.joinIntoString ("\n");
}

} // namespace quor::test
