/*
 * Builds trees of foldable line ranges from a document's text for brace languages, Markdown and
 * XML, and shortens a heading or start tag to a label. The brace builder nests ranges while it
 * scans; the Markdown and XML builders first collect headings, fences or tags, then work out where
 * each one ends, and nest them in a last pass. All three attach ranges through addTo and track the
 * innermost open range in a raw pointer, which stays valid because the growing tree owns every
 * range attached to it. No state is kept between calls.
 */
#include "tools/code_editor/FoldRangeBuilders.h"
#include "tools/platform/OutsideData.h"

#include <map>
#include <unordered_map>
#include <vector>

namespace mcl
{

namespace
{
using Ptr = FoldableLineRange::Ptr;
using List = FoldableLineRange::List;

// Hands a newly made range to its owner: the parent's children or the root list takes the counted
// reference. The link back to the parent is weak, so the two do not keep each other alive. Setting
// it here keeps the nesting and the parent links in step, which pruneAndCheck tests when the tree
// is installed.
void addTo (List& roots, FoldableLineRange* parent, FoldableLineRange* r)
{
    if (parent != nullptr)
    {
        r->parent = parent;
        parent->children.add (r);
    }
    else
    {
        roots.add (r);
    }
}

bool isBlank (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** Reads up to and including the next line break (not consumed) or the end. */
void skipRestOfLine (juce::CodeDocument::Iterator& it)
{
    // The line break stays unread so that the caller's main loop meets it and sets lineStart for
    // the next line.
    while (! it.isEOF() && it.peekNextChar() != '\n' && it.peekNextChar() != '\r')
        it.skip();
}

/** Reads past a string's closing quote and gives the line of that quote (or of the last
    character when none follows): the iterator's own line moves on after the last character
    of a line. */
int skipPastClosingQuote (juce::CodeDocument::Iterator& it, int line)
{
    auto endLine = line;

    while (! it.isEOF())
    {
        const auto l = it.getLine();
        const auto q = it.nextChar();

        if (q == 0)
            break;

        endLine = l;

        if (q == '"')
            break;
    }

    return endLine;
}

/** Reads past the end of a block comment whose opening was read, and gives the end's line. */
int skipPastCommentEnd (juce::CodeDocument::Iterator& it, int line)
{
    auto endLine = line;

    while (! it.isEOF())
    {
        const auto l = it.getLine();
        const auto k = it.nextChar();

        if (k == 0)
            break;

        endLine = l;

        if (k == '*' && it.peekNextChar() == '/')
        {
            endLine = it.getLine();
            it.skip();
            break;
        }
    }

    return endLine;
}
} // namespace

FoldableLineRange::List FoldRangeBuilders::createDefaultFoldRanges (const juce::CodeDocument& doc, bool hashStartsLineComment)
{
    List roots;
    FoldableLineRange* current = nullptr;
    bool lineStart = true;
    bool afterBrace = false;

    juce::CodeDocument::Iterator it (doc);

    auto addSpan = [&] (int startLine, int endLine)
    {
        // A string or comment on a single line gets no range. A longer one becomes a leaf: current
        // is left alone, so braces that follow still nest in the enclosing brace.
        if (endLine > startLine)
            addTo (roots, current, new FoldableLineRange (doc, { startLine, endLine }));
    };

    while (! it.isEOF())
    {
        const auto line = it.getLine();
        const auto c = it.nextChar();

        if (c == 0)
            break;

        if (isBlank (c))
        {
            // In a "\r\n" pair only the "\n" counts as the break; a lone "\r" counts by itself.
            if (c == '\n' || (c == '\r' && it.peekNextChar() != '\n'))
                lineStart = true;

            continue;
        }

        // Cleared before the branches below because most of them continue early. The brace branch
        // still needs the old value to know whether only white space came before it.
        const bool wasLineStart = lineStart;
        lineStart = false;

        if (c == '"')
        {
            addSpan (line, skipPastClosingQuote (it, line));
            continue;
        }

        if (c == '#' && hashStartsLineComment)
        {
            skipRestOfLine (it);
            continue;
        }

        if (c == '/' || c == '#')
        {
            if (it.peekNextChar() == '*')
            {
                it.skip();
                addSpan (line, skipPastCommentEnd (it, line));
            }
            else if (it.peekNextChar() == '/')
            {
                skipRestOfLine (it);
            }

            continue;
        }

        if (c == '{')
        {
            it.skipWhitespace();

            // A brace alone on its line belongs to the declaration on the line before.
            const auto startLine = wasLineStart ? juce::jmax (0, line - 1) : line;
            auto* r = new FoldableLineRange (doc, { startLine, startLine });
            addTo (roots, current, r);
            current = r;
            afterBrace = true;

            // The white space skipped may have crossed line breaks.
            lineStart = it.getLine() != line;
            continue;
        }

        if (c == '.' && afterBrace && current != nullptr)
        {
            afterBrace = false;
            continue;
        }

        if (c == '}')
        {
            // A "}" with no open brace is ignored. Otherwise the end must be set before current
            // moves out to the parent.
            if (current != nullptr)
            {
                current->setEndPosition (it.getPosition());
                current = current->parent.get();
            }
        }

        afterBrace = false;
    }

    return roots;
}

FoldableLineRange::List FoldRangeBuilders::createMarkdownFoldRanges (const juce::CodeDocument& doc)
{
    struct Entry
    {
        int line;
        int level; // number of leading "#", or fenceLevel
    };

    constexpr int fenceLevel = 9000;

    auto startsWithThree = [] (const juce::String& l, juce::juce_wchar c)
    {
        // A shorter line is no problem: its terminating null differs from c, so the loop returns
        // before reading past it.
        auto p = l.getCharPointer();

        for (int i = 0; i < 3; ++i)
            if (p.getAndAdvance() != c)
                return false;

        return true;
    };

    std::vector<Entry> entries;
    bool fenceOpen = false;
    const auto numLines = doc.getNumLines();

    for (int i = 0; i < numLines; ++i)
    {
        const auto l = doc.getLine (i);

        // Any of these markers closes an open fence, whichever one opened it. Three "#" count only
        // while a fence is open, so such a line ends the fence and is not recorded as a heading.
        const bool isFence = startsWithThree (l, '-') || startsWithThree (l, '`') || (fenceOpen && startsWithThree (l, '#'));

        if (isFence)
        {
            fenceOpen = ! fenceOpen;
            entries.push_back ({ i, fenceLevel });
            continue;
        }

        if (! fenceOpen && l.startsWithChar ('#'))
        {
            int level = 0;

            for (auto p = l.getCharPointer(); *p == '#'; ++p)
                ++level;

            entries.push_back ({ i, level });
        }
    }

    // For each heading, the line of the next heading of the same or a higher rank: walk back
    // to front keeping, per level 1..3, the nearest following heading line of that level or
    // lower (so the whole pass stays linear).
    const auto lastLine = juce::jmax (0, numLines - 1);
    std::vector<int> endLine (entries.size(), lastLine);
    int nextAtOrAbove[4] = { -1, -1, -1, -1 };

    for (int i = (int) entries.size(); --i >= 0;)
    {
        const auto level = entries[(size_t) i].level;

        // Looked up before the update below, or a heading would find its own line as the next one.
        if (level >= 1 && level <= 3)
        {
            if (nextAtOrAbove[level] >= 0)
                endLine[(size_t) i] = nextAtOrAbove[level] - 1;
        }

        if (level != fenceLevel)
            for (int k = 1; k <= 3; ++k)
                if (level <= k)
                    nextAtOrAbove[k] = entries[(size_t) i].line;
    }

    List roots;
    std::map<const FoldableLineRange*, int> levels;
    FoldableLineRange* current = nullptr;
    bool fenceToggle = false;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];

        if (e.level == fenceLevel)
        {
            if (fenceToggle)
            {
                fenceToggle = false;
                continue;
            }

            fenceToggle = true;

            // Headings inside a fence are not recorded, so the entry after an opening fence is its
            // closing one. It is absent only when the fence runs to the end of the text, and then
            // no range is made.
            if (i + 1 < entries.size() && entries[i + 1].level == fenceLevel)
                addTo (roots, current, new FoldableLineRange (doc, { e.line, entries[i + 1].line }));

            continue;
        }

        // Deeper headings neither fold nor become current, so a fence below one goes to the
        // enclosing heading of level one to three.
        if (e.level > 3)
            continue;

        auto* parent = current;

        // Climbs to the nearest heading of a higher rank. After "#", "##", "###", a new "##"
        // passes levels 3 and 2 and lands under the "#". Only headings become current, so each
        // range met here has an entry in levels.
        while (parent != nullptr && levels[parent] >= e.level)
            parent = parent->parent.get();

        auto* r = new FoldableLineRange (doc, { e.line, juce::jmax (e.line, endLine[i]) });
        levels[r] = e.level;
        addTo (roots, parent, r);
        current = r;
    }

    return roots;
}

namespace
{
struct XmlTag
{
    juce::String name;
    bool isClosing = false;
    bool isSelfClosing = false;
    int line = 0;
};

/** Every tag of the text in order, processing instructions left out, quoted text skipped. */
std::vector<XmlTag> readXmlTags (const juce::CodeDocument& doc)
{
    std::vector<XmlTag> tags;
    XmlTag tag;
    bool collecting = false;
    bool instruction = false;

    juce::CodeDocument::Iterator it (doc);

    while (! it.isEOF())
    {
        const auto line = it.getLine();
        const auto c = it.nextChar();

        if (c == 0)
            break;

        // Skipping to the matching quote keeps a ">" or "/" inside an attribute value from ending
        // or closing the tag.
        if (c == '"' || c == '\'')
        {
            while (! it.isEOF() && it.nextChar() != c)
            {
            }

            continue;
        }

        if (c == '<')
        {
            tag = {};
            tag.line = line;
            instruction = it.peekNextChar() == '?';
            collecting = true;
            continue;
        }

        if (c == '/')
        {
            tag.isClosing = true;

            // The name tells the two slashes apart: in "</a>" it is still empty, in "<a/>" it is
            // already read. A self-closing tag therefore has both flags set, and callers must test
            // isSelfClosing first.
            if (tag.name.isNotEmpty())
                tag.isSelfClosing = true;

            continue;
        }

        if (c == ' ' || c == '\t')
        {
            collecting = false;
            continue;
        }

        if (c == '>')
        {
            collecting = false;

            if (! instruction)
                tags.push_back (tag);

            continue;
        }

        // Other characters are dropped from start and end tags alike, so "my-tag" is "mytag" in
        // both. The name serves only for matching and is not shown.
        if (collecting && juce::CharacterFunctions::isLetterOrDigit (c))
            tag.name += c;
    }

    return tags;
}

/** The index of each start tag's matching end tag (or -1). */
std::vector<int> matchXmlTags (const std::vector<XmlTag>& tags)
{
    // The matching end tag of every start tag, found with one stack per name: the same pairs
    // as counting depth from each start tag, in one pass.
    std::vector<int> match (tags.size(), -1);
    std::unordered_map<juce::String, std::vector<int>> open;

    for (size_t i = 0; i < tags.size(); ++i)
    {
        const auto& t = tags[i];

        if (t.isSelfClosing)
            continue;

        auto& stack = open[t.name];

        // For "<a><a></a></a>" the tags 0 and 1 are pushed, tag 2 pops 1 and tag 3 pops 0, giving
        // match[1] = 2 and match[0] = 3. An end tag with an empty stack changes nothing.
        if (! t.isClosing)
            stack.push_back ((int) i);
        else if (! stack.empty())
        {
            match[(size_t) stack.back()] = (int) i;
            stack.pop_back();
        }
    }

    return match;
}
} // namespace

FoldableLineRange::List FoldRangeBuilders::createXmlFoldRanges (const juce::CodeDocument& doc)
{
    const auto tags = readXmlTags (doc);
    const auto match = matchXmlTags (tags);

    List roots;
    FoldableLineRange* current = nullptr;

    for (size_t i = 0; i < tags.size(); ++i)
    {
        const auto& t = tags[i];

        if (t.isSelfClosing)
        {
            const auto next = i + 1 < tags.size() ? tags[i + 1].line : 0;
            const auto end = juce::jmax (t.line, next - 1);

            if (end > t.line && current != nullptr)
                addTo (roots, current, new FoldableLineRange (doc, { t.line, end }));

            continue;
        }

        if (! t.isClosing)
        {
            // A start tag without an end tag, such as a DOCTYPE, gets no range and must not become
            // current, as nothing would leave it again. An element on a single line does get one,
            // because its end tag steps back out to the parent.
            if (match[i] >= 0)
            {
                auto* r = new FoldableLineRange (doc, { t.line, juce::jmax (t.line, tags[(size_t) match[i]].line) });
                addTo (roots, current, r);
                current = r;
            }

            continue;
        }

        if (current != nullptr)
            current = current->parent.get();
    }

    return roots;
}

void FoldRangeBuilders::makeMarkdownHeadingLabel (juce::String& text)
{
    // The "#" characters go first, so they are removed only from the very start of the line: "##
    // Setup" becomes "Setup".
    text = text.trimCharactersAtStart ("#").trim();
}

void FoldRangeBuilders::makeXmlTagLabel (juce::String& text)
{
    auto t = text;

    // A start tag alone is not a complete element, so it is made self-closing for the parser. The
    // work is done on a copy, which leaves text untouched if parsing fails.
    if (! t.trim().endsWith ("/>"))
        t = t.replace (">", "/>");

    // The editor's text may be anything: JUCE's parser never returns from "<a><?x?>".
    std::unique_ptr<juce::XmlElement> xml;

    if (quor::outside_data::parseXml (t, quor::outside_data::defaultXmlLimits, xml).failed() || xml == nullptr)
        return;

    auto label = "<" + xml->getTagName();

    // The order is the priority: with both ID and name present, ID is shown. "<Group id="g1">"
    // becomes "<Group (g1)>", and a tag with none of these becomes just "<Group>".
    for (auto* attribute : { "FileName", "ID", "id", "name", "file" })
    {
        if (xml->hasAttribute (attribute))
        {
            label << " (" << xml->getStringAttribute (attribute) << ")";
            break;
        }
    }

    text = label + ">";
}

juce::CodeTokeniser* FoldRangeBuilders::createXmlTokeniser()
{
    return new juce::XmlTokeniser();
}

} // namespace mcl
