#include "tools/code_editor/CodeLineRuns.h"

#include <algorithm>

namespace mcl
{

namespace
{
/** Lines between kept resume points: a paint far down a long file reads at most this many
    lines that it does not show. */
constexpr int resumeSpacing = 32;
} // namespace

int CodeLineRuns::Line::getColumnOf (int index) const noexcept
{
    const auto after = std::upper_bound (tabs.begin(), tabs.end(), index,
                                         [] (int i, const std::pair<int, int>& t) { return i < t.first; });

    if (after == tabs.begin())
        return index;

    const auto& t = *(after - 1);
    return t.second + (index - t.first);
}

std::pair<size_t, size_t> CodeLineRuns::Line::getRunsIn (int from, int to) const noexcept
{
    const auto byColumn = [] (int column, const Run& r) { return column < r.column; };
    auto first = std::upper_bound (runs.begin(), runs.end(), from, byColumn);

    if (first != runs.begin())
        --first;

    const auto last = std::lower_bound (runs.begin(), runs.end(), to, [] (const Run& r, int column) { return r.column < column; });
    const auto a = (size_t) (first - runs.begin()), b = (size_t) (last - runs.begin());
    return { a, std::max (a, b) };
}

//==============================================================================
CodeLineRuns::CodeLineRuns (juce::CodeDocument& d, juce::CodeTokeniser* t, int tabs)
    : doc (d), tokeniser (t), tabSize (juce::jmax (1, tabs))
{
    resumePoints.push_back ({ 0, juce::CodeDocument::Iterator (doc) });
    doc.addListener (this);
}

CodeLineRuns::~CodeLineRuns()
{
    doc.removeListener (this);
}

void CodeLineRuns::setTabSize (int newTabSize)
{
    newTabSize = juce::jmax (1, newTabSize);

    if (newTabSize == tabSize)
        return;

    tabSize = newTabSize;
    lines.clear();
}

const CodeLineRuns::Line* CodeLineRuns::getLine (int line, int lastToKeep)
{
    if (! juce::isPositiveAndBelow (line, doc.getNumLines()))
        return nullptr;

    if ((size_t) line >= lines.size() || lines[(size_t) line] == nullptr || lines[(size_t) line]->resumeIndex >= 0)
        tokenise (line, juce::jlimit (line, doc.getNumLines() - 1, lastToKeep));

    return (size_t) line < lines.size() ? lines[(size_t) line].get() : nullptr;
}

void CodeLineRuns::codeDocumentTextInserted (const juce::String&, int insertIndex)
{
    forgetFrom (insertIndex);
}

void CodeLineRuns::codeDocumentTextDeleted (int startIndex, int)
{
    forgetFrom (startIndex);
}

void CodeLineRuns::forgetFrom (int characterIndex)
{
    const juce::CodeDocument::Position at (doc, characterIndex);
    const auto changed = at.getLineNumber();
    auto numKept = (size_t) changed;

    // The text before the edit is as it was: of the edited line, what was read before the
    // last checkpoint that lies editMargin or more before the edit stays.
    if ((size_t) changed < lines.size() && lines[(size_t) changed] != nullptr)
    {
        auto& line = *lines[(size_t) changed];
        const auto limit = at.getIndexInLine() - editMargin;
        const auto after = std::upper_bound (line.checkpoints.begin(), line.checkpoints.end(), limit,
                                             [] (int index, const Line::Checkpoint& c) { return index < c.index; });

        if (after != line.checkpoints.begin())
        {
            const auto kept = *(after - 1);
            line.checkpoints.erase (after, line.checkpoints.end());
            line.text.resize ((size_t) kept.column);
            line.runs.resize (kept.numRuns);
            line.tabs.resize (kept.numTabs);
            line.resumeIndex = kept.index;
            numKept = (size_t) changed + 1;
        }
    }

    if (numKept < lines.size())
        lines.resize (numKept);

    // A resume point stays while its iterator reads only lines above the change (their text
    // buffers are untouched) and its line number still names the same line.
    resumePoints.erase (std::remove_if (resumePoints.begin() + 1, resumePoints.end(),
                                        [changed] (const ResumePoint& p) { return p.line > changed || p.tokenStart.getLine() >= changed; }),
                        resumePoints.end());

    if (changed == 0)
        resumePoints.front().tokenStart = juce::CodeDocument::Iterator (doc);
}

namespace
{
/** Puts one character of a token on its line: a new run where a token of another type begins,
    a tab as spaces to the next tab stop (its place kept). */
void appendCharacter (CodeLineRuns::Line& line, juce::juce_wchar c, int type, bool tokenBegun, int& indexInLine, int tabSize)
{
    const auto column = (int) line.text.size();

    if (! tokenBegun && (line.runs.empty() || line.runs.back().tokenType != type))
        line.runs.push_back ({ column, type });

    if (c == '\t')
    {
        line.text.append ((size_t) (tabSize - column % tabSize), U' ');
        line.tabs.emplace_back (indexInLine + 1, (int) line.text.size());
    }
    else
    {
        line.text.push_back ((char32_t) c);
    }

    ++indexInLine;
}
} // namespace

void CodeLineRuns::tokenise (int firstLine, int lastLine)
{
    const auto numLines = doc.getNumLines();

    if ((size_t) numLines > lines.size())
        lines.resize ((size_t) numLines);

    // A line cut back by an edit is read on from its checkpoint; else from the kept resume
    // point at or before the line.
    std::unique_ptr<Line> partial;

    if ((size_t) firstLine < lines.size() && lines[(size_t) firstLine] != nullptr && lines[(size_t) firstLine]->resumeIndex >= 0)
        partial = std::move (lines[(size_t) firstLine]);

    const auto resumeIndex = partial != nullptr ? partial->resumeIndex : 0;
    auto from = std::upper_bound (resumePoints.begin(), resumePoints.end(), firstLine,
                                  [] (int line, const ResumePoint& p) { return line < p.line; });
    const auto start = partial != nullptr ? ResumePoint { firstLine, juce::CodeDocument::Iterator (juce::CodeDocument::Position (doc, firstLine, resumeIndex)) }
                                          : *(from - 1);

    juce::CodeDocument::Iterator source (start.tokenStart), reader (start.tokenStart);
    const auto firstKept = partial != nullptr ? start.tokenStart.getPosition() : juce::CodeDocument::Position (doc, start.line, 0).getPosition();

    auto currentLine = start.line;
    auto current = partial != nullptr ? std::move (partial) : std::make_unique<Line>();
    current->resumeIndex = -1;
    int indexInLine = resumeIndex;

    const auto addResumePoint = [this] (int line, const juce::CodeDocument::Iterator& at) {
        const auto where = std::lower_bound (resumePoints.begin(), resumePoints.end(), line,
                                             [] (const ResumePoint& p, int l) { return p.line < l; });

        if (where == resumePoints.end() || where->line != line)
            resumePoints.insert (where, { line, at });
    };

    const auto finishLine = [&] {
        if ((size_t) currentLine < lines.size())
            lines[(size_t) currentLine] = std::move (current);

        ++numLinesTokenised;
        ++currentLine;
        current = std::make_unique<Line>();
        indexInLine = 0;
    };

    while (currentLine <= lastLine)
    {
        const auto tokenStart = source;
        int type = -1;

        // A token that starts in the line being read: a checkpoint every checkpointSpacing
        // characters.
        if (reader.getPosition() >= firstKept && reader.getLine() == currentLine)
        {
            auto& checkpoints = current->checkpoints;

            if (indexInLine >= (checkpoints.empty() ? checkpointSpacing : checkpoints.back().index + checkpointSpacing))
                checkpoints.push_back ({ indexInLine, (int) current->text.size(), current->runs.size(), current->tabs.size() });
        }

        if (tokeniser != nullptr)
            type = tokeniser->readNextToken (source);
        else
            source.skipToEndOfLine();

        const auto end = source.getPosition();

        if (end <= tokenStart.getPosition())
            break;

        bool tokenBegun = false;

        while (reader.getPosition() < end && ! reader.isEOF())
        {
            const auto lineOfCharacter = reader.getLine();
            const auto c = reader.nextChar();
            ++numCharactersRead;

            if (c == 0)
                break; // the end of the text (the tokeniser's end lies past it)

            if (reader.getPosition() <= firstKept)
                continue;

            if (c != '\r' && c != '\n')
            {
                appendCharacter (*current, c, type, tokenBegun, indexInLine, tabSize);
                tokenBegun = true;
            }

            if (reader.getLine() != lineOfCharacter)
            {
                finishLine();
                tokenBegun = false;

                // The token being read started at or before the new line's start.
                if (currentLine % resumeSpacing == 0)
                    addResumePoint (currentLine, tokenStart);
            }
        }
    }

    // The end of the text: the last line has no line break to finish it.
    if (currentLine <= lastLine && currentLine < numLines)
        finishLine();
}

} // namespace mcl
