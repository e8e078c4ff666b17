#include "tools/code_editor/FoldableLineRange.h"

#include <unordered_set>

namespace mcl
{

namespace
{
// Positions are not maintained by the code document while a range is open: JUCE's document
// keeps its maintained positions in a plain array (each one added with a linear search and
// removed with another), so a document of 100,000 lines with tens of thousands of ranges took
// seconds to build and to drop its fold ranges. The editor builds new ranges after every edit
// that changes more than one line, and a change inside one line moves no line, so the lines
// stay right; only a folded range's start is maintained, as setRanges finds the range that
// takes over its fold by that character index after edits.
juce::CodeDocument::Position positionAtLine (const juce::CodeDocument& doc, int line)
{
    return juce::CodeDocument::Position (doc, juce::jmax (0, line), 0);
}

void setFoldedAndTracked (FoldableLineRange& r, bool shouldBeFolded)
{
    r.folded = shouldBeFolded;
    r.start.setPositionMaintained (shouldBeFolded);
}

bool spansMoreThanOneLine (const FoldableLineRange& r)
{
    return r.end.getLineNumber() > r.start.getLineNumber();
}

void pruneAndLink (FoldableLineRange::List& ranges, FoldableLineRange* parent)
{
    for (int i = ranges.size(); --i >= 0;)
        if (! spansMoreThanOneLine (*ranges[i]))
            ranges.remove (i);

    for (auto* r : ranges)
    {
        r->parent = parent;
        pruneAndLink (r->children, r);
    }
}

void flatten (const FoldableLineRange::List& ranges, FoldableLineRange::List& result)
{
    for (auto* r : ranges)
    {
        result.add (r);
        flatten (r->children, result);
    }
}
} // namespace

FoldableLineRange::FoldableLineRange (const juce::CodeDocument& doc, juce::Range<int> lineRange)
    : start (positionAtLine (doc, lineRange.getStart())), end (positionAtLine (doc, lineRange.getEnd()))
{
}

FoldableLineRange::~FoldableLineRange()
{
    masterReference.clear();
}

juce::Range<int> FoldableLineRange::getLineRange() const noexcept
{
    const auto s = start.getLineNumber();
    return { s, juce::jmax (s, end.getLineNumber() + 1) };
}

bool FoldableLineRange::isFolded() const noexcept
{
    for (auto* r = this; r != nullptr; r = r->parent.get())
        if (r->folded)
            return true;

    return false;
}

int FoldableLineRange::getStartLineOfDeepestRangeContaining (int line) const
{
    if (! getLineRange().contains (line))
        return -1;

    for (auto* c : children)
    {
        const auto l = c->getStartLineOfDeepestRangeContaining (line);

        if (l != -1)
            return l;
    }

    return start.getLineNumber();
}

void FoldableLineRange::setEndPosition (int characterIndex)
{
    end.setPosition (characterIndex);
}

juce::String FoldableLineRangeTree::pruneAndCheck (List& ranges, WeakPtr parent)
{
    for (int i = ranges.size(); --i >= 0;)
        if (! spansMoreThanOneLine (*ranges[i]))
            ranges.remove (i);

    for (auto* r : ranges)
    {
        if (r->parent.get() != parent.get())
            return "Illegal parent in list";

        const auto childError = pruneAndCheck (r->children, r);

        if (childError.isNotEmpty())
            return childError;
    }

    return {};
}

void FoldableLineRangeTree::setRanges (List newRoots)
{
    const auto error = pruneAndCheck (newRoots, nullptr);

    if (error.isNotEmpty())
    {
        // Builders that forget parent links would break isFolded(): repair them from the nesting.
        juce::Logger::writeToLog ("code editor fold ranges: " + error);
        pruneAndLink (newRoots, nullptr);
    }

    List newAll;
    flatten (newRoots, newAll);
    roots.swapWith (newRoots);

    // The first new range starting at the character index of an old folded range takes over
    // its fold (one lookup per new range).
    std::unordered_set<int> foldedStarts;

    for (auto* old : all)
        if (old->folded)
            foldedStarts.insert (old->start.getPosition());

    if (! foldedStarts.empty())
    {
        for (auto* r : newAll)
        {
            const auto it = foldedStarts.find (r->start.getPosition());

            if (it != foldedStarts.end())
            {
                setFoldedAndTracked (*r, true);
                foldedStarts.erase (it);
            }
        }
    }

    all.swapWith (newAll);

    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners[i].get())
            l->rangesRebuilt (nullptr);

    refreshFoldedLines (nullptr);
}

void FoldableLineRangeTree::toggleFoldAt (int line)
{
    for (auto* r : all)
    {
        if (r->start.getLineNumber() == line)
        {
            setFoldedAndTracked (*r, ! r->folded);
            refreshFoldedLines (r);
            return;
        }
    }
}

void FoldableLineRangeTree::setAllFolded (bool shouldBeFolded)
{
    for (auto* r : all)
        setFoldedAndTracked (*r, shouldBeFolded);

    refreshFoldedLines (nullptr);
}

void FoldableLineRangeTree::unfold (int line)
{
    for (auto* r : all)
        if (r->getLineRange().contains (line))
            setFoldedAndTracked (*r, false);

    refreshFoldedLines (nullptr);
}

void FoldableLineRangeTree::refreshFoldedLines (WeakPtr rangeThatChanged)
{
    foldedLines.clear();
    markedLines.clear();

    for (auto* r : all)
    {
        const auto s = r->start.getLineNumber(), e = r->end.getLineNumber();

        if (e <= s)
            continue;

        if (r->isMarked)
            markedLines.setRange (s + 1, e - s, true);

        if (r->folded)
            foldedLines.setRange (s + 1, e - s, true);
    }

    notifyFoldingChanged (rangeThatChanged);
}

void FoldableLineRangeTree::notifyFoldingChanged (WeakPtr r)
{
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners[i].get())
            l->foldingChanged (r);
}

bool FoldableLineRangeTree::isLineHidden (int line) const noexcept
{
    return line >= 0 && foldedLines[line];
}

int FoldableLineRangeTree::getLineType (int line) const
{
    // The gutter asks this for every row it paints, and a long page has thousands of ranges:
    // one pass, each range's lines read once, and the search for a range starting on this line
    // (which lets it report its own start, even inside a folded parent) only when a folded
    // range covers the line.
    bool inside = false;
    int startsHere = -1;

    for (auto* r : all)
    {
        const auto lines = r->getLineRange();
        const auto s = lines.getStart();
        const auto lastLine = lines.getEnd() - 1;

        if (line == s)
            return r->isFolded() ? rangeStartFolded : rangeStartOpen;

        if (line > s && line <= lastLine && r->isFolded())
        {
            if (startsHere < 0)
                startsHere = getRangeStartingAt (line) != nullptr ? 1 : 0;

            if (startsHere == 0)
                return hiddenByFold;
        }

        if (line == lastLine)
            return rangeEnd;

        inside = inside || lines.contains (line);
    }

    return inside ? insideRange : none;
}

FoldableLineRangeTree::WeakPtr FoldableLineRangeTree::getOutermostRangeAt (int line) const
{
    for (auto* r : all)
        if (r->getLineRange().contains (line))
            return r;

    return nullptr;
}

FoldableLineRangeTree::WeakPtr FoldableLineRangeTree::getRangeStartingAt (int line) const
{
    for (auto* r : all)
        if (r->start.getLineNumber() == line)
            return r;

    return nullptr;
}

int FoldableLineRangeTree::getStartOfInnermostRangeAt (int line) const
{
    for (auto* r : all)
    {
        if (! r->getLineRange().contains (line))
            continue;

        for (auto* c : r->children)
        {
            const auto l = c->getStartLineOfDeepestRangeContaining (line);

            if (l != -1)
                return l;
        }

        return r->start.getLineNumber();
    }

    return line;
}

juce::Range<int> FoldableLineRangeTree::getFoldSpanAt (int line) const
{
    for (auto* r : all)
        if (r->getLineRange().contains (line))
            return r->folded ? juce::Range<int> (line, line + 1) : r->getLineRange();

    return {};
}

void FoldableLineRangeTree::addListener (Listener* l)
{
    listeners.add (l);
}

void FoldableLineRangeTree::removeListener (Listener* l)
{
    for (int i = listeners.size(); --i >= 0;)
        if (listeners[i].get() == l)
            listeners.remove (i);
}

} // namespace mcl
