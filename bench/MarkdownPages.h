#pragma once

#include <juce_core/juce_core.h>

namespace quor::bench
{

/** A page of paragraphs: every tenth a "## Section" headline, the others a paragraph with
    emphasis, inline code and a link. */
inline juce::String markdownPageOf (int paragraphs)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < paragraphs; ++i)
        out << (i % 10 == 0 ? "## Section " : "A paragraph with *some* `code` and a [link](target) number ") << i << "\n\n";

    return out.toString();
}

} // namespace quor::bench
