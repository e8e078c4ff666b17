/*
 * Turns a parsed page into plain text that can be compared line by line. The dump function walks
 * the parser's elements in order and, for each, writes a summary line, its text, its styled runs
 * and its links. The helpers above it format single values and the details that only some kinds
 * have. Nothing in the parser is changed, and the result is built in one memory stream.
 */
#include "MarkdownElementDump.h"

#include "MarkdownCodeBlock.h"
#include "MarkdownElement.h"
#include "MarkdownTable.h"
#include "MarkdownTextElements.h"
#include "tools/text/TextReplacements.h"

namespace quor
{
namespace
{
// Keeps a text on one output line: a real line break becomes a backslash followed by n.
// Backslashes are doubled so that the two cases stay distinct; a quote inside the text is left as
// it is.
juce::String escaped (const juce::String& s)
{
    return "\"" + text::replaceAll (s, { { "\\", "\\\\" }, { "\n", "\\n" } }) + "\"";
}

// Four fixed places with a dash for each missing flag: bold and underlined gives "B-U-". C depends
// on the exact typeface name, so changing the code font changes the dump.
juce::String flagsOf (const juce::Font& f)
{
    juce::String flags;
    flags << (f.isBold() ? "B" : "-") << (f.isItalic() ? "I" : "-") << (f.isUnderlined() ? "U" : "-")
          << (f.getTypefaceName() == "Consolas" ? "C" : "-");
    return flags;
}

// Each part starts with a space because it is appended straight after the top margin; other kinds
// add nothing.
juce::String kindDetails (const MarkdownParser::Element& e)
{
    if (auto* h = dynamic_cast<const MarkdownParser::Headline*> (&e))
        return " level=" + juce::String (h->getLevel()) + " anchor=" + h->getAnchorURL()
             + (h->getImageLink().getKind() != MarkdownLink::Invalid ? " image=" + h->getImageLink().toString (MarkdownLink::UrlWithExtra) : juce::String());

    if (auto* c = dynamic_cast<const MarkdownParser::CodeBlock*> (&e))
        return " language=" + juce::String ((int) c->getLanguage());

    if (auto* b = dynamic_cast<const MarkdownParser::ActionButton*> (&e))
        return " url=" + escaped (b->getURL());

    if (auto* t = dynamic_cast<const MarkdownParser::MarkdownTable*> (&e))
    {
        juce::MemoryOutputStream s;
        s << " header=" << t->getHeader().cells.size() << " rows=" << t->getRows().size() << " specs=";

        // Without header cells the first row supplies the column specs.
        for (const auto& c : t->getHeader().cells.isEmpty() && ! t->getRows().isEmpty() ? t->getRows()[0].cells : t->getHeader().cells)
            s << c.widthSpec << ",";

        for (const auto& row : t->getRows())
        {
            s << " |";

            for (const auto& c : row.cells)
                s << (c.imageLink.getKind() != MarkdownLink::Invalid ? "img:" + c.imageLink.toString (MarkdownLink::UrlOnly) : c.content.getText()) << "|";
        }

        return s.toString();
    }

    return {};
}
} // namespace

juce::String dumpMarkdownElements (const MarkdownParser& parser)
{
    // A stream grows geometrically; a juce::String grows to the exact size at every append,
    // which copies the whole dump once per line.
    juce::MemoryOutputStream out;
    int index = 0;

    for (auto* e : parser.getElements())
    {
        out << "[" << index++ << "] " << e->getKindName() << " line=" << e->getLineNumber()
            << " top=" << juce::String (e->getTopMargin(), 3) << kindDetails (*e) << "\n";
        out << "  text: " << escaped (e->getPlainText()) << "\n";

        for (auto* text : e->getStyledTexts())
        {
            // The runs come in order: one walk over the text finds each run's characters
            // (a substring from the start would walk the text again for every run).
            auto position = text->getText().getCharPointer();
            int positionIndex = 0;

            for (int i = 0; i < text->getNumAttributes(); ++i)
            {
                const auto& a = text->getAttribute (i);

                // A run may start before the previous one, and the cursor only moves forward, so
                // the walk restarts from the beginning.
                if (a.range.getStart() < positionIndex)
                {
                    position = text->getText().getCharPointer();
                    positionIndex = 0;
                }

                while (positionIndex < a.range.getStart() && ! position.isEmpty())
                {
                    ++position;
                    ++positionIndex;
                }

                // A second cursor finds the end, leaving position at the run's start for a
                // following run that overlaps. A range past the text is cut: 3-10 over five
                // characters prints the last two.
                auto end = position;
                auto endIndex = positionIndex;

                while (endIndex < a.range.getEnd() && ! end.isEmpty())
                {
                    ++end;
                    ++endIndex;
                }

                out << "  run " << a.range.getStart() << "-" << a.range.getEnd() << " " << flagsOf (a.font)
                    << " " << a.colour.toDisplayString (true) << " " << escaped (juce::String (position, end)) << "\n";
            }
        }

        // Shows the links as they are now, so a dump after resolveLinksForExport has the refined
        // targets.
        for (const auto& l : e->getLinks())
            out << "  link " << l.range.getStart() << "-" << l.range.getEnd() << " " << MarkdownLink::getKindName (l.url.getKind())
                << " " << escaped (l.url.toString (MarkdownLink::UrlWithExtra)) << " " << escaped (l.displayText) << "\n";
    }

    return out.toString();
}

} // namespace quor
