#pragma once

#include "MarkdownParser.h"

namespace quor
{

/** A readable dump of a parsed page, one element after another: kind, source line, plain
    text, every styled run with its flags (B bold, I italic, U underlined/link, C code) and
    colour, and every link with its range, kind and target. Used by the quor-markdown program
    and the golden tests. Texts are written with \n and \\ escaped.
*/
juce::String dumpMarkdownElements (const MarkdownParser& parser);

} // namespace quor
