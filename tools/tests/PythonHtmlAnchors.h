#pragma once

#include "quor_test/ExternalProgram.h"

#include <juce_core/juce_core.h>

namespace quor::test
{

/** Where the outside HTML reader lives (Debian's python3). */
inline juce::File pythonProgram() { return juce::File ("/usr/bin/python3"); }

/** "href text" of every <a> of an HTML file, in document order, as Python's html.parser reads
    them (entities in the address decoded, text trimmed; a link without text is its href alone). */
inline juce::StringArray pythonAnchors (const juce::File& page)
{
    const juce::String script =
        "import sys\n"
        "from html.parser import HTMLParser\n"
        "class P(HTMLParser):\n"
        "    def __init__(self):\n"
        "        super().__init__(); self.links = []; self.inside = False\n"
        "    def handle_starttag(self, tag, attrs):\n"
        "        if tag == 'a':\n"
        "            self.links.append([dict(attrs).get('href', ''), '']); self.inside = True\n"
        "    def handle_endtag(self, tag):\n"
        "        if tag == 'a': self.inside = False\n"
        "    def handle_data(self, data):\n"
        "        if self.inside: self.links[-1][1] += data\n"
        "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
        "for href, text in p.links: print((href + ' ' + text.strip()).strip())\n";

    juce::String out;
    juce::StringArray lines;

    if (runProgram ({ pythonProgram().getFullPathName(), "-c", script, page.getFullPathName() }, &out, 120000) >= 0)
        lines = juce::StringArray::fromLines (out.trimEnd());

    lines.removeEmptyStrings();
    return lines;
}

/** The same for an HTML text, written to a temporary file for the reader. */
inline juce::StringArray pythonAnchorsOf (const juce::String& html)
{
    const auto file = juce::File::createTempFile (".html");
    file.replaceWithText (html);
    auto anchors = pythonAnchors (file);
    file.deleteFile();
    return anchors;
}

} // namespace quor::test
